#include "testing/ui/TestClock.h"

#include "testing/core/TestRun.h"
#include "testing/ui/CloseTest.h"
#include "testing/ui/Digit.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <string>
#include <utility>

void ShowClockPair(TDigit* first, TDigit* second, int64_t x) {
    const auto pair = TwoDigits(x);
    first->SetValue(pair[0]);
    second->SetValue(pair[1]);
}

TTestClock::TTestClock(TestRun& run, TestClockParts parts, TestClockHooks hooks,
                       QObject* parent)
    : QObject(parent), run_(run), parts_(parts), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("TestClock"));
    connect(parts_.Timer1, &QTimer::timeout, this, &TTestClock::Timer1Timer);
    connect(parts_.Timer2, &QTimer::timeout, this, &TTestClock::Timer2Timer);
    connect(parts_.Timer3, &QTimer::timeout, this, &TTestClock::Timer3Timer);
}

void TTestClock::ShowDigits() {
    const ClockDigits& d = run_.Digits();
    for (size_t i = 0; i < d.size(); ++i)
        parts_.Digits[i]->SetValue(d[i]);
}

void TTestClock::Start() {
    finishBegun_ = false;
    advancing_ = false;
    run_.StartClock();
    ShowDigits();
    if (run_.HasTimeLimit()) {
        parts_.Timer1->start();
        parts_.Timer2->start();
        parts_.Timer3->stop();
        parts_.timewindow->show();
        parts_.RxLabel2->setText(QStringLiteral(":"));
    } else {
        parts_.timewindow->hide();
        parts_.RxLabel1->clear();
        parts_.RxLabel2->clear();
        parts_.Timer1->stop();
        parts_.Timer2->stop();
        parts_.Timer3->start();
    }
}

void TTestClock::Stop() {
    parts_.Timer1->stop();
    parts_.Timer2->stop();
    parts_.Timer3->stop();
}

void TTestClock::Timer1Timer() {
    // A tick already queued when the timer was switched off.
    if (!parts_.Timer1->isActive())
        return;
    const bool timeUp = run_.MinuteTick();
    ShowDigits();
    if (timeUp)
        TimeUp();
}

void TTestClock::TimeUp() {
    Stop();
    // A confirmation open at this moment tells its caller "no": the test ends here.
    if (CloseTestForm && CloseTestForm->isVisible())
        CloseTestForm->done(TCloseTestForm::kNo);
    Finish();
}

void TTestClock::Timer2Timer() {
    // "Следующий" can open a modal window (the check in training mode) whose loop
    // delivers the next ticks: those count the time but do not move on again from
    // inside it.
    if (run_.SecondTick() && !advancing_ && !finishBegun_) {
        advancing_ = true;
        if (hooks_.NextQuestion)
            hooks_.NextQuestion();
        advancing_ = false;
    }
    // After moving on, the seconds are the next question's.
    ShowDigits();
}

void TTestClock::Timer3Timer() { run_.TimeSpentTick(); }

void TTestClock::Finish() {
    if (finishBegun_)
        return;
    finishBegun_ = true;
    run_.Finish();
    Stop();
    RunOutsideModalLoops(this, hooks_.FinishTest);
}

// ---------------------------------------------------------------- modal loops

bool CloseModalWindows() {
    bool closed = false;
    while (QWidget* w = QApplication::activeModalWidget()) {
        if (auto* d = qobject_cast<QDialog*>(w))
            d->done(d == CloseTestForm ? TCloseTestForm::kNo : int(QDialog::Rejected));
        else
            w->close();
        if (QApplication::activeModalWidget() == w) {
            // A window that refuses to close: hide it so its loop can return.
            w->hide();
            if (QApplication::activeModalWidget() == w)
                break;
        }
        closed = true;
    }
    return closed;
}

namespace {

// A loop that was told to exit returns at its next turn; a few turns are enough.
constexpr int kMaxDeferrals = 100;

bool InNestedLoop() { return QThread::currentThread()->loopLevel() > 1; }

void RunDeferred(QPointer<QObject> context, std::function<void()> fn, int attempt) {
    QTimer::singleShot(0, context.data(), [context, fn = std::move(fn), attempt]() mutable {
        if (!context)
            return;
        const bool closed = CloseModalWindows();
        if ((closed || InNestedLoop()) && attempt < kMaxDeferrals) {
            RunDeferred(context, std::move(fn), attempt + 1);
            return;
        }
        if (fn)
            fn();
    });
}

}  // namespace

void RunOutsideModalLoops(QObject* context, std::function<void()> fn) {
    const bool closed = CloseModalWindows();
    if (!closed && !InNestedLoop()) {
        if (fn)
            fn();
        return;
    }
    RunDeferred(QPointer<QObject>(context), std::move(fn), 0);
}
