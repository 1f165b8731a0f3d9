#include "tests/support/QuestionBuilders.h"

#include "testing/core/Patterns.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

namespace {

struct MatchCase {
    const char* line;  // UTF-8
    uint8_t mode;
    const char* typed;  // UTF-8
    bool match;
};

void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << (c.match ? "match" : "miss") << " mode " << int(c.mode) << " "
        << testnames::Spelled(c.line) << " typed " << testnames::Spelled(c.typed);
}

class MatchAnswerPatternTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchAnswerPatternTest, EvaluatesTypedTextAgainstLine) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(MatchAnswerPattern(W(c.typed), W(c.line), c.mode), c.match)
        << "line " << c.line << " mode " << int(c.mode) << " typed [" << c.typed << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchAnswerPatternTest,
    ::testing::Values(
        // Normal form: case and outer blanks do not count, punctuation does.
        MatchCase{"[](москва)", 1, "  Москва  ", true},
        MatchCase{"[](москва)", 1, "Москва!", false},
        MatchCase{"[Столица](москва)ИЛИ(moscow)", 1, "MOSCOW", true},
        MatchCase{"[Столица](москва)ИЛИ(moscow)", 1, "питер", false},
        // Wildcards.
        MatchCase{"[](*моск*)", 1, "Город Москва", true},
        MatchCase{"[](*моск*)", 1, "Мск", false},
        MatchCase{"[](пётр*первый)", 1, "Пётр Первый", true},
        MatchCase{"[](пётр*первый)", 1, "ПётрПервый", true},
        MatchCase{"[](пётр*первый)", 1, "Первый Пётр", false},
        MatchCase{"[](москв*)", 1, "Город Москва", true},  // not anchored
        MatchCase{"[](*)", 1, "что угодно", false},
        MatchCase{"[](*)", 1, "*", true},
        // "И" joins parts with one blank, "ИЛИ" offers alternatives, "И" first.
        MatchCase{"[](красная)И(площадь)", 1, "Красная   площадь", true},
        MatchCase{"[](красная)И(площадь)", 1, "Площадь Красная", false},
        MatchCase{"[](a)ИЛИ(b)И(c)", 0, "b", false},
        MatchCase{"[](a)ИЛИ(b)И(c)", 0, "b c", true},
        MatchCase{"[](a)ИЛИ(b)И(c)", 0, "a", true},
        MatchCase{"[](2)И(*)", 1, "2 кг", true},
        MatchCase{"[](2)И(*)", 1, "2", false},
        MatchCase{"[](*москва*)И(*россия*)", 1, "москва россия", false},
        MatchCase{"[](*москва*)И(*россия*)", 1, "Москва *Россия*", true},
        // An empty part between two "И" leaves two blanks, which a typed text
        // never keeps.
        MatchCase{"[](a)И()И(b)", 0, "a  b", false},
        // Operators are exact words: blanks or lower case end the line there.
        MatchCase{"[](a) ИЛИ (b)", 1, "b", false},
        MatchCase{"[](a) ИЛИ (b)", 1, "a", true},
        MatchCase{"[](a)или(b)", 1, "b", false},
        MatchCase{"[](a)X(b)ИЛИ(c)", 0, "c", false},
        // The mode limits the parts that count.
        MatchCase{"[](a)ИЛИ(b)ИЛИ(c)ИЛИ(d)", 1, "c", true},
        MatchCase{"[](a)ИЛИ(b)ИЛИ(c)ИЛИ(d)", 1, "d", false},
        MatchCase{"[](a)ИЛИ(b)ИЛИ(c)ИЛИ(d)", 0, "d", true},
        MatchCase{"[](a)ИЛИ(b)ИЛИ(c)ИЛИ(d)ИЛИ(e)ИЛИ(f)", 0, "f", false},
        // Converted legacy line.
        MatchCase{"[](москва)ИЛИ(moscow)И(мск)()()", 0, "Moscow  МСК", true},
        MatchCase{"[](москва)ИЛИ(moscow)И(мск)()()", 0, "moscow", false},
        // Empty parts: only an empty typed text matches them.
        MatchCase{"[](   )", 1, "", true},
        MatchCase{"[](   )", 1, "  ", true},
        MatchCase{"без скобок", 1, "", true},
        MatchCase{"без скобок", 1, "без скобок", false},
        MatchCase{"[](a)ИЛИ(b", 1, "b", false},
        MatchCase{"[](a)ИЛИ(b", 1, "", true},
        // Cyrillic and Latin capitals fold; ё and е stay apart.
        MatchCase{"[](ABC абв)", 1, "abc АБВ", true},
        MatchCase{"[](ёж)", 1, "ЁЖ", true},
        MatchCase{"[](ёж)", 1, "еж", false},
        // Tabs: outer ones are removed, inner ones are not collapsed.
        MatchCase{"[](a b)", 1, "\ta b\t", true},
        MatchCase{"[](a b)", 1, "a\t\tb", false},
        MatchCase{"[](a\tb)", 1, "A\tB", true}),
    testnames::PrintedName());

struct WildcardCase {
    const char* text;
    const char* pattern;
    bool match;
};

void PrintTo(const WildcardCase& c, std::ostream* os) {
    *os << (c.match ? "match " : "miss ") << testnames::Spelled(c.text) << " by "
        << testnames::Spelled(c.pattern);
}

class MatchWildcardTest : public ::testing::TestWithParam<WildcardCase> {};

TEST_P(MatchWildcardTest, FollowsFirstOccurrences) {
    const WildcardCase& c = GetParam();
    EXPECT_EQ(MatchWildcard(c.text, c.pattern), c.match) << c.text << " vs " << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchWildcardTest,
    ::testing::Values(WildcardCase{"abc", "abc", true}, WildcardCase{"abc", "ab", false},
                      WildcardCase{"", "", true}, WildcardCase{"x", "**", false},
                      WildcardCase{"**", "**", true}, WildcardCase{"xaby", "a*b", true},
                      WildcardCase{"ba", "a*b", false},
                      // Only the first occurrence of a piece counts.
                      WildcardCase{"bab", "a*b", false}, WildcardCase{"aa", "a*a", false},
                      // Pieces may overlap: positions only have to increase.
                      WildcardCase{"xab", "ab*b", true},
                      // A third star is an ordinary character of the third piece.
                      WildcardCase{"abc*d", "a*b*c*d", true}, WildcardCase{"abcd", "a*b*c*d", false},
                      WildcardCase{"abc", "*c", true}, WildcardCase{"abc", "c*", true},
                      WildcardCase{"abc", "*d*", false}),
    testnames::PrintedName());

TEST(MatchWildcardTest, LongPiecesOnLongTextsAnswerCorrectly) {
    // Inputs on which a naive search backtracks at every position.
    const std::string piece = std::string(2000, 'a') + "b";
    std::string text(200000, 'a');
    EXPECT_FALSE(MatchWildcard(text, piece + "*"));
    text += "b";
    EXPECT_TRUE(MatchWildcard(text, piece + "*"));
    EXPECT_TRUE(MatchWildcard(text, "*" + piece + "*"));
    EXPECT_FALSE(MatchWildcard(text, "b*" + piece));
}

TEST(PosOfTest, GivesOneBasedFirstPositionOrZero) {
    EXPECT_EQ(PosOf("b", "abcb"), 2u);
    EXPECT_EQ(PosOf("", "abc"), 0u);
    EXPECT_EQ(PosOf("d", "abc"), 0u);
    EXPECT_EQ(PosOf("abcd", "abc"), 0u);
    const std::string longSub = std::string(300, 'x') + "y";
    const std::string longText = std::string(1000, 'x') + "y" + std::string(50, 'x');
    EXPECT_EQ(PosOf(longSub, longText), 701u);
}

struct FormatCase {
    const char* line;
    uint8_t mode;
    const char* shown;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << "mode " << int(c.mode) << " " << testnames::Spelled(c.line);
}

class FormatAnswerPatternTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatAnswerPatternTest, ShowsPartsWithOperators) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(FormatAnswerPattern(W(c.line), c.mode), W(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatAnswerPatternTest,
    ::testing::Values(FormatCase{"[Город](Москва)ИЛИ(Moscow)", 1, "москва ИЛИ moscow"},
                      FormatCase{"[](A)И(B)И(C)()()", 0, "a И b И c"},
                      FormatCase{"[](a)ИЛИ(b)ИЛИ(c)ИЛИ(d)", 1, "a ИЛИ b ИЛИ c"},
                      FormatCase{"[](a)ИЛИ(b)ИЛИ(c)ИЛИ(d)", 0, "a ИЛИ b ИЛИ c ИЛИ d"},
                      FormatCase{"[](  Красная  )И(ПЛОЩАДЬ)", 1, "красная И площадь"},
                      // Operators are shown raw, also when they are no operator.
                      FormatCase{"[](a)или(b)", 1, "a или b"},
                      FormatCase{"[](*моск*)", 1, "*моск*"}, FormatCase{"", 0, ""}),
    testnames::PrintedName());

TEST(CutPatternLineTest, CountsBracketsWithoutNesting) {
    const PatternLine p = CutPatternLine("[x](p1)o1(p2)", 1);
    EXPECT_EQ(p.parts, (std::vector<std::string>{"p1", "p2", ""}));
    EXPECT_EQ(p.operators, (std::vector<std::string>{"o1", ""}));
    const PatternLine five = CutPatternLine("(a)1(b)2(c)3(d)4(e)", 0);
    EXPECT_EQ(five.parts, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(five.operators, (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(PatternLabel("[Город](x)"), "Город");
    EXPECT_EQ(PatternLabel("(x)"), "");
}

struct NormalCase {
    const char* in;
    const char* out;
};

void PrintTo(const NormalCase& c, std::ostream* os) { *os << testnames::Spelled(c.in); }

class NormalizeTest : public ::testing::TestWithParam<NormalCase> {};

TEST_P(NormalizeTest, LowersTrimsAndCollapsesBlanks) {
    EXPECT_EQ(NormalizeAnswerText(W(GetParam().in)), W(GetParam().out));
}

INSTANTIATE_TEST_SUITE_P(Cases, NormalizeTest,
                         ::testing::Values(NormalCase{"  ПРИВЕТ   Мир \r\n", "привет мир"},
                                           NormalCase{"\tA\tB\t", "a\tb"},
                                           NormalCase{"a \t b", "a \t b"}, NormalCase{"", ""},
                                           NormalCase{"   ", ""}, NormalCase{"ЁЖ Z", "ёж z"}),
    testnames::PrintedName());

TEST(SplitTextLinesTest, EndsLinesAtCrLfOrEither) {
    EXPECT_EQ(SplitTextLines("a\r\nb\r\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SplitTextLines("a\nb"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SplitTextLines("a\rb\r\n\r\n"), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(SplitTextLines(""), std::vector<std::string>{});
    EXPECT_EQ(SplitTextLines("\n\r"), (std::vector<std::string>{"", ""}));
}

// ---------------------------------------------------------- StoreKeyboardAnswer

TEST(StoreKeyboardAnswerTest, OnlyFieldOneDecidesAnswered) {
    Question q = TypedQuestion({"[]()", "[](x)"}, 1);
    StoreKeyboardAnswer(q, {"", "X"});
    EXPECT_EQ(q.Answered, 0);
    EXPECT_EQ(q.UserAnswer, std::string("\r\nX\r\n\0", 6));
    EXPECT_EQ(q.Earned, 3);  // both lines match: an empty part matches an empty field

    StoreKeyboardAnswer(q, {"y", ""});
    EXPECT_EQ(q.Answered, 1);
    EXPECT_EQ(q.Earned, 0);
}

struct CombineCase {
    std::vector<std::string> fields;
    double earned;
};

void PrintTo(const CombineCase& c, std::ostream* os) {
    *os << "fields";
    if (c.fields.empty())
        *os << " none";
    for (const std::string& f : c.fields)
        *os << " " << f;
}

class TypedCombinationTest : public ::testing::TestWithParam<CombineCase> {};

TEST_P(TypedCombinationTest, EveryLineMustMatchItsField) {
    Question q = TypedQuestion({"[Столица](москва)", "[Река](волга)ИЛИ(volga)"}, 1);
    StoreKeyboardAnswer(q, Ws(GetParam().fields));
    EXPECT_EQ(q.Earned, GetParam().earned);
}

INSTANTIATE_TEST_SUITE_P(Cases, TypedCombinationTest,
                         ::testing::Values(CombineCase{{"Москва", "Volga"}, 3},
                                           CombineCase{{"Москва", "Дон"}, 0},
                                           CombineCase{{"Питер", "волга"}, 0},  // last line alone does not decide
                                           CombineCase{{"Москва"}, 0},
                                           CombineCase{{}, 0}),
    testnames::PrintedName());

TEST(StoreKeyboardAnswerTest, QuestionWithoutLinesIsNeverRight) {
    Question q = TypedQuestion({}, 1);
    StoreKeyboardAnswer(q, {"", ""});
    EXPECT_EQ(q.Earned, 0);
    EXPECT_EQ(q.UserAnswer, std::string(1, '\0'));
}

TEST(StoreKeyboardAnswerTest, UsesOnlyTenFieldsAndLines) {
    std::vector<std::string> lines(10, "[](ok)");
    lines.push_back("[](never)");
    lines.push_back("[](never)");
    Question q = TypedQuestion(lines, 1);
    ASSERT_EQ(q.FieldCount, 12);
    std::vector<std::string> fields(12, "ok");
    StoreKeyboardAnswer(q, fields);
    EXPECT_EQ(q.Earned, 3);
    EXPECT_EQ(SplitTextLines(q.UserAnswer.substr(0, q.UserAnswer.size() - 1)).size(), 10u);
}

TEST(StoreKeyboardAnswerTest, StoresLongTextWholeAndReadsItBack) {
    Question q = TypedQuestion({"[](*)", "[](b)"}, 0);
    const std::string longText(300, 'a');
    StoreKeyboardAnswer(q, {longText, "b"});
    EXPECT_EQ(q.UserAnswer.size(), 300u + 2 + 1 + 2 + 1);
    EXPECT_EQ(q.UserAnswer.back(), '\0');
    EXPECT_EQ(KeyboardFieldsFromUserAnswer(q), (std::vector<std::string>{longText, "b"}));
}

}  // namespace
