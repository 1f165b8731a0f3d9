#pragma once
// Typed answers: the pattern lines of a typed-answer question, the normal form
// that makes typed texts and patterns comparable, and the storing and scoring
// of the answer fields. All texts are code-page-1251 bytes.

#include "testing/core/Question.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How many answer fields the typed-answer panel has; lines beyond are unused.
inline constexpr int kMaxAnswerFields = 10;

// Splits a text into lines; CR, LF and CR LF each end a line and a final line
// break adds no empty line.
std::vector<std::string> SplitTextLines(std::string_view text);

// Each line followed by CR LF (the list controls' save form).
std::string JoinLinesCrLf(const std::vector<std::string>& lines);

// Removes leading and trailing characters with a code of 32 or less.
std::string TrimControls(std::string_view s);

// Lower case in 1251, outer blanks and control characters removed, runs of
// blanks inside collapsed to one blank (tabs inside are kept).
std::string NormalizeAnswerText(std::string_view s);

// 1-based position of the first occurrence of sub in s; 0 when sub is empty or
// absent. Linear in the lengths whatever the bytes.
size_t PosOf(std::string_view sub, std::string_view s);

// The wildcard test: equal texts match; otherwise the pattern's first two "*"
// cut it into up to three pieces that must occur, by their first occurrences,
// in strictly increasing order anywhere in the text.
bool MatchWildcard(std::string_view text, std::string_view pattern);

// A pattern line cut into its parts and the operators between them; parts are
// raw (not normalised). Mode 0 gives five parts and four operators, any other
// mode three parts and two operators.
struct PatternLine {
    std::vector<std::string> parts;
    std::vector<std::string> operators;
};
PatternLine CutPatternLine(std::string_view line, uint8_t mode);

// The label of a line: from its second character up to its first "]".
std::string PatternLabel(std::string_view line);

// True when the typed text is a right answer for the pattern line.
bool MatchAnswerPattern(std::string_view typed, std::string_view line, uint8_t mode);

// The right answer of a line as shown to the examinee.
std::string FormatAnswerPattern(std::string_view line, uint8_t mode);

// Whether the texts of the answer fields (fields[0] = field 1; missing fields
// are empty) answer the question right: every pattern line, up to the tenth,
// must match its own field; a question without lines is never right.
bool TypedAnswerRight(const Question& q, const std::vector<std::string>& fields);

// Stores the answer fields into q.UserAnswer (the first min(FieldCount, 10)
// fields, each with CR LF, then a zero byte), sets q.Answered from field 1 and
// q.Earned to MaxPoints or 0. The tree image of the question follows
// q.Answered.
void StoreKeyboardAnswer(Question& q, const std::vector<std::string>& fields);

// The field texts stored in q.UserAnswer (for showing the question again).
std::vector<std::string> KeyboardFieldsFromUserAnswer(const Question& q);
