// Opening a test: the core reads the stream and takes the questions; the window
// shows the progress, asks for the sign-in, puts the first question on screen
// and starts the clock.

#include "testing/ui/Main.h"

#include "common/HandOff.h"
#include "common/ui/RichView.h"
#include "common/ui/Themed.h"
#include "platform/ExamLock.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "testing/core/TestOpening.h"
#include "testing/ui/CpText.h"
#include "testing/ui/Loading.h"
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
    tv->clear();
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
    hooks.SignIn = [this, &busy] {
        busy.Restore();
        const TmfSignIn who = RunSignIn();
        busy.Again();
        SignInResult r;
        r.Ok = who.Ok;
        r.ExamineeName = who.ExamineeName;
        r.Directory1 = who.Directory1;
        r.Directory2 = who.Directory2;
        r.Directory3 = who.Directory3;
        r.LevelIndex = who.LevelIndex;
        r.LevelText = who.LevelText;
        if (r.Ok) {
            if (auto* panel0 = SBar->findChild<QLabel*>("SBarPanel0"))
                panel0->setText(FromCp(r.ExamineeName));
        }
        return r;
    };
    OpenTestParams params;
    params.RemoteMode = RemoteMode;

    const OpenTestResult result = OpenTestStream(stream, Session, Options, hooks, params);
    TestMode = result.Header.Mode;
    if (TestMode == 2)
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
    if (!first) {
        CloseLoadingForm();
        return false;
    }

    CloseLoadingForm();
    SetExamLock(true);
    pc->setCurrentIndex(0);

    tv->show();
    Splitter2->handle(1)->show();
    {
        int left = 193;
        try {
            // Before any position was stored the column gets its usual width
            // rather than a single pixel.
            Registry reg;
            if (reg.OpenKeyReadOnly(handoff::kRemoteModuleKey) && reg.ValueExists("SplitterPos")) {
                const int sp = reg.ReadInteger("SplitterPos");
                left = sp > width() / 2 ? 193 : sp + 1;
            }
        } catch (const std::exception&) {
            left = 193;
        }
        Panel1->show();
        if (QLayout* l = centralWidget()->layout())
            l->activate();
        SetSplitterLeft(left);
    }

    QTreeWidgetItem* group = AddNode(nullptr, FromCp(first->GroupName), nullptr, kNodeGroup);
    SelectNode(group);
    QTreeWidgetItem* node = AddNode(group, QString(), first, kNodeNotAnswered);
    SelectNode(node);
    node->setText(0, QStringLiteral("№%1.1 ").arg(tv->indexOfTopLevelItem(group) + 1) +
                         FromCp(first->Caption));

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

    if (Session.NotCreditMode == 0 && Session.FinishRule == 0) {
        ToolButton4->setEnabled(false);
        N9->setEnabled(false);
    }
    return true;
}
