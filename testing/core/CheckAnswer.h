#pragma once
// The Check command of training mode: its own judging of the answer on screen,
// the verdict, the right answer put into the panel after "Да", and the flag
// the Next command reads afterwards.

#include "testing/core/Question.h"
#include "testing/core/Scoring.h"

#include <string>
#include <vector>

// The state of the four answer panels as the check reads and rewrites it;
// only the panel of the question's kind matters.
struct AnswerPanelState {
    std::vector<uint8_t> variantMarks;    // choice: one mark per list line
    std::vector<std::string> orderLines;  // ordering: the list in its current order
    int orderFocus = -1;
    MatchingPanel matching;               // matching: lists and set correspondences
    std::vector<std::string> fields;      // typed answer: fields 1..10
};

enum class CheckedKind { None, Choice, Ordering, Matching, Typed };

// The kind by its tag (exact comparison); None for any other tag.
CheckedKind CheckedKindOf(const Question& q);

struct CheckOutcome {
    bool judged = false;           // the tag is one of the four kinds
    bool right = false;
    bool withExplanation = false;  // the big window with the explanation text
    bool offerRightAnswer = false; // "Показать правильный ответ?" is shown
};

// Judges the answer on screen by the check's own rules and applies the points
// the verdict gives (choice: 0, or the partial sum, before the verdict; on a
// right verdict MaxPoints, or the partial sum with partial credit). The tree
// node's image is the caller's: it becomes 1 (answered) at the start of every
// check.
CheckOutcome JudgeAnswer(Question& q, const AnswerPanelState& panels, const TestSession& session);

// The single rules, for the dispatcher above and for tests.
bool JudgeChoice(Question& q, const std::vector<uint8_t>& marks);
bool JudgeOrdering(const Question& q, const std::vector<std::string>& lines);
bool JudgeMatching(Question& q);
bool JudgeTyped(const Question& q, const std::vector<std::string>& fields);

// After "Да": puts the right answer into the panel of the question's kind and
// stores it as the examinee's answer with full points. Typed fields are
// rewritten here; a handler that pushes them into the widgets must not let the
// widgets' change events store them again afterwards.
void ShowRightAnswer(Question& q, AnswerPanelState& panels);

// TestSession.AnswerChecked after the command: 0 only when the examinee asked
// for the right answer after a wrong verdict.
void RecordCheckResult(TestSession& session, const CheckOutcome& outcome, bool rightAnswerRequested);

// Window texts in 1251.
const std::string& VerdictText(bool right);  // "Правильно!" / "Неправильно!"
const std::string& ShowRightAnswerQuestion();  // "Показать правильный ответ?"
