#pragma once
// Opening a test: the one pass over a test stream that checks its version, sets the
// session's mode flags, checks the validity period, signs the examinee in (through a
// hook), reads every group with its questions, takes the questions by each group's
// selection rule and numbers them. The form drives it and does the window work.

#include "common/comtypes.h"
#include "testing/core/Question.h"
#include "testing/core/TestStream.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The texts that the sign-in window hands back (code-page-1251 bytes).
struct SignInResult {
    bool Ok = false;  // false: the examinee cancelled, the program ends
    std::string ExamineeName;
    std::string Directory1, Directory2, Directory3;
    int32_t LevelIndex = -1;
    std::string LevelText;
};

struct OpenTestHooks {
    // Loading progress 0..100 while the records of a group are read.
    std::function<void(int percent)> Progress;
    // The information text, decompressed rich text (may be empty).
    std::function<void(const std::string& richText)> Information;
    // Called only in credit mode with RemoteMode 0, after the validity check.
    std::function<SignInResult()> SignIn;
};

struct OpenTestParams {
    uint8_t RemoteMode = 0;  // 1 for a test from the test server
    // Today as a day count; NaN takes the clock's date.
    double Today = std::numeric_limits<double>::quiet_NaN();
    // A group of at least this many records is read at the start only as far
    // as its first question needs (TestOpener); a smaller one costs less than
    // a frame and is read whole.
    int32_t RecordsReadAheadFrom = 64;
};

enum class OpenStatus {
    Opened,              // questions taken, the test can start
    SignInCancelled,     // the program ends without a further message
    UnsupportedVersion,  // Message holds the text to show
    OutsidePeriod,       // Message holds the text to show
    NoQuestions,         // no group took a question: the test is refused
    Failed,              // damaged or cut stream: Detail says what failed
};

struct OpenTestResult {
    OpenStatus Status = OpenStatus::Failed;
    std::string Message;  // the system's text for the status (UTF-8), "" when it has none
    std::string Detail;   // what failed, for a log or a developer (English)
    TestHeader Header;    // as far as it was read
    bool Ok() const { return Status == OpenStatus::Opened; }
};

extern const char kMsgUnsupportedVersion[];  // UTF-8
extern const char kMsgOutsidePeriod[];       // UTF-8

// Mode suffixes of the window caption, code-page-1251 bytes.
extern const char kSuffixCredit[];
extern const char kSuffixCheck[];
extern const char kSuffixTraining[];

// The opening in steps, so that the first question can be shown before the rest
// of a large test is read. Start() reads the header, signs in and reads groups
// up to the first that takes a main question; ReadMore() reads further groups.
// The session's list only grows at its end, so a question taken keeps its
// place, MainNumber and Id; the random draws, the questions taken and their
// order are those of the one-pass opening whatever the steps. What needs the
// whole list (the split-time allowance and TimeLeft, the NoQuestions refusal)
// is settled when the last group is read.
class TestOpener {
public:
    // Reads the caller's stream, which must outlive the opener.
    TestOpener(TStream& stream, TestSession& session, TestOptions& options,
               OpenTestHooks hooks = {}, OpenTestParams params = {});
    // Reads bytes of its own.
    TestOpener(std::string bytes, TestSession& session, TestOptions& options,
               OpenTestHooks hooks = {}, OpenTestParams params = {});
    // Reads a view of bytes that owner keeps alive and unchanged (a mapped
    // file, say); the opener keeps its share of owner.
    TestOpener(std::shared_ptr<const void> owner, std::string_view bytes, TestSession& session,
               TestOptions& options, OpenTestHooks hooks = {}, OpenTestParams params = {});
    TestOpener(const TestOpener&) = delete;
    TestOpener& operator=(const TestOpener&) = delete;
    ~TestOpener();

    // Opened: at least one main question is taken (Session.CurrentQuestion is
    // the first), possibly with groups left to read. Any other status ends the
    // opening as the one-pass opening would have ended.
    OpenTestResult Start();
    // Reads up to maxGroups more groups (all that are left when the last is
    // among them, then the numbering is finished). Opened while the reading
    // holds; Failed when a later group is damaged.
    OpenTestResult ReadMore(int32_t maxGroups);
    OpenTestResult ReadAll() { return ReadMore(std::numeric_limits<int32_t>::max()); }
    // Replaces the progress hook (the rest of a test is read without a window).
    void SetProgress(std::function<void(int)> progress);
    // Every group read and the list finished (also after a failure or refusal).
    bool Done() const { return done_; }
    int32_t GroupsRead() const { return nextGroup_ - 1; }

private:
    // Reads the next group and appends what it takes; false when it took no
    // main question.
    bool ReadOneGroup();
    // Selects from a group read whole and appends what it takes.
    bool TakeFromGroup(TestGroup& group);
    // A group of named questions in stream order: its records are read only up
    // to the first question it takes, which then stands alone in the list until
    // the group is read whole (it stays first there). False when the group is
    // not of that kind or takes nothing.
    bool ReadUpToFirstTaken(TestGroup& group);
    // A group that takes a share of its questions at random: its records are
    // stepped over for their shapes, the draws made on them, and only the
    // record of the first question drawn is read, which then stands alone in
    // the list until the group is read whole. False when the group is not of
    // that kind, does not step over or takes nothing.
    bool DrawUpToFirstTaken(TestGroup& group);
    // Puts a question read ahead of its group first in the list, numbered as
    // the group's selection will number it.
    void TakeFirstAhead(const QuestionPtr& first);
    void FinishPartialGroup();
    OpenTestResult FinishList();
    OpenTestResult Fail(OpenStatus status, const char* message, const std::string& detail);
    template <class F>
    OpenTestResult Guarded(F&& step);

    std::shared_ptr<const void> owner_;
    std::string_view bytes_;
    TStream* stream_ = nullptr;  // null: bytes_ is read
    TestSession& session_;
    TestOptions& options_;
    OpenTestHooks hooks_;
    OpenTestParams params_;
    OpenTestResult result_;
    std::unique_ptr<TestStreamReader> reader_;
    int32_t nextGroup_ = 1;
    bool done_ = false;
    bool firstTaken_ = false;
    bool partial_ = false;  // partialGroup_ is read up to its first question
    TestGroup partialGroup_;
    // The draws of the group begun, made before its records were read.
    struct Drawn {
        std::vector<size_t> Positions;
        std::vector<QuestionShape> Shapes;
    };
    std::optional<Drawn> drawn_;
};

// Runs the opening over stream (any position; it is rewound). session and options
// are filled as far as the reading got; on Opened the session holds the taken
// questions, numbered, with the split-time allowance set.
OpenTestResult OpenTestStream(TStream& stream, TestSession& session, TestOptions& options,
                              const OpenTestHooks& hooks = {}, const OpenTestParams& params = {});

// Seconds per question in split-time mode: Trunc(totalMinutes * 60 / count); 0 when
// count is 0.
int32_t SplitSecondsPerQuestion(int32_t totalMinutes, size_t count);
