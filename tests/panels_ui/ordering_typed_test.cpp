#include "PanelsFixture.h"

#include "testing/core/Patterns.h"

namespace {

using OrderingTest = PanelsTest;
using TypedTest = PanelsTest;

TEST_F(OrderingTest, KeysMoveTheSelectedLineAndScoreTheRightOrder) {
    Question q = OrderingQuestion({"один", "два", "три"}, {"два", "один", "три"});
    Show(q);
    TAnswerListBox* list = panels->SeqListBox;
    EXPECT_EQ(Rows(list), Ws({"два", "один", "три"}));
    ClickRow(list, 1);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(Rows(list), Ws({"один", "два", "три"}));
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_EQ(q.UserAnswer, W("один\r\nдва\r\nтри\r\n"));
    EXPECT_EQ(q.Earned, q.MaxPoints);
    EXPECT_EQ(changed.count(), 1);

    // At the top Up does nothing.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(changed.count(), 1);

    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(Rows(list), Ws({"два", "один", "три"}));
    EXPECT_EQ(q.Earned, 0);
    QTest::mouseClick(panels->ToolButton7, Qt::LeftButton);
    QTest::mouseClick(panels->ToolButton7, Qt::LeftButton);  // at the bottom: nothing
    EXPECT_EQ(Rows(list), Ws({"два", "три", "один"}));
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(changed.count(), 3);
    QTest::mouseClick(panels->ToolButton6, Qt::LeftButton);
    EXPECT_EQ(Rows(list), Ws({"два", "один", "три"}));
    EXPECT_EQ(q.Answered, 1);
}

TEST_F(OrderingTest, NoSelectedLineMovesNothing) {
    Question q = OrderingQuestion({"a", "b"}, {"b", "a"});
    Show(q);
    QTest::mouseClick(panels->ToolButton6, Qt::LeftButton);
    QTest::mouseClick(panels->ToolButton7, Qt::LeftButton);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(q.Earned, 0);
    EXPECT_TRUE(panels->TabControl4->isVisible());
}

TEST_F(TypedTest, TypingStoresAndScoresEveryChange) {
    Question q = TypedQuestion({"[Столица](москва)ИЛИ(moscow)", "[Река](волга)"}, 1);
    Show(q);
    EXPECT_TRUE(panels->KbdPanels[0]->isVisible());
    EXPECT_TRUE(panels->KbdPanels[1]->isVisible());
    EXPECT_FALSE(panels->KbdPanels[2]->isVisible());
    EXPECT_EQ(panels->KbdLabels[0]->text(), U("Столица:"));
    EXPECT_EQ(panels->KbdLabels[1]->text(), U("Река:"));
    EXPECT_EQ(panels->focusWidget(), panels->KbdEdit);

    TypeText(panels->KbdEdits[1], U("Волга"));
    EXPECT_EQ(q.Answered, 0);  // only field 1 decides
    EXPECT_EQ(q.UserAnswer, W("\r\nВолга\r\n") + std::string(1, '\0'));
    TypeText(panels->KbdEdit, U("MOSCOW"));
    EXPECT_EQ(q.Answered, 1);
    EXPECT_EQ(q.Earned, q.MaxPoints);
    EXPECT_EQ(changed.count(), 5 + 6);
    QTest::keyClick(panels->KbdEdit, Qt::Key_Backspace);
    EXPECT_EQ(q.Earned, 0);
}

TEST_F(TypedTest, ShowingAgainRestoresTheFieldsWithoutStoringThem) {
    Question q = TypedQuestion({"[](a)", "[](b)"}, 1);
    Show(q);
    TypeText(panels->KbdEdit, QStringLiteral("a"));
    TypeText(panels->KbdEdits[1], QStringLiteral("b"));
    ASSERT_EQ(q.Earned, q.MaxPoints);
    Question other = TypedQuestion({"[](x)"}, 1);
    Show(other);
    EXPECT_TRUE(panels->KbdEdit->text().isEmpty());
    EXPECT_TRUE(other.UserAnswer.empty());  // emptying the fields stored nothing
    Show(q);
    EXPECT_EQ(panels->KbdEdit->text(), QStringLiteral("a"));
    EXPECT_EQ(panels->KbdEdits[1]->text(), QStringLiteral("b"));
    EXPECT_EQ(changed.count(), 0);
}

// Shown again, a typed question shows exactly what it stores, also when
// field 1 was left empty (the question then counts as not answered).
TEST_F(TypedTest, ShownAgainTheFieldsAreWhatTheAnswerStores) {
    struct Case {
        const char* name;
        std::vector<const char*> typed;  // per field, "" for none
    };
    const Case cases[] = {
        {"field 1 empty, field 2 filled", {"", "b"}},
        {"field 1 empty, field 3 filled", {"", "", "c"}},
        {"all filled", {"a", "b", "c"}},
        {"nothing typed", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Question q = TypedQuestion({"[](a)", "[](b)", "[](c)"}, 1);
        Show(q);
        for (size_t i = 0; i < c.typed.size(); ++i)
            TypeText(panels->KbdEdits[i], QString::fromUtf8(c.typed[i]));
        const std::string stored = q.UserAnswer;
        const uint8_t answered = q.Answered;
        Question other = TypedQuestion({"[](x)"}, 1);
        Show(other);
        Show(q);
        std::vector<std::string> shown;
        for (int i = 0; i < 3; ++i)
            shown.push_back(ToCp(panels->KbdEdits[static_cast<size_t>(i)]->text()));
        std::vector<std::string> kept = KeyboardFieldsFromUserAnswer(q);
        kept.resize(3);
        EXPECT_EQ(shown, kept);
        for (size_t i = 0; i < c.typed.size(); ++i)
            EXPECT_EQ(shown[i], c.typed[i]);
        EXPECT_EQ(q.UserAnswer, stored);
        EXPECT_EQ(q.Answered, answered);
        EXPECT_EQ(changed.count(), 0);
    }
}

TEST_F(TypedTest, LabelCaptionChangesOnlyForALineWithALabel) {
    Question first = TypedQuestion({"[Город](x)"}, 1);
    Show(first);
    Question second = TypedQuestion({"(x)", "[](y)"}, 1);
    Show(second);
    EXPECT_EQ(panels->KbdLabels[0]->text(), U("Город:"));
    EXPECT_TRUE(panels->KbdPanels[0]->isVisible());
}

TEST_F(TypedTest, FirstFieldKeysAskForNavigationAndTheFinish) {
    Question q = TypedQuestion({"[](a)"}, 1);
    Show(q);
    QSignalSpy next(panels.get(), &TAnswerPanels::nextRequested);
    QSignalSpy prev(panels.get(), &TAnswerPanels::previousRequested);
    QSignalSpy finish(panels.get(), &TAnswerPanels::finishRequested);
    QTest::keyClick(panels->KbdEdit, Qt::Key_Down);
    QTest::keyClick(panels->KbdEdit, Qt::Key_Up);
    QTest::keyClick(panels->KbdEdit, Qt::Key_Escape);
    ASSERT_EQ(next.count(), 1);
    EXPECT_TRUE(next.at(0).at(0).toBool());
    EXPECT_EQ(prev.count(), 1);
    EXPECT_EQ(finish.count(), 1);
    // The other fields have no keys of their own.
    QTest::keyClick(panels->KbdEdits[1], Qt::Key_Escape);
    EXPECT_EQ(finish.count(), 1);
}

// A key that closed a modal window is released over the control that got the focus
// back: a release without its press runs no command and moves no line.
TEST_F(TypedTest, AReleaseWithoutItsPressRunsNothing) {
    Question typed = TypedQuestion({"[](a)"}, 1);
    Question order = OrderingQuestion({"A", "B", "C"}, {"C", "A", "B"});
    struct Case {
        const char* name;
        Question* q;
        QWidget* (*control)(TAnswerPanels&);
        Qt::Key key;
    };
    const Case cases[] = {
        {"typed Esc", &typed, [](TAnswerPanels& p) -> QWidget* { return p.KbdEdit; }, Qt::Key_Escape},
        {"typed Down", &typed, [](TAnswerPanels& p) -> QWidget* { return p.KbdEdit; }, Qt::Key_Down},
        {"typed Up", &typed, [](TAnswerPanels& p) -> QWidget* { return p.KbdEdit; }, Qt::Key_Up},
        {"ordering Esc", &order, [](TAnswerPanels& p) -> QWidget* { return p.SeqListBox; },
         Qt::Key_Escape},
        {"ordering Right", &order, [](TAnswerPanels& p) -> QWidget* { return p.SeqListBox; },
         Qt::Key_Right},
        {"ordering Up", &order, [](TAnswerPanels& p) -> QWidget* { return p.SeqListBox; },
         Qt::Key_Up},
    };
    // Both panels made before the first case, so that every case can watch the ordering list.
    Show(order);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show(*c.q);
        if (c.q == &order)
            ClickRow(panels->SeqListBox, 2);
        const auto rows = Rows(panels->SeqListBox);
        QSignalSpy next(panels.get(), &TAnswerPanels::nextRequested);
        QSignalSpy prev(panels.get(), &TAnswerPanels::previousRequested);
        QSignalSpy finish(panels.get(), &TAnswerPanels::finishRequested);
        QWidget* w = c.control(*panels);
        w->setFocus();
        QTest::keyRelease(w, c.key);
        EXPECT_EQ(next.count() + prev.count() + finish.count(), 0);
        EXPECT_EQ(Rows(panels->SeqListBox), rows);
        // The same key pressed and released there still acts.
        QTest::keyClick(w, c.key);
        EXPECT_EQ(next.count() + prev.count() + finish.count() +
                      (Rows(panels->SeqListBox) != rows ? 1 : 0),
                  1);
    }
}

TEST_F(TypedTest, ElevenPatternLinesUseTenFields) {
    std::vector<std::string> lines;
    for (int i = 0; i < 11; ++i)
        lines.push_back("[](" + std::to_string(i) + ")");
    Question q = TypedQuestion(lines, 1);
    Show(q);
    for (QWidget* row : panels->KbdPanels)
        EXPECT_TRUE(row->isVisible());
}

TEST_F(TypedTest, UnknownKindHidesTheFieldsOfTheQuestionBefore) {
    Question q = TypedQuestion({"[](a)"}, 1);
    Show(q);
    Question odd = q;
    odd.KindTag = "other.dll";
    Show(odd);
    EXPECT_FALSE(panels->TabControl2->isVisible());
    EXPECT_EQ(panels->CurrentQuestion(), &odd);
    // Typing reaches neither question.
    panels->KbdEdit->setText(QStringLiteral("a"));
    EXPECT_EQ(q.Answered, 0);
    EXPECT_EQ(odd.Answered, 0);
    EXPECT_EQ(changed.count(), 0);
}

}  // namespace
