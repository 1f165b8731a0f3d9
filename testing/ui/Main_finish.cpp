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

// The window's clock, made on first use.
TTestClock& EnsureClock(Tmf& f) {
    if (f.Clock)
        return *f.Clock;
    TestClockParts parts;
    parts.Timer1 = f.Timer1;
    parts.Timer2 = f.Timer2;
    parts.Timer3 = f.Timer3;
    parts.timewindow = f.timewindow;
    parts.Digits = {f.Digit1, f.Digit2, f.Digit3, f.Digit4, f.Digit5, f.Digit6};
    parts.RxLabel1 = f.RxLabel1;
    parts.RxLabel2 = f.RxLabel2;
    TestClockHooks hooks;
    hooks.NextQuestion = [&f] { f.ToolButton2Click(); };
    hooks.FinishTest = [&f] { f.FinishTest(); };
    f.Clock = new TTestClock(f.Run, parts, std::move(hooks), &f);
    return *f.Clock;
}

}  // namespace

void Tmf::StartClock() { EnsureClock(*this).Start(); }

void Tmf::EndTest() { EnsureClock(*this).Finish(); }

// Reached through EndTest only: once per test, with no modal window's loop below.
void Tmf::FinishTest() {
    // The results cover every question of the test.
    if (!EnsureTestRead())
        return;
    TFinishSink sink(this);
    sink.Upload = [this](const std::string& url, const std::string& body) {
        UploadResult(url, body);
    };
    FinishTestContext context;
    context.RemoteMode = RemoteMode;
    context.BookName = BookName;
    context.ProgramFolder = ProgramFolder();
    context.TempFolder = TempFolder();
    // The run's folder goes when the run ends; a kept result must stay.
    context.KeptResultsFolder = KeptResultsFolder();
    context.SystemTempFolders = UserTempFolders();
    FinishTestWindow window;
    window.StopTestingView = [this] { StopTestingView(); };
    window.FreeTestData = [this] { FreeTestData(); };
    window.CloseWindow = [this] { close(); };
    window.Terminate = [this] { Terminate(); };
    RunFinishTest(Session, Options, context, sink, window);
}

void Tmf::ToolButton4Click() {
    TTestClock& clock = EnsureClock(*this);
    FinishCommand(*EnsureCloseTestForm(this), [&clock] { clock.Stop(); }, [this] { EndTest(); });
}
