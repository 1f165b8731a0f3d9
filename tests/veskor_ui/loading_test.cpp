#include "testing/ui/Loading.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(o, e);
    }
};

}  // namespace

// A test opening feeds the bar once per question: the bar must not paint each
// value, yet must show the last one and stay paintable for the next caller.
TEST(LoadingForm, FastPositionsPaintAFewFramesAndEndOnTheLastValue) {
    TLoadingForm form;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        form.ShowProgress(QStringLiteral("Распаковка теста..."));
        EXPECT_EQ(form.PB->value(), 0);
        PaintCounter counter(form.PB);
        for (int i = 1; i <= 100; ++i)
            form.SetPosition(i);
        EXPECT_LT(counter.paints, 10);
        EXPECT_EQ(form.PB->value(), 100);
        EXPECT_TRUE(form.PB->updatesEnabled());
        const int before = counter.paints;
        QApplication::processEvents();
        EXPECT_GT(counter.paints, before);  // the last value reaches the screen
        form.hide();
    }
}

// An armed window stays hidden for a step shorter than its delay, and hiding
// it cancels it: no window appears later from a step long done.
TEST(LoadingForm, ArmedWindowStaysHiddenForAQuickStepAndHidingCancelsIt) {
    TLoadingForm form;
    form.ArmProgress(QStringLiteral("Распаковка теста..."), 60000);
    for (int i = 1; i <= 100; ++i)
        form.SetPosition(i);
    EXPECT_FALSE(form.isVisible());
    form.hide();
    EXPECT_FALSE(form.Armed());

    form.ArmProgress(QStringLiteral("Распаковка теста..."), 0);
    form.hide();
    QTest::qWait(20);
    EXPECT_FALSE(form.isVisible());
}

// A step that outlasts the delay shows the window, with its caption and the
// position reached, whether it reads on without returning to the event loop
// (SetPosition) or returns to it (the timer).
TEST(LoadingForm, ArmedWindowAppearsOnceTheStepOutlastsItsDelay) {
    TLoadingForm form;
    form.ArmProgress(QStringLiteral("Распаковка теста..."), 0);
    form.SetPosition(40);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Распаковка теста..."));
    EXPECT_EQ(form.PB->value(), 40);
    EXPECT_FALSE(form.Armed());
    form.hide();

    form.ArmProgress(QStringLiteral("Загрузка теста..."), 1);
    QElapsedTimer waited;
    waited.start();
    while (!form.isVisible() && waited.elapsed() < 5000)
        QTest::qWait(5);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Загрузка теста..."));
    form.hide();
}
