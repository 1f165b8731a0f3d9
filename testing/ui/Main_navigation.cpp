// The question on screen and the moves between questions: the tree grows as the
// examinee goes on, sub-questions join it only after their main question earned
// points, and the view is taken down when the test ends.

#include "testing/ui/Main.h"

#include "common/Tbzip2.h"
#include "common/ui/RichView.h"
#include "platform/ExamLock.h"
#include "platform/Messages.h"
#include "testing/core/TestOpening.h"
#include "testing/ui/CloseTest.h"
#include "testing/ui/CpText.h"
#include "testing/ui/Digit.h"
#include "testing/ui/AnswerPanels.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <cmath>

namespace {

// The run's node id an item mirrors.
constexpr int kNodeIdRole = Qt::UserRole;

// The tree's pictures: an open circle, a ticked circle, a folder.
QIcon TreeIcon(NodeMark mark) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    if (mark == NodeMark::Group) {
        g.setPen(QColor(0x90, 0x70, 0x20));
        g.setBrush(QColor(0xF0, 0xD0, 0x60));
        g.drawRect(QRectF(1.5, 4.5, 13, 9));
        g.drawRect(QRectF(1.5, 2.5, 5, 2));
    } else {
        const bool answered = mark == NodeMark::Answered;
        g.setPen(QColor(0x50, 0x50, 0x50));
        g.setBrush(answered ? QColor(0x40, 0xA0, 0x50) : QColor(Qt::white));
        g.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        if (answered) {
            g.setPen(QPen(Qt::white, 2));
            g.drawPolyline(QPolygonF({QPointF(5, 8), QPointF(7, 10.5), QPointF(11, 5.5)}));
        }
    }
    return QIcon(p);
}

const QIcon& IconOf(NodeMark mark) {
    static const QIcon icons[] = {TreeIcon(NodeMark::NotAnswered), TreeIcon(NodeMark::Answered),
                                  TreeIcon(NodeMark::Group)};
    return icons[static_cast<int>(mark)];
}

void SetPanelText(QStatusBar* bar, int panel, const QString& text) {
    if (auto* l = bar->findChild<QLabel*>(QStringLiteral("SBarPanel%1").arg(panel)))
        l->setText(text);
}

void ShowTriple(TDigit* a, TDigit* b, TDigit* c, int64_t x) {
    const auto d = ThreeDigits(x);
    a->SetValue(d[0]);
    b->SetValue(d[1]);
    c->SetValue(d[2]);
}

}  // namespace

// ---- The tree mirrors the run --------------------------------------------------

int Tmf::NodeIdOf(const QTreeWidgetItem* item) const {
    if (!item)
        return -1;
    bool ok = false;
    const int id = item->data(0, kNodeIdRole).toInt(&ok);
    return ok && id >= 0 && id < Run.NodeCount() && items_[static_cast<size_t>(id)] == item ? id
                                                                                             : -1;
}

Question* Tmf::QuestionOf(const QTreeWidgetItem* item) const {
    const int id = NodeIdOf(item);
    return id < 0 ? nullptr : Run.Node(id).Q;
}

NodeMark Tmf::MarkOf(const QTreeWidgetItem* item) const {
    const int id = NodeIdOf(item);
    return id < 0 ? NodeMark::NotAnswered : Run.Node(id).Mark;
}

void Tmf::MirrorRun() {
    mirroring_ = true;
    if (Run.NodeCount() < static_cast<int>(items_.size())) {
        tv->clear();
        items_.clear();
    }
    for (int id = static_cast<int>(items_.size()); id < Run.NodeCount(); ++id) {
        const RunNode& n = Run.Node(id);
        auto* item = new QTreeWidgetItem(QStringList{FromCp(n.Text)});
        item->setData(0, kNodeIdRole, id);
        if (n.Parent >= 0) {
            QTreeWidgetItem* parent = items_[static_cast<size_t>(n.Parent)];
            parent->addChild(item);
            parent->setExpanded(true);
        } else {
            tv->addTopLevelItem(item);
        }
        items_.push_back(item);
    }
    for (int id = 0; id < Run.NodeCount(); ++id) {
        const NodeMark mark = Run.Node(id).Mark;
        QTreeWidgetItem* item = items_[static_cast<size_t>(id)];
        if (item->icon(0).cacheKey() != IconOf(mark).cacheKey())
            item->setIcon(0, IconOf(mark));
    }
    const int sel = Run.Selected();
    if (sel >= 0) {
        QTreeWidgetItem* item = items_[static_cast<size_t>(sel)];
        tv->setCurrentItem(item);
        item->setSelected(true);
        tv->scrollToItem(item);
    } else {
        tv->clearSelection();
    }
    mirroring_ = false;
}

void Tmf::TreeSelectionChanged() {
    if (mirroring_)
        return;
    QTreeWidgetItem* item = tv->currentItem();
    Run.Select(item && item->isSelected() ? NodeIdOf(item) : -1);
}

void Tmf::AnswerChanged(Question* q) {
    Run.RefreshMark(q);
    MirrorRun();
}

void Tmf::ShowCounters() {
    // The remaining count needs the whole list: the counters wait for it.
    if (TestReadPending())
        return;
    const int64_t shown = Run.MainShown();
    ShowTriple(Digit10, Digit11, Digit12, shown);
    ShowTriple(Digit7, Digit8, Digit9, Run.MainTotal() - shown);
}

// ---- Showing a question ------------------------------------------------------

void Tmf::SetPanel5Height(int h) {
    const int total = Splitter1->height();
    Splitter1->setSizes({h, std::max(0, total - h - Splitter1->handleWidth())});
}

void Tmf::tvClick() {
    const RunStep step = Run.ShowSelected();
    MirrorRun();
    if (step != RunStep::Show)
        return;
    Question* q = Run.QuestionOnScreen();
    Panel2->setVisible(true);
    if (Session.Mode == TestMode::Training)
        CheckButton->setEnabled(true);
    ShowCounters();
    if (Run.SplitTime()) {
        Digit5->SetValue(Run.Digits()[4]);
        Digit6->SetValue(Run.Digits()[5]);
    }
    SetPanelText(SBar, 2, QStringLiteral("Вопрос: ") + FromCp(q->Caption));
    SetPanelText(SBar, 1, QStringLiteral("Раздел(тема): ") + FromCp(q->GroupName));
    ToolButton1->setEnabled(Session.MayGoBack != 0);

    try {
        const std::string body = Tbzip2::Decompress(q->Body);
        ro->SetDefaultFontHeight(12);
        ro->Clear();
        q->BodyPlainSize = static_cast<int32_t>(body.size());
        ro->LoadRtf(body);
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("question not shown"), e, QStringLiteral("Вопрос не показан."));
        return;
    }

    // Round half to even, as the display's own rounding does.
    const int h = static_cast<int>(std::nearbyint(Panel3->height() / 2.0));
    if (q->BodyPlainSize > 2048) {
        ro->SetWordWrap(false);
        SetPanel5Height(h + 62);
    } else {
        ro->SetWordWrap(true);
        const int need = ro->DisplayedLineCount() * (ro->DefaultFontHeight() + 30);
        SetPanel5Height(std::min(need, h) + 72);
    }

    Panels->ShowQuestion(*q, Session, AutoOpenAttachment != 0);
    VideoButton->setEnabled(!q->Attachment.empty());
}

// ---- Next and previous ---------------------------------------------------------------

void Tmf::Apply(RunStep step) {
    switch (step) {
    case RunStep::Show:
        tvClick();
        Panels->FocusAnswerList();
        break;
    case RunStep::Reselect:
        MirrorRun();
        break;
    case RunStep::FinishNow:
        // The per-question clock can end the test while a confirmation is open.
        if (CloseTestForm && CloseTestForm->isVisible())
            CloseTestForm->done(TCloseTestForm::kNo);
        EndTest();
        break;
    case RunStep::Nothing:
    case RunStep::RunCheck:
    case RunStep::AskEndOfQuestions:
        break;
    }
}

void Tmf::ToolButton2Click() {
    if (!EnsureTestRead())
        return;
    Panels->DeleteAttachmentTempFile();
    ToolButton1->setEnabled(Run.MayGoBack());
    if (Run.NextEnablesFinish())
        ToolButton4->setEnabled(true);
    RunStep step = Run.Next();
    if (step == RunStep::RunCheck) {
        CheckButtonClick();
        step = Run.CheckDone();
    }
    if (step == RunStep::AskEndOfQuestions) {
        TCloseTestForm* confirm = EnsureCloseTestForm(this);
        confirm->Label2->setText(
            QStringLiteral("Вопросы теста закончились.\nЗавершить тестирование?"));
        step = Run.EndOfQuestionsAnswered(ExecModal(*confirm) == TCloseTestForm::kYes);
    }
    Apply(step);
}

void Tmf::ToolButton1Click() {
    const TestRun::BackStep back = Run.Previous();
    if (back.DisableBack)
        ToolButton1->setEnabled(false);
    Apply(back.Step);
}

// ---- Keys, check and attachment ----------------------------------------------------

void Tmf::tvKeyUp(int key) {
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        tvClick();
        break;
    case Qt::Key_Escape:
        if (ToolButton2->isEnabled())
            ToolButton2Click();
        break;
    default:
        break;
    }
}

void Tmf::CheckButtonClick() {
    Question* q = Run.CheckStarting();
    if (!q)
        return;
    MirrorRun();
    Panels->RunCheck(*q, Session);
}

void Tmf::VideoButtonClick() {
    if (Question* q = Run.QuestionOnScreen())
        Panels->OpenAttachment(*q);
}

bool Tmf::eventFilter(QObject* o, QEvent* e) {
    if (readOnAfterPaint_ && e->type() == QEvent::Paint && o == ro->viewport()) {
        // The first question is being painted: the rest of the test is read
        // a moment later. A window just shown may need another frame (mapped,
        // maximised) before the question is on the screen, and a group read
        // in between holds that frame back on a busy machine; the examinee
        // reads the question meanwhile.
        readOnAfterPaint_ = false;
        constexpr int kReadOnPauseMs = 100;
        QTimer::singleShot(kReadOnPauseMs, this, [this] { ReadTestOn(); });
    }
    if (e->type() == QEvent::Hide && o != this && o->isWidgetType() &&
        static_cast<QWidget*>(o)->isWindow()) {
        QTimer::singleShot(0, this, [this] {
            const QWindow* fw = QGuiApplication::focusWindow();
            if (isVisible() && (!fw || !fw->isVisible()) && !QApplication::activeModalWidget() &&
                !QApplication::activePopupWidget())
                activateWindow();
        });
        return QMainWindow::eventFilter(o, e);
    }
    if (e->type() == QEvent::MouseButtonRelease && o->parent() == ListView1 &&
        o == ListView1->viewport() && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton &&
        !ListView1->itemAt(static_cast<QMouseEvent*>(e)->position().toPoint())) {
        // A click on empty desktop space leaves no item chosen, and the item
        // commands follow as after a click on an item.
        ListView1->clearSelection();
        ListView1Click();
    }
    if ((o == tv || o == ListView1 || o == ro) && keyUp_.Accept(o, e)) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (o == tv) {
            tvKeyUp(key);
        } else if (o == ListView1) {
            ListView1KeyUp(key);
        } else if (o == ro) {
            if (key == Qt::Key_Right)
                ToolButton2Click();
            else if (key == Qt::Key_Left && ToolButton1->isEnabled())
                ToolButton1Click();
            else if (key == Qt::Key_Escape && ToolButton2->isEnabled())
                ToolButton2Click();
        }
    } else if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease ||
                e->type() == QEvent::MouseButtonDblClick) &&
               (o == textViewports_[0] || o == textViewports_[1])) {
        // The mouse reaches a text view through its viewport, which the view
        // has just given the focus to: the read-only texts never keep it.
        FocusAnswerPanel();
    }
    return QMainWindow::eventFilter(o, e);
}

void Tmf::FocusAnswerPanel() {
    // The answer control that had the keyboard last takes it back (the field
    // being typed in, the list being marked); otherwise the answer list of
    // the question on screen, or the panel itself.
    QWidget* last = Panel2->focusWidget();
    if (last && last != Panel2 && Panel2->isAncestorOf(last) && last->isVisible() &&
        last->isEnabled()) {
        last->setFocus(Qt::OtherFocusReason);
        return;
    }
    Panel2->setFocus(Qt::OtherFocusReason);
    Panels->FocusAnswerList();
}

// ---- End of the view -------------------------------------------------------------

void Tmf::StopTestingView() {
    Timer1->stop();
    Timer2->stop();
    Timer3->stop();
    SetExamLock(false);
    for (int i = 0; i < 3; ++i)
        SetPanelText(SBar, i, QString());
    tv->hide();
    N31->setEnabled(true);
    Session.TestRunning = 0;
    ro->hide();
    Panels->HideAll();
    ListView1->show();
    for (QAction* a : {N27, N57, N33, N34, N1, N35, N41})
        a->setEnabled(true);
    N67->menuAction()->setEnabled(true);
    N68->menuAction()->setEnabled(true);
    Options1->setEnabled(false);
    Panel1->hide();
    Panel3->hide();
    ToolButton1->setEnabled(false);
    ToolButton2->setEnabled(false);
    ToolButton4->setEnabled(false);
    tv->setEnabled(false);
    ro->Clear();
    Panels->ClearAll();
    setWindowTitle(QStringLiteral("Тестирование"));
    N9->setEnabled(false);
    N4->setEnabled(false);
    N16->setEnabled(false);
    timewindow->hide();
    quewindow->show();
    CheckButton->setEnabled(false);
}

void Tmf::FreeTestData() {
    // A reading still going on would append to the list being freed.
    opener_.reset();
    Options.TestResults.clear();
    Options.GroupResults.clear();
    ro->Clear();
    Session.InfoText.Clear();
    // The run's nodes point at the questions: they go first.
    Run.Clear();
    tv->clear();
    items_.clear();
    Session.CurrentQuestion = nullptr;
    Session.SelectedQuestions.clear();
}
