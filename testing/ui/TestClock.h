#pragma once
// The clock of a running test: the minute and second countdown of the time limit
// on six digits, the per-question allowance that moves on by itself, the seconds
// each question spends on screen, and the end of the test when the time is up.
//
// The arithmetic is the run's (testing/core/TestRun.h); the clock drives the
// window's three timers and shows the run's digits. "Следующий" and FinishTest
// come in as hooks, so the clock can be driven tick by tick without a window.

#include <QObject>

#include <array>
#include <cstdint>
#include <functional>

class QLabel;
class QTimer;
class QWidget;
class TDigit;
class TestRun;

// Shows x on a pair of digits: "0" and the digit when x has one digit, else the
// last two digits of its decimal form.
void ShowClockPair(TDigit* first, TDigit* second, int64_t x);

// The window's parts the clock drives.
struct TestClockParts {
    QTimer* Timer1 = nullptr;  // 60 s: minutes of the time limit
    QTimer* Timer2 = nullptr;  // 1 s: seconds, with a time limit
    QTimer* Timer3 = nullptr;  // 1 s: seconds spent, without a time limit
    QWidget* timewindow = nullptr;
    std::array<TDigit*, 6> Digits{};  // hours, minutes, seconds: two digits each
    QLabel* RxLabel1 = nullptr;       // ":" between hours and minutes
    QLabel* RxLabel2 = nullptr;       // ":" between minutes and seconds
};

struct TestClockHooks {
    // "Следующий"; the run has set TestSession::AutoAdvanced before it is called.
    std::function<void()> NextQuestion;
    // The steps that end the test. Run through Finish: at most once per started
    // clock, and never from inside a modal window's event loop.
    std::function<void()> FinishTest;
};

class TTestClock : public QObject {
    Q_OBJECT
public:
    TTestClock(TestRun& run, TestClockParts parts, TestClockHooks hooks,
               QObject* parent = nullptr);

    // The start of a test's clock: with a time limit Timer1 and Timer2 run from
    // TotalMinutes - 1 minutes, without one the frame is hidden and Timer3 counts
    // the seconds spent.
    void Start();
    // Switches all three timers off.
    void Stop();

    // The timers' handlers; tests call them directly.
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();

    // Every road to the end of the test: the first call stops the run and the
    // timers and runs the FinishTest hook (after the modal windows are closed, when
    // one is open); later calls do nothing until the next Start.
    void Finish();
    bool FinishBegun() const { return finishBegun_; }

private:
    void ShowDigits();
    void TimeUp();

    TestRun& run_;
    TestClockParts parts_;
    TestClockHooks hooks_;
    bool advancing_ = false;
    bool finishBegun_ = false;
};

// Closes every modal window that is open (the confirmation answers "Нет", other
// dialogs are rejected); true when one was closed.
bool CloseModalWindows();

// Runs fn once no modal window's event loop is left below it: at once when none is
// open and no nested loop runs, else after closing the modal windows and letting
// their loops return. fn runs only while context lives.
void RunOutsideModalLoops(QObject* context, std::function<void()> fn);
