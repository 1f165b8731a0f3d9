// The clock of the running test and the end of the test.

#include "testing/ui/Main.h"

#include "platform/TempFiles.h"
#include "testing/ui/CloseTest.h"
#include "testing/ui/FinishSink.h"
#include "testing/ui/TestClock.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QTimer>

namespace {

// The steps of FinishTest once no modal window is open any more.
void FinishTestSteps(Tmf& f) {
    TFinishSink sink(&f);
    FinishTestContext context;
    context.RemoteMode = f.RemoteMode;
    context.BookName = f.BookName;
    context.ProgramFolder = f.ProgramFolder();
    context.TempFolder = TempFolder();
    FinishTestWindow window;
    window.StopTestingView = [&f] { f.StopTestingView(); };
    window.FreeTestData = [&f] { f.FreeTestData(); };
    window.CloseWindow = [&f] { f.close(); };
    window.Terminate = [] {
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    RunFinishTest(f.Session, f.Options, context, sink, window);
}

// The window's clock, made on first use and kept as its child.
TTestClock& ClockOf(Tmf& f) {
    if (auto* clock = f.findChild<TTestClock*>(QStringLiteral("TestClock"),
                                               Qt::FindDirectChildrenOnly))
        return *clock;
    TestClockParts parts;
    parts.Timer1 = f.Timer1;
    parts.Timer2 = f.Timer2;
    parts.Timer3 = f.Timer3;
    parts.timewindow = f.timewindow;
    parts.Digits = {f.Digit1, f.Digit2, f.Digit3, f.Digit4, f.Digit5, f.Digit6};
    parts.RxLabel1 = f.RxLabel1;
    parts.RxLabel2 = f.RxLabel2;
    TestClockHooks hooks;
    hooks.QuestionOnScreen = [&f] { return f.QuestionOnScreen(); };
    hooks.NextQuestion = [&f] { f.ToolButton2Click(); };
    hooks.FinishTest = [&f] { FinishTestSteps(f); };
    return *new TTestClock(f.Session, f.Options.SplitTimePerQuestion, parts, std::move(hooks), &f);
}

}  // namespace

void Tmf::StartClock() { ClockOf(*this).Start(); }

void Tmf::FinishTest() { ClockOf(*this).Finish(); }

void Tmf::ToolButton4Click() {
    TTestClock& clock = ClockOf(*this);
    FinishCommand(*EnsureCloseTestForm(this), [&clock] { clock.Stop(); },
                  [this] { FinishTest(); });
}
