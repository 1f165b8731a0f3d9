#pragma once
// File writing of the results writer and the local results base ("questions.dat",
// "groups.dat", "veskor.dt3").
//
// Every write goes through ResultsDisk, so that a test can make the disk fill up or a
// file refuse to open. Files are written whole or not at all: new files through a
// temp file that is synced and renamed over the target, appends to the three base
// files with their old end remembered and restored when anything fails.
//
// "questions.idx" beside the base indexes "questions.dat" (testing/core/ResultsIndex.h):
// it is written only once a run's records are in, straight to the disk, and never
// makes a run fail.

#include "common/ResultFiles.h"
#include "testing/core/ResultsIndex.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <utility>
#include <vector>

// The file operations the writer needs, as thin wrappers of the system calls (same
// return values, errno set on failure).
class ResultsDisk {
public:
    virtual ~ResultsDisk() = default;
    virtual int Open(const std::string& path, int flags, mode_t mode);
    virtual ssize_t Write(int fd, const void* data, size_t n);
    virtual int Fsync(int fd);
    virtual int Truncate(int fd, off_t size);
    virtual int Rename(const std::string& from, const std::string& to);
    int Close(int fd);
    // The real file system.
    static ResultsDisk& System();
};

enum class ResultsIoFault {
    Open,      // the file could not be opened or created
    DiskFull,  // a write stopped short: no space left (or over quota or size limit)
    Write,     // any other failure while writing, syncing or replacing
};

class ResultsIoError : public std::runtime_error {
public:
    ResultsIoError(ResultsIoFault fault, std::string path, int err, const std::string& what)
        : std::runtime_error(what), fault_(fault), path_(std::move(path)), err_(err) {}
    ResultsIoFault Fault() const { return fault_; }
    const std::string& Path() const { return path_; }
    int Errno() const { return err_; }

private:
    ResultsIoFault fault_;
    std::string path_;
    int err_;
};

// A file that replaces its target only when committed: the bytes go into a temp file
// beside it; Commit syncs it and renames it over the target. Dropping the object
// without a commit removes the temp file and leaves the target as it was.
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the temp file (OpenTempBeside); throws ResultsIoError(Open).
    // mode: the new file's permissions; an owner-only mode holds from the start,
    // whatever the umask.
    void Begin(ResultsDisk& disk, const std::string& target, mode_t mode = 0644);
    void Write(std::string_view bytes);
    // Writes what is still buffered and syncs; the target is not touched yet.
    void Sync();
    void Commit();
    void Discard();
    bool Active() const { return fd_ >= 0 || !temp_.empty(); }
    const std::string& Target() const { return target_; }

private:
    ResultsDisk* disk_ = nullptr;
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool synced_ = false;
};

// Writes all bytes to fd or throws ResultsIoError (DiskFull or Write) naming path.
void WriteAllBytes(ResultsDisk& disk, int fd, std::string_view bytes, const std::string& path);

// Whether the folder a result is kept in may itself be a link.
enum class KeptFolderLink {
    // A folder whose name the program makes up under a folder it does not own
    // ("unsent/" beside the program): a link standing there was put by someone
    // else and would carry the result wherever they like.
    Refused,
    // The user's own folder ($TMPDIR, the kept-results folder): theirs to point
    // wherever they like.
    Followed,
};

// Keeps bytes whole in a new file of folder (with its trailing '/'), named stem +
// "-N" + extension with the first free N, readable by its owner only. The name is
// taken by an exclusive create that follows no link, so the folder may be one
// that others write too (the system temp folder): what is written is never a
// file or a link someone left there. A missing folder is made closed to others.
// Returns the file's full name; throws ResultsIoError and leaves no file when it
// cannot be kept.
std::string KeepInNewFile(ResultsDisk& disk, const std::string& folder, KeptFolderLink link,
                          const std::string& stem, const std::string& extension,
                          std::string_view bytes);

inline constexpr const char* kQuestionsIndexFileName = "questions.idx";

// The local results base of one run. Opening reads "groups.dat" once and indexes
// it; "questions.dat" is looked up through its index file, and read whole only when
// that index is missing or does not match it (then the index is written anew).
// Texts and names that are not in the base yet are kept back and numbered as the
// next records; Commit writes them together with the result record.
class ResultsBase {
public:
    // Opens the base in folder (with or without a trailing separator): the two text
    // files are created when missing, and "veskor.dt3" is created holding int32 8.
    // Throws ResultsIoError (Open, Write, DiskFull) on failure.
    ResultsBase(const std::string& folder, ResultsDisk& disk = ResultsDisk::System());
    ~ResultsBase();
    ResultsBase(const ResultsBase&) = delete;
    ResultsBase& operator=(const ResultsBase&) = delete;

    // The record number of the text whose stored size and CRC are those given; the
    // first such record wins. A text not found is added as the next record (its CRC
    // computed from the body).
    int32_t TextIndex(std::string_view body, uint32_t bodyCrc);
    // Looks up the texts of a run at once, as TextIndex will ask for them
    // (body, stored CRC): their index is read in one pass through it.
    void LookUpTexts(const std::vector<std::pair<std::string_view, uint32_t>>& texts);
    // The record number of the section name (exact bytes); added when missing.
    int32_t SectionIndex(std::string_view name);

    // Opens "veskor.dt3" for reading and writing, as storing a record will; throws
    // ResultsIoError(Open) when it is read-only, locked or gone.
    void CheckRecordFileWritable();

    // Writes the kept-back names, texts and, when given, the record (int32 size and
    // the Local record bytes, as ResultBaseRecordBytes gives them) at the end of
    // "veskor.dt3". All or nothing: on failure each file is back to what it was and
    // the error is thrown. Everything is synced before it returns.
    void Commit(const std::string* recordEntry);

    // Commit in two steps, so that the record can be stored together with another
    // store: Prepare appends and syncs everything (throws with every file as it
    // was); Finish then takes the appends as done and brings the index up to date,
    // and Abandon instead cuts every file back to what it was.
    void Prepare(const std::string* recordEntry);
    void Finish();
    void Abandon();

    // A base file with bytes that do not read as whole records is not cut back
    // to what reads: before it changes, its whole content is copied beside it
    // under a new name. The copies of the last Finish, as {file, copy}.
    struct KeptFile {
        std::string File;
        std::string Copy;
    };
    const std::vector<KeptFile>& KeptAside() const { return kept_; }

    int32_t TextCount() const { return textCount_ + static_cast<int32_t>(newTexts_.size()); }
    int32_t SectionCount() const {
        return sectionCount_ + static_cast<int32_t>(newSections_.size());
    }
    const std::string& QuestionsPath() const { return questionsPath_; }
    const std::string& GroupsPath() const { return groupsPath_; }
    const std::string& RecordPath() const { return recordPath_; }
    const std::string& IndexPath() const { return indexPath_; }

private:
    static uint64_t TextKey(size_t size, uint32_t crc) {
        return (static_cast<uint64_t>(size) << 32) | crc;
    }

    ResultsDisk& disk_;
    std::string questionsPath_, groupsPath_, recordPath_, indexPath_;
    int questionsFd_ = -1, groupsFd_ = -1;
    size_t questionsEnd_ = 0, groupsEnd_ = 0;  // end of the last whole record
    bool questionsTorn_ = false, groupsTorn_ = false;  // bytes after that end
    int32_t textCount_ = 0, sectionCount_ = 0;
    std::unordered_map<uint64_t, int32_t> texts_;
    std::unordered_map<std::string, int32_t> sections_;
    std::vector<std::string> newTexts_;     // record bytes
    std::vector<std::string> newSections_;  // record bytes

    // The index of "questions.dat" when it matches the file; else null, and every
    // text's entry is in scanned_ to write the index anew.
    std::unique_ptr<QuestionIndexFile> index_;
    std::vector<QuestionIndexFile::Entry> scanned_;
    std::vector<QuestionIndexFile::Entry> newEntries_;  // of newTexts_, to index
    bool indexCaughtUp_ = false;  // records past the index were found at opening

    // Between Prepare and Finish or Abandon.
    bool prepared_ = false;
    bool groupsTouched_ = false, questionsTouched_ = false;
    size_t newGroupsEnd_ = 0, newQuestionsEnd_ = 0;
    std::string groupsTail_, questionsTail_;  // the torn bytes, to put back
    int recordFd_ = -1;
    bool recordTouched_ = false;
    size_t recordEnd_ = 0;    // where the record went: the old end of whole records
    std::string recordTail_;  // the torn bytes after it, to put back
    std::vector<KeptFile> pendingKept_, kept_;

    std::string KeepCopy(const std::string& path, std::string_view bytes);
    void DropPendingCopies();
    void OpenQuestions();
    void AppendRecord(const std::string& recordEntry);
    void CloseRecordFile();
    void StoreIndex();
};

