#pragma once
// The in-memory state of the one open test: its questions and the session.
// Byte buffers and texts are std::string holding code-page-1251 bytes.

#include "common/comtypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Question kind codes and the tag each carries (names only; nothing is loaded).
enum QuestionKind : int32_t {
    kKindTyped = 1,
    kKindMatching = 2,
    kKindChoice = 3,
    kKindOrdering = 4,
};

struct Question {
    int32_t SourceId = 0;
    int32_t Id = 0;
    int32_t MainNumber = 0;
    std::string Caption;
    std::string Body;  // bzip2-compressed rich text
    int32_t BodyPlainSize = 0;
    uint32_t BodyCrc = 0;
    std::string Explanation;  // decompressed rich text; empty = none
    std::string Attachment;   // the attached file's bytes; empty = none
    uint16_t FieldCount = 0;
    uint16_t TimeLeft = 0;
    uint8_t PatternMode = 0;
    uint8_t PartialCredit = 0;
    uint8_t AutoOpen = 0;
    uint8_t Asked = 0;
    TMemoryStream ChosenTexts;
    std::string AnswerData;  // the normalised answer block of the kind
    int32_t KindCode = 0;
    int32_t HasSubQuestions = 0;
    int32_t ParentId = 0;
    std::string UserAnswer;
    uint8_t Answered = 0;
    double Earned = 0;
    int32_t SecondsSpent = 0;
    double MaxPoints = 0;
    double WeightPercent = 0;
    int32_t VariantsShown = 0;
    int32_t CorrectCount = 0;
    int32_t AllowedWrong = 0;
    std::string KindTag;
    std::string GroupName;
    std::string AttachmentName;
};

using QuestionPtr = std::shared_ptr<Question>;

// The test's mode as the header stores it. Values outside the three named ones
// occur in old tests and are kept as they are: above 0 they are not credit mode,
// and only Check is check mode.
enum class TestMode : int32_t {
    Credit = 0,    // "Зачетный": sign-in, results base, time-up ends the test
    Check = 1,     // "Проверочный": no right answers offered
    Training = 2,  // "Обучение": the check command
};

// How a test may be ended before its time is up.
enum class FinishRule : int32_t {
    // Only through the prompt after the last question; in credit mode the finish
    // command stays disabled.
    AskAtEnd = 0,
    // Only through the finish command; the last question never prompts.
    CommandOnly = 1,
    // Both.
    CommandOrAskAtEnd = 2,
};

// The header's value: any other than 0 and 2 enables the finish command and
// never prompts.
inline FinishRule FinishRuleFromHeader(int32_t value) {
    if (value == 0)
        return FinishRule::AskAtEnd;
    if (value == 2)
        return FinishRule::CommandOrAskAtEnd;
    return FinishRule::CommandOnly;
}
using QuestionList = std::vector<QuestionPtr>;

struct TestSession {
    // The one record of the mode; the rest ask it.
    TestMode Mode = TestMode::Credit;
    bool NotCreditMode() const { return static_cast<int32_t>(Mode) > 0; }
    bool CheckMode() const { return Mode == TestMode::Check; }
    // Not credit and not check: training and the modes without a name. These
    // get the check before "Следующий" leaves an unearned question.
    bool TrainingLike() const { return NotCreditMode() && !CheckMode(); }
    std::string ModeSuffix;
    std::string TestTitle;
    FinishRule Finish = FinishRule::AskAtEnd;
    uint8_t MayGoBack = 0;
    uint8_t TestRunning = 0;
    int32_t TotalMinutes = 0;
    int32_t MinutesLeft = 0;
    int32_t SecondsLeft = 0;
    int32_t SecondsPerQuestion = 0;
    QuestionList SelectedQuestions;
    Question* CurrentQuestion = nullptr;
    TMemoryStream InfoText;
    std::string ExamineeName;
    std::string Directory1, Directory2, Directory3;
    int32_t LevelIndex = -1;
    std::string LevelText;
    uint8_t AnswerChecked = 0;
    uint8_t AutoAdvanced = 0;
    int32_t GroupNodeTarget = 0;
    std::string ServerUrl;
};
