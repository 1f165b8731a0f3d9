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
#include <QTimer>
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

// How often a reading held back by a modal window looks whether it has closed.
constexpr int kModalWindowPollMs = 100;

}  // namespace

bool Tmf::OpenTest(TStream& stream) {
    // The reading goes on after the first question is up, so it keeps the
    // bytes: a memory stream's own buffer is taken over, not copied.
    auto bytes = std::make_shared<std::string>();
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
        *bytes = std::move(memory->Data());
        memory->Clear();
    } else {
        stream.Seek(0);
        const int64_t size = stream.Size();
        bytes->resize(size > 0 ? static_cast<size_t>(size) : 0);
        bytes->resize(stream.Read(bytes->data(), bytes->size()));
    }
    const std::string_view view(*bytes);
    return OpenTestBytes(std::move(bytes), view);
}

bool Tmf::OpenTestBytes(std::shared_ptr<const void> owner, std::string_view bytes) {
    TLoadingForm* loading = EnsureLoadingForm(this);
    // A quick opening shows no progress window at all: the window would only
    // flash over the first question.
    loading->ArmProgress(QStringLiteral("Распаковка теста..."));

    opener_.reset();
    readOnAfterPaint_ = false;
    testReadFailed_ = false;
    openingSaidWhy_ = false;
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
            loading->ArmProgress(QStringLiteral("Распаковка теста..."));
            if (auto* panel0 = SBar->findChild<QLabel*>("SBarPanel0"))
                panel0->setText(FromCp(r.ExamineeName));
        }
        return r;
    };
    OpenTestParams params;
    params.RemoteMode = RemoteMode;

    opener_ = std::make_unique<TestOpener>(std::move(owner), bytes, Session, Options, hooks, params);
    OpenTestResult result = opener_->Start();
    // The split-time allowance of the first question divides the whole time
    // over every question: such a test is read whole before it starts.
    if (result.Ok() && Options.SplitTimePerQuestion == 1 && !opener_->Done())
        result = opener_->ReadAll();
    // Nothing of the opening's window work is left for the rest of the reading.
    opener_->SetProgress({});
    if (!result.Ok() || opener_->Done())
        opener_.reset();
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
        openingSaidWhy_ = true;
        return false;
    case OpenStatus::SignInCancelled:
        busy.Restore();
        CloseLoadingForm();
        setWindowTitle(QStringLiteral("Тестирование"));
        Terminate();
        return true;
    case OpenStatus::NoQuestions:
    case OpenStatus::Failed:
        qCWarning(lcVeskor) << "the test is not opened:" << result.Detail.c_str();
        CloseLoadingForm();
        return false;
    }
    Question* first = Session.CurrentQuestion;
    // Sub-questions alone cannot start a test: nothing could be shown first.
    if (!first || !Run.Begin(Options.SplitTimePerQuestion == 1)) {
        opener_.reset();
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

    // One showing, with the window laid out first: a second one only rebuilt
    // the same panel (it ran to get the panel's first layout right) and cost
    // a whole question's display at start.
    Panel2->setVisible(true);
    if (QLayout* l = centralWidget()->layout())
        l->activate();
    AutoOpenAttachment = 1;
    tvClick();
    Panels->FocusAnswerList();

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
    if (opener_) {
        // The rest is read once the first question is painted; a window that
        // is not painted soon (hidden, minimised) reads it all the same.
        readOnAfterPaint_ = true;
        ro->viewport()->installEventFilter(this);
        QTimer::singleShot(250, this, [this] {
            if (readOnAfterPaint_) {
                readOnAfterPaint_ = false;
                ReadTestOn();
            }
        });
    }
    return true;
}

void Tmf::ReadTestOn() {
    if (!opener_)
        return;
    // A modal window's loop (a check's verdict, a confirmation, a message)
    // delivers this turn too, and whoever opened the window may hold a
    // question of the test (the check its question, the finish the whole
    // list): a failed reading would free them under it.
    if (ModalLoopRunning()) {
        QTimer::singleShot(kModalWindowPollMs, this, [this] { ReadTestOn(); });
        return;
    }
    // A group per turn of the event loop: a click or a key waits for one
    // group at most, and "Следующий" reads the rest at once anyway.
    const OpenTestResult r = opener_->ReadMore(1);
    if (!r.Ok()) {
        TestReadFailed(r);
        return;
    }
    if (!opener_->Done()) {
        QTimer::singleShot(0, this, [this] { ReadTestOn(); });
        return;
    }
    opener_.reset();
    ShowCounters();
}

bool Tmf::EnsureTestRead() {
    // A test whose reading failed is gone: a finish or a move already on its
    // way finds nothing to work on.
    if (testReadFailed_)
        return false;
    if (!opener_)
        return true;
    readOnAfterPaint_ = false;
    const OpenTestResult r = opener_->ReadAll();
    if (!r.Ok()) {
        TestReadFailed(r);
        return false;
    }
    opener_.reset();
    ShowCounters();
    return true;
}

void Tmf::TestReadFailed(const OpenTestResult& result) {
    // The one-pass opening refused such a test before its first question was
    // shown; now the first question is up: the test view goes as at the end
    // of a test, without results, and the opening's failure is reported.
    qCWarning(lcVeskor) << "the rest of the test could not be read:" << result.Detail.c_str();
    opener_.reset();
    readOnAfterPaint_ = false;
    testReadFailed_ = true;
    StopTestingView();
    FreeTestData();
    TestingMessage(
        QStringLiteral("Невозможно открыть тест, либо тестирование прервано пользователем."), 2);
}
