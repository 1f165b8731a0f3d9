// The question on screen and the moves between questions: the tree grows as the
// examinee goes on, sub-questions join it only after their main question earned
// points, and the view is taken down when the test ends.

#include "testing/ui/Main.h"

#include "common/Tbzip2.h"
#include "common/ui/RichView.h"
#include "platform/ExamLock.h"
#include "platform/Messages.h"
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
#include <QPainter>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <cmath>

namespace {

constexpr int kQuestionRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;

// The tree's pictures: an open circle, a ticked circle, a folder.
QIcon TreeIcon(int index) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    if (index == kNodeGroup) {
        g.setPen(QColor(0x90, 0x70, 0x20));
        g.setBrush(QColor(0xF0, 0xD0, 0x60));
        g.drawRect(QRectF(1.5, 4.5, 13, 9));
        g.drawRect(QRectF(1.5, 2.5, 5, 2));
    } else {
        g.setPen(QColor(0x50, 0x50, 0x50));
        g.setBrush(index == kNodeAnswered ? QColor(0x40, 0xA0, 0x50) : QColor(Qt::white));
        g.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        if (index == kNodeAnswered) {
            g.setPen(QPen(Qt::white, 2));
            g.drawPolyline(QPolygonF({QPointF(5, 8), QPointF(7, 10.5), QPointF(11, 5.5)}));
        }
    }
    return QIcon(p);
}

void SetPanelText(QStatusBar* bar, int panel, const QString& text) {
    if (auto* l = bar->findChild<QLabel*>(QStringLiteral("SBarPanel%1").arg(panel)))
        l->setText(text);
}

void CollectNodes(QTreeWidgetItem* node, std::vector<QTreeWidgetItem*>& out) {
    out.push_back(node);
    for (int i = 0; i < node->childCount(); ++i)
        CollectNodes(node->child(i), out);
}

}  // namespace

// ---- Tree helpers ------------------------------------------------------------

QTreeWidgetItem* Tmf::SelectedNode() const {
    QTreeWidgetItem* n = tv->currentItem();
    return n && n->isSelected() ? n : nullptr;
}

Question* Tmf::NodeQuestion(const QTreeWidgetItem* node) {
    if (!node)
        return nullptr;
    return reinterpret_cast<Question*>(node->data(0, kQuestionRole).value<quintptr>());
}

int Tmf::NodeImage(const QTreeWidgetItem* node) {
    return node ? node->data(0, kImageRole).toInt() : -1;
}

void Tmf::SetNodeImage(QTreeWidgetItem* node, int image) {
    static const QIcon icons[] = {TreeIcon(0), TreeIcon(1), TreeIcon(2)};
    node->setData(0, kImageRole, image);
    if (image >= 0 && image <= 2)
        node->setIcon(0, icons[image]);
}

std::vector<QTreeWidgetItem*> Tmf::TreeOrder() const {
    std::vector<QTreeWidgetItem*> out;
    for (int i = 0; i < tv->topLevelItemCount(); ++i)
        CollectNodes(tv->topLevelItem(i), out);
    return out;
}

int Tmf::AbsoluteIndex(const QTreeWidgetItem* node) const {
    const auto order = TreeOrder();
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == node)
            return static_cast<int>(i);
    return -1;
}

QTreeWidgetItem* Tmf::NodeAt(int absoluteIndex) const {
    const auto order = TreeOrder();
    if (absoluteIndex < 0 || absoluteIndex >= static_cast<int>(order.size()))
        return nullptr;
    return order[static_cast<size_t>(absoluteIndex)];
}

QTreeWidgetItem* Tmf::AddNode(QTreeWidgetItem* parent, const QString& text, Question* q,
                              int image) {
    auto* node = new QTreeWidgetItem(QStringList{text});
    node->setData(0, kQuestionRole, QVariant::fromValue(reinterpret_cast<quintptr>(q)));
    SetNodeImage(node, image);
    if (parent) {
        parent->addChild(node);
        parent->setExpanded(true);
    } else {
        tv->addTopLevelItem(node);
    }
    return node;
}

void Tmf::SelectNode(QTreeWidgetItem* node) {
    if (!node)
        return;
    tv->setCurrentItem(node);
    node->setSelected(true);
    tv->scrollToItem(node);
}

Question* Tmf::QuestionOnScreen() const {
    QTreeWidgetItem* node = SelectedNode();
    if (!node)
        return nullptr;
    if (NodeImage(node) == kNodeGroup)
        node = NodeAt(Session.GroupNodeTarget);
    return NodeQuestion(node);
}

void Tmf::UpdateNodeImage(Question* q) {
    for (QTreeWidgetItem* node : TreeOrder())
        if (NodeQuestion(node) == q) {
            SetNodeImage(node, q->Answered ? kNodeAnswered : kNodeNotAnswered);
            return;
        }
}

// ---- Digits ------------------------------------------------------------------

void Tmf::ShowPair(TDigit* a, TDigit* b, int64_t x) {
    const std::string s = std::to_string(x);
    if (s.size() == 1) {
        a->SetValue('0');
        b->SetValue(s[0]);
    } else {
        a->SetValue(s[s.size() - 2]);
        b->SetValue(s[s.size() - 1]);
    }
}

void Tmf::ShowTriple(TDigit* a, TDigit* b, TDigit* c, int64_t x) {
    std::string s = std::to_string(x);
    if (s.size() < 3)
        s.insert(0, 3 - s.size(), '0');
    s = s.substr(s.size() - 3);
    a->SetValue(s[0]);
    b->SetValue(s[1]);
    c->SetValue(s[2]);
}

void Tmf::ShowCounters() {
    int64_t total = 0, shown = 0;
    for (const auto& q : Session.SelectedQuestions) {
        if (q->ParentId != 0)
            continue;
        ++total;
        if (q->Asked)
            ++shown;
    }
    ShowTriple(Digit10, Digit11, Digit12, shown);
    ShowTriple(Digit7, Digit8, Digit9, total - shown);
}

// ---- Showing a question ------------------------------------------------------

void Tmf::SetPanel5Height(int h) {
    const int total = Splitter1->height();
    Splitter1->setSizes({h, std::max(0, total - h - Splitter1->handleWidth())});
}

void Tmf::tvClick() {
    QTreeWidgetItem* node = SelectedNode();
    if (!node)
        return;
    if (NodeImage(node) == kNodeGroup) {
        SelectNode(NodeAt(Session.GroupNodeTarget));
        return;
    }
    Panel2->setVisible(true);
    if (TestMode == 2)
        CheckButton->setEnabled(true);
    Session.GroupNodeTarget = AbsoluteIndex(node);
    Question* q = NodeQuestion(node);
    if (!q)
        return;
    q->Asked = 1;
    SetNodeImage(node, q->Answered ? kNodeAnswered : kNodeNotAnswered);
    ShowCounters();
    if (Options.SplitTimePerQuestion == 1)
        ShowPair(Digit5, Digit6, q->TimeLeft % 60);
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
        ReportError(e);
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

// ---- Next ----------------------------------------------------------------------

Question* Tmf::PendingSubQuestion(const Question& of) const {
    for (const auto& s : Session.SelectedQuestions)
        if (s->ParentId == of.SourceId && !s->Asked && s->GroupName == of.GroupName)
            return s.get();
    return nullptr;
}

QTreeWidgetItem* Tmf::AddSubQuestionNode(QTreeWidgetItem* parent, Question* s) {
    QTreeWidgetItem* node = AddNode(parent, FromCp(s->Caption), s, kNodeNotAnswered);
    SelectNode(node);
    s->Asked = 1;
    tvClick();
    return node;
}

void Tmf::ToolButton2Click() {
    Panels->DeleteAttachmentTempFile();
    ToolButton1->setEnabled(Session.MayGoBack != 0);
    if (Session.FinishRule != 0)
        ToolButton4->setEnabled(true);

    QTreeWidgetItem* sel = SelectedNode();
    if (!sel)
        return;
    auto order = TreeOrder();
    const int idx = AbsoluteIndex(sel);
    auto nextQuestionNode = [&]() -> QTreeWidgetItem* {
        size_t k = static_cast<size_t>(idx) + 1;
        if (k < order.size() && NodeImage(order[k]) == kNodeGroup)
            ++k;
        return k < order.size() ? order[k] : nullptr;
    };

    Question* c = NodeQuestion(sel);
    if (!c) {
        if (static_cast<size_t>(idx) + 1 < order.size())
            SelectNode(order[static_cast<size_t>(idx) + 1]);
        tvClick();
        return;
    }

    int64_t total = 0, shown = 0;
    for (const auto& q : Session.SelectedQuestions)
        if (q->ParentId == 0) {
            ++total;
            if (q->Asked)
                ++shown;
        }

    if (c->Earned == 0 && Session.NotCreditMode && !Session.CheckMode) {
        CheckButtonClick();
        if (Session.AnswerChecked == 0)
            return;
    }

    if (c->HasSubQuestions != 0 && c->Earned > 0) {
        if (Question* s = PendingSubQuestion(*c)) {
            AddSubQuestionNode(sel, s);
            return;
        }
    }

    if (QTreeWidgetItem* parent = sel->parent()) {
        Question* p = NodeQuestion(parent);
        if (p && p->Earned > 0) {
            if (Question* s = PendingSubQuestion(*p)) {
                AddSubQuestionNode(parent, s);
                return;
            }
        }
    }

    const bool onLast = !order.empty() && order.back() == sel;
    if (c->Earned == 0 && !onLast) {
        SelectNode(nextQuestionNode());
        tvClick();
        return;
    }

    for (QTreeWidgetItem* node : order) {
        if (!node->parent())
            continue;
        Question* n = NodeQuestion(node);
        if (n && n->HasSubQuestions != 0 && n->Earned > 0) {
            if (Question* s = PendingSubQuestion(*n)) {
                AddSubQuestionNode(node, s);
                return;
            }
        }
    }

    if (shown == total && onLast && (Session.FinishRule == 0 || Session.FinishRule == 2)) {
        if (Session.AutoAdvanced && Options.SplitTimePerQuestion == 1) {
            Session.AutoAdvanced = 0;
            if (CloseTestForm && CloseTestForm->isVisible())
                CloseTestForm->done(TCloseTestForm::kNo);
            EndTest();
            return;
        }
        TCloseTestForm* confirm = EnsureCloseTestForm(this);
        confirm->Label2->setText(
            QStringLiteral("Вопросы теста закончились.\nЗавершить тестирование?"));
        if (ExecModal(*confirm) == TCloseTestForm::kYes) {
            EndTest();
            return;
        }
    }

    Session.AutoAdvanced = 0;

    for (const auto& m : Session.SelectedQuestions) {
        if (m->ParentId != 0 || m->Asked)
            continue;
        QTreeWidgetItem* g = order.empty() ? nullptr : order.back();
        while (g && g->parent())
            g = g->parent();
        const QString groupName = FromCp(m->GroupName);
        if (!g || g->text(0) != groupName || NodeImage(g) != kNodeGroup)
            g = AddNode(nullptr, groupName, nullptr, kNodeGroup);
        QTreeWidgetItem* node = AddNode(g, QString(), m.get(), kNodeNotAnswered);
        m->Asked = 1;
        SelectNode(node);
        node->setText(0, QStringLiteral("№%1.%2 ")
                                 .arg(tv->indexOfTopLevelItem(g) + 1)
                                 .arg(m->MainNumber) +
                             FromCp(m->Caption));
        tvClick();
        return;
    }

    if (!onLast)
        SelectNode(nextQuestionNode());
    tvClick();
}

// ---- Previous --------------------------------------------------------------------

void Tmf::ToolButton1Click() {
    QTreeWidgetItem* sel = SelectedNode();
    const int idx = sel ? AbsoluteIndex(sel) : -1;
    if (!sel || idx == 0 || !Session.MayGoBack) {
        ToolButton1->setEnabled(false);
        return;
    }
    if (!NodeQuestion(sel))
        return;
    if (idx > 1) {
        const auto order = TreeOrder();
        int k = idx - 1;
        if (NodeImage(order[static_cast<size_t>(k)]) == kNodeGroup && k > 0)
            --k;
        SelectNode(order[static_cast<size_t>(k)]);
    }
    tvClick();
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
    QTreeWidgetItem* node = SelectedNode();
    if (node && NodeImage(node) == kNodeGroup)
        node = NodeAt(Session.GroupNodeTarget);
    Question* q = NodeQuestion(node);
    if (!q)
        return;
    SetNodeImage(node, kNodeAnswered);
    Panels->RunCheck(*q, Session);
}

void Tmf::VideoButtonClick() {
    if (Question* q = QuestionOnScreen())
        Panels->OpenAttachment(*q);
}

bool Tmf::eventFilter(QObject* o, QEvent* e) {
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
    } else if (o == ro && (e->type() == QEvent::MouseButtonPress ||
                           e->type() == QEvent::MouseButtonRelease)) {
        // The question text never keeps the keyboard focus.
        Panel2->setFocus();
    }
    return QMainWindow::eventFilter(o, e);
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
    Options.TestResults.clear();
    Options.GroupResults.clear();
    ro->Clear();
    Session.InfoText.Clear();
    // The nodes point at the questions: they go first.
    tv->clear();
    Session.CurrentQuestion = nullptr;
    Session.SelectedQuestions.clear();
    if (!RemoteMode) {
        QuestionsFile.reset();
        GroupsFile.reset();
    }
}
