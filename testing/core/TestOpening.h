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
#include <string>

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

// Runs the opening over stream (any position; it is rewound). session and options
// are filled as far as the reading got; on Opened the session holds the taken
// questions, numbered, with the split-time allowance set.
OpenTestResult OpenTestStream(TStream& stream, TestSession& session, TestOptions& options,
                              const OpenTestHooks& hooks = {}, const OpenTestParams& params = {});

// Seconds per question in split-time mode: Trunc(totalMinutes * 60 / count); 0 when
// count is 0.
int32_t SplitSecondsPerQuestion(int32_t totalMinutes, size_t count);
