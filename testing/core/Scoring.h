#pragma once
// Live scoring of choice, matching and ordering questions: what each gesture
// of the answer panels does to the panel's state and to the question's stored
// answer (UserAnswer, ChosenTexts, Answered, Earned). The panels hold their
// state in the plain structures below; a handler copies the widget state in,
// calls one routine and copies the state back.

#include "testing/core/Question.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------- choice

struct ChoiceEntry {
    std::string text;  // as stored (not cut at a zero byte)
    uint8_t weight = 0;
};

struct ChoiceBlock {
    std::vector<ChoiceEntry> entries;
    int32_t allowedWrong = 0;
};

// Reads the leading count, the entries and the allowed-wrong value of a choice
// answer block (both stored forms agree there). A block cut short gives the
// entries that are complete.
ChoiceBlock ParseChoiceBlock(std::string_view answerData);

// The lines of the variant list: the entries' texts up to their first zero byte.
std::vector<std::string> ChoiceListTexts(const Question& q);

// One variant may be chosen: CorrectCount + AllowedWrong = 1.
bool IsSingleChoice(const Question& q);

// The marks of the variant list as q.UserAnswer stores them (lineCount bytes;
// a byte 1 marks the line; missing bytes are unmarked).
std::vector<uint8_t> ChoiceMarksFromUserAnswer(const Question& q, size_t lineCount);

struct ChoiceTally {
    int64_t total = 0;  // sum of all weights
    int64_t got = 0;    // sum of the weights of marked correct variants
    int64_t wrong = 0;  // number of marked variants of weight 0
};
ChoiceTally TallyChoice(const ChoiceBlock& block, const std::vector<uint8_t>& marks);

// A click (or Space) on the variant list: inverts the mark of the focused line
// (focused = -1: none), applies the single-choice rule (the focused line ends
// chosen, every other line unmarked) or, with partial credit, the cap of
// CorrectCount + AllowedWrong marks, then stores and scores. Call it once per
// click; marks is the list's state and is updated in place.
void ClickChoiceVariant(Question& q, std::vector<uint8_t>& marks, int focused);

// Stores marks as q.UserAnswer, the marked texts as q.ChosenTexts, sets
// q.Answered (any mark), copies AllowedWrong and sets q.Earned.
void StoreChoiceAnswer(Question& q, const std::vector<uint8_t>& marks);

// ---------------------------------------------------------------- matching

// One link of the block, or one correspondence the examinee has set: indices
// into the left, centre and right list (c = -1 when there is no right list).
struct MatchTriple {
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
    bool operator==(const MatchTriple&) const = default;
};

struct MatchingBlock {
    int32_t listCount = 0;
    std::array<std::vector<std::string>, 3> lists;  // items up to their first zero byte
    std::vector<MatchTriple> links;
    int32_t allowedWrong = 0;
};
MatchingBlock ParseMatchingBlock(std::string_view answerData);

// The 12-byte records of q.UserAnswer; a trailing partial record is not read.
std::vector<MatchTriple> ReadMatchRecords(std::string_view userAnswer);
std::string WriteMatchRecords(const std::vector<MatchTriple>& records);

// Left + " - " + centre, and with a right text + " - " + right.
std::string CorrespondenceLine(std::string_view left, std::string_view center,
                               const std::string* right);

// 1-based position of the n-th occurrence of sub in s, each search starting at
// the character after the first character of the previous occurrence; 0 when
// there are fewer or n <= 0.
int32_t PosOfNth(std::string_view sub, std::string_view s, int32_t n);

struct MatchingPanel {
    std::vector<std::string> left, center, right;
    bool rightVisible = false;  // three lists
    int leftSel = -1;
    int centerSel = -1;
    int rightSel = -1;
    std::vector<std::string> accord;  // the set correspondences, as shown
    int accordSel = -1;
};

// The panel as the question shows it: the lists of the block (the right list
// visible with three lists) and, when answered, one line per stored record.
MatchingPanel BuildMatchingPanel(const Question& q);

enum class SetCorrespondenceResult {
    Set,
    NeedSelection,  // show MatchingNeedSelectionMessage()
    Duplicate,      // show MatchingDuplicateMessage()
};

// "Установить": appends the selected correspondence, stores and rescores.
SetCorrespondenceResult SetCorrespondence(Question& q, MatchingPanel& panel);
// "Удалить": removes the selected correspondence and its record, stores and
// rescores. False when no line is selected (nothing changes).
bool RemoveCorrespondence(Question& q, MatchingPanel& panel);
// Scores q.UserAnswer against the links (duplicates dropped): full points for
// all links set with no allowance, or for exactly as many correspondences as
// links with at most AllowedWrong wrong.
void RescoreMatching(Question& q);

const std::string& MatchingNeedSelectionMessage();
const std::string& MatchingDuplicateMessage();

// ---------------------------------------------------------------- ordering

// The right order of the block (its text, lines each ending with CR LF).
std::string OrderingRightText(const Question& q);
// The lines of the ordering list as q.UserAnswer stores them.
std::vector<std::string> OrderingLinesFromUserAnswer(const Question& q);

// "Вверх" / "Вниз": moves the focused line one place, the focus following it,
// then stores and scores. False (nothing changes) at the edge or without focus.
bool MoveOrderingItem(Question& q, std::vector<std::string>& lines, int& focused, bool up);
// Stores lines as q.UserAnswer, q.Answered := 1, and q.Earned := MaxPoints
// exactly when the text equals the right order byte for byte.
void StoreOrderingAnswer(Question& q, const std::vector<std::string>& lines);

// Rewrites q.ChosenTexts with the lines, each followed by CR LF.
void SetChosenTexts(Question& q, const std::vector<std::string>& lines);
