#pragma once
// One question record of a group payload (and, recursively, its sub-questions)
// into Question records, with the answer block normalised and the first answer
// state prepared.

#include "common/comtypes.h"
#include "testing/core/Question.h"
#include "testing/core/TestStream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What a question record takes from its group and from the test header.
struct QuestionReadInputs {
    int32_t GroupKind = 0;
    std::string GroupName;
    int32_t DefaultWeight = 0;
    uint8_t AbsoluteWeight = 0;
    uint8_t PartialCredit = 0;
    uint8_t ShuffleVariants = 0;
};

// Limits of the answer blocks: longer blocks are refused as damaged.
constexpr int32_t kMaxChoiceVariants = 256;
constexpr size_t kMaxItemBytes = 4999;

// The line that starts the five values of an old-style typed answer.
extern const char kLegacyTypedSeparator[];

// Reads the record at the payload's position and its sub-questions (depth first),
// appending each to list. Throws TestStreamError on a cut or damaged record; the
// list then holds the questions read before the fault.
void ReadQuestion(QuestionList& list, TStream& payload, const QuestionReadInputs& in,
                  ReadBudget& budget);

// The pieces of ReadQuestion, for the readers of answer blocks and their tests.

// Lines of a text: CR, LF or CR LF ends a line; a final break adds no empty line.
std::vector<std::string_view> SplitAnswerLines(std::string_view text);
// An old-style typed answer block into the one-line pattern form.
std::string ConvertLegacyTypedAnswer(std::string_view stored);
// The matching block (normalised form) with its centre list, respectively its left
// list, in a new random order and the links renumbered. A block that does not parse
// throws TestStreamError(Damaged).
// The growth of the block, when budget is given, is accounted there first.
void ShuffleMatchSecondList(std::string& answerData, int factor, ReadBudget* budget = nullptr);
void ShuffleMatchFirstList(std::string& answerData, int factor, ReadBudget* budget = nullptr);
// The choice preparation: CorrectCount, AllowedWrong, VariantsShown from the stored
// block in AnswerData; with shuffleVariants the shown variants picked and placed at
// random. UserAnswer gets one zero mark byte per shown variant.
void PrepareChoice(Question& q, bool shuffleVariants);
// The ordering start order: UserAnswer := the items of AnswerData in random order.
void PrepareOrdering(Question& q);
// The exchange loop shared by the reshuffles and the ordering start order: for
// m > 2, m * factor exchanges; for m == 2, one exchange; else nothing.
void ExchangeItems(size_t m, int factor, const std::function<void(size_t, size_t)>& exchange);
