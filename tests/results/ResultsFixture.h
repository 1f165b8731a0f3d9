#pragma once
// Small builders for results-writer tests and benchmarks: sessions, a sink that
// records what FinishTest asked of the window and platform, and a disk that fails.

#include "common/CRCUnit.h"
#include "common/comtypes.h"
#include "testing/core/ResultsWriter.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace results_fixture {

inline QuestionPtr MakeQuestion(int32_t id, const std::string& group, int32_t kind,
                                double earned, double max, const std::string& body) {
    auto q = std::make_shared<Question>();
    q->SourceId = 100 + id;
    q->Id = id;
    q->GroupName = group;
    q->KindCode = kind;
    static const char* const kTags[] = {"", "keyboard.dll", "equals.dll", "variant.dll",
                                        "sequent.dll"};
    q->KindTag = kind >= 1 && kind <= 4 ? kTags[kind] : "";
    q->Earned = earned;
    q->MaxPoints = max;
    q->Body = body;
    q->BodyCrc = Crc32(body);
    q->SecondsSpent = id * 3;
    q->Answered = earned > 0 ? 1 : 0;
    if (kind == kKindTyped || kind == kKindOrdering)
        q->UserAnswer = "answer " + std::to_string(id);
    else
        q->ChosenTexts.WriteBytes("chosen " + std::to_string(id) + "\r\n");
    return q;
}

// Mode 0 credit, 1 check, 2 training.
inline void SetMode(TestSession& s, int mode) {
    s.Mode = static_cast<TestMode>(mode);
}

inline TestSession MakeSession(int mode, int questions, int sections = 3,
                               const std::string& bodyPrefix = "body") {
    TestSession s;
    SetMode(s, mode);
    s.ExamineeName = "\xc8\xe2\xe0\xed\xee\xe2";
    s.TestTitle = "Test";
    s.Directory1 = "class 7";
    s.LevelIndex = 1;
    s.LevelText = "basic";
    s.TotalMinutes = 20;
    s.MinutesLeft = 12;
    s.ServerUrl = "http://server";
    for (int i = 1; i <= questions; ++i)
        s.SelectedQuestions.push_back(MakeQuestion(
            i, "Section " + std::to_string((i - 1) * sections / std::max(questions, 1)),
            1 + (i % 4), i % 3 ? 1 : 0, 1,
            bodyPrefix + " " + std::to_string(i) + std::string(static_cast<size_t>(40 + i % 50), 'x')));
    return s;
}

struct Message {
    std::string Text;
    MessageIcon Icon;
};

class RecordingSink : public ResultSink {
public:
    void ShowMessage(const std::string& text, MessageIcon icon) override {
        Messages.push_back({text, icon});
    }
    void ShowStandardError(const std::string& text) override { StandardErrors.push_back(text); }
    void ShowProgress(const std::string& caption) override { ProgressCaption = caption; }
    void SetProgress(int position) override { Progress.push_back(position); }
    void CloseProgress() override { ProgressClosed = true; }
    void AppendBookResult(const std::string& key, const std::string& entry) override {
        if (RegistryFails)
            throw ResultSinkError("Registry error", RegistryFault);
        BookKey = key;
        Buffer += entry;
        ++Count;
    }
    void WithdrawBookResult(const std::string& key, const std::string& entry) override {
        const size_t at = Buffer.rfind(entry);
        if (key != BookKey || at == std::string::npos)
            return;
        Buffer.erase(at, entry.size());
        --Count;
        ++Withdrawn;
    }
    ReportCall CallReport(const std::string& libraryPath, const std::string& workFolder,
                          const std::string& captionFile) override {
        ReportLibrary = libraryPath;
        ReportWorkFolder = workFolder;
        ReportCaptionFile = captionFile;
        ++Reports;
        return ReportResult;
    }
    void StartUpload(const std::string& url, const std::string& body) override {
        UploadUrl = url;
        UploadBody = body;
    }

    std::vector<Message> Messages;
    std::vector<std::string> StandardErrors;
    std::string ProgressCaption;
    std::vector<int> Progress;
    bool ProgressClosed = false;
    bool RegistryFails = false;
    BookResultFault RegistryFault = BookResultFault::NotWritable;
    int Withdrawn = 0;
    std::string BookKey;
    std::string Buffer;
    int32_t Count = 0;
    ReportCall ReportResult = ReportCall::Shown;
    int Reports = 0;
    std::string ReportLibrary, ReportWorkFolder, ReportCaptionFile;
    std::string UploadUrl, UploadBody;
};

// A disk that holds only Budget more bytes (then short writes and ENOSPC), or fails
// every write with WriteErrno, and refuses to open the paths in Refused.
class FailingDisk : public ResultsDisk {
public:
    int Open(const std::string& path, int flags, mode_t mode) override {
        if (Refused.count(path)) {
            errno = EACCES;
            return -1;
        }
        return ResultsDisk::Open(path, flags, mode);
    }
    ssize_t Write(int fd, const void* data, size_t n) override {
        if (WriteErrno) {
            errno = WriteErrno;
            return -1;
        }
        if (Budget <= 0) {
            errno = ENOSPC;
            return -1;
        }
        const size_t take = std::min<size_t>(n, static_cast<size_t>(Budget));
        const ssize_t w = ResultsDisk::Write(fd, data, take);
        if (w > 0)
            Budget -= w;
        return w;
    }
    // Cutting a file back frees its space again.
    int Truncate(int fd, off_t size) override {
        struct stat st {};
        const off_t before = ::fstat(fd, &st) == 0 ? st.st_size : size;
        const int r = ResultsDisk::Truncate(fd, size);
        if (r == 0 && before > size)
            Budget += before - size;
        return r;
    }
    long long Budget = 1LL << 40;
    int WriteErrno = 0;
    std::set<std::string> Refused;
};

// A slow disk: every write takes at most Chunk bytes and a pause, so that the writing
// phase of a run is long enough for a kill to land inside it.
class SlowDisk : public ResultsDisk {
public:
    ssize_t Write(int fd, const void* data, size_t n) override {
        usleep(PauseMicros);
        return ResultsDisk::Write(fd, data, std::min(n, Chunk));
    }
    size_t Chunk = 2048;
    unsigned PauseMicros = 50;
};

// Every regular file under a folder with its bytes, for before/after comparisons.
inline std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file())
            files[e.path().filename().string()] = ReadWholeFile(e.path().string());
    return files;
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace results_fixture
