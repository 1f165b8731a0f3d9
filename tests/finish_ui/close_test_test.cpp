#include "testing/ui/CloseTest.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(CloseTestForm, LooksAsTheConfirmationOfTheEnd) {
    TCloseTestForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Тестирование"));
    EXPECT_EQ(form.size(), QSize(324, 131));
    EXPECT_EQ(form.Button1->text(), QStringLiteral("Да"));
    EXPECT_EQ(form.Button2->text(), QStringLiteral("Нет"));
    EXPECT_TRUE(form.Button2->isDefault());
    EXPECT_FALSE(form.Button1->isDefault());
    EXPECT_EQ(form.Label2->geometry(), QRect(62, 22, 254, 49));
    EXPECT_EQ(form.Label2->font().pixelSize(), 19);
    EXPECT_EQ(form.AnimatedImage1->geometry(), QRect(17, 26, 32, 32));
    EXPECT_EQ(form.Timer1->interval(), 1100);
    EXPECT_FALSE(form.Timer1->isActive());
    // An ampersand is shown as it is, not taken for an accelerator.
    form.Label2->setText(QStringLiteral("A & B"));
    EXPECT_EQ(form.Label2->textFormat(), Qt::PlainText);
}

// Runs the window modally and does what a person would while it is open.
int Answer(TCloseTestForm& form, const std::function<void()>& act) {
    QTimer::singleShot(0, &form, [&form, act] {
        EXPECT_TRUE(form.isVisible());
        act();
    });
    QTimer::singleShot(10000, &form, [&form] { form.done(-1); });  // never hang the run
    return form.exec();
}

TEST(CloseTestForm, OnlyYesAnswersSixEveryOtherWayOutAnswersTwo) {
    struct Case {
        const char* name;
        std::function<void(TCloseTestForm&)> act;
        int result;
    };
    const Case cases[] = {
        {"Да", [](TCloseTestForm& f) { QTest::mouseClick(f.Button1, Qt::LeftButton); }, 6},
        {"Нет", [](TCloseTestForm& f) { QTest::mouseClick(f.Button2, Qt::LeftButton); }, 2},
        {"Enter", [](TCloseTestForm& f) { QTest::keyClick(&f, Qt::Key_Return); }, 2},
        {"Esc", [](TCloseTestForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }, 2},
        {"close box", [](TCloseTestForm& f) { f.close(); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCloseTestForm form;
        EXPECT_EQ(Answer(form, [&] { c.act(form); }), c.result);
        EXPECT_FALSE(form.Timer1->isActive());
        EXPECT_FALSE(form.AnimatedImage1->Active());
    }
}

TEST(CloseTestForm, ThePicturePlaysOnceFromTheFirstFrameAndRestsOnTheLast) {
    TCloseTestForm form;
    form.AnimatedImage1->SetFrameIndex(5);
    form.show();
    EXPECT_EQ(form.AnimatedImage1->FrameIndex(), 0);
    EXPECT_TRUE(form.AnimatedImage1->Active());
    EXPECT_TRUE(form.Timer1->isActive());
    form.Timer1Timer();
    EXPECT_EQ(form.AnimatedImage1->FrameIndex(), TCloseTestAnimation::kFrames - 1);
    EXPECT_EQ(TCloseTestAnimation::kFrames, 11);
    EXPECT_FALSE(form.AnimatedImage1->Active());
    EXPECT_FALSE(form.Timer1->isActive());
    form.hide();
    // Each showing plays it anew.
    form.show();
    EXPECT_EQ(form.AnimatedImage1->FrameIndex(), 0);
    EXPECT_TRUE(form.AnimatedImage1->Active());
    form.Button2Click();
    EXPECT_FALSE(form.AnimatedImage1->Active());
}

}  // namespace
