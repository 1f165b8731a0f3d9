// The rules of a running test without a window: the tree, "Следующий",
// "Предыдущий", the end of the questions and the clock.
#include "testing/core/TestRun.h"

#include "common/Cp1251.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Cp(const char* utf8) { return Utf8ToCp1251(utf8); }
std::string Utf(const std::string& cp) { return Cp1251ToUtf8(cp); }

// A session in the making: questions in taking order, mains numbered per group.
class Run : public ::testing::Test {
protected:
    Question& Main(int id, const char* group = "А") {
        Question& q = Add(id, 0, group);
        int n = 0;
        for (const auto& p : session.SelectedQuestions)
            if (p->ParentId == 0 && p->GroupName == q.GroupName)
                ++n;
        q.MainNumber = n;
        return q;
    }
    Question& Sub(int id, Question& parent) {
        parent.HasSubQuestions = 1;
        return Add(id, parent.SourceId, Utf(parent.GroupName).c_str());
    }
    Question& Add(int id, int parent, const char* group) {
        auto q = std::make_shared<Question>();
        q->SourceId = id;
        q->Id = static_cast<int32_t>(session.SelectedQuestions.size()) + 1;
        q->ParentId = parent;
        q->GroupName = Cp(group);
        q->Caption = Cp(("В" + std::to_string(id)).c_str());
        q->MaxPoints = 1;
        session.SelectedQuestions.push_back(q);
        return *q;
    }
    void Start(TestMode mode = TestMode::Check, FinishRule rule = FinishRule::CommandOnly,
               bool split = false) {
        session.Mode = mode;
        session.Finish = rule;
        session.MayGoBack = 1;
        ASSERT_TRUE(run.Begin(split));
        ASSERT_EQ(run.ShowSelected(), RunStep::Show);
    }
    // The text of the node on screen, in UTF-8.
    std::string OnScreen() const {
        return run.Selected() < 0 ? std::string() : Utf(run.Node(run.Selected()).Text);
    }
    // "Следующий" as the window runs it, the check and the prompt answered.
    RunStep Next(bool finishAtEnd = false, uint8_t answerChecked = 1) {
        RunStep s = run.Next();
        if (s == RunStep::RunCheck) {
            ++checks;
            session.AnswerChecked = answerChecked;
            s = run.CheckDone();
        }
        if (s == RunStep::AskEndOfQuestions) {
            ++prompts;
            s = run.EndOfQuestionsAnswered(finishAtEnd);
        }
        if (s == RunStep::Show)
            run.ShowSelected();
        return s;
    }
    void Previous() {
        if (run.Previous().Step == RunStep::Show)
            run.ShowSelected();
    }
    std::string Counters() const {
        const auto shown = ThreeDigits(run.MainShown());
        const auto left = ThreeDigits(run.MainTotal() - run.MainShown());
        return std::string(shown.begin(), shown.end()) + "/" + std::string(left.begin(), left.end());
    }
    std::string Clock() const { return std::string(run.Digits().begin(), run.Digits().end()); }

    TestSession session;
    TestRun run{session};
    int checks = 0;
    int prompts = 0;
};

TEST_F(Run, CountersShowMainQuestionsShownAndLeft) {
    for (int i = 1; i <= 7; ++i)
        Main(i);
    Start();
    EXPECT_EQ(Counters(), "001/006");
    Next();
    Next();
    EXPECT_EQ(Counters(), "003/004");
    EXPECT_EQ(OnScreen(), "№1.3 В3");
    for (int i = 0; i < 4; ++i)
        Next();
    EXPECT_EQ(Counters(), "007/000");
    EXPECT_EQ(ThreeDigits(5), (std::array<char, 3>{'0', '0', '5'}));
    EXPECT_EQ(ThreeDigits(1234), (std::array<char, 3>{'2', '3', '4'}));
}

TEST_F(Run, SectionsGetTheirGroupNodesAndNumbers) {
    Main(1, "А");
    Main(2, "А");
    Main(3, "Б");
    Main(4, "А");  // the section comes back after another: a second node
    Start();
    Next();
    Next();
    Next();
    std::vector<std::string> texts;
    std::vector<int> depths;
    for (int id : run.TreeOrder()) {
        texts.push_back(Utf(run.Node(id).Text));
        depths.push_back(run.Depth(id));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"А", "№1.1 В1", "№1.2 В2", "Б", "№2.1 В3", "А",
                                               "№3.3 В4"}));
    EXPECT_EQ(depths, (std::vector<int>{0, 1, 1, 0, 1, 0, 1}));
    EXPECT_EQ(run.Node(run.TreeOrder()[3]).Mark, NodeMark::Group);
}

TEST_F(Run, SubQuestionsComeOnlyAfterTheirMainQuestionEarnedPoints) {
    Question& m1 = Main(1);
    Question& s1 = Sub(2, m1);
    Question& s2 = Sub(3, s1);
    Main(4);
    Start();
    // No points: the sub-question is passed over.
    Next();
    EXPECT_EQ(OnScreen(), "№1.2 В4");
    EXPECT_FALSE(s1.Asked);
    EXPECT_EQ(Counters(), "002/000");
    // Back to it; answered right on the second visit, it offers its sub-question.
    Previous();
    EXPECT_EQ(OnScreen(), "№1.1 В1");
    m1.Earned = 1;
    Next();
    EXPECT_EQ(OnScreen(), "В2");
    EXPECT_EQ(run.Depth(run.Selected()), 2);
    // A sub-question with points offers its own, one level deeper.
    s1.Earned = 1;
    Next();
    EXPECT_EQ(OnScreen(), "В3");
    EXPECT_EQ(run.Depth(run.Selected()), 3);
    EXPECT_TRUE(s2.Asked);
    // Sub-questions are counted in neither counter.
    EXPECT_EQ(Counters(), "002/000");
}

TEST_F(Run, PendingSubQuestionsAnywhereInTheTreeComeBeforeNewMainQuestions) {
    Question& m1 = Main(1);
    Sub(2, m1);
    Main(3);
    Main(4);
    Start();
    Next();  // В1 earned nothing: on to В3
    ASSERT_EQ(OnScreen(), "№1.2 В3");
    // В1 answered right later (from the tree); В3 with points goes on with it.
    m1.Earned = 1;
    run.Node(run.Selected()).Q->Earned = 1;
    Next();
    EXPECT_EQ(OnScreen(), "В2");
    EXPECT_EQ(run.Node(run.Node(run.Selected()).Parent).Q, &m1);
    // A question without points steps to the following node of the tree.
    Next();
    EXPECT_EQ(OnScreen(), "№1.2 В3");
    // One with points and nothing pending takes the next new main question.
    Next();
    EXPECT_EQ(OnScreen(), "№1.3 В4");
}

TEST_F(Run, GoingBackThenNextDependsOnThePointsOfTheQuestionLeft) {
    struct Case {
        const char* name;
        double earned;
        const char* after;
    };
    const Case cases[] = {
        {"without points: the following node", 0, "№1.2 В2"},
        {"with points: the first main question not shown", 1, "№1.4 В4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session = TestSession();
        for (int i = 1; i <= 4; ++i)
            Main(i);
        Start();
        Next();
        Next();  // В3
        Previous();
        Previous();
        ASSERT_EQ(OnScreen(), "№1.1 В1");
        session.SelectedQuestions[0]->Earned = c.earned;
        Next();
        EXPECT_EQ(OnScreen(), c.after);
    }
    // With none left it steps to the following node.
    for (int i = 0; i < 3; ++i)
        Previous();
    ASSERT_EQ(OnScreen(), "№1.1 В1");
    Next();
    EXPECT_EQ(OnScreen(), "№1.2 В2");
}

TEST_F(Run, PreviousWalksBackOverGroupNodesAndStopsAtTheFirstQuestion) {
    Main(1, "А");
    Main(2, "Б");
    Main(3, "Б");
    Start();
    Next();
    Next();
    ASSERT_EQ(OnScreen(), "№2.2 В3");
    Previous();
    EXPECT_EQ(OnScreen(), "№2.1 В2");
    Previous();  // over the group node
    EXPECT_EQ(OnScreen(), "№1.1 В1");
    // The first question (absolute index 1) is shown again, back stays enabled.
    const TestRun::BackStep atFirst = run.Previous();
    EXPECT_EQ(atFirst.Step, RunStep::Show);
    EXPECT_FALSE(atFirst.DisableBack);
    EXPECT_EQ(OnScreen(), "№1.1 В1");
    // Going back forbidden: only disables "Предыдущий".
    Next();
    session.MayGoBack = 0;
    const TestRun::BackStep forbidden = run.Previous();
    EXPECT_EQ(forbidden.Step, RunStep::Nothing);
    EXPECT_TRUE(forbidden.DisableBack);
    EXPECT_EQ(OnScreen(), "№2.1 В2");
}

TEST_F(Run, ClickingAGroupNodeGoesBackToTheQuestionLastShown) {
    Main(1, "А");
    Main(2, "Б");
    Start();
    Next();
    ASSERT_EQ(OnScreen(), "№2.1 В2");
    const int group = run.TreeOrder()[2];
    run.Select(group);
    EXPECT_EQ(run.QuestionOnScreen(), session.SelectedQuestions[1].get());
    EXPECT_EQ(run.ShowSelected(), RunStep::Reselect);
    EXPECT_EQ(OnScreen(), "№2.1 В2");
    // "Следующий" from a group node shows the node after it.
    run.Select(run.TreeOrder()[0]);
    EXPECT_EQ(run.Next(), RunStep::Show);
    EXPECT_EQ(OnScreen(), "№1.1 В1");
    // Nothing selected: nothing to do.
    run.Select(-1);
    EXPECT_EQ(run.Next(), RunStep::Nothing);
    EXPECT_EQ(run.ShowSelected(), RunStep::Nothing);
}

TEST_F(Run, TheLastNodeAsksToFinishByTheFinishRule) {
    struct Case {
        FinishRule rule;
        bool asks;
        bool enablesFinish;
    };
    const Case cases[] = {{FinishRule::AskAtEnd, true, false},
                          {FinishRule::CommandOnly, false, true},
                          {FinishRule::CommandOrAskAtEnd, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.rule));
        session = TestSession();
        prompts = 0;
        Main(1);
        Main(2);
        Start(TestMode::Check, c.rule);
        EXPECT_EQ(run.NextEnablesFinish(), c.enablesFinish);
        Next();  // to the last question: no prompt yet
        EXPECT_EQ(prompts, 0);
        // "Нет" (or no prompt) leaves the last question on screen.
        EXPECT_EQ(Next(false), RunStep::Show);
        EXPECT_EQ(prompts, c.asks ? 1 : 0);
        EXPECT_EQ(OnScreen(), "№1.2 В2");
        EXPECT_FALSE(run.Finished());
        const RunStep yes = Next(true);
        EXPECT_EQ(yes, c.asks ? RunStep::FinishNow : RunStep::Show);
        EXPECT_EQ(run.Finished(), c.asks);
    }
    // The header's values beyond the three: the finish command, no prompt.
    EXPECT_EQ(FinishRuleFromHeader(7), FinishRule::CommandOnly);
    EXPECT_EQ(FinishRuleFromHeader(-1), FinishRule::CommandOnly);
    EXPECT_EQ(FinishRuleFromHeader(2), FinishRule::CommandOrAskAtEnd);
}

TEST_F(Run, NothingMovesOnceTheTestIsEnding) {
    Main(1);
    Main(2);
    Start();
    run.Finish();
    EXPECT_EQ(run.Next(), RunStep::Nothing);
    EXPECT_EQ(run.Previous().Step, RunStep::Nothing);
    EXPECT_FALSE(run.SecondTick());
    EXPECT_EQ(OnScreen(), "№1.1 В1");
    // A prompt answered after the time ran out under it does nothing more.
    session = TestSession();
    Main(1);
    Start(TestMode::Credit, FinishRule::AskAtEnd);
    ASSERT_EQ(run.Next(), RunStep::AskEndOfQuestions);
    run.Finish();
    EXPECT_EQ(run.EndOfQuestionsAnswered(false), RunStep::Nothing);
}

// ---- Training: the check before leaving an unearned answer -----------------------------

TEST_F(Run, TrainingChecksAnUnearnedAnswerOnceBeforeMovingOn) {
    struct Case {
        const char* name;
        TestMode mode;
        double earned;
        uint8_t answerChecked;  // what the check command left
        int checks;
        const char* after;
    };
    const Case cases[] = {
        {"training, verdict closed: on", TestMode::Training, 0, 1, 1, "№1.2 В2"},
        {"training, right answer asked for: stays", TestMode::Training, 0, 0, 1, "№1.1 В1"},
        {"training, earned: no check", TestMode::Training, 1, 1, 0, "№1.2 В2"},
        {"mode 3 is checked as training", static_cast<TestMode>(3), 0, 1, 1, "№1.2 В2"},
        {"check mode: no check", TestMode::Check, 0, 1, 0, "№1.2 В2"},
        {"credit mode: no check", TestMode::Credit, 0, 1, 0, "№1.2 В2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session = TestSession();
        checks = 0;
        Main(1);
        Main(2);
        Start(c.mode);
        session.SelectedQuestions[0]->Earned = c.earned;
        Next(false, c.answerChecked);
        EXPECT_EQ(checks, c.checks);
        EXPECT_EQ(OnScreen(), c.after);
    }
}

TEST_F(Run, NextUnderAnOpenVerdictWaitsForIt) {
    Main(1);
    Main(2);
    Start(TestMode::Training);
    ASSERT_EQ(run.Next(), RunStep::RunCheck);
    // A tick of the per-question clock while the verdict is open.
    EXPECT_EQ(run.Next(), RunStep::Nothing);
    EXPECT_EQ(OnScreen(), "№1.1 В1");
    session.AnswerChecked = 1;
    EXPECT_EQ(run.CheckDone(), RunStep::Show);
    EXPECT_EQ(OnScreen(), "№1.2 В2");
}

// "Следующий" judges an answer that earned nothing each time it leaves it,
// also after "Проверка" showed its verdict and the examinee closed it.
TEST_F(Run, NextJudgesAnUnearnedAnswerEachTimeItLeavesIt) {
    Main(1);
    Main(2);
    Main(3);
    Start(TestMode::Training);
    Question& first = *session.SelectedQuestions[0];
    // "Проверка", the verdict closed without asking for the right answer.
    ASSERT_EQ(run.CheckStarting(), &first);
    EXPECT_EQ(run.Node(run.Selected()).Mark, NodeMark::Answered);
    session.AnswerChecked = 1;
    Next();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(OnScreen(), "№1.2 В2");
    // After the check the right answer asked for stays; the next "Следующий"
    // judges it again while it still earns nothing, and leaves it once it does.
    Next(false, 0);
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(OnScreen(), "№1.2 В2");
    session.SelectedQuestions[1]->Earned = 1;
    Next();
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(OnScreen(), "№1.3 В3");
}

// ---- The clock ------------------------------------------------------------------------------

TEST_F(Run, TheClockStartsOneMinuteShortWithFiftyNineSeconds) {
    struct Case {
        int32_t minutes;
        const char* digits;
    };
    const Case cases[] = {{1, "000059"},    {60, "005959"},  {90, "012959"},
                          {6000, "995959"}, {6061, "010059"}, {0, "000000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutes);
        session = TestSession();
        Main(1);
        session.TotalMinutes = c.minutes;
        Start(TestMode::Credit);
        run.StartClock();
        EXPECT_EQ(Clock(), c.digits);
    }
    EXPECT_EQ(TwoDigits(7), (std::array<char, 2>{'0', '7'}));
    EXPECT_EQ(TwoDigits(123), (std::array<char, 2>{'2', '3'}));
}

TEST_F(Run, TimeIsUpAtTheFirstMinuteTickWithBothCountersAtZeroInCreditModeOnly) {
    struct Case {
        TestMode mode;
        bool split;
        bool ends;
    };
    const Case cases[] = {{TestMode::Credit, false, true},
                          {TestMode::Check, false, false},
                          {TestMode::Training, false, false},
                          {TestMode::Credit, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode) << " split " << c.split);
        session = TestSession();
        Main(1);
        session.TotalMinutes = 1;
        session.SelectedQuestions[0]->TimeLeft = 60;
        Start(c.mode, FinishRule::CommandOnly, c.split);
        run.StartClock();
        for (int i = 0; i < 59; ++i)
            EXPECT_FALSE(run.SecondTick());
        if (!c.split) {
            EXPECT_EQ(Clock(), "000000");
        }
        EXPECT_EQ(run.MinuteTick(), c.ends);
        EXPECT_EQ(run.Finished(), c.ends);
        // The clock stays at 00:00 and the test goes on where it does not end.
        EXPECT_EQ(Clock().substr(0, 4), "0000");
        EXPECT_FALSE(run.MinuteTick());
        EXPECT_EQ(session.SelectedQuestions[0]->SecondsSpent, 59);
    }
}

TEST_F(Run, AMinuteTickRefillsTheSecondsAndCountsDown) {
    Main(1);
    session.TotalMinutes = 3;
    Start(TestMode::Credit);
    run.StartClock();
    EXPECT_EQ(Clock(), "000259");
    for (int i = 0; i < 59; ++i)
        run.SecondTick();
    EXPECT_FALSE(run.MinuteTick());
    EXPECT_EQ(session.SecondsLeft, 60);
    EXPECT_EQ(Clock(), "000100");  // the seconds pair waits for its own tick
    run.SecondTick();
    EXPECT_EQ(Clock(), "000159");
}

TEST_F(Run, SplitTimeShowsEachQuestionsOwnAllowance) {
    struct Case {
        uint16_t allowance;
        const char* first;
        const char* afterOneSecond;
    };
    const Case cases[] = {{90, "30", "29"}, {60, "00", "59"}, {59, "59", "58"}, {257, "17", "16"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allowance);
        session = TestSession();
        Main(1);
        Main(2);
        session.TotalMinutes = 6;
        for (auto& q : session.SelectedQuestions)
            q->TimeLeft = c.allowance;
        Start(TestMode::Check, FinishRule::CommandOnly, true);
        run.StartClock();
        EXPECT_EQ(Clock(), std::string("0005") + c.first);
        run.SecondTick();
        EXPECT_EQ(Clock().substr(4), c.afterOneSecond);
        // The next question shows its own, full allowance.
        Next();
        EXPECT_EQ(Clock().substr(4), c.first);
    }
}

TEST_F(Run, ASpentAllowancePassesTheQuestionOnEverySecond) {
    Main(1);
    Main(2);
    session.TotalMinutes = 1;
    Start(TestMode::Check, FinishRule::CommandOnly, true);
    session.SelectedQuestions[0]->TimeLeft = 2;
    session.SelectedQuestions[1]->TimeLeft = 30;
    run.StartClock();
    EXPECT_FALSE(run.SecondTick());
    EXPECT_TRUE(run.SecondTick());
    EXPECT_EQ(session.AutoAdvanced, 1);
    Next();
    EXPECT_EQ(session.AutoAdvanced, 0);
    EXPECT_EQ(OnScreen(), "№1.2 В2");
    // Back on the spent one: passed on at every tick, its pair at "00".
    Previous();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(run.SecondTick());
        EXPECT_EQ(Clock().substr(4), "00");
        session.AutoAdvanced = 0;
    }
    EXPECT_EQ(session.SelectedQuestions[0]->TimeLeft, 0);
}

TEST_F(Run, TheLastSpentAllowanceEndsTheTestWithoutAPromptWhateverTheFinishRule) {
    for (FinishRule rule :
         {FinishRule::AskAtEnd, FinishRule::CommandOnly, FinishRule::CommandOrAskAtEnd}) {
        SCOPED_TRACE(static_cast<int>(rule));
        session = TestSession();
        prompts = 0;
        Main(1);
        Main(2);
        session.TotalMinutes = 1;
        for (auto& q : session.SelectedQuestions)
            q->TimeLeft = 30;
        Start(TestMode::Check, rule, true);
        run.StartClock();
        std::vector<std::string> shown{OnScreen()};
        RunStep last = RunStep::Nothing;
        for (int second = 1; second <= 61 && !run.Finished(); ++second) {
            if (run.SecondTick()) {
                last = Next();
                if (!run.Finished())
                    shown.push_back(OnScreen());
            }
        }
        EXPECT_EQ(shown, (std::vector<std::string>{"№1.1 В1", "№1.2 В2"}));
        EXPECT_EQ(last, RunStep::FinishNow);
        EXPECT_EQ(prompts, 0);
        EXPECT_TRUE(run.Finished());
        EXPECT_EQ(session.AutoAdvanced, 0);
        EXPECT_EQ(session.SelectedQuestions[1]->SecondsSpent, 30);
    }
}

TEST_F(Run, WithoutATimeLimitOnlyTheTimeSpentIsCounted) {
    Main(1);
    Start();
    run.StartClock();
    run.TimeSpentTick();
    run.TimeSpentTick();
    EXPECT_EQ(session.SelectedQuestions[0]->SecondsSpent, 2);
    EXPECT_EQ(Clock(), "000000");
}

TEST_F(Run, NoMainQuestionNoRun) {
    Question& m = Main(1);
    m.ParentId = 9;  // only a sub-question was taken
    EXPECT_FALSE(run.Begin(false));
    EXPECT_EQ(run.NodeCount(), 0);
    EXPECT_EQ(run.QuestionOnScreen(), nullptr);
}

}  // namespace
