/*
 * Holds the test window's four answer panels (choice, typed, matching and ordering), each in its
 * own frame, and shows one of them for the current question. ShowQuestion picks the panel by the
 * question's checked kind and keeps the question and session in q_ and s_. Each Show method builds
 * its panel on first use and fills it from the stored answer with widget signals blocked.
 * PanelState, VariantMarks and TypedFields read the widgets back, and keys in the lists and in the
 * first typed field become previousRequested, nextRequested and finishRequested signals.
 */
#include "testing/ui/AnswerPanels.h"

#include "platform/ExeResources.h"
#include "testing/core/Patterns.h"
#include "testing/ui/AnswerPanelsLists.h"
#include "testing/ui/CheckWindows.h"
#include "testing/ui/CpText.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Rounding of the window's layout rules: halves go to the even neighbour.
int RoundEven(double v) {
    // std::nearbyint rounds in the current rounding mode, which is to nearest by default: 150.5
    // gives 150 and 151.5 gives 152.
    return static_cast<int>(std::nearbyint(v));
}

// A bold caption of fixed height for the top of a panel.
QLabel* CaptionLabel(QWidget* parent, const char* name, const QString& text, int height) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setFixedHeight(height);
    return l;
}

// A panel frame, hidden until ShowOnly shows it.
QWidget* TabControl(QWidget* parent, const char* name) {
    auto* w = new QFrame(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setFrameShape(QFrame::StyledPanel);
    w->hide();
    return w;
}

// A text-only button added to the tool bar bar.
QToolButton* ToolBtn(QToolBar* bar, const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(b);
    return b;
}

// The first object keeps the bare name and the rest are numbered from 2: KbdEdit, KbdEdit2, up to
// KbdEdit10 for i = 9.
QString Numbered(const char* base, int i) {
    return i == 0 ? QString::fromLatin1(base) : QString::fromLatin1(base) + QString::number(i + 1);
}

}  // namespace

TAnswerPanels::TAnswerPanels(QWidget* parent) : QWidget(parent) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // Only the four frames are made here; what a kind's panel holds is built
    // the first time a question of that kind is shown (a test asks mostly one
    // kind, and building all four cost a noticeable part of the start-up).
    TabControl1 = TabControl(this, "TabControl1");
    TabControl2 = TabControl(this, "TabControl2");
    TabControl3 = TabControl(this, "TabControl3");
    TabControl4 = TabControl(this, "TabControl4");
    // The frames are stacked in one column; since at most one is shown, the visible panel fills
    // the widget.
    for (QWidget* tab : {TabControl1, TabControl2, TabControl3, TabControl4})
        lay->addWidget(tab);
}

void TAnswerPanels::EnsureVerdictWindows() {
    // Made at the first Check: most tests never show them.
    if (!DopForm)
        DopForm = new TDopForm(this);
    if (!DopForm2)
        DopForm2 = new TDopForm2(this);
}

TAnswerPanels::~TAnswerPanels() {
    // The program notes its temp files and removes them when it closes.
    DeleteAttachmentTempFile();
}

void TAnswerPanels::BuildChoicePanel() {
    // Built once: the existence of the list marks the whole panel as built.
    if (VariantBox)
        return;
    Label1 = CaptionLabel(TabControl1, "Label1",
                          QStringLiteral("  Выбор одного или нескольких вариантов"), 27);
    VariantBox = new TAnswerListBox(TAnswerListBox::Look::Variants, TabControl1);
    VariantBox->setObjectName(QStringLiteral("VariantBox"));
    VariantBox->SetMarkPictures(LoadBitmapResource("BITMAP_1"), LoadBitmapResource("BITMAP_2"));
    auto* lay = new QVBoxLayout(TabControl1);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->setSpacing(0);
    lay->addWidget(Label1);
    lay->addWidget(VariantBox, 1);

    VariantBox->OnItemPress = [this](int) { VariantBoxClick(); };
    // Space is taken on key down so the list does not also act on it. The repeats of a held key
    // are swallowed without toggling again, and every other key returns false and goes on to the
    // list.
    VariantBox->OnKeyDown = [this](QKeyEvent* e) {
        if (e->key() != Qt::Key_Space)
            return false;
        if (!e->isAutoRepeat())
            VariantBoxClick();
        return true;
    };
    // Arrow keys and Escape are acted on at release, through NavigationKeys.
    VariantBox->OnKeyUp = [this](QKeyEvent* e) { NavigationKeys(e->key()); };
}

void TAnswerPanels::BuildTypedPanel() {
    if (KbdEdit)
        return;
    Label2 = CaptionLabel(TabControl2, "Label2", QStringLiteral("  Введите ответ с клавиатуры"), 27);
    PageScroller1 = new QScrollArea(TabControl2);
    PageScroller1->setObjectName(QStringLiteral("PageScroller1"));
    PageScroller1->setFrameShape(QFrame::NoFrame);
    PageScroller1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PageScroller1->setWidgetResizable(true);
    // Only its fields take keys (Tab brings each into view): the scroller
    // itself is no stop.
    PageScroller1->setFocusPolicy(Qt::NoFocus);
    // Made without a parent; setWidget below hands it to the scroller.
    TabControl6 = new QWidget;
    TabControl6->setObjectName(QStringLiteral("TabControl6"));
    TabControl6->setMinimumHeight(470);
    auto* rows = new QVBoxLayout(TabControl6);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    QFont small = font();
    small.setPixelSize(13);
    // Ten rows, all hidden until ShowTyped shows one per answer line.
    for (int i = 0; i < 10; ++i) {
        auto* row = new QWidget(TabControl6);
        row->setObjectName(Numbered("KbdPanel", i));
        row->setFixedHeight(35);
        auto* label = new QLabel(row);
        label->setObjectName(Numbered("KbdLabel", i));
        label->setFont(small);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto* edit = new QLineEdit(row);
        edit->setObjectName(Numbered("KbdEdit", i));
        edit->setFont(small);
        edit->setFixedHeight(24);
        edit->setMinimumWidth(120);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(8, 4, 12, 7);
        h->setSpacing(6);
        h->addWidget(label);
        h->addWidget(edit, 1);
        row->hide();
        rows->addWidget(row);
        KbdPanels[static_cast<size_t>(i)] = row;
        KbdLabels[static_cast<size_t>(i)] = label;
        KbdEdits[static_cast<size_t>(i)] = edit;
        // Any edit of any field stores the answer again; filling the fields from code blocks this
        // signal.
        connect(edit, &QLineEdit::textChanged, this, [this] { StoreKeyboardAnswer(); });
    }
    rows->addStretch(1);
    KbdEdit = KbdEdits[0];
    // Only the first field is filtered, so Up, Down and Escape navigate from that field alone.
    KbdEdit->installEventFilter(this);
    PageScroller1->setWidget(TabControl6);
    auto* lay = new QVBoxLayout(TabControl2);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->setSpacing(0);
    lay->addWidget(Label2);
    lay->addWidget(PageScroller1, 1);
}

void TAnswerPanels::BuildMatchingPanel() {
    // AccordList is made near the end of the build, so its existence marks the panel as built.
    if (AccordList)
        return;
    Label3 = CaptionLabel(TabControl3, "Label3",
                          QStringLiteral("  Установите правильные соответствия между выражениями"), 25);
    auto* bar = new QToolBar(TabControl3);
    bar->setObjectName(QStringLiteral("ToolBar3"));
    SetToolBtn = ToolBtn(bar, "SetToolBtn", QStringLiteral("Установить"),
                         QStringLiteral("Нажмите, чтобы установить соответствие"));
    ResetToolBtn = ToolBtn(bar, "ResetToolBtn", QStringLiteral("Удалить"),
                           QStringLiteral("Нажмите, чтобы удалить соответствие"));
    connect(SetToolBtn, &QToolButton::clicked, this, [this] { SetToolBtnClick(); });
    connect(ResetToolBtn, &QToolButton::clicked, this, [this] { ResetToolBtnClick(); });

    // Context menus for the source lists and for the list of made matches; they run the same
    // handlers as the tool buttons.
    PopupMenu4 = new QMenu(this);
    PopupMenu4->setObjectName(QStringLiteral("PopupMenu4"));
    N54 = PopupMenu4->addAction(QStringLiteral("Установить соответствие"));
    N54->setObjectName(QStringLiteral("N54"));
    connect(N54, &QAction::triggered, this, [this] { SetToolBtnClick(); });
    PopupMenu5 = new QMenu(this);
    PopupMenu5->setObjectName(QStringLiteral("PopupMenu5"));
    N55 = PopupMenu5->addAction(QStringLiteral("Удалить соответствие"));
    N55->setObjectName(QStringLiteral("N55"));
    connect(N55, &QAction::triggered, this, [this] { ResetToolBtnClick(); });

    Splitter2 = new QSplitter(Qt::Vertical, TabControl3);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setChildrenCollapsible(false);
    auto* sources = new QWidget(Splitter2);
    sources->setObjectName(QStringLiteral("SourceLists"));
    auto* row = new QHBoxLayout(sources);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Each source list gets a fixed width, the shared set menu on right click, set on double
    // click, and navigation at key release.
    auto makeSource = [&](const char* name, int width) {
        auto* list = new TAnswerListBox(TAnswerListBox::Look::Texts, sources);
        list->setObjectName(QString::fromLatin1(name));
        list->setFixedWidth(width);
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this,
                [this, list](const QPoint& pos) { PopupMenu4->popup(list->mapToGlobal(pos)); });
        list->OnDblClick = [this] { SetToolBtnClick(); };
        list->OnKeyUp = [this](QKeyEvent* e) { NavigationKeys(e->key()); };
        row->addWidget(list);
        return list;
    };
    ALeft = makeSource("ALeft", 120);
    ACenter = makeSource("ACenter", 109);
    ARight = makeSource("ARight", 109);
    // The right list drops its fixed width and takes the stretch, so it fills whatever the first
    // two lists leave.
    ARight->setMinimumWidth(0);
    ARight->setMaximumWidth(QWIDGETSIZE_MAX);
    row->setStretchFactor(ARight, 1);
    row->addStretch(0);

    // The lower splitter pane lists the matches made so far; a double click removes one.
    AccordList = new TAnswerListBox(TAnswerListBox::Look::Texts, Splitter2);
    AccordList->setObjectName(QStringLiteral("AccordList"));
    AccordList->setToolTip(QStringLiteral("Установленные соответствия"));
    AccordList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(AccordList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu5->popup(AccordList->mapToGlobal(pos));
    });
    AccordList->OnDblClick = [this] { ResetToolBtnClick(); };
    Splitter2->addWidget(sources);
    Splitter2->addWidget(AccordList);
    // When the splitter itself is resized, the row of source lists takes the change;
    // SetAccordListHeight sets the split explicitly.
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);

    auto* lay = new QVBoxLayout(TabControl3);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->setSpacing(0);
    lay->addWidget(Label3);
    lay->addWidget(bar);
    lay->addWidget(Splitter2, 1);
    // Resizes of this frame reach eventFilter, which keeps the match list at a third of the
    // panel's height.
    TabControl3->installEventFilter(this);
}

void TAnswerPanels::BuildOrderingPanel() {
    if (SeqListBox)
        return;
    Label4 = CaptionLabel(TabControl4, "Label4",
                          QStringLiteral("  Расположите элементы в правильном порядке"), 27);
    auto* bar = new QToolBar(TabControl4);
    bar->setObjectName(QStringLiteral("ToolBar4"));
    ToolButton6 = ToolBtn(bar, "ToolButton6", QStringLiteral("Вверх"), QStringLiteral("Поднять вверх "));
    ToolButton7 = ToolBtn(bar, "ToolButton7", QStringLiteral("Вниз"), QStringLiteral("Опустить вниз"));
    connect(ToolButton6, &QToolButton::clicked, this, [this] { ToolButton6Click(); });
    connect(ToolButton7, &QToolButton::clicked, this, [this] { ToolButton7Click(); });
    SeqListBox = new TAnswerListBox(TAnswerListBox::Look::Texts, TabControl4);
    SeqListBox->setObjectName(QStringLiteral("SeqListBox"));
    // Up and Down move the selected line itself, not the selection first.
    SeqListBox->OnKeyDown = [](QKeyEvent* e) {
        // Returning true consumes Up and Down on key down, so the list keeps its selection; the
        // line itself is moved on key up below.
        return e->key() == Qt::Key_Up || e->key() == Qt::Key_Down;
    };
    SeqListBox->OnKeyUp = [this](QKeyEvent* e) {
        if (e->key() == Qt::Key_Up)
            ToolButton6Click();
        else if (e->key() == Qt::Key_Down)
            ToolButton7Click();
        else
            NavigationKeys(e->key());
    };
    auto* lay = new QVBoxLayout(TabControl4);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->setSpacing(0);
    lay->addWidget(Label4);
    lay->addWidget(bar);
    lay->addWidget(SeqListBox, 1);
}

// ---------------------------------------------------------------- showing

void TAnswerPanels::ShowOnly(QWidget* tab) {
    // Hides the other three first, so at most one panel is ever visible.
    for (QWidget* t : {TabControl1, TabControl2, TabControl3, TabControl4})
        if (t != tab)
            t->hide();
    tab->show();
    // The lists measure their items at their width, so lay the panel out now.
    layout()->activate();
    tab->layout()->activate();
}

void TAnswerPanels::FocusAnswerList() {
    // Focus goes to the choice list when it is visible and has items, otherwise to the ordering
    // list under the same test; the typed panel takes focus in ShowTyped.
    if (VariantBox && VariantBox->isVisible() && VariantBox->count() > 0) {
        VariantBox->setFocus(Qt::OtherFocusReason);
    } else if (SeqListBox && SeqListBox->isVisible() && SeqListBox->count() > 0) {
        // The arrows move the selected line: the first one unless one is.
        if (SeqListBox->ItemIndex() < 0)
            SeqListBox->SetItemIndex(0);
        SeqListBox->setFocus(Qt::OtherFocusReason);
    }
}

void TAnswerPanels::HideAll() {
    for (QWidget* t : {TabControl1, TabControl2, TabControl3, TabControl4})
        t->hide();
}

void TAnswerPanels::ClearAll() {
    // Drops the current question and session, then empties every list and field that has been
    // built.
    q_ = nullptr;
    s_ = nullptr;
    for (TAnswerListBox* l : {VariantBox, SeqListBox, ALeft, ACenter, ARight, AccordList})
        if (l)
            l->clear();
    for (QLineEdit* e : KbdEdits) {
        if (!e)
            continue;
        // Blocked so that emptying a field does not fire textChanged and store the answer.
        const QSignalBlocker block(e);
        e->clear();
    }
    orderLines_.clear();
    matching_ = MatchingPanel{};
}

void TAnswerPanels::ShowQuestion(Question& q, TestSession& s, bool autoOpenAttachment) {
    switch (CheckedKindOf(q)) {
    case CheckedKind::Choice: {
        // Taken before q_ is replaced: it is true only when the same question is shown again, so
        // ShowChoice keeps the current row.
        const bool again = q_ == &q;
        q_ = &q;
        s_ = &s;
        ShowChoice(q, again);
        break;
    }
    case CheckedKind::Ordering: q_ = &q; s_ = &s; ShowOrdering(q); break;
    case CheckedKind::Matching: q_ = &q; s_ = &s; ShowMatching(q); break;
    case CheckedKind::Typed: q_ = &q; s_ = &s; ShowTyped(q); break;
    case CheckedKind::None:
        // No panel answers for a kind the panels do not know; the previous
        // question's panel must not stay on screen, where a click would rewrite
        // that question's answer.
        q_ = &q;
        s_ = &s;
        HideAll();
        break;
    }
    // The attachment opens only when the question has one, the question asks for it to open by
    // itself, and the caller allows it.
    if (HasAttachment(q) && q.AutoOpen && autoOpenAttachment)
        OpenAttachment(q);
}

void TAnswerPanels::ShowChoice(Question& q, bool again) {
    BuildChoicePanel();
    ShowOnly(TabControl1);
    // A first showing starts from row 0; a repeat keeps the row the examinee was on.
    const int current = again ? VariantBox->currentRow() : -1;
    VariantBox->clear();
    const std::vector<std::string> texts = ChoiceListTexts(q);
    for (const auto& t : texts)
        VariantBox->AddItem(FromCp(t));
    // A question with no correct count is given the number of variants, written back into the
    // question; with exactly 1 the caption asks for a single variant.
    if (q.CorrectCount == 0)
        q.CorrectCount = static_cast<int32_t>(texts.size());
    Label1->setText(q.CorrectCount == 1 ? QStringLiteral("  Выберите один вариант ответа")
                                        : QStringLiteral("  Выберите один или несколько вариантов ответа"));
    // Marks are restored from the stored answer only for an answered question. The current row is
    // then set with NoUpdate, so the selection, which holds the marks, is left as it is; a kept
    // row past the end falls back to 0.
    if (q.Answered == 1)
        ApplyVariantMarks(ChoiceMarksFromUserAnswer(q, texts.size()));
    // Space marks the current variant: the first one, marked or not.
    if (VariantBox->count() > 0)
        VariantBox->selectionModel()->setCurrentIndex(
            VariantBox->model()->index(current >= 0 && current < VariantBox->count() ? current : 0,
                                       0),
            QItemSelectionModel::NoUpdate);
    VariantBox->viewport()->update();
}

void TAnswerPanels::ShowOrdering(Question& q) {
    BuildOrderingPanel();
    ShowOnly(TabControl4);
    // The order shown is the one stored in the answer, and it is kept in orderLines_ for
    // PanelState.
    orderLines_ = OrderingLinesFromUserAnswer(q);
    FillOrderingList();
}

void TAnswerPanels::FillOrderingList() {
    // The selected index is kept across the refill.
    const int sel = SeqListBox->ItemIndex();
    SeqListBox->clear();
    for (const auto& line : orderLines_)
        SeqListBox->AddItem(FromCp(line));
    SeqListBox->SetItemIndex(sel);
}

void TAnswerPanels::ShowMatching(Question& q) {
    BuildMatchingPanel();
    // All three source lists start hidden and empty; only as many as the question's list count are
    // shown again.
    for (TAnswerListBox* l : {ALeft, ACenter, ARight}) {
        l->hide();
        l->clear();
    }
    AccordList->clear();
    ShowOnly(TabControl3);
    // The global builder, not this member function, turns the question into the panel's lists and
    // made matches.
    matching_ = ::BuildMatchingPanel(q);
    const int32_t nLists = ParseMatchingBlock(q.AnswerData).listCount;
    // The lists share the room inside the panel's frame and margins: sized from the
    // panel's outer width they would ask for more than it has, and each showing would
    // push the panel wider and the question tree narrower.
    const QMargins m = TabControl3->layout()->contentsMargins();
    // The inner width left after the frame and the layout margins, never negative.
    const int w = std::max(TabControl3->contentsRect().width() - m.left() - m.right(), 0);
    // With two lists they split the width: w = 301 gives 150.5, which rounds to 150 for the left
    // list and leaves 151 for the centre.
    if (nLists == 2) {
        const int left = std::min(RoundEven(w / 2.0), w);
        ALeft->setFixedWidth(left);
        ACenter->setFixedWidth(w - left);
        ACenter->show();
        ALeft->show();
    } else if (nLists == 3) {
        // With three lists the left and centre take a third each, so w = 300 gives 100 and 100,
        // and the stretched right list takes the remaining 100 once the layouts are activated.
        ALeft->setFixedWidth(RoundEven(w / 3.0));
        ACenter->setFixedWidth(RoundEven(w / 3.0));
        ARight->show();
        ACenter->show();
        ALeft->show();
        TabControl3->layout()->activate();
        ALeft->parentWidget()->layout()->activate();
    }
    // The match list gets half of the panel's height less 50 pixels: a height of 450 gives 200.
    SetAccordListHeight(RoundEven((TabControl3->height() - 50) / 2.0));
    for (const auto& t : matching_.left)
        ALeft->AddItem(FromCp(t));
    for (const auto& t : matching_.center)
        ACenter->AddItem(FromCp(t));
    for (const auto& t : matching_.right)
        ARight->AddItem(FromCp(t));
    FillAccordList();
}

void TAnswerPanels::FillAccordList() {
    AccordList->clear();
    for (const auto& line : matching_.accord)
        AccordList->AddItem(FromCp(line));
}

void TAnswerPanels::SetAccordListHeight(int h) {
    // The upper pane gets what the lower pane and the handle leave: a 300-pixel splitter, h = 100
    // and a 5-pixel handle give 195 and 100. Neither size goes below 0.
    h = std::max(h, 0);
    const int total = Splitter2->height();
    Splitter2->setSizes({std::max(total - h - Splitter2->handleWidth(), 0), h});
}

void TAnswerPanels::ShowTyped(Question& q) {
    BuildTypedPanel();
    ShowOnly(TabControl2);
    // The rows of the previous question are hidden first; then one row is shown per answer line,
    // up to the number of rows.
    for (QWidget* row : KbdPanels)
        row->hide();
    const std::vector<std::string> lines = SplitTextLines(q.AnswerData);
    for (size_t i = 0; i < lines.size() && i < KbdPanels.size(); ++i) {
        const std::string label = PatternLabel(lines[i]);
        if (!label.empty())
            KbdLabels[i]->setText(FromCp(label) + QStringLiteral(":"));
        KbdPanels[i]->show();
    }
    // Showing a question only reads what is stored: filling the fields must
    // not store and rescore the answer again. The fields show the stored texts
    // whether or not field 1 holds one: emptying them for an unanswered
    // question would leave later fields in the answer (and the results) that
    // the examinee no longer sees, and storing that emptying would lose what
    // was typed there at every resize of the window.
    SetTypedFields(KeyboardFieldsFromUserAnswer(q));
    // The first field takes focus with nothing selected, so typing does not replace its text.
    KbdEdit->setFocus(Qt::OtherFocusReason);
    KbdEdit->deselect();
}

// ---------------------------------------------------------------- widget state

std::vector<uint8_t> TAnswerPanels::VariantMarks() const {
    // Empty until the choice panel is built; otherwise one mark per variant, 1 for a selected row.
    if (!VariantBox)
        return {};
    std::vector<uint8_t> marks(static_cast<size_t>(VariantBox->count()), 0);
    for (int i = 0; i < VariantBox->count(); ++i)
        marks[static_cast<size_t>(i)] = VariantBox->item(i)->isSelected() ? 1 : 0;
    return marks;
}

void TAnswerPanels::ApplyVariantMarks(const std::vector<uint8_t>& marks) {
    // Blocked so that restoring marks raises no selection signals. Variants past the end of marks
    // are cleared, and only rows whose state differs are touched.
    const QSignalBlocker block(VariantBox);
    for (int i = 0; i < VariantBox->count(); ++i) {
        const bool on = static_cast<size_t>(i) < marks.size() && marks[static_cast<size_t>(i)];
        if (VariantBox->item(i)->isSelected() != on)
            VariantBox->item(i)->setSelected(on);
    }
    VariantBox->viewport()->update();
}

std::vector<std::string> TAnswerPanels::TypedFields() const {
    // One entry per field slot, converted by ToCp, with an empty string for a slot not yet made.
    std::vector<std::string> fields;
    for (QLineEdit* e : KbdEdits)
        fields.push_back(e ? ToCp(e->text()) : std::string());
    return fields;
}

void TAnswerPanels::SetTypedFields(const std::vector<std::string>& fields) {
    // Expects the typed panel to be built. Slots past the end of fields are emptied, and the
    // blocked signals keep textChanged from storing the answer.
    for (size_t i = 0; i < KbdEdits.size(); ++i) {
        const QSignalBlocker block(KbdEdits[i]);
        KbdEdits[i]->setText(i < fields.size() ? FromCp(fields[i]) : QString());
    }
}

void TAnswerPanels::SyncMatchingSelections() {
    matching_.leftSel = ALeft->ItemIndex();
    matching_.centerSel = ACenter->ItemIndex();
    // A right list that is hidden inside the matching panel, as when there are two lists, reports
    // no selection.
    matching_.rightSel = ARight->isVisibleTo(TabControl3) ? ARight->ItemIndex() : -1;
    matching_.accordSel = AccordList->ItemIndex();
}

AnswerPanelState TAnswerPanels::PanelState() const {
    AnswerPanelState st;
    st.variantMarks = VariantMarks();
    st.orderLines = orderLines_;
    st.orderFocus = SeqListBox ? SeqListBox->ItemIndex() : -1;
    st.matching = matching_;
    // AccordList stands for the whole matching panel, since all four lists are made in the same
    // build.
    if (AccordList) {
        st.matching.leftSel = ALeft->ItemIndex();
        st.matching.centerSel = ACenter->ItemIndex();
        st.matching.rightSel = ARight->ItemIndex();
        st.matching.accordSel = AccordList->ItemIndex();
    }
    st.fields = TypedFields();
    return st;
}

bool TAnswerPanels::eventFilter(QObject* watched, QEvent* e) {
    if (watched == TabControl3 && Splitter2 && e->type() == QEvent::Resize) {
        // A resize of the matching panel gives the match list a third of the new height: 600 gives
        // 200.
        SetAccordListHeight(static_cast<QResizeEvent*>(e)->size().height() / 3);
    } else if (KbdEdit && watched == KbdEdit && keyUp_.Accept(KbdEdit, e)) {
        auto* ke = static_cast<QKeyEvent*>(e);
        {
            if (ke->key() == Qt::Key_Up)
                emit previousRequested();
            else if (ke->key() == Qt::Key_Down)
                emit nextRequested(true);
            else if (ke->key() == Qt::Key_Escape)
                emit finishRequested();
        }
    }
    // The event is always passed on, so the field and the panel still handle it themselves.
    return QWidget::eventFilter(watched, e);
}

void TAnswerPanels::NavigationKeys(int key) {
    // In the lists Escape asks for the next question with true, while in the first typed field it
    // asks to finish; Right asks for the next question with false.
    if (key == Qt::Key_Right)
        emit nextRequested(false);
    else if (key == Qt::Key_Left)
        emit previousRequested();
    else if (key == Qt::Key_Escape)
        emit nextRequested(true);
}
