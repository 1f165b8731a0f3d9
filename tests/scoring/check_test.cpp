#include "tests/support/QuestionBuilders.h"

#include "testing/core/CheckAnswer.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

namespace {

TestSession Training() {
    TestSession s;
    s.Mode = TestMode::Training;
    return s;
}

TEST(CheckTest, RightChoiceGetsFullPointsAndNeedsNoSecondCheck) {
    Question q = ChoiceQuestion({{"a", 1}, {"b", 0}, {"c", 1}}, 0, 2);
    q.Explanation = "{\\rtf1 why}";
    AnswerPanelState panels;
    panels.variantMarks = {1, 0, 1};
    TestSession s = Training();
    const CheckOutcome out = JudgeAnswer(q, panels, s);
    EXPECT_TRUE(out.judged);
    EXPECT_TRUE(out.right);
    EXPECT_TRUE(out.withExplanation);
    EXPECT_EQ(q.Earned, 10);
    RecordCheckResult(s, out, false);
    EXPECT_EQ(s.AnswerChecked, 1);
    EXPECT_EQ(VerdictText(true), W("Правильно!"));
}

TEST(CheckTest, PartialCreditHalfAnswerIsWrongButKeepsItsWeight) {
    Question q = ChoiceQuestion({{"a", 3}, {"b", 2}, {"c", 0}}, 0, 2, 1);
    AnswerPanelState panels;
    panels.variantMarks = {1, 0, 0};
    q.Earned = 7;  // whatever the live score said
    const CheckOutcome out = JudgeAnswer(q, panels, Training());
    EXPECT_FALSE(out.right);
    EXPECT_FALSE(out.withExplanation);
    EXPECT_TRUE(out.offerRightAnswer);
    EXPECT_EQ(q.Earned, 3);
    EXPECT_EQ(VerdictText(false), W("Неправильно!"));
}

TEST(CheckTest, WrongChoiceWithoutPartialCreditEarnsZeroUntilRightAnswerShown) {
    Question q = ChoiceQuestion({{"a", 1}, {"b", 0}, {"c", 1}}, 0, 2, 0, 10);
    AnswerPanelState panels;
    panels.variantMarks = {0, 1, 0};
    StoreChoiceAnswer(q, panels.variantMarks);
    TestSession s = Training();
    const CheckOutcome out = JudgeAnswer(q, panels, s);
    ASSERT_FALSE(out.right);
    EXPECT_EQ(q.Earned, 0);

    // "Нет" leaves the answer as it was.
    RecordCheckResult(s, out, false);
    EXPECT_EQ(s.AnswerChecked, 1);
    EXPECT_EQ(q.UserAnswer, std::string("\0\1\0", 3));

    // "Да" shows and stores the right variants.
    RecordCheckResult(s, out, true);
    ShowRightAnswer(q, panels);
    EXPECT_EQ(s.AnswerChecked, 0);
    EXPECT_EQ(panels.variantMarks, (std::vector<uint8_t>{1, 0, 1}));
    EXPECT_EQ(q.UserAnswer, std::string("\1\0\1", 3));
    EXPECT_EQ(q.ChosenTexts.Data(), "a\r\nc\r\n");
    EXPECT_EQ(q.Answered, 1);
    EXPECT_EQ(q.Earned, 10);
}

TEST(CheckTest, RightAnswerWithPartialCreditEarnsSumOfAllWeights) {
    Question q = ChoiceQuestion({{"a", 3}, {"b", 0}, {"c", 2}}, 0, 2, 1, 10);
    AnswerPanelState panels;
    panels.variantMarks = {0, 0, 0};
    ShowRightAnswer(q, panels);
    EXPECT_EQ(q.Earned, 5);
    EXPECT_EQ(panels.variantMarks, (std::vector<uint8_t>{1, 0, 1}));
}

TEST(CheckTest, CheckModeOffersNoRightAnswer) {
    Question q = OrderingQuestion({"a", "b"}, {"b", "a"});
    AnswerPanelState panels;
    panels.orderLines = OrderingLinesFromUserAnswer(q);
    TestSession s = Training();
    s.Mode = TestMode::Check;
    const CheckOutcome out = JudgeAnswer(q, panels, s);
    EXPECT_FALSE(out.right);
    EXPECT_FALSE(out.offerRightAnswer);
    RecordCheckResult(s, out, true);
    EXPECT_EQ(s.AnswerChecked, 1);
}

struct CheckMatchCase {
    int32_t allowedWrong;
    std::vector<MatchTriple> records;
    bool checkRight;
    double liveEarned;
};

void PrintTo(const CheckMatchCase& c, std::ostream* os) {
    *os << "allowed wrong " << c.allowedWrong << " links";
    for (const MatchTriple& r : c.records) {
        *os << " " << r.a << "-" << r.b;
        if (r.c >= 0)
            *os << "-" << r.c;
    }
}

class CheckMatchingTest : public ::testing::TestWithParam<CheckMatchCase> {};

TEST_P(CheckMatchingTest, JudgesAllRecordsByItsOwnRule) {
    const CheckMatchCase& c = GetParam();
    Question q = MatchingQuestion({{"a", "b", "c", "d"}, {"1", "2", "3", "4"}},
                                  {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}, c.allowedWrong);
    q.UserAnswer = WriteMatchRecords(c.records);
    RescoreMatching(q);
    EXPECT_EQ(q.Earned, c.liveEarned);
    const CheckOutcome out = JudgeAnswer(q, AnswerPanelState{}, Training());
    EXPECT_EQ(out.right, c.checkRight);
    if (c.checkRight)
        EXPECT_EQ(q.Earned, 6);
    else
        EXPECT_EQ(q.Earned, c.liveEarned);  // a wrong verdict leaves the score alone
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckMatchingTest,
    ::testing::Values(
        // All links and one wrong: live full points, the check says wrong...
        CheckMatchCase{0, {{0, 0, -1}, {1, 1, -1}, {2, 2, -1}, {3, 3, -1}}, false, 6},
        // ...and with one wrong allowed the check says right while live gives 0.
        CheckMatchCase{1, {{0, 0, -1}, {1, 1, -1}, {2, 2, -1}, {3, 3, -1}}, true, 0},
        CheckMatchCase{0, {{0, 0, -1}, {1, 1, -1}, {2, 2, -1}}, true, 6},
        // Repeated records are not dropped by the check.
        CheckMatchCase{0, {{0, 0, -1}, {0, 0, -1}, {1, 1, -1}}, true, 0},
        CheckMatchCase{1, {{0, 0, -1}, {1, 1, -1}, {3, 3, -1}}, false, 6}),
    testnames::PrintedName());

TEST(CheckTest, MatchingRightAnswerRebuildsThreePartLinesInLinkOrder) {
    Question q = MatchingQuestion({{"L1", "L2"}, {"C1", "C2"}, {"R1", "R2"}}, {{1, 0, 1}, {0, 1, 0}}, 0);
    AnswerPanelState panels;
    panels.matching = BuildMatchingPanel(q);
    panels.matching.leftSel = 0;
    panels.matching.centerSel = 0;
    panels.matching.rightSel = 0;
    ASSERT_EQ(SetCorrespondence(q, panels.matching), SetCorrespondenceResult::Set);
    ASSERT_FALSE(JudgeAnswer(q, panels, Training()).right);
    ShowRightAnswer(q, panels);
    EXPECT_EQ(panels.matching.accord, (std::vector<std::string>{"L2 - C1 - R2", "L1 - C2 - R1"}));
    EXPECT_EQ(q.UserAnswer, WriteMatchRecords({{1, 0, 1}, {0, 1, 0}}));
    EXPECT_EQ(q.ChosenTexts.Data(), "L2 - C1 - R2\r\nL1 - C2 - R1\r\n");
    EXPECT_EQ(q.Answered, 1);
    EXPECT_EQ(q.Earned, 6);
}

TEST(CheckTest, OrderingNeverMovedIsJudgedRight) {
    Question q = OrderingQuestion({"a", "b", "c"}, {"a", "b", "c"});
    AnswerPanelState panels;
    panels.orderLines = OrderingLinesFromUserAnswer(q);
    ASSERT_EQ(q.Earned, 0);
    EXPECT_TRUE(JudgeAnswer(q, panels, Training()).right);
    EXPECT_EQ(q.Earned, 4);
}

TEST(CheckTest, OrderingRightAnswerReplacesTheList) {
    Question q = OrderingQuestion({"a", "b", "c"}, {"c", "a", "b"});
    AnswerPanelState panels;
    panels.orderLines = OrderingLinesFromUserAnswer(q);
    ASSERT_FALSE(JudgeAnswer(q, panels, Training()).right);
    ShowRightAnswer(q, panels);
    EXPECT_EQ(panels.orderLines, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(q.UserAnswer, "a\r\nb\r\nc\r\n");
    EXPECT_EQ(q.Earned, 4);
}

TEST(CheckTest, TypedJudgesEveryLine) {
    Question q = TypedQuestion({"[](москва)", "[](*волг*)"}, 1);
    AnswerPanelState panels;
    panels.fields = Ws({"Москва", "Дон"});
    EXPECT_FALSE(JudgeAnswer(q, panels, Training()).right);
    panels.fields = Ws({"Москва", "река Волга"});
    EXPECT_TRUE(JudgeAnswer(q, panels, Training()).right);
    EXPECT_EQ(q.Earned, 3);
    Question noLines = TypedQuestion({}, 1);
    EXPECT_FALSE(JudgeAnswer(noLines, panels, Training()).right);
}

TEST(CheckTest, TypedRightAnswerFillsFieldsAndKeepsFullPoints) {
    Question q = TypedQuestion({"[Город](Москва)ИЛИ(Moscow)", "[](красная)И(площадь)"}, 1);
    AnswerPanelState panels;
    panels.fields = Ws({"x", ""});
    ShowRightAnswer(q, panels);
    EXPECT_EQ(panels.fields[0], W("москва ИЛИ moscow"));
    EXPECT_EQ(panels.fields[1], W("красная И площадь"));
    // The shown texts do not match their own lines, but the question keeps
    // full points so that Next does not check it again.
    EXPECT_EQ(q.Earned, 3);
    EXPECT_EQ(q.Answered, 1);
    EXPECT_EQ(KeyboardFieldsFromUserAnswer(q), Ws({"москва ИЛИ moscow", "красная И площадь"}));
}

TEST(CheckTest, UnknownKindIsNotJudged) {
    Question q;
    q.KindTag = "other.dll";
    q.Earned = 2;
    TestSession s = Training();
    const CheckOutcome out = JudgeAnswer(q, AnswerPanelState{}, s);
    EXPECT_FALSE(out.judged);
    RecordCheckResult(s, out, true);
    EXPECT_EQ(s.AnswerChecked, 1);
    EXPECT_EQ(q.Earned, 2);
    AnswerPanelState panels;
    ShowRightAnswer(q, panels);
    EXPECT_EQ(q.Earned, 2);
}

}  // namespace
