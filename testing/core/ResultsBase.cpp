/*
 * Keeps three base files of records in a results folder (question texts, section names and result
 * records), plus an index that maps a text's size and CRC to its number. The constructor reads the
 * text and name files once. TextIndex and SectionIndex hand out numbers and queue new records.
 * Prepare appends them, Finish accepts them and stores the index, and Abandon cuts the files back
 * and restores bytes that did not read as records. PendingFile writes a whole file through a
 * temporary beside its target, then renames it into place. File calls go through ResultsDisk.
 */
#include "testing/core/ResultsBase.h"
#include "common/comtypes.h"

#include "common/ByteCursor.h"
#include "common/CRCUnit.h"
#include "common/Log.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

int ResultsDisk::Open(const std::string& path, int flags, mode_t mode) {
    int fd;
    // Retries an open interrupted by a signal, and adds O_CLOEXEC so the descriptor is not
    // inherited across exec.
    do
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Write, Fsync, Truncate, Rename and Close pass straight to the system calls without retrying;
// WriteAllBytes handles EINTR and short writes itself.
ssize_t ResultsDisk::Write(int fd, const void* data, size_t n) { return ::write(fd, data, n); }
int ResultsDisk::Fsync(int fd) { return ::fsync(fd); }
int ResultsDisk::Truncate(int fd, off_t size) { return ::ftruncate(fd, size); }
int ResultsDisk::Rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str());
}
int ResultsDisk::Close(int fd) { return ::close(fd); }

// One shared instance, created on first use.
ResultsDisk& ResultsDisk::System() {
    static ResultsDisk disk;
    return disk;
}

namespace {

// Errors that mean no room: a full device, an exceeded quota, or a file past its size limit.
bool IsDiskFull(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

// Turns a failure into a ResultsIoError carrying the fault, the path, errno and a "cannot <doing>
// <path>: <reason>" message.
[[noreturn]] void Throw(ResultsIoFault fault, const std::string& path, int err,
                        const char* doing) {
    throw ResultsIoError(fault, path, err,
                         std::string("cannot ") + doing + " " + path + ": " + std::strerror(err));
}

// The folder of a path, for syncing a rename into it.
void SyncFolderOf(const std::string& path) {
    // The folder keeps its trailing slash, and a bare name means the current folder. A folder that
    // does not open is skipped without an error.
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// size bytes from offset on (fewer when the file ends before).
std::string ReadRange(int fd, const std::string& path, size_t offset, size_t size) {
    // The buffer starts at size bytes and shrinks to what was read. pread leaves the file offset
    // alone, so the position the append code sets with lseek is not disturbed.
    std::string bytes(size, '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Throw(ResultsIoFault::Open, path, errno, "read");
        }
        // A zero read means end of file, so the result is shorter than asked.
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

size_t FileSize(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        Throw(ResultsIoFault::Open, path, errno, "read");
    return static_cast<size_t>(st.st_size);
}

std::string ReadAll(int fd, const std::string& path) {
    return ReadRange(fd, path, 0, FileSize(fd, path));
}

// The end of the last whole record of "veskor.dt3" and whether bytes follow it that
// hold none, read from the records' size fields alone.
size_t ResultBaseEnd(int fd, const std::string& path, bool& torn) {
    // Example: a file holding the header (4 bytes), one record of size 10 (4 + 10 bytes) and 3
    // stray bytes gives end 18 and torn, because 3 bytes cannot hold a size field.
    const size_t size = FileSize(fd, path);
    size_t end = 0;
    torn = false;
    std::string field = ReadRange(fd, path, 0, std::min<size_t>(4, size));
    // The header is optional; without it the first four bytes are taken as a record size.
    if (field.size() == 4 && le::I32(field.data()) == kResultBaseHeader)
        end = 4;
    while (end < size) {
        if (size - end < 4) {
            torn = true;
            break;
        }
        field = ReadRange(fd, path, end, 4);
        if (field.size() < 4) {
            torn = true;
            break;
        }
        const int32_t n = le::I32(field.data());
        // A zero, negative or overlong size ends the walk, and everything from end on counts as a
        // torn tail.
        if (n <= 0 || static_cast<size_t>(n) > size - end - 4) {
            torn = true;
            break;
        }
        end += 4 + static_cast<size_t>(n);
    }
    return end;
}

// Temp files of runs that were killed before they could commit: "<name>.tmp-<pid>"
// (or "<name>.tmp-<pid>-<letters>" in a shared folder) beside the target, whose
// process is gone.
void RemoveStaleTemps(const std::string& target) {
    // Only names made of the target's name, ".tmp-" and 1 to 9 digits (up to an optional "-") are
    // considered. Nine digits always fit the long that std::stol returns.
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string prefix =
        (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp-";
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string rest = name.substr(prefix.size());
        const std::string digits = rest.substr(0, rest.find('-'));
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        // A temp is removed only when its pid is not this process and kill reports no such
        // process. A live process, or a signal refused with EPERM, keeps the file.
        if (pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH)
            ::unlink((dir + name).c_str());
    }
    ::closedir(d);
}

}  // namespace

void WriteAllBytes(ResultsDisk& disk, int fd, std::string_view bytes, const std::string& path) {
    size_t done = 0;
    // A write that comes back short sets wasShort, and an error after it is reported as DiskFull
    // whatever errno says. A write of zero bytes is reported as DiskFull with ENOSPC.
    bool wasShort = false;
    while (done < bytes.size()) {
        const ssize_t n = disk.Write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            Throw(wasShort || IsDiskFull(err) ? ResultsIoFault::DiskFull : ResultsIoFault::Write,
                  path, err, "write");
        }
        if (n == 0)
            Throw(ResultsIoFault::DiskFull, path, ENOSPC, "write");
        if (static_cast<size_t>(n) < bytes.size() - done)
            wasShort = true;
        done += static_cast<size_t>(n);
    }
}

// Destruction without Commit closes and removes the temporary and leaves the target untouched.
PendingFile::~PendingFile() { Discard(); }

void PendingFile::Begin(ResultsDisk& disk, const std::string& target, mode_t mode) {
    // Beginning again drops a temporary left open by an earlier Begin.
    Discard();
    disk_ = &disk;
    target_ = target;
    RemoveStaleTemps(target);
    std::string temp;
    fd_ = OpenTempBeside(target, mode, temp, [&disk](const std::string& path, int flags,
                                                     mode_t m) { return disk.Open(path, flags, m); });
    if (fd_ < 0)
        Throw(ResultsIoFault::Open, target, errno, "create");
    temp_ = temp;
    // A leftover taken over keeps the rights it was made with.
    if ((mode & 077) == 0 && ::fchmod(fd_, mode) != 0)
        Throw(ResultsIoFault::Open, target, errno, "protect");
    synced_ = false;
}

void PendingFile::Write(std::string_view bytes) {
    WriteAllBytes(*disk_, fd_, bytes, target_);
    synced_ = false;
}

void PendingFile::Sync() {
    if (disk_->Fsync(fd_) != 0) {
        const int err = errno;
        Throw(IsDiskFull(err) ? ResultsIoFault::DiskFull : ResultsIoFault::Write, target_, err,
              "write");
    }
    synced_ = true;
}

void PendingFile::Commit() {
    if (!synced_)
        Sync();
    // Close, rename and folder sync run in that order. fd_ is cleared before Close, so a later
    // Discard never closes the descriptor twice. temp_ stays set until the rename succeeds, so
    // after a failed Close or Rename, Discard removes the temporary.
    const int fd = fd_;
    fd_ = -1;
    if (disk_->Close(fd) != 0)
        Throw(ResultsIoFault::Write, target_, errno, "write");
    if (disk_->Rename(temp_, target_) != 0)
        Throw(ResultsIoFault::Write, target_, errno, "replace");
    // Cleared after the rename, so Discard cannot unlink the file that now stands at the target.
    temp_.clear();
    SyncFolderOf(target_);
}

void PendingFile::Discard() {
    // A second call does nothing, since fd_ and temp_ are reset.
    if (fd_ >= 0) {
        disk_->Close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

std::string KeepInNewFile(ResultsDisk& disk, const std::string& folder, KeptFolderLink link,
                          const std::string& stem, const std::string& extension,
                          std::string_view bytes) {
    // folder must end in a separator: bare drops its last character to name the folder itself.
    const std::string bare = folder.substr(0, folder.size() - 1);
    std::error_code ec;
    // Errors while making the parent folders are ignored here; a failure shows up in the mkdir or
    // lstat below.
    std::filesystem::create_directories(std::filesystem::path(bare).parent_path(), ec);
    // Results are the examinee's own: a folder made here is closed to others.
    if (::mkdir(bare.c_str(), 0700) != 0 && errno != EEXIST)
        Throw(ResultsIoFault::Open, folder, errno, "make the folder");
    auto refuse = [&folder](int err, const std::string& why) {
        throw ResultsIoError(ResultsIoFault::Open, folder, err,
                             "cannot keep a result in " + folder + ": " + why);
    };
    struct stat st {};
    if (::lstat(bare.c_str(), &st) != 0)
        Throw(ResultsIoFault::Open, folder, errno, "look at the folder");
    // lstat sees a link itself. The link is refused, or, when allowed, followed by stat, so the
    // checks below look at what it points to.
    const bool linked = S_ISLNK(st.st_mode);
    if (linked) {
        if (link == KeptFolderLink::Refused)
            refuse(ELOOP, "it is a link, and a link there is not followed");
        if (::stat(bare.c_str(), &st) != 0)
            refuse(errno,
                   std::string("it is a link to nothing usable (") + std::strerror(errno) + ")");
    }
    if (!S_ISDIR(st.st_mode))
        refuse(ENOTDIR, linked ? "it is a link to something that is not a folder"
                               : "it is a file, not a folder");
    // Names run stem-1, stem-2, ... up to stem-9999. A name in use (EEXIST) moves on to the next;
    // any other open error throws at once.
    for (int n = 1; n < 10000; ++n) {
        const std::string path = folder + stem + "-" + std::to_string(n) + extension;
        // The name is taken first, so two results never meet on one file.
        const int fd =
            disk.Open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            Throw(ResultsIoFault::Open, path, errno, "create");
        }
        // The reserved file stays empty until PendingFile renames the written temporary over it.
        disk.Close(fd);
        try {
            // Whole or empty: the bytes replace the taken name only once synced.
            PendingFile file;
            file.Begin(disk, path, 0600);
            file.Write(bytes);
            file.Commit();
            return path;
        } catch (const ResultsIoError&) {
            ::unlink(path.c_str());
            throw;
        }
    }
    // Reached only when all 9999 names are taken.
    throw ResultsIoError(ResultsIoFault::Open, folder, EEXIST, "no free name in " + folder);
}

ResultsBase::ResultsBase(const std::string& folder, ResultsDisk& disk)
    : disk_(disk),
      questionsPath_(JoinPath(folder, kQuestionsBaseFileName)),
      groupsPath_(JoinPath(folder, kGroupsBaseFileName)),
      recordPath_(JoinPath(folder, kResultBaseFileName)),
      indexPath_(JoinPath(folder, kQuestionsIndexFileName)) {
    // A constructor that throws runs no destructor, so the catch below closes the descriptors
    // opened so far and rethrows.
    try {
        questionsFd_ = disk_.Open(questionsPath_, O_RDWR | O_CREAT, 0644);
        if (questionsFd_ < 0)
            Throw(ResultsIoFault::Open, questionsPath_, errno, "open");
        groupsFd_ = disk_.Open(groupsPath_, O_RDWR | O_CREAT, 0644);
        if (groupsFd_ < 0)
            Throw(ResultsIoFault::Open, groupsPath_, errno, "open");

        OpenQuestions();
        // The section names are few: one read builds their index.
        {
            const std::string bytes = ReadAll(groupsFd_, groupsPath_);
            const BaseScan scan = ScanGroupsBase(bytes, [&](int32_t n, std::string_view name) {
                // Maps each section name to the number n that the scan reports for it.
                sections_.emplace(std::string(name), n);
            });
            // ValidEnd is where the next name will be appended, and TornTail marks bytes after it
            // that did not read as records.
            sectionCount_ = scan.Count;
            groupsEnd_ = scan.ValidEnd;
            groupsTorn_ = scan.TornTail;
        }

        struct stat st {};
        // A missing record file is created holding only the header, written through a temporary
        // and renamed into place.
        if (::stat(recordPath_.c_str(), &st) != 0) {
            if (errno != ENOENT)
                Throw(ResultsIoFault::Open, recordPath_, errno, "open");
            PendingFile created;
            created.Begin(disk_, recordPath_);
            created.Write(ResultBaseHeaderBytes());
            created.Commit();
        }
    } catch (...) {
        if (questionsFd_ >= 0)
            disk_.Close(questionsFd_);
        if (groupsFd_ >= 0)
            disk_.Close(groupsFd_);
        throw;
    }
}

void ResultsBase::OpenQuestions() {
    // size is taken before the index is checked, so CoveredSize is compared with the file as it is
    // now.
    const size_t size = FileSize(questionsFd_, questionsPath_);
    // Temp files of index writes that a killed run left behind.
    RemoveStaleTemps(indexPath_);
    auto index = std::make_unique<QuestionIndexFile>(indexPath_);
    if (index->Open()) {
        const QuestionIndexFile::Head& head = index->FileHead();
        uint32_t crc = 0;
        // The index is used only while it covers no more than the file and the CRC of the covered
        // bytes still matches. Otherwise index_ stays empty and the whole file is scanned below.
        if (head.CoveredSize <= size &&
            QuestionIndexFile::TailCrc(questionsFd_, head.CoveredSize, crc) &&
            crc == head.TailCrc) {
            index_ = std::move(index);
        } else {
            LogWarning("ResultsBase", questionsPath_ + " is not the file " + indexPath_ +
                                          " indexes; it is indexed anew");
        }
    }
    if (index_) {
        const QuestionIndexFile::Head& head = index_->FileHead();
        textCount_ = head.Count;
        questionsEnd_ = static_cast<size_t>(head.CoveredSize);
        if (size > questionsEnd_) {
            // Records appended by a run that ended before it could index them.
            const std::string tail =
                ReadRange(questionsFd_, questionsPath_, questionsEnd_, size - questionsEnd_);
            // Tail records are numbered after the indexed ones: scan number n becomes before + n.
            const int32_t before = textCount_;
            std::vector<QuestionIndexFile::Entry> found;
            const BaseScan scan =
                ScanQuestionsBase(tail, [&](int32_t n, uint32_t crc, std::string_view body) {
                    found.push_back({static_cast<uint32_t>(body.size()), crc, before + n});
                });
            std::vector<QuestionIndexFile::Key> keys;
            keys.reserve(found.size());
            for (const QuestionIndexFile::Entry& e : found)
                keys.push_back({e.Size, e.Crc});
            // One batched lookup of all tail keys comes before the single Find calls.
            index_->FindAll(keys);
            for (const QuestionIndexFile::Entry& e : found) {
                int32_t number = index_->Find(e.Size, e.Crc);
                // A text already in the index keeps its older number; only texts new to the index
                // are added, under their position in the file.
                if (number == 0) {
                    number = e.Number;
                    index_->Add(e);
                }
                texts_.emplace(TextKey(e.Size, e.Crc), number);
            }
            // Every tail record counts, repeats included, because a record's number is its
            // position in the file.
            textCount_ += scan.Count;
            questionsEnd_ += scan.ValidEnd;
            questionsTorn_ = scan.TornTail;
            // A nonempty tail makes StoreIndex write the index at the end of the run even when
            // nothing new is appended.
            indexCaughtUp_ = scan.Count > 0;
        }
        return;
    }
    // No usable index: one read of the file builds the lookups of this run, and
    // the index is written anew at its end.
    const std::string bytes = ReadRange(questionsFd_, questionsPath_, 0, size);
    // Space is reserved ahead from the file size, about one entry per 256 bytes.
    texts_.reserve(bytes.size() / 256);
    const BaseScan scan =
        ScanQuestionsBase(bytes, [&](int32_t n, uint32_t crc, std::string_view body) {
            texts_.emplace(TextKey(body.size(), crc), n);
            // scanned_ keeps every entry, so StoreIndex can build the index file from scratch.
            scanned_.push_back({static_cast<uint32_t>(body.size()), crc, n});
        });
    textCount_ = scan.Count;
    questionsEnd_ = scan.ValidEnd;
    questionsTorn_ = scan.TornTail;
}

void ResultsBase::StoreIndex() {
    // Nothing is written when the loaded index is still valid, no text was appended and no tail
    // was caught up.
    if (index_ && !questionsTouched_ && !indexCaughtUp_)
        return;
    uint32_t crc = 0;
    // The CRC covers the bytes up to questionsEnd_, the part the stored index will claim to cover.
    // When those bytes cannot be read, nothing is written and newEntries_ wait for the next call.
    if (!QuestionIndexFile::TailCrc(questionsFd_, questionsEnd_, crc)) {
        LogWarning("ResultsBase", "cannot read " + questionsPath_ + " to index it: " +
                                      std::strerror(errno));
        return;
    }
    if (index_) {
        for (const QuestionIndexFile::Entry& e : newEntries_)
            index_->Add(e);
        // indexCaughtUp_ is cleared only when Store succeeds, so a failed store is tried again
        // after the next Finish.
        if (index_->Store(questionsEnd_, textCount_, crc))
            indexCaughtUp_ = false;
    } else {
        // scanned_ keeps growing, so a later Build in the same run again holds every entry.
        scanned_.insert(scanned_.end(), newEntries_.begin(), newEntries_.end());
        QuestionIndexFile::Build(indexPath_, scanned_, questionsEnd_, textCount_, crc);
    }
    newEntries_.clear();
}

ResultsBase::~ResultsBase() {
    // An unfinished Prepare is rolled back before the descriptors are closed.
    if (prepared_)
        Abandon();
    CloseRecordFile();
    if (questionsFd_ >= 0)
        disk_.Close(questionsFd_);
    if (groupsFd_ >= 0)
        disk_.Close(groupsFd_);
}

int32_t ResultsBase::TextIndex(std::string_view body, uint32_t bodyCrc) {
    // Looks the text up by size and CRC in this run's map, then in the index file. Only then is it
    // numbered as new: n is one past TextCount(), and its record bytes are queued in newTexts_ for
    // Prepare.
    const uint64_t key = TextKey(body.size(), bodyCrc);
    const auto found = texts_.find(key);
    if (found != texts_.end())
        return found->second;
    const auto bodySize = static_cast<uint32_t>(body.size());
    if (index_) {
        if (const int32_t n = index_->Find(bodySize, bodyCrc)) {
            texts_.emplace(key, n);
            return n;
        }
    }
    const int32_t n = TextCount() + 1;
    newTexts_.push_back(QuestionTextRecordBytes(body));
    // Later questions look for the CRC the record holds, which is computed here;
    // an older record with that size and CRC stays the one they find.
    const uint32_t crc = Crc32(body);
    int32_t first = 0;
    // When the caller's CRC differs from the body's own, an older record stored under the own CRC
    // stays the one the index keeps; the new number n is returned all the same.
    if (crc != bodyCrc) {
        if (const auto it = texts_.find(TextKey(body.size(), crc)); it != texts_.end())
            first = it->second;
        else if (index_)
            first = index_->Find(bodySize, crc);
    }
    // Only a key found nowhere gets an index entry, so newEntries_ holds each size and CRC once.
    if (first == 0) {
        first = n;
        newEntries_.push_back({bodySize, crc, n});
    }
    texts_.emplace(TextKey(body.size(), crc), first);
    return n;
}

void ResultsBase::LookUpTexts(const std::vector<std::pair<std::string_view, uint32_t>>& texts) {
    // Only loads lookups into the index file's object; without an index there is nothing to load.
    if (!index_)
        return;
    std::vector<QuestionIndexFile::Key> keys;
    keys.reserve(texts.size());
    for (const auto& [body, crc] : texts)
        if (texts_.find(TextKey(body.size(), crc)) == texts_.end())
            keys.push_back({static_cast<uint32_t>(body.size()), crc});
    // First batch: the stored CRCs of texts this run does not know yet.
    index_->FindAll(keys);
    // A text not found is added under the CRC of its own bytes, and TextIndex
    // looks that key up too: it differs from the stored CRC only when that
    // one is stale.
    keys.clear();
    for (const auto& [body, crc] : texts) {
        const auto size = static_cast<uint32_t>(body.size());
        if (texts_.find(TextKey(body.size(), crc)) != texts_.end() || index_->Find(size, crc) != 0)
            continue;
        const uint32_t own = Crc32(body);
        if (own != crc)
            keys.push_back({size, own});
    }
    // Second batch: the bodies' own CRCs, for texts the first batch did not find whose stored CRC
    // differs from their own.
    index_->FindAll(keys);
}

int32_t ResultsBase::SectionIndex(std::string_view name) {
    std::string key(name);
    const auto found = sections_.find(key);
    if (found != sections_.end())
        return found->second;
    // A new name gets the next number and is queued. It is written only by Prepare, but later
    // calls in this run already find it.
    const int32_t n = SectionCount() + 1;
    newSections_.push_back(SectionNameRecordBytes(name));
    sections_.emplace(std::move(key), n);
    return n;
}

void ResultsBase::CheckRecordFileWritable() {
    // Opening for reading and writing, then closing at once, reports an unusable record file
    // before anything is appended; the file itself is not changed.
    const int fd = disk_.Open(recordPath_, O_RDWR, 0);
    if (fd < 0)
        Throw(ResultsIoFault::Open, recordPath_, errno, "open");
    disk_.Close(fd);
}

namespace {

// Appends records at the end of the last whole record of a base file; a cut record
// left by an interrupted run is overwritten, since nothing can refer to it.
size_t AppendBytes(ResultsDisk& disk, int fd, size_t end, std::string_view bytes,
                   const std::string& path) {
    // Truncating first drops any torn tail before the new records are written at end; Prepare and
    // AppendRecord copy a torn file beforehand.
    if (disk.Truncate(fd, static_cast<off_t>(end)) != 0)
        Throw(ResultsIoFault::Write, path, errno, "write");
    if (::lseek(fd, static_cast<off_t>(end), SEEK_SET) < 0)
        Throw(ResultsIoFault::Write, path, errno, "write");
    WriteAllBytes(disk, fd, bytes, path);
    if (disk.Fsync(fd) != 0) {
        const int err = errno;
        Throw(IsDiskFull(err) ? ResultsIoFault::DiskFull : ResultsIoFault::Write, path, err,
              "write");
    }
    // Example: end 100 and 30 bytes give 130, the new end of the last whole record.
    return end + bytes.size();
}

size_t AppendRecords(ResultsDisk& disk, int fd, size_t end, const std::vector<std::string>& recs,
                     const std::string& path) {
    // All records go out in one write followed by one fsync.
    std::string bytes;
    for (const std::string& r : recs)
        bytes += r;
    return AppendBytes(disk, fd, end, bytes, path);
}

// Cuts the file back to end and puts back the bytes that stood after it (the
// ones that did not read as records); false when that failed.
bool RollBack(ResultsDisk& disk, int fd, size_t end, std::string_view tail,
              const std::string& path) {
    try {
        // Truncates to end, writes back the tail bytes that stood there, then syncs. A failure is
        // logged and returned as false instead of thrown, so the remaining files still get rolled
        // back.
        if (disk.Truncate(fd, static_cast<off_t>(end)) != 0)
            Throw(ResultsIoFault::Write, path, errno, "truncate");
        if (!tail.empty()) {
            if (::lseek(fd, static_cast<off_t>(end), SEEK_SET) < 0)
                Throw(ResultsIoFault::Write, path, errno, "write");
            WriteAllBytes(disk, fd, tail, path);
        }
        if (disk.Fsync(fd) != 0)
            Throw(ResultsIoFault::Write, path, errno, "sync");
        return true;
    } catch (const ResultsIoError& e) {
        LogWarning("ResultsBase", std::string("cannot take back what was appended: ") + e.what());
        return false;
    }
}

bool PathExists(const std::string& path) {
    struct stat st {};
    // Any lstat error other than ENOENT counts as existing, so a name that cannot be checked is
    // never chosen.
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace

std::string ResultsBase::KeepCopy(const std::string& path, std::string_view bytes) {
    std::string copy;
    // Tries path.damaged-1, -2 and so on; when -999 is taken too, no copy is made and
    // ResultsIoFault::Open is thrown.
    for (int n = 1;; ++n) {
        copy = path + ".damaged-" + std::to_string(n);
        if (!PathExists(copy))
            break;
        if (n == 999)
            Throw(ResultsIoFault::Open, copy, EEXIST, "create");
    }
    PendingFile file;
    file.Begin(disk_, copy);
    file.Write(bytes);
    file.Commit();
    LogWarning("ResultsBase", path + " holds bytes that do not read as records; its content is "
                                     "kept as " + copy);
    // The copy is pending: Finish keeps it, and Abandon removes it when every original was put
    // back.
    pendingKept_.push_back({path, copy});
    return copy;
}

void ResultsBase::DropPendingCopies() {
    for (const KeptFile& k : pendingKept_)
        if (::unlink(k.Copy.c_str()) != 0)
            LogWarning("ResultsBase", "cannot remove " + k.Copy + ": " + std::strerror(errno));
    pendingKept_.clear();
}

void ResultsBase::Prepare(const std::string* recordEntry) {
    // A Prepare still open is rolled back before a new one starts.
    if (prepared_)
        Abandon();
    kept_.clear();
    groupsTouched_ = questionsTouched_ = false;
    groupsTail_.clear();
    questionsTail_.clear();
    // The new ends start at the old ones, so a file with nothing to append keeps its end.
    newGroupsEnd_ = groupsEnd_;
    newQuestionsEnd_ = questionsEnd_;
    try {
        if (!newSections_.empty()) {
            // A torn file is copied whole before its tail is overwritten, and the tail bytes are
            // kept so Abandon can put them back. min keeps substr in range when the file is
            // shorter than the known end.
            if (groupsTorn_) {
                const std::string bytes = ReadAll(groupsFd_, groupsPath_);
                KeepCopy(groupsPath_, bytes);
                groupsTail_ = bytes.substr(std::min(groupsEnd_, bytes.size()));
            }
            // Touched is set before the append, so a failure part-way through still rolls this
            // file back.
            groupsTouched_ = true;
            newGroupsEnd_ = AppendRecords(disk_, groupsFd_, groupsEnd_, newSections_, groupsPath_);
        }
        if (!newTexts_.empty()) {
            if (questionsTorn_) {
                const std::string bytes = ReadAll(questionsFd_, questionsPath_);
                KeepCopy(questionsPath_, bytes);
                questionsTail_ = bytes.substr(std::min(questionsEnd_, bytes.size()));
            }
            questionsTouched_ = true;
            newQuestionsEnd_ =
                AppendRecords(disk_, questionsFd_, questionsEnd_, newTexts_, questionsPath_);
        }
        // Appends run in a fixed order: section names, question texts, then the result record,
        // whose file is reopened and scanned on each Prepare.
        if (recordEntry)
            AppendRecord(*recordEntry);
    } catch (...) {
        // prepared_ is set so that Abandon does its rollback; the error then goes on to the
        // caller.
        prepared_ = true;
        Abandon();
        throw;
    }
    prepared_ = true;
}

// The record goes at the end of the last whole record, like the texts and names: a
// run killed while it is written leaves a cut record after the whole ones, which
// the next run keeps a copy of and writes over.
void ResultsBase::AppendRecord(const std::string& recordEntry) {
    recordFd_ = disk_.Open(recordPath_, O_RDWR, 0);
    if (recordFd_ < 0)
        Throw(ResultsIoFault::Open, recordPath_, errno, "open");
    bool torn = false;
    // recordEnd_ is both where the record is appended and where Abandon cuts back to.
    recordEnd_ = ResultBaseEnd(recordFd_, recordPath_, torn);
    recordTail_.clear();
    if (torn) {
        const std::string old = ReadAll(recordFd_, recordPath_);
        KeepCopy(recordPath_, old);
        recordTail_ = old.substr(std::min(recordEnd_, old.size()));
    }
    recordTouched_ = true;
    AppendBytes(disk_, recordFd_, recordEnd_, recordEntry, recordPath_);
}

void ResultsBase::CloseRecordFile() {
    // A failed close is only logged, and the state is reset either way.
    if (recordFd_ >= 0 && disk_.Close(recordFd_) != 0)
        LogWarning("ResultsBase", "cannot close " + recordPath_ + ": " + std::strerror(errno));
    recordFd_ = -1;
    recordTouched_ = false;
    recordTail_.clear();
}

void ResultsBase::Finish() {
    if (!prepared_)
        return;
    CloseRecordFile();
    prepared_ = false;
    // Queued texts and names count as stored only now, after every append has succeeded.
    textCount_ += static_cast<int32_t>(newTexts_.size());
    sectionCount_ += static_cast<int32_t>(newSections_.size());
    newTexts_.clear();
    newSections_.clear();
    // Only a file that was written takes its new end and loses its torn state; an untouched torn
    // file stays torn for the next Prepare.
    if (groupsTouched_) {
        groupsEnd_ = newGroupsEnd_;
        groupsTorn_ = false;
        groupsTail_.clear();
    }
    if (questionsTouched_) {
        questionsEnd_ = newQuestionsEnd_;
        questionsTorn_ = false;
        questionsTail_.clear();
    }
    // The copies made during Prepare become final.
    kept_ = std::move(pendingKept_);
    pendingKept_.clear();
    // The index is stored after counts and ends are updated, so it covers the appended texts.
    StoreIndex();
}

// Abandon leaves newTexts_ and newSections_ queued, so a later Prepare appends them again under
// the numbers already handed out.
void ResultsBase::Abandon() {
    if (!prepared_)
        return;
    prepared_ = false;
    bool restored = true;
    // Rolls back in the reverse order of Prepare: record, texts, then names. Each RollBack runs
    // even after an earlier one failed, because it stands before the &&.
    if (recordTouched_)
        restored = RollBack(disk_, recordFd_, recordEnd_, recordTail_, recordPath_);
    CloseRecordFile();
    if (questionsTouched_)
        restored = RollBack(disk_, questionsFd_, questionsEnd_, questionsTail_, questionsPath_) &&
                   restored;
    if (groupsTouched_)
        restored = RollBack(disk_, groupsFd_, groupsEnd_, groupsTail_, groupsPath_) && restored;
    // The originals are as they were, bytes that do not read included, so the
    // copies are not needed; when a file could not be put back they stay.
    if (restored)
        DropPendingCopies();
    else
        pendingKept_.clear();
}

void ResultsBase::Commit(const std::string* recordEntry) {
    // If Prepare throws, it has already rolled back through Abandon, and Finish is not reached.
    Prepare(recordEntry);
    Finish();
}
