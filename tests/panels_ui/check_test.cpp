#include "PanelsFixture.h"

#include "common/ui/RichView.h"
#include "testing/ui/CheckWindows.h"

#include <QPushButton>

namespace {

class CheckTest : public PanelsTest {
protected:
    CheckTest() { session.Mode = TestMode::Training; }

    // What the verdict window showed when the script got it.
    struct Seen {
        QString window;
        QString verdict;
        QColor colour;
        bool questionShown = false;
        QString explanation;
    };

    // Answers the next verdict window by clicking one of its buttons (or, with
    // nullptr, its verdict panel) and records what it showed.
    void Answer(MessageScript& script, const char* button) {
        script.Dialog([this, button](QDialog& d) {
            auto& w = static_cast<TVerdictWindow&>(d);
            seen.window = d.objectName();
            seen.verdict = w.Panel1->text();
            seen.colour = w.VerdictColour();
            seen.questionShown = w.Panel2->isVisibleTo(&d);
            if (auto* big = qobject_cast<TDopForm*>(&d))
                seen.explanation = big->RO->PlainText();
            if (button)
                d.findChild<QPushButton*>(QString::fromLatin1(button))->click();
            else
                QTest::mouseClick(w.Panel1, Qt::LeftButton);
            return d.result();
        });
    }

    Seen seen;
};

TEST_F(CheckTest, WrongChoiceWithoutExplanationShowsTheRightAnswerOnYes) {
    Question q = ChoiceQuestion({{"a", 1}, {"b", 0}, {"c", 1}}, 0, 2);
    Show(q);
    ClickRow(panels->VariantBox, 1);
    MessageScript script;
    Answer(script, "Button1");
    EXPECT_TRUE(panels->RunCheck(q, session));
    EXPECT_EQ(seen.window, QStringLiteral("DopForm2"));
    EXPECT_EQ(seen.verdict, U("Неправильно!"));
    EXPECT_EQ(seen.colour, kVerdictWrong);
    EXPECT_TRUE(seen.questionShown);
    EXPECT_EQ(session.AnswerChecked, 0);
    EXPECT_EQ(Marked(panels->VariantBox), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(q.UserAnswer, Bytes({1, 0, 1}));
    EXPECT_EQ(q.Earned, q.MaxPoints);
    EXPECT_EQ(q.Answered, 1);
    EXPECT_EQ(changed.count(), 2);  // the click, then the right answer
}

TEST_F(CheckTest, WrongChoiceDeclinedKeepsTheAnswer) {
    for (const char* how : {"Button2", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(how ? how : "click on the verdict");
        Question q = ChoiceQuestion({{"a", 1}, {"b", 0}, {"c", 1}}, 0, 2);
        Show(q);
        ClickRow(panels->VariantBox, 1);
        MessageScript script;
        Answer(script, how);
        EXPECT_TRUE(panels->RunCheck(q, session));
        EXPECT_EQ(session.AnswerChecked, 1);
        EXPECT_EQ(Marked(panels->VariantBox), (std::vector<bool>{false, true, false}));
        EXPECT_EQ(q.UserAnswer, Bytes({0, 1, 0}));
        EXPECT_EQ(q.Earned, 0);
        EXPECT_EQ(changed.count(), 1);  // only the click
    }
}

TEST_F(CheckTest, PartialCreditWrongVerdictStillEarnsTheMarkedWeight) {
    Question q = ChoiceQuestion({{"a", 3}, {"b", 2}, {"c", 0}}, 0, 2, 1, 10);
    Show(q);
    ClickRow(panels->VariantBox, 0);
    MessageScript script;
    Answer(script, "Button2");
    panels->RunCheck(q, session);
    EXPECT_EQ(seen.verdict, U("Неправильно!"));
    EXPECT_EQ(q.Earned, 3);
}

TEST_F(CheckTest, RightChoiceWithExplanationUsesTheBigWindowAndAnimates) {
    Question q = ChoiceQuestion({{"a", 1}, {"b", 0}}, 0, 1);
    q.Explanation = "{\\rtf1\\ansi Because it is a.\\par}";
    Show(q);
    ClickRow(panels->VariantBox, 0);
    MessageScript script;
    bool animated = false;
    int restFrame = -1;
    script.Dialog([&](QDialog& d) {
        auto& w = static_cast<TVerdictWindow&>(d);
        seen.window = d.objectName();
        seen.verdict = w.Panel1->text();
        seen.questionShown = w.Panel2->isVisibleTo(&d);
        seen.explanation = static_cast<TDopForm&>(d).RO->PlainText();
        d.show();
        animated = w.AnimatedImage1->Active() && w.AnimatedImage1->FrameIndex() <= 1;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w.Timer1->isActive(); }, 3000));
        restFrame = w.AnimatedImage1->Active() ? -1 : w.AnimatedImage1->FrameIndex();
        QTest::mouseClick(w.Panel1, Qt::LeftButton);
        return d.result();
    });
    EXPECT_TRUE(panels->RunCheck(q, session));
    EXPECT_EQ(seen.window, QStringLiteral("DopForm"));
    EXPECT_EQ(seen.verdict, U("Правильно!"));
    EXPECT_FALSE(seen.questionShown);
    EXPECT_TRUE(seen.explanation.contains(QStringLiteral("Because it is a.")));
    EXPECT_TRUE(animated);
    EXPECT_EQ(restFrame, 6);
    EXPECT_EQ(session.AnswerChecked, 1);
    EXPECT_EQ(q.Earned, q.MaxPoints);
}

TEST_F(CheckTest, CheckModeOffersNoRightAnswer) {
    session.Mode = TestMode::Check;
    Question q = OrderingQuestion({"a", "b"}, {"b", "a"});
    Show(q);
    MessageScript script;
    Answer(script, "Button2");
    panels->RunCheck(q, session);
    EXPECT_EQ(seen.verdict, U("Неправильно!"));
    EXPECT_FALSE(seen.questionShown);
    EXPECT_EQ(session.AnswerChecked, 1);
}

TEST_F(CheckTest, OrderingNeverMovedButRightIsJudgedRight) {
    Question q = OrderingQuestion({"a", "b"}, {"a", "b"});
    Show(q);
    ASSERT_EQ(q.Earned, 0);
    MessageScript script;
    Answer(script, nullptr);
    panels->RunCheck(q, session);
    EXPECT_EQ(seen.verdict, U("Правильно!"));
    EXPECT_EQ(seen.colour, kVerdictRight);
    EXPECT_EQ(q.Earned, q.MaxPoints);
}

TEST_F(CheckTest, OrderingYesPutsTheRightOrderIntoTheList) {
    Question q = OrderingQuestion({"a", "b", "c"}, {"c", "a", "b"});
    Show(q);
    MessageScript script;
    Answer(script, "Button1");
    panels->RunCheck(q, session);
    EXPECT_EQ(Rows(panels->SeqListBox), Ws({"a", "b", "c"}));
    EXPECT_EQ(q.UserAnswer, W("a\r\nb\r\nc\r\n"));
    EXPECT_EQ(q.Earned, q.MaxPoints);
    // The list and the stored order agree on later moves.
    ClickRow(panels->SeqListBox, 2);
    QTest::mouseClick(panels->ToolButton6, Qt::LeftButton);
    EXPECT_EQ(q.UserAnswer, W("a\r\nc\r\nb\r\n"));
}

TEST_F(CheckTest, MatchingYesRebuildsThreePartLinesInLinkOrder) {
    Question q = MatchingQuestion({{"L1", "L2"}, {"C1", "C2"}, {"R1", "R2"}},
                                  {{1, 1, 0}, {0, 0, 1}}, 0);
    Show(q);
    ClickRow(panels->ALeft, 0);
    ClickRow(panels->ACenter, 1);
    ClickRow(panels->ARight, 1);
    QTest::mouseClick(panels->SetToolBtn, Qt::LeftButton);
    MessageScript script;
    Answer(script, "Button1");
    panels->RunCheck(q, session);
    EXPECT_EQ(seen.verdict, U("Неправильно!"));
    EXPECT_EQ(Rows(panels->AccordList), Ws({"L2 - C2 - R1", "L1 - C1 - R2"}));
    EXPECT_EQ(q.Earned, q.MaxPoints);
    EXPECT_EQ(session.AnswerChecked, 0);
}

TEST_F(CheckTest, MatchingCheckCountsEveryCorrespondenceAgainstTheAllowance) {
    // All links plus one wrong: live score full, the check says wrong without
    // allowance and right with one.
    for (int32_t allowed : {0, 1}) {
        SCOPED_TRACE(allowed);
        Question q = MatchingQuestion({{"L1", "L2", "L3"}, {"C1", "C2", "C3"}},
                                      {{0, 0, 0}, {1, 1, 0}}, allowed);
        Show(q);
        for (auto [l, c] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 2}}) {
            ClickRow(panels->ALeft, l);
            ClickRow(panels->ACenter, c);
            QTest::mouseClick(panels->SetToolBtn, Qt::LeftButton);
        }
        MessageScript script;
        Answer(script, "Button2");
        panels->RunCheck(q, session);
        EXPECT_EQ(seen.verdict, allowed == 0 ? U("Неправильно!") : U("Правильно!"));
    }
}

TEST_F(CheckTest, TypedYesShowsTheFormattedAnswersAndKeepsFullPoints) {
    Question q = TypedQuestion({"[Город](Москва)ИЛИ(Moscow)", "[](красная)И(площадь)"}, 1);
    Show(q);
    TypeText(panels->KbdEdit, QStringLiteral("x"));
    MessageScript script;
    Answer(script, "Button1");
    panels->RunCheck(q, session);
    EXPECT_EQ(panels->KbdEdit->text(), U("москва ИЛИ moscow"));
    EXPECT_EQ(panels->KbdEdits[1]->text(), U("красная И площадь"));
    EXPECT_EQ(q.Earned, q.MaxPoints);
    EXPECT_EQ(q.Answered, 1);
    EXPECT_EQ(session.AnswerChecked, 0);

    Question other = TypedQuestion({"[](z)"}, 1);
    Show(other);
    Show(q);
    EXPECT_EQ(panels->KbdEdit->text(), U("москва ИЛИ moscow"));
    EXPECT_EQ(panels->KbdEdits[1]->text(), U("красная И площадь"));
    EXPECT_EQ(q.Earned, q.MaxPoints);
}

TEST_F(CheckTest, UnknownKindShowsNothing) {
    Question q = TypedQuestion({"[](a)"}, 1);
    q.KindTag = "other.dll";
    session.AnswerChecked = 0;
    MessageScript script;
    EXPECT_FALSE(panels->RunCheck(q, session));
    EXPECT_EQ(script.DialogsRun(), 0);
    EXPECT_EQ(session.AnswerChecked, 1);
}

}  // namespace
