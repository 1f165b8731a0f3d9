#include "testing/ui/TestClock.h"

#include "testing/core/Question.h"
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
    const std::string s = std::to_string(x);
    if (s.size() == 1) {
        first->SetValue('0');
        second->SetValue(s[0]);
    } else {
        first->SetValue(s[s.size() - 2]);
        second->SetValue(s[s.size() - 1]);
    }
}

TTestClock::TTestClock(TestSession& session, const uint8_t& splitTimePerQuestion,
                       TestClockParts parts, TestClockHooks hooks, QObject* parent)
    : QObject(parent),
      session_(session),
      split_(splitTimePerQuestion),
      parts_(parts),
      hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("TestClock"));
    connect(parts_.Timer1, &QTimer::timeout, this, &TTestClock::Timer1Timer);
    connect(parts_.Timer2, &QTimer::timeout, this, &TTestClock::Timer2Timer);
    connect(parts_.Timer3, &QTimer::timeout, this, &TTestClock::Timer3Timer);
}

void TTestClock::Start() {
    finishBegun_ = false;
    advancing_ = false;
    auto& d = parts_.Digits;
    if (session_.TotalMinutes != 0) {
        parts_.Timer1->start();
        parts_.Timer2->start();
        parts_.Timer3->stop();
        session_.MinutesLeft = session_.TotalMinutes - 1;
        parts_.timewindow->show();
        if (split_ != 1) {
            session_.SecondsLeft = 59;
            d[4]->SetValue('5');
            d[5]->SetValue('9');
        } else {
            d[4]->SetValue('0');
            d[5]->SetValue('0');
        }
        parts_.RxLabel2->setText(QStringLiteral(":"));
        ShowMinutes();
    } else {
        parts_.timewindow->hide();
        for (TDigit* digit : d)
            digit->SetValue('0');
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

void TTestClock::ShowMinutes() {
    ShowClockPair(parts_.Digits[0], parts_.Digits[1], session_.MinutesLeft / 60);
    ShowClockPair(parts_.Digits[2], parts_.Digits[3], session_.MinutesLeft % 60);
}

void TTestClock::Timer1Timer() {
    // A tick already queued when the timer was switched off.
    if (!parts_.Timer1->isActive())
        return;
    if (session_.MinutesLeft > 0) {
        --session_.MinutesLeft;
        session_.SecondsLeft = 60;
    }
    ShowMinutes();
    if (session_.MinutesLeft == 0 && session_.SecondsLeft == 0 && session_.NotCreditMode == 0 &&
        split_ == 0)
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
    Question* q = hooks_.QuestionOnScreen ? hooks_.QuestionOnScreen() : nullptr;
    if (!q)
        return;
    ++q->SecondsSpent;
    if (split_ != 1) {
        if (session_.SecondsLeft > 0)
            --session_.SecondsLeft;
        ShowClockPair(parts_.Digits[4], parts_.Digits[5], session_.SecondsLeft);
        return;
    }
    if (q->TimeLeft > 0) {
        --q->TimeLeft;
        ShowClockPair(parts_.Digits[4], parts_.Digits[5], q->TimeLeft % 60);
        if (q->TimeLeft != 0)
            return;
    } else {
        parts_.Digits[4]->SetValue('0');
        parts_.Digits[5]->SetValue('0');
    }
    // "Следующий" can open a modal window (the check in training mode) whose loop
    // delivers the next ticks: those count the time but do not move on again from
    // inside it.
    if (advancing_ || finishBegun_)
        return;
    advancing_ = true;
    session_.AutoAdvanced = 1;
    if (hooks_.NextQuestion)
        hooks_.NextQuestion();
    advancing_ = false;
}

void TTestClock::Timer3Timer() {
    Question* q = hooks_.QuestionOnScreen ? hooks_.QuestionOnScreen() : nullptr;
    if (q)
        ++q->SecondsSpent;
}

void TTestClock::Finish() {
    if (finishBegun_)
        return;
    finishBegun_ = true;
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
