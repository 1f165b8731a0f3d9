#include "PanelsFixture.h"

#include "testing/core/Scoring.h"

#include <QAction>
#include <QApplication>
#include <QSplitter>

namespace {

using MatchingTest = PanelsTest;

const char* const kNeedSelection = "Выделите выражения.";
const char* const kDuplicate =
    "Данное соответствие уже установлено или выражение из списков соответствий уже использовано.";

Question TwoLists(int32_t allowedWrong = 0) {
    return MatchingQuestion({{"L1", "L2", "L3"}, {"C1", "C2", "C3"}},
                            {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}, allowedWrong);
}

Question ThreeLists() {
    return MatchingQuestion({{"L1", "L2"}, {"C1", "C2"}, {"R1", "R2"}}, {{0, 0, 0}, {1, 1, 1}}, 0);
}

std::vector<MatchTriple> Records(const Question& q) { return ReadMatchRecords(q.UserAnswer); }

void Pick(TAnswerPanels& p, int l, int c, int r = -1) {
    ClickRow(p.ALeft, l);
    ClickRow(p.ACenter, c);
    if (r >= 0)
        ClickRow(p.ARight, r);
}

TEST_F(MatchingTest, TwoListsShowSideBySideAndSetByTheButton) {
    Question q = TwoLists();
    Show(q);
    EXPECT_TRUE(panels->ALeft->isVisible());
    EXPECT_TRUE(panels->ACenter->isVisible());
    EXPECT_FALSE(panels->ARight->isVisible());
    EXPECT_EQ(Rows(panels->ALeft), Ws({"L1", "L2", "L3"}));

    Pick(*panels, 0, 0);
    QTest::mouseClick(panels->SetToolBtn, Qt::LeftButton);
    EXPECT_EQ(Rows(panels->AccordList), Ws({"L1 - C1"}));
    EXPECT_EQ(Records(q), (std::vector<MatchTriple>{{0, 0, -1}}));
    EXPECT_EQ(q.Answered, 1);
    EXPECT_EQ(q.Earned, 0);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(MatchingTest, CommandsAndListsCarryTheirCaptionsAndHints) {
    // The panel is made when its kind is first shown.
    Question q = MatchingQuestion({{"L1", "L2"}, {"C1", "C2"}}, {{0, 0, 0}, {1, 1, 0}}, 0);
    Show(q);
    const struct {
        QString actual;
        const char* expected;
    } cases[] = {
        {panels->SetToolBtn->text(), "Установить"},
        {panels->SetToolBtn->toolTip(), "Нажмите, чтобы установить соответствие"},
        {panels->ResetToolBtn->text(), "Удалить"},
        {panels->ResetToolBtn->toolTip(), "Нажмите, чтобы удалить соответствие"},
        {panels->N54->text(), "Установить соответствие"},
        {panels->N55->text(), "Удалить соответствие"},
        {panels->AccordList->toolTip(), "Установленные соответствия"},
        {panels->Label3->text(), "  Установите правильные соответствия между выражениями"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual.toStdString(), c.expected);
}

struct Refusal {
    const char* name;
    int left, center, right;
    const char* message;
};

class MatchingRefusal : public PanelsTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(MatchingRefusal, RefusedCorrespondenceChangesNothing) {
    const Refusal& c = GetParam();
    const bool three = c.right >= 0 || std::string(c.name).find("three") != std::string::npos;
    Question q = three ? ThreeLists() : TwoLists();
    Show(q);
    Pick(*panels, 0, 0, three ? 0 : -1);
    QTest::mouseClick(panels->SetToolBtn, Qt::LeftButton);
    ASSERT_EQ(panels->AccordList->count(), 1);
    const std::string before = q.UserAnswer;
    changed.clear();

    MessageScript script;
    panels->ALeft->clearSelection();
    panels->ACenter->clearSelection();
    panels->ARight->clearSelection();
    if (c.left >= 0)
        ClickRow(panels->ALeft, c.left);
    if (c.center >= 0)
        ClickRow(panels->ACenter, c.center);
    if (c.right >= 0)
        ClickRow(panels->ARight, c.right);
    QTest::mouseClick(panels->SetToolBtn, Qt::LeftButton);

    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text, U(c.message));
    EXPECT_EQ(script.Shown()[0].icon, QMessageBox::Information);
    EXPECT_EQ(q.UserAnswer, before);
    EXPECT_EQ(panels->AccordList->count(), 1);
    EXPECT_EQ(changed.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchingRefusal,
    ::testing::Values(Refusal{"two_left_used", 0, 1, -1, kDuplicate},
                      Refusal{"two_center_used", 1, 0, -1, kDuplicate},
                      Refusal{"two_no_center", 1, -1, -1, kNeedSelection},
                      Refusal{"three_center_used", 1, 0, 1, kDuplicate},
                      Refusal{"three_right_used", 1, 1, 0, kDuplicate},
                      Refusal{"three_no_right", 1, 1, -1, kNeedSelection}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MatchingTest, ThreeListsByDoubleClickAndPopupScoreFullPoints) {
    Question q = ThreeLists();
    Show(q);
    EXPECT_TRUE(panels->ARight->isVisible());
    Pick(*panels, 0, 0);
    DoubleClickRow(panels->ARight, 0);
    Pick(*panels, 1, 1, 1);
    panels->N54->trigger();
    EXPECT_EQ(Rows(panels->AccordList), Ws({"L1 - C1 - R1", "L2 - C2 - R2"}));
    EXPECT_EQ(Records(q), (std::vector<MatchTriple>{{0, 0, 0}, {1, 1, 1}}));
    EXPECT_EQ(q.Earned, q.MaxPoints);
    EXPECT_EQ(q.ChosenTexts.Data(), W("L1 - C1 - R1\r\nL2 - C2 - R2\r\n"));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(MatchingTest, RemovingTheMiddleCorrespondenceKeepsTheOthersInOrder) {
    Question q = TwoLists();
    Show(q);
    for (int i : {0, 1, 2}) {
        Pick(*panels, i, i);
        QTest::mouseClick(panels->SetToolBtn, Qt::LeftButton);
    }
    EXPECT_EQ(q.Earned, q.MaxPoints);
    DoubleClickRow(panels->AccordList, 1);
    EXPECT_EQ(Rows(panels->AccordList), Ws({"L1 - C1", "L3 - C3"}));
    EXPECT_EQ(Records(q), (std::vector<MatchTriple>{{0, 0, -1}, {2, 2, -1}}));
    EXPECT_EQ(q.Earned, 0);
    EXPECT_EQ(q.Answered, 1);

    ClickRow(panels->AccordList, 0);
    panels->N55->trigger();
    ClickRow(panels->AccordList, 0);
    QTest::mouseClick(panels->ResetToolBtn, Qt::LeftButton);
    EXPECT_EQ(panels->AccordList->count(), 0);
    EXPECT_EQ(q.Answered, 0);
    EXPECT_TRUE(q.UserAnswer.empty());
    EXPECT_EQ(changed.count(), 6);

    // Nothing selected: nothing removed, nothing reported.
    QTest::mouseClick(panels->ResetToolBtn, Qt::LeftButton);
    EXPECT_EQ(changed.count(), 6);
}

TEST_F(MatchingTest, AllowanceNeedsExactlyAsManyCorrespondencesAsLinks) {
    Question q = MatchingQuestion({{"L1", "L2", "L3", "L4"}, {"C1", "C2", "C3", "C4"}},
                                  {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}, 1);
    Show(q);
    struct Step {
        int left, center;
        double earned;
    };
    for (const Step& st : {Step{0, 0, 0}, Step{1, 1, 0}, Step{2, 3, 6}, Step{3, 2, 0}}) {
        Pick(*panels, st.left, st.center);
        QTest::mouseClick(panels->SetToolBtn, Qt::LeftButton);
        EXPECT_EQ(q.Earned, st.earned) << st.left << st.center;
    }
    // Back to three set, one wrong.
    DoubleClickRow(panels->AccordList, 3);
    EXPECT_EQ(q.Earned, q.MaxPoints);
}

TEST_F(MatchingTest, ShowingAgainRebuildsTheCorrespondencesFromTheRecords) {
    Question q = ThreeLists();
    Show(q);
    Pick(*panels, 1, 0, 1);
    QTest::mouseClick(panels->SetToolBtn, Qt::LeftButton);
    Question other = TwoLists();
    Show(other);
    EXPECT_EQ(panels->AccordList->count(), 0);
    EXPECT_FALSE(panels->ARight->isVisible());
    Show(q);
    EXPECT_EQ(Rows(panels->AccordList), Ws({"L2 - C1 - R2"}));
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(MatchingTest, OneListShowsNoSourceList) {
    Question q = MatchingQuestion({{"L1"}}, {}, 0);
    Show(q);
    EXPECT_TRUE(panels->TabControl3->isVisible());
    EXPECT_FALSE(panels->ALeft->isVisible());
    EXPECT_FALSE(panels->ACenter->isVisible());
    EXPECT_FALSE(panels->ARight->isVisible());
}

TEST_F(MatchingTest, SourceListWidthsFollowTheListCount) {
    Question two = TwoLists();
    Show(two);
    const int w = panels->Splitter2->width();
    EXPECT_EQ(panels->ALeft->width(), qRound(w / 2.0));
    Question three = ThreeLists();
    Show(three);
    EXPECT_NEAR(panels->ALeft->width(), w / 3.0, 1);
    EXPECT_NEAR(panels->ACenter->width(), w / 3.0, 1);
    EXPECT_GT(panels->ARight->width(), w / 4);
}

// Two or three lists share the room inside the panel: showing them never asks the
// panel for more width than it has, so the window beside it does not shift.
TEST_F(MatchingTest, SourceListsFitInsideThePanel) {
    for (int width : {640, 641, 643, 700}) {
        SCOPED_TRACE(width);
        panels->resize(width, 420);
        QApplication::processEvents();
        Question two = TwoLists();
        Question three = ThreeLists();
        for (Question* q : {&two, &three, &two}) {
            Show(*q);
            QApplication::processEvents();
            EXPECT_LE(panels->TabControl3->minimumSizeHint().width(),
                      panels->TabControl3->width());
            int lists = 0;
            for (const TAnswerListBox* l : {panels->ALeft, panels->ACenter, panels->ARight})
                if (l->isVisible())
                    lists += l->width();
            EXPECT_LE(lists, panels->Splitter2->width());
            EXPECT_EQ(panels->width(), width);
        }
    }
}

}  // namespace
