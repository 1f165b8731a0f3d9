#include "testing/ui/Loading.h"

#include <QApplication>
#include <QEvent>
#include <QProgressBar>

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
