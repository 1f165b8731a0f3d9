#include "tests/support/QuestionBuilders.h"

#include "testing/core/Scoring.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

namespace {

std::string Marks(const std::vector<uint8_t>& m) {
    return std::string(m.begin(), m.end());
}

std::string Chosen(const Question& q) {
    return q.ChosenTexts.Data();
}

// ---------------------------------------------------------------- choice

TEST(ChoiceTest, SingleChoiceKeepsOnlyTheLastClickedVariant) {
    Question q = ChoiceQuestion({{"A", 0}, {"B", 1}, {"C", 0}}, 0, 1);
    std::vector<uint8_t> marks(3, 0);
    ClickChoiceVariant(q, marks, 0);
    ClickChoiceVariant(q, marks, 1);
    EXPECT_EQ(marks, (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_EQ(q.UserAnswer, Marks({0, 1, 0}));
    EXPECT_EQ(Chosen(q), "B\r\n");
    EXPECT_EQ(q.Answered, 1);
    EXPECT_EQ(q.Earned, 10);

    ClickChoiceVariant(q, marks, 2);
    EXPECT_EQ(q.UserAnswer, Marks({0, 0, 1}));
    EXPECT_EQ(q.Earned, 0);
}

TEST(ChoiceTest, SingleChoiceClickOnChosenVariantKeepsItChosen) {
    Question q = ChoiceQuestion({{"A", 1}, {"B", 0}}, 0, 1);
    std::vector<uint8_t> marks(2, 0);
    ClickChoiceVariant(q, marks, 0);
    ClickChoiceVariant(q, marks, 0);
    EXPECT_EQ(marks, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(q.UserAnswer, Marks({1, 0}));
    EXPECT_EQ(q.Answered, 1);
    EXPECT_EQ(Chosen(q), "A\r\n");
}

TEST(ChoiceTest, PartialCreditCapsMarksAndSumsWeights) {
    // CorrectCount 2 + AllowedWrong 1: at most three marks.
    Question q = ChoiceQuestion({{"a", 3}, {"b", 2}, {"c", 0}, {"d", 0}}, 1, 2, 1, 10);
    std::vector<uint8_t> marks(4, 0);
    ClickChoiceVariant(q, marks, 0);
    EXPECT_EQ(q.Earned, 3);
    ClickChoiceVariant(q, marks, 1);
    ClickChoiceVariant(q, marks, 2);
    EXPECT_EQ(q.Earned, 5);  // the raw sum, not MaxPoints
    ClickChoiceVariant(q, marks, 3);
    EXPECT_EQ(marks, (std::vector<uint8_t>{1, 1, 1, 0}));
    EXPECT_EQ(q.UserAnswer, Marks({1, 1, 1, 0}));
    EXPECT_EQ(q.Earned, 5);
}

TEST(ChoiceTest, PartialCreditEarnsNothingBeyondAllowedWrong) {
    Question q = ChoiceQuestion({{"a", 3}, {"b", 2}, {"c", 0}}, 0, 2, 1, 10);
    std::vector<uint8_t> marks(3, 0);
    ClickChoiceVariant(q, marks, 0);
    ClickChoiceVariant(q, marks, 2);
    EXPECT_EQ(q.Earned, 0);
}

struct ChoiceCase {
    std::vector<uint8_t> marks;
    int32_t allowedWrong;
    double earned;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << "marks ";
    for (const uint8_t m : c.marks)
        *os << int(m);
    *os << " allowed wrong " << c.allowedWrong;
}

class ChoiceWithoutPartialCredit : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoiceWithoutPartialCredit, NeedsEveryCorrectVariantWithinAllowedWrong) {
    const ChoiceCase& c = GetParam();
    Question q = ChoiceQuestion({{"a", 1}, {"b", 0}, {"c", 1}, {"d", 0}}, c.allowedWrong, 2);
    StoreChoiceAnswer(q, c.marks);
    EXPECT_EQ(q.Earned, c.earned);
    EXPECT_EQ(q.AllowedWrong, c.allowedWrong);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChoiceWithoutPartialCredit,
                         ::testing::Values(ChoiceCase{{1, 0, 1, 0}, 0, 10},
                                           ChoiceCase{{1, 1, 1, 0}, 0, 0},
                                           ChoiceCase{{1, 1, 1, 0}, 1, 10},
                                           ChoiceCase{{1, 1, 1, 1}, 1, 0},
                                           ChoiceCase{{1, 0, 0, 0}, 2, 0},
                                           ChoiceCase{{0, 0, 0, 0}, 0, 0}),
    testnames::PrintedName());

TEST(ChoiceTest, AllWeightsZeroEarnsFullPointsWithinAllowance) {
    Question q = ChoiceQuestion({{"a", 0}, {"b", 0}, {"c", 0}}, 1, 3);
    std::vector<uint8_t> marks(3, 0);
    StoreChoiceAnswer(q, marks);
    EXPECT_EQ(q.Earned, 10);
    EXPECT_EQ(q.Answered, 0);
    ClickChoiceVariant(q, marks, 0);
    EXPECT_EQ(q.Earned, 10);
    ClickChoiceVariant(q, marks, 1);
    EXPECT_EQ(q.Earned, 0);
}

TEST(ChoiceTest, UnmarkingTheLastVariantClearsTheAnswer) {
    Question q = ChoiceQuestion({{"a", 1}, {"b", 1}, {"c", 0}}, 0, 2);
    std::vector<uint8_t> marks(3, 0);
    ClickChoiceVariant(q, marks, 1);
    ASSERT_EQ(q.Answered, 1);
    ClickChoiceVariant(q, marks, 1);
    EXPECT_EQ(q.Answered, 0);
    EXPECT_EQ(Chosen(q), "");
    EXPECT_EQ(q.UserAnswer, Marks({0, 0, 0}));
}

TEST(ChoiceTest, ChosenTextsEndAtZeroByteAndKeepListOrder) {
    Question q = ChoiceQuestion({{std::string("one\0tail", 8), 1}, {"two", 1}}, 0, 2);
    EXPECT_EQ(ChoiceListTexts(q), (std::vector<std::string>{"one", "two"}));
    std::vector<uint8_t> marks(2, 0);
    ClickChoiceVariant(q, marks, 1);
    ClickChoiceVariant(q, marks, 0);
    EXPECT_EQ(Chosen(q), "one\r\ntwo\r\n");
}

TEST(ChoiceTest, ClickWithoutFocusStoresMarksUnchanged) {
    Question q = ChoiceQuestion({{"a", 1}, {"b", 0}}, 0, 1);
    std::vector<uint8_t> marks{1, 0};
    ClickChoiceVariant(q, marks, -1);
    EXPECT_EQ(marks, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(q.Earned, 10);
}

TEST(ChoiceTest, MarksComeBackFromUserAnswer) {
    Question q = ChoiceQuestion({{"a", 1}, {"b", 0}, {"c", 0}}, 0, 1);
    q.UserAnswer = Marks({0, 1});
    EXPECT_EQ(ChoiceMarksFromUserAnswer(q, 3), (std::vector<uint8_t>{0, 1, 0}));
}

TEST(ChoiceTest, DamagedBlockDoesNotRunPastItsEnd) {
    TMemoryStream s;
    s.WriteInt(0x7FFFFFFF);
    s.WriteString("a");
    s.WriteByte(1);
    s.WriteString("bbbbbbbbbb");  // cut below
    Question q = ChoiceQuestion({}, 0, 1);
    q.AnswerData = s.Data().substr(0, s.Data().size() - 4);
    const ChoiceBlock b = ParseChoiceBlock(q.AnswerData);
    ASSERT_EQ(b.entries.size(), 1u);
    EXPECT_EQ(b.entries[0].text, "a");
    std::vector<uint8_t> marks(2, 0);
    ClickChoiceVariant(q, marks, 0);
    EXPECT_EQ(q.UserAnswer, Marks({1, 0}));
}

// ---------------------------------------------------------------- matching

MatchingPanel PanelFor(const Question& q) {
    return BuildMatchingPanel(q);
}

SetCorrespondenceResult SetPair(Question& q, MatchingPanel& p, int l, int c, int r = -1) {
    p.leftSel = l;
    p.centerSel = c;
    p.rightSel = r;
    return SetCorrespondence(q, p);
}

TEST(MatchingTest, TwoListsRefuseReusedExpressions) {
    Question q = MatchingQuestion({{"L1", "L2"}, {"C1", "C2"}}, {{0, 0, 0}, {1, 1, 0}}, 0);
    MatchingPanel p = PanelFor(q);
    EXPECT_FALSE(p.rightVisible);
    ASSERT_EQ(SetPair(q, p, 0, 0), SetCorrespondenceResult::Set);
    EXPECT_EQ(SetPair(q, p, 0, 1), SetCorrespondenceResult::Duplicate);
    EXPECT_EQ(SetPair(q, p, 1, 0), SetCorrespondenceResult::Duplicate);
    EXPECT_EQ(p.accord, (std::vector<std::string>{"L1 - C1"}));
    EXPECT_EQ(q.UserAnswer, WriteMatchRecords({{0, 0, -1}}));
    EXPECT_EQ(Chosen(q), "L1 - C1\r\n");
    EXPECT_EQ(q.Answered, 1);
    EXPECT_EQ(q.Earned, 0);
    ASSERT_EQ(SetPair(q, p, 1, 1), SetCorrespondenceResult::Set);
    EXPECT_EQ(q.Earned, 6);  // third link values are not compared with two lists
    EXPECT_EQ(Chosen(q), "L1 - C1\r\nL2 - C2\r\n");
}

TEST(MatchingTest, ThreeListsRefuseReusedExpressions) {
    Question q = MatchingQuestion({{"L1", "L2"}, {"C1", "C2"}, {"R1", "R2"}}, {{0, 0, 0}, {1, 1, 1}}, 0);
    MatchingPanel p = PanelFor(q);
    EXPECT_TRUE(p.rightVisible);
    ASSERT_EQ(SetPair(q, p, 0, 0, 0), SetCorrespondenceResult::Set);
    EXPECT_EQ(p.accord.back(), "L1 - C1 - R1");
    EXPECT_EQ(SetPair(q, p, 1, 0, 1), SetCorrespondenceResult::Duplicate);
    EXPECT_EQ(SetPair(q, p, 1, 1, 0), SetCorrespondenceResult::Duplicate);
    EXPECT_EQ(SetPair(q, p, 1, 1, -1), SetCorrespondenceResult::NeedSelection);
    ASSERT_EQ(SetPair(q, p, 1, 1, 1), SetCorrespondenceResult::Set);
    EXPECT_EQ(q.UserAnswer, WriteMatchRecords({{0, 0, 0}, {1, 1, 1}}));
    EXPECT_EQ(q.Earned, 6);
}

TEST(MatchingTest, MissingSelectionChangesNothing) {
    Question q = MatchingQuestion({{"L1"}, {"C1"}}, {{0, 0, 0}}, 0);
    MatchingPanel p = PanelFor(q);
    EXPECT_EQ(SetPair(q, p, -1, 0), SetCorrespondenceResult::NeedSelection);
    EXPECT_EQ(SetPair(q, p, 0, 5), SetCorrespondenceResult::NeedSelection);
    EXPECT_TRUE(p.accord.empty());
    EXPECT_TRUE(q.UserAnswer.empty());
    EXPECT_EQ(q.Answered, 0);
}

struct RescoreCase {
    int32_t allowedWrong;
    std::vector<MatchTriple> records;
    double earned;
};

void PrintTo(const RescoreCase& c, std::ostream* os) {
    *os << "allowed wrong " << c.allowedWrong << " links";
    if (c.records.empty())
        *os << " none";
    for (const MatchTriple& r : c.records) {
        *os << " " << r.a << "-" << r.b;
        if (r.c >= 0)
            *os << "-" << r.c;
    }
}

class MatchingRescoreTest : public ::testing::TestWithParam<RescoreCase> {};

TEST_P(MatchingRescoreTest, ScoresDistinctRecordsAgainstLinks) {
    const RescoreCase& c = GetParam();
    Question q = MatchingQuestion({{"a", "b", "c", "d"}, {"1", "2", "3", "4"}},
                                  {{0, 0, 9}, {1, 1, 9}, {2, 2, 9}}, c.allowedWrong);
    q.UserAnswer = WriteMatchRecords(c.records);
    RescoreMatching(q);
    EXPECT_EQ(q.Earned, c.earned);
    EXPECT_EQ(q.AllowedWrong, c.allowedWrong);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchingRescoreTest,
    ::testing::Values(
        RescoreCase{0, {{0, 0, -1}, {1, 1, -1}, {2, 2, -1}}, 6},
        // All links plus a wrong one: full points without an allowance...
        RescoreCase{0, {{0, 0, -1}, {1, 1, -1}, {2, 2, -1}, {3, 3, -1}}, 6},
        // ...but not with one, where exactly three must be set.
        RescoreCase{1, {{0, 0, -1}, {1, 1, -1}, {2, 2, -1}, {3, 3, -1}}, 0},
        RescoreCase{1, {{0, 0, -1}, {1, 1, -1}, {3, 3, -1}}, 6},
        RescoreCase{1, {{0, 0, -1}, {3, 3, -1}, {3, 2, -1}}, 0},
        RescoreCase{0, {{0, 0, -1}, {1, 1, -1}}, 0},
        // Repeated records count once.
        RescoreCase{1, {{0, 0, -1}, {0, 0, -1}, {1, 1, -1}, {3, 3, -1}}, 6},
        RescoreCase{0, {}, 0}),
    testnames::PrintedName());

TEST(MatchingTest, ThreeListsCompareTheRightIndex) {
    Question q = MatchingQuestion({{"a"}, {"1"}, {"x", "y"}}, {{0, 0, 1}}, 0);
    q.UserAnswer = WriteMatchRecords({{0, 0, 0}});
    RescoreMatching(q);
    EXPECT_EQ(q.Earned, 0);
    q.UserAnswer = WriteMatchRecords({{0, 0, 1}});
    RescoreMatching(q);
    EXPECT_EQ(q.Earned, 6);
}

TEST(MatchingTest, RemovingMiddleCorrespondenceKeepsTheOthersInOrder) {
    Question q = MatchingQuestion({{"L1", "L2", "L3"}, {"C1", "C2", "C3"}},
                                  {{0, 0, 0}, {2, 2, 0}}, 0);
    MatchingPanel p = PanelFor(q);
    SetPair(q, p, 0, 0);
    SetPair(q, p, 1, 1);
    SetPair(q, p, 2, 2);
    EXPECT_EQ(q.Earned, 6);
    p.accordSel = 1;
    ASSERT_TRUE(RemoveCorrespondence(q, p));
    EXPECT_EQ(p.accord, (std::vector<std::string>{"L1 - C1", "L3 - C3"}));
    EXPECT_EQ(q.UserAnswer, WriteMatchRecords({{0, 0, -1}, {2, 2, -1}}));
    EXPECT_EQ(Chosen(q), "L1 - C1\r\nL3 - C3\r\n");
    EXPECT_EQ(q.Earned, 6);
    p.accordSel = 0;
    ASSERT_TRUE(RemoveCorrespondence(q, p));
    EXPECT_EQ(q.Earned, 0);
    p.accordSel = 0;
    ASSERT_TRUE(RemoveCorrespondence(q, p));
    EXPECT_EQ(q.Answered, 0);
    EXPECT_TRUE(q.UserAnswer.empty());
    EXPECT_FALSE(RemoveCorrespondence(q, p));
}

TEST(MatchingTest, PanelIsRebuiltFromStoredRecords) {
    Question q = MatchingQuestion({{"L1", "L2"}, {"C1", "C2"}, {"R1", "R2"}}, {{0, 1, 1}}, 0);
    q.UserAnswer = WriteMatchRecords({{1, 0, 1}, {0, 7, 0}});
    q.Answered = 1;
    const MatchingPanel p = BuildMatchingPanel(q);
    EXPECT_EQ(p.left, (std::vector<std::string>{"L1", "L2"}));
    EXPECT_EQ(p.right, (std::vector<std::string>{"R1", "R2"}));
    EXPECT_EQ(p.accord, (std::vector<std::string>{"L2 - C1 - R2", "L1 -  - R1"}));
}

TEST(MatchingTest, DamagedBlocksStopAtTheirEnd) {
    // Counts far beyond the bytes that follow, and negative ones.
    TMemoryStream huge;
    huge.WriteInt(2);
    huge.WriteInt(0x7FFFFFFF);
    huge.WriteString("L1");
    MatchingBlock b = ParseMatchingBlock(huge.Data());
    EXPECT_EQ(b.lists[0], (std::vector<std::string>{"L1"}));
    EXPECT_TRUE(b.links.empty());

    TMemoryStream negative;
    negative.WriteInt(-5);
    negative.WriteInt(-1);
    negative.WriteInt(4);
    b = ParseMatchingBlock(negative.Data());
    EXPECT_TRUE(b.lists[0].empty());
    EXPECT_TRUE(b.links.empty());
    EXPECT_EQ(b.allowedWrong, 4);

    TMemoryStream cutLink;
    cutLink.WriteInt(2);
    cutLink.WriteInt(0);
    cutLink.WriteInt(0);
    cutLink.WriteInt(2);
    for (int v : {0, 0, 0, 1, 1})
        cutLink.WriteInt(v);
    b = ParseMatchingBlock(cutLink.Data());
    ASSERT_EQ(b.links.size(), 1u);

    Question q = MatchingQuestion({}, {}, 0);
    q.AnswerData = huge.Data();
    q.UserAnswer = WriteMatchRecords({{5, -3, 9}});
    q.Answered = 1;
    RescoreMatching(q);
    EXPECT_EQ(BuildMatchingPanel(q).accord, (std::vector<std::string>{" - "}));
}

TEST(MatchingTest, PartialRecordAtTheEndIsNotRead) {
    EXPECT_EQ(ReadMatchRecords(WriteMatchRecords({{1, 2, 3}}) + std::string(8, '\x7F')).size(), 1u);
}

struct PosCase {
    const char* sub;
    const char* s;
    int32_t n;
    int32_t pos;
};

void PrintTo(const PosCase& c, std::ostream* os) {
    *os << "nth " << c.n << " of " << testnames::Spelled(c.sub) << " in "
        << testnames::Spelled(c.s);
}

class PosOfNthTest : public ::testing::TestWithParam<PosCase> {};

TEST_P(PosOfNthTest, FindsNthOccurrence) {
    const PosCase& c = GetParam();
    EXPECT_EQ(PosOfNth(c.sub, c.s, c.n), c.pos);
}

INSTANTIATE_TEST_SUITE_P(Cases, PosOfNthTest,
                         ::testing::Values(PosCase{" - ", "a - b - c", 1, 2},
                                           PosCase{" - ", "a - b - c", 2, 6},
                                           PosCase{" - ", "a - b - c", 3, 0},
                                           PosCase{" - ", "a - b", 0, 0},
                                           PosCase{"aa", "aaaa", 2, 2},
                                           PosCase{"aa", "aaaa", 3, 3},
                                           PosCase{"x", "abc", 1, 0}),
    testnames::PrintedName());

// ---------------------------------------------------------------- ordering

TEST(OrderingTest, MovingAwayAndBackRescores) {
    Question q = OrderingQuestion({"one", "two", "three"}, {"one", "two", "three"});
    std::vector<std::string> lines = OrderingLinesFromUserAnswer(q);
    int focus = 1;
    ASSERT_TRUE(MoveOrderingItem(q, lines, focus, true));
    EXPECT_EQ(focus, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"two", "one", "three"}));
    EXPECT_EQ(q.UserAnswer, "two\r\none\r\nthree\r\n");
    EXPECT_EQ(q.Earned, 0);
    EXPECT_EQ(q.Answered, 1);
    ASSERT_TRUE(MoveOrderingItem(q, lines, focus, false));
    EXPECT_EQ(focus, 1);
    EXPECT_EQ(q.Earned, 4);
}

TEST(OrderingTest, EdgesAndMissingFocusDoNothing) {
    Question q = OrderingQuestion({"a", "b"}, {"b", "a"});
    std::vector<std::string> lines = OrderingLinesFromUserAnswer(q);
    const std::string before = q.UserAnswer;
    int focus = 0;
    EXPECT_FALSE(MoveOrderingItem(q, lines, focus, true));
    focus = 1;
    EXPECT_FALSE(MoveOrderingItem(q, lines, focus, false));
    focus = -1;
    EXPECT_FALSE(MoveOrderingItem(q, lines, focus, false));
    focus = 5;
    EXPECT_FALSE(MoveOrderingItem(q, lines, focus, true));
    EXPECT_EQ(q.UserAnswer, before);
    EXPECT_EQ(lines, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(q.Earned, 0);
}

TEST(OrderingTest, NeverMovedQuestionKeepsNoPoints) {
    Question q = OrderingQuestion({"a", "b"}, {"a", "b"});
    EXPECT_EQ(q.Earned, 0);
    EXPECT_EQ(OrderingRightText(q), "a\r\nb\r\n");
}

}  // namespace
