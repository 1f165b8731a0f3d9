#include "PanelsFixture.h"

#include <QFontMetrics>

namespace {

using ChoiceTest = PanelsTest;

TEST_F(ChoiceTest, SingleChoiceClickMovesTheOnlyMarkAndScores) {
    Question q = ChoiceQuestion({{"Москва", 1}, {"Киев", 0}, {"Минск", 0}}, 0, 1);
    Show(q);
    ASSERT_EQ(panels->VariantBox->count(), 3);
    EXPECT_EQ(panels->Label1->text(), U("  Выберите один вариант ответа"));

    ClickRow(panels->VariantBox, 1);
    EXPECT_EQ(q.UserAnswer, Bytes({0, 1, 0}));
    EXPECT_EQ(q.Answered, 1);
    EXPECT_EQ(q.Earned, 0);
    EXPECT_EQ(q.ChosenTexts.Data(), W("Киев\r\n"));
    EXPECT_EQ(changed.count(), 1);

    ClickRow(panels->VariantBox, 0);
    EXPECT_EQ(q.UserAnswer, Bytes({1, 0, 0}));
    EXPECT_EQ(q.Earned, q.MaxPoints);
    EXPECT_EQ(Marked(panels->VariantBox), (std::vector<bool>{true, false, false}));
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).value<Question*>(), &q);
}

TEST_F(ChoiceTest, PartialCreditCapRefusesTheMarkBeyondIt) {
    // CorrectCount 2 + AllowedWrong 1: three marks at most.
    Question q = ChoiceQuestion({{"a", 3}, {"b", 2}, {"c", 0}, {"d", 0}}, 1, 2, 1, 10);
    Show(q);
    EXPECT_EQ(panels->Label1->text(), U("  Выберите один или несколько вариантов ответа"));
    for (int row : {0, 1, 2})
        ClickRow(panels->VariantBox, row);
    EXPECT_EQ(q.Earned, 5);
    ClickRow(panels->VariantBox, 3);
    EXPECT_EQ(Marked(panels->VariantBox), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(q.UserAnswer, Bytes({1, 1, 1, 0}));
    EXPECT_EQ(q.Earned, 5);
}

TEST_F(ChoiceTest, UnmarkingTheLastMarkLeavesTheQuestionUnanswered) {
    Question q = ChoiceQuestion({{"a", 1}, {"b", 1}, {"c", 0}}, 0, 2);
    Show(q);
    ClickRow(panels->VariantBox, 0);
    ClickRow(panels->VariantBox, 1);
    EXPECT_EQ(q.Earned, q.MaxPoints);
    ClickRow(panels->VariantBox, 1);
    EXPECT_EQ(q.Earned, 0);
    ClickRow(panels->VariantBox, 0);
    EXPECT_EQ(q.Answered, 0);
    EXPECT_EQ(q.UserAnswer, Bytes({0, 0, 0}));
    EXPECT_TRUE(q.ChosenTexts.Data().empty());
    EXPECT_EQ(changed.count(), 4);
}

// Only the left button marks: a right or middle click, single or double, on a
// marked or an unmarked variant changes neither the marks nor the answer.
TEST_F(ChoiceTest, OnlyTheLeftButtonMarksAVariant) {
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        SCOPED_TRACE(button == Qt::RightButton ? "right" : "middle");
        Question q = ChoiceQuestion({{"a", 1}, {"b", 1}, {"c", 0}}, 0, 2);
        Show(q);
        TAnswerListBox* box = panels->VariantBox;
        ClickRow(box, 0);
        ASSERT_EQ(q.UserAnswer, Bytes({1, 0, 0}));
        changed.clear();
        for (int row : {0, 1, 2}) {
            const QPoint at = box->visualItemRect(box->item(row)).center();
            QTest::mouseClick(box->viewport(), button, {}, at);
            QTest::mouseDClick(box->viewport(), button, {}, at);
        }
        EXPECT_EQ(Marked(box), (std::vector<bool>{true, false, false}));
        EXPECT_EQ(q.UserAnswer, Bytes({1, 0, 0}));
        EXPECT_EQ(q.Answered, 1);
        EXPECT_EQ(changed.count(), 0);
        // The left button still marks.
        ClickRow(box, 1);
        EXPECT_EQ(q.UserAnswer, Bytes({1, 1, 0}));
        EXPECT_EQ(q.Earned, q.MaxPoints);
    }
}

TEST_F(ChoiceTest, SpaceTogglesTheFocusedLineOncePerPressAndArrowsOnlyMoveTheFocus) {
    Question q = ChoiceQuestion({{"a", 1}, {"b", 1}, {"c", 0}}, 0, 2);
    Show(q);
    TAnswerListBox* box = panels->VariantBox;
    box->setFocus();
    box->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->currentRow(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(Marked(box), (std::vector<bool>{false, false, false}));

    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(q.UserAnswer, Bytes({0, 1, 0}));
    EXPECT_EQ(changed.count(), 1);
    QTest::keyClick(box, Qt::Key_Up);
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(q.UserAnswer, Bytes({1, 1, 0}));
    EXPECT_EQ(q.Earned, q.MaxPoints);
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(q.UserAnswer, Bytes({0, 1, 0}));
}

TEST_F(ChoiceTest, TheFocusedListFramesItsCurrentVariantTheFirstOneUnmarked) {
    Question q = ChoiceQuestion({{"a", 1}, {"b", 0}}, 0, 1);
    panels->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panels.get()));
    Show(q);
    panels->FocusAnswerList();
    TAnswerListBox* box = panels->VariantBox;
    ASSERT_TRUE(box->hasFocus());
    ASSERT_EQ(box->currentRow(), 0);
    EXPECT_EQ(Marked(box), (std::vector<bool>{false, false}));
    // The frame's dots run down the right end of the current line only.
    const QImage img = box->viewport()->grab().toImage();
    auto dots = [&](int row) {
        const QRect r = box->visualItemRect(box->item(row));
        int n = 0;
        for (int x = r.right() - 3; x <= r.right(); ++x)
            for (int y = r.top(); y <= r.bottom(); ++y)
                n += QColor(img.pixel(x, y)).lightness() < 128;
        return n;
    };
    EXPECT_GT(dots(0), 0);
    EXPECT_EQ(dots(1), 0);
}

TEST_F(ChoiceTest, ShowingTheQuestionAgainRestoresTheMarksFromTheStoredAnswer) {
    Question q = ChoiceQuestion({{"a", 1}, {"b", 0}, {"c", 1}}, 0, 2);
    Question other = ChoiceQuestion({{"x", 1}, {"y", 0}}, 0, 1);
    Show(q);
    ClickRow(panels->VariantBox, 2);
    Show(other);
    EXPECT_EQ(Marked(panels->VariantBox), (std::vector<bool>{false, false}));
    Show(q);
    EXPECT_EQ(Marked(panels->VariantBox), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ChoiceTest, AllWeightsZeroSetsTheCorrectCountToTheVariantCount) {
    Question q = ChoiceQuestion({{"a", 0}, {"b", 0}, {"c", 0}}, 0, 0);
    Show(q);
    EXPECT_EQ(q.CorrectCount, 3);
    EXPECT_EQ(panels->Label1->text(), U("  Выберите один или несколько вариантов ответа"));
    EXPECT_TRUE(panels->TabControl1->isVisible());
    for (QWidget* w : {panels->TabControl2, panels->TabControl3, panels->TabControl4})
        EXPECT_FALSE(w->isVisible());
}

TEST_F(ChoiceTest, ListKeysAskForNavigation) {
    Question choice = ChoiceQuestion({{"a", 1}, {"b", 0}}, 0, 1);
    Question ordering = OrderingQuestion({"a", "b"}, {"b", "a"});
    Question matching = MatchingQuestion({{"L1"}, {"C1"}, {"R1"}}, {{0, 0, 0}}, 0);
    struct Case {
        const char* name;
        Question* q;
        TAnswerListBox* TAnswerPanels::*list;
        bool keys;
    };
    const Case cases[] = {
        {"VariantBox", &choice, &TAnswerPanels::VariantBox, true},
        {"SeqListBox", &ordering, &TAnswerPanels::SeqListBox, true},
        {"ALeft", &matching, &TAnswerPanels::ALeft, true},
        {"ACenter", &matching, &TAnswerPanels::ACenter, true},
        {"ARight", &matching, &TAnswerPanels::ARight, true},
        {"AccordList", &matching, &TAnswerPanels::AccordList, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show(*c.q);
        TAnswerListBox* list = (*panels).*c.list;
        QSignalSpy next(panels.get(), &TAnswerPanels::nextRequested);
        QSignalSpy prev(panels.get(), &TAnswerPanels::previousRequested);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Right);
        QTest::keyClick(list, Qt::Key_Escape);
        QTest::keyClick(list, Qt::Key_Left);
        if (!c.keys) {
            EXPECT_EQ(next.count() + prev.count(), 0);
            continue;
        }
        ASSERT_EQ(next.count(), 2);
        EXPECT_FALSE(next.at(0).at(0).toBool());  // Right: whether or not enabled
        EXPECT_TRUE(next.at(1).at(0).toBool());   // Esc: only when enabled
        EXPECT_EQ(prev.count(), 1);
        EXPECT_EQ(changed.count(), 0);
    }
}

// A text of at least `lines` lines' worth of width at the given line width.
QString TextOfWidth(const QFont& font, int lineWidth, double lines) {
    const QFontMetrics fm(font);
    QString s;
    while (fm.horizontalAdvance(s) <= lineWidth * lines)
        s += QStringLiteral("ш ");
    return s;
}

TEST_F(ChoiceTest, VariantHeightsGrowByEightThenTwentyAPerLine) {
    Question q = ChoiceQuestion({{"a", 1}}, 0, 1);
    Show(q);
    TAnswerListBox* box = panels->VariantBox;
    const int avail = box->width() - 36;
    struct Case {
        double lines;
        int height;
    };
    for (const Case& c : {Case{0.5, 32}, Case{1.2, 40}, Case{2.3, 60}, Case{3.4, 80}}) {
        SCOPED_TRACE(c.lines);
        EXPECT_EQ(box->MeasureItem(TextOfWidth(box->font(), avail, c.lines)), c.height);
    }
    // The ordering list is made when its kind is first shown.
    Question order = OrderingQuestion({"A", "B"}, {"A", "B"});
    Show(order);
    TAnswerListBox* seq = panels->SeqListBox;
    EXPECT_EQ(seq->MeasureItem(QStringLiteral("x")), 20);
    EXPECT_EQ(seq->MeasureItem(TextOfWidth(seq->font(), seq->width(), 1.5)), 40);
}

TEST_F(ChoiceTest, MarkedVariantIsDrawnWithItsMarkOnWhite) {
    Question q = ChoiceQuestion({{"a", 1}, {"b", 0}}, 0, 1);
    Show(q);
    TAnswerListBox* box = panels->VariantBox;
    QPixmap red(32, 32), blue(32, 32);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    box->SetMarkPictures(red, blue);
    box->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    ClickRow(box, 0);
    const QImage img = box->viewport()->grab().toImage();
    const QRect r0 = box->visualItemRect(box->item(0));
    const QRect r1 = box->visualItemRect(box->item(1));
    EXPECT_EQ(QColor(img.pixel(r0.left() + 5, r0.center().y())), QColor(Qt::red));
    EXPECT_EQ(QColor(img.pixel(r1.left() + 5, r1.center().y())), QColor(Qt::blue));
    // No highlight bar: the right end of the marked, current line is white.
    EXPECT_EQ(QColor(img.pixel(r0.right() - 2, r0.center().y())), QColor(Qt::white));
}

}  // namespace
