// Opening a test: the core reads the stream and takes the questions; the window
// shows the progress, asks for the sign-in, puts the first question on screen
// and starts the clock.

#include "testing/ui/Main.h"

#include "common/ui/RichView.h"
#include "common/ui/Themed.h"
#include "platform/ExamLock.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "testing/core/TestOpening.h"
#include "testing/ui/CpText.h"
#include "testing/ui/Loading.h"
#include "testing/ui/VeskorSettings.h"
#include "testing/ui/AnswerPanels.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The hourglass for the length of the opening, whichever way it ends.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { Restore(); }
    void Restore() {
        if (on_) {
            QApplication::restoreOverrideCursor();
            on_ = false;
        }
    }
    void Again() {
        if (!on_) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            on_ = true;
        }
    }

private:
    bool on_ = true;
};

}  // namespace

bool Tmf::OpenTest(TStream& stream) {
    TLoadingForm* loading = EnsureLoadingForm(this);
    loading->ShowProgress(QStringLiteral("Распаковка теста..."));

    Session.TotalMinutes = 0;
    ToolButton1->setEnabled(false);
    ToolButton2->setEnabled(false);
    ToolButton4->setEnabled(false);
    Run.Clear();
    MirrorRun();
    ro->Clear();
    Panels->ClearAll();
    Panels->HideAll();
    setWindowTitle(QStringLiteral("Тестирование"));
    tv->setEnabled(true);

    BusyCursor busy;
    OpenTestHooks hooks;
    hooks.Progress = [loading](int percent) { loading->SetPosition(percent); };
    hooks.Information = [this](const std::string& richText) {
        // The header is in the session by now: title the window as the test.
        setWindowTitle(FromCp(Session.TestTitle + Session.ModeSuffix));
        rocomm->Clear();
        if (!richText.empty())
            rocomm->LoadRtf(richText);
        pc->setTabVisible(pc->indexOf(XPTabSheet2), !rocomm->PlainText().isEmpty());
    };
    hooks.SignIn = [this, &busy, loading] {
        busy.Restore();
        // Nothing is unpacked while the examinee signs in: an empty progress
        // window would only stand under the sign-in.
        loading->hide();
        const SignInResult r = RunSignIn();
        busy.Again();
        if (r.Ok) {
            loading->ShowProgress(QStringLiteral("Распаковка теста..."));
            if (auto* panel0 = SBar->findChild<QLabel*>("SBarPanel0"))
                panel0->setText(FromCp(r.ExamineeName));
        }
        return r;
    };
    OpenTestParams params;
    params.RemoteMode = RemoteMode;

    const OpenTestResult result = OpenTestStream(stream, Session, Options, hooks, params);
    if (Session.Mode == TestMode::Training)
        CheckButton->setEnabled(true);

    switch (result.Status) {
    case OpenStatus::Opened:
        break;
    case OpenStatus::UnsupportedVersion:
    case OpenStatus::OutsidePeriod:
        CloseLoadingForm();
        busy.Restore();
        TestingMessage(QString::fromUtf8(result.Message.c_str()), 0);
        return false;
    case OpenStatus::SignInCancelled:
        busy.Restore();
        CloseLoadingForm();
        setWindowTitle(QStringLiteral("Тестирование"));
        Terminate();
        return true;
    case OpenStatus::NoQuestions:
    case OpenStatus::Failed:
        CloseLoadingForm();
        return false;
    }
    Question* first = Session.CurrentQuestion;
    // Sub-questions alone cannot start a test: nothing could be shown first.
    if (!first || !Run.Begin(Options.SplitTimePerQuestion == 1)) {
        CloseLoadingForm();
        return false;
    }

    CloseLoadingForm();
    SetExamLock(true);
    pc->setCurrentIndex(0);

    tv->show();
    Splitter2->handle(1)->show();
    {
        // Before any position was stored the column gets its usual width
        // rather than a single pixel.
        int left = 193;
        if (const auto sp = veskor_settings::SplitterPos.Find())
            left = *sp > width() / 2 ? 193 : *sp + 1;
        Panel1->show();
        if (QLayout* l = centralWidget()->layout())
            l->activate();
        SetSplitterLeft(left);
    }

    MirrorRun();

    SBar->show();
    ToolButton1->setEnabled(true);
    ToolButton2->setEnabled(true);
    ToolButton4->setEnabled(true);
    N31->setEnabled(false);
    ro->show();
    ListView1->hide();
    Panel1->show();
    Panel3->show();
    if (QLayout* l = centralWidget()->layout())
        l->activate();
    Session.TestRunning = 1;
    busy.Restore();
    tv->setEnabled(Session.MayGoBack != 0);
    Session.CurrentQuestion = first;

    // The first showing opens an automatic attachment; the second rebuilds the
    // panels without opening it again.
    AutoOpenAttachment = 1;
    tvClick();
    AutoOpenAttachment = 0;
    tvClick();
    AutoOpenAttachment = 1;

    N9->setEnabled(true);
    N4->setEnabled(true);
    N16->setEnabled(true);
    quewindow->show();

    StartClock();

    for (QAction* a : {N27, N57, N33, N34, N1, N35, N41, Options1})
        a->setEnabled(false);
    N67->menuAction()->setEnabled(false);
    N68->menuAction()->setEnabled(false);
    CloseLoadingForm();

    if (!Session.NotCreditMode() && Session.Finish == FinishRule::AskAtEnd) {
        ToolButton4->setEnabled(false);
        N9->setEnabled(false);
    }
    return true;
}
