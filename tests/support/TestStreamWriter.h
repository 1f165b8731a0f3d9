#pragma once
// Writes test streams from a description, for tests and for the demo textbook: the
// system only reads this format, so fixtures are made here.
//
// Usage: fill a TestSpec (texts in code page 1251; blocks that the format stores
// compressed are given as stored, so compress them with Bz()), then call
// WriteTestStream(spec) for the bytes. Every field the format has is a member, and
// the writer writes exactly the fields that spec.Version and each group's GroupKind
// carry, in the format's order. Members named Raw*/...Override exist to make
// damaged streams on purpose; leave them unset for a well-formed stream.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace teststream {

// bzip2 of text (a convenience for bodies, explanations, information, comments).
std::string Bz(std::string_view text);
// A minimal rich-text document holding text (not compressed).
std::string Rtf(std::string_view text);

// One result-comment band.
struct BandSpec {
    int32_t Low = 0;
    int32_t High = 0;
    std::string Text;  // the blob as stored (normally Bz(Rtf(...)))
};

struct MatchLink {
    int32_t Left = 0, Centre = 0, Right = 0;
};

struct ChoiceVariant {
    std::string Text;
    uint8_t Weight = 0;
};

// One question record with its sub-questions.
struct QuestionSpec {
    std::string Caption;
    int32_t Id = 1;
    int32_t ParentId = 0;  // 0 for a main question
    uint8_t Reserved = 0;
    std::string Body;         // stored bytes (normally Bz(Rtf(...)))
    std::string Explanation;  // blob as stored; group kind >= 306
    std::string Attachment;   // group kind >= 307
    uint8_t AutoOpen = 0;     // group kind >= 308
    std::string AttachmentName;  // group kind >= 309

    int32_t KindCode = 3;  // 1 typed, 2 matching, 3 choice, 4 ordering, else unknown

    // Typed answer: pattern mode (group kind >= 316) and the pattern text (the old
    // form below group kind 315: see LegacyTypedText).
    uint8_t PatternMode = 1;
    std::string PatternText;

    // Matching: up to three lists, one item per line.
    std::vector<std::string> Lists;
    std::vector<MatchLink> Links;

    // Choice.
    std::vector<ChoiceVariant> Variants;
    int32_t VariantsShown = 0;
    uint16_t ChoiceReserved = 0;
    uint16_t PartialCorrectCount = 0;

    // Matching and choice.
    int32_t AllowedWrong = 0;

    // Ordering: the items in the right order, each followed by CR LF.
    std::string RightOrder;

    // Bytes written after the kind code in place of the block the writer would make
    // (any kind; for unknown kinds nothing is written unless this is set).
    std::optional<std::string> RawAnswerBlock;

    // Tail.
    int32_t TailReserved = 0;
    double WeightPercent = 100;
    int32_t Weight = 1;  // 0 = the group's default weight

    std::vector<QuestionSpec> SubQuestions;
    std::optional<int32_t> SubCountOverride;   // sub-question count written instead
    std::optional<int32_t> BodySizeOverride;   // body size field written instead
    uint8_t ScrambleKey = 0x5A;  // first byte of the scrambled answer section (kind >= 314)
};

struct GroupSpec {
    std::string GroupTitle;
    std::string SectionName;
    uint8_t FixedSelection = 0;
    uint8_t RandomSelection = 0;
    uint8_t Percent = 0;
    uint8_t RandomByPercent = 0;
    int32_t GroupKind = 316;
    std::string Notice = std::string(18, '\0');  // written as 18 bytes
    uint8_t ScrambleKey = 0xA5;  // first byte of a scrambled payload (kinds 311..313)

    // Payload settings.
    std::string SkippedString;
    uint8_t AbsoluteWeight = 1;
    uint8_t Reserved1 = 0;
    uint8_t PartialCredit = 0;
    uint8_t Reserved2 = 0;
    uint16_t Reserved16a = 0;
    uint16_t Reserved16b = 0;
    int32_t Reserved32a = 0;
    int32_t DefaultWeight = 1;
    int32_t Reserved32b = 0;
    std::vector<std::string> SkippedStrings5 = std::vector<std::string>(5);  // kind >= 305
    int32_t SkippedInt1 = 0, SkippedInt2 = 0;                               // kind >= 305
    std::string ExtraString;                                                // kind >= 313

    std::vector<QuestionSpec> Questions;
    std::optional<int32_t> QuestionCountOverride;
    std::optional<int32_t> BlockSizeOverride;

    // Selection data, written when FixedSelection or RandomSelection is 1 (or when
    // ForceSelectionData is set): the int32 count then the bytes.
    std::string SelectionData;
    bool ForceSelectionData = false;

    // Comments (version >= 20061).
    uint8_t CommentsInPercent = 0;
    std::vector<BandSpec> Comments;
};

struct TestSpec {
    int32_t Version = 20068;
    std::string Notice = std::string(18, '\0');
    std::string Title;
    int32_t ShuffleVariants = 0;
    int32_t Mode = 2;
    int32_t FinishRule = 1;
    std::string Information;  // blob as stored; "" = none
    double PeriodStart = 0;
    double PeriodEnd = 0;
    double Reserved = 0;
    int32_t TotalMinutes = 0;
    std::vector<std::pair<std::string, int32_t>> SkippedList;  // version >= 20067
    std::string SkippedStrings[3];
    uint8_t ShuffleQuestions = 0;
    uint8_t MayGoBack = 1;
    std::optional<int32_t> GroupCountOverride;

    // Option bytes, each written from the version that has it.
    uint8_t ShowTestResult = 0;           // 20061
    uint8_t ShowGrades = 1;               // 20061
    uint8_t TestResultInPercent = 0;      // 20062
    uint8_t CheckValidityPeriod = 0;      // 20064
    uint8_t ShowSectionResults = 0;       // 20065
    uint8_t SplitTimePerQuestion = 0;     // 20066
    uint8_t ExtendedProtocolAllowed = 0;  // 20068
    std::vector<BandSpec> TestComments;   // 20061

    std::vector<GroupSpec> Groups;
};

// The stream's bytes.
std::string WriteTestStream(const TestSpec& spec);
// One question record (with its sub-questions) as a group of groupKind stores it.
std::string WriteQuestionRecord(const QuestionSpec& q, int32_t groupKind);
// The text of an old-style typed answer: the separator line, then A, operator 1,
// B, operator 2, C (operators "1" for ИЛИ, anything else for И), after leading lines.
std::string LegacyTypedText(const std::vector<std::string>& leading,
                            const std::vector<std::string>& values);

// Convenience makers for the four kinds.
QuestionSpec ChoiceQuestion(int32_t id, std::vector<ChoiceVariant> variants, int32_t shown = 0);
QuestionSpec OrderingQuestion(int32_t id, const std::vector<std::string>& items);
QuestionSpec MatchingQuestion(int32_t id, std::vector<std::string> lists,
                              std::vector<MatchLink> links);
QuestionSpec TypedQuestion(int32_t id, std::string patternText, uint8_t patternMode = 1);

}  // namespace teststream
