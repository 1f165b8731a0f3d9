// The chooser of the remote testing client.
#include "testing/ui/LoadTest.h"

#include "common/ByteCursor.h"
#include "common/Cp1251.h"
#include "common/Log.h"
#include "common/comtypes.h"
#include "platform/DialogRules.h"
#include "platform/Log.h"
#include "testing/core/LocalDesktop.h"
#include "testing/core/TreeConfig.h"
#include "testing/ui/Loading.h"
#include "testing/ui/XPInformationBar.h"
#include "testing/ui/XPInformationPanel.h"

#include <QAction>
#include <QFile>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <fstream>
#include <utility>

namespace {

QString FromCp(const std::string& cp1251) { return QString::fromStdString(Cp1251ToUtf8(cp1251)); }

// A node of the chooser's tree. It answers its caption, converted from the
// tree's cp1251 bytes the first time the view asks for it, and the icon of its
// image from the window's seven: building ten thousand nodes then costs no
// text conversion, no icon and no stored value per node. The image is also
// answered under Qt::UserRole.
class ChooserNode final : public QTreeWidgetItem {
public:
    static constexpr int kType = QTreeWidgetItem::UserType + 117;

    ChooserNode(int index, const std::string& caption, const QIcon* icons, int image, int leaf)
        : QTreeWidgetItem(kType),
          caption_(&caption),
          icons_(icons),
          index_(index),
          image_(image),
          leaf_(leaf) {}

    int Index() const { return index_; }
    int Image() const { return image_; }
    int Leaf() const { return leaf_; }
    bool ChildrenMade() const { return childrenMade_; }
    void SetChildrenMade() { childrenMade_ = true; }
    void SetImage(int image) {
        if (image == image_)
            return;
        image_ = image;
        emitDataChanged();
    }

    QVariant data(int column, int role) const override {
        if (column == 0) {
            switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
                if (!textReady_) {
                    text_ = FromCp(*caption_);
                    textReady_ = true;
                }
                return text_;
            case Qt::DecorationRole:
                if (image_ >= 0 && image_ <= kImageTextbook)
                    return icons_[image_];
                return QVariant();
            case Qt::UserRole:
                return image_;
            default: break;
            }
        }
        return QTreeWidgetItem::data(column, role);
    }
    void setData(int column, int role, const QVariant& value) override {
        if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
            text_ = value.toString();
            textReady_ = true;
            emitDataChanged();
            return;
        }
        if (column == 0 && role == Qt::UserRole) {
            SetImage(value.toInt());
            return;
        }
        QTreeWidgetItem::setData(column, role, value);
    }

private:
    const std::string* caption_;  // in the window's tree
    const QIcon* icons_;          // the window's, by image
    int index_;                   // absolute, depth-first
    int image_;
    int leaf_;  // index into the tree's Leaves, -1 for none
    mutable QString text_;
    mutable bool textReady_ = false;
    bool childrenMade_ = false;
};

// The chooser's tree view. Opening or closing a node of a shown view lays out
// and measures the view again at once; many of them in a row (the saved
// state, "Раскрыть все") only mark their nodes once a layout is pending, and
// the view is laid out once, when it is next painted or asked.
class ChooserTree final : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    void PostponeLayout() { scheduleDelayedItemsLayout(); }
};

const ChooserNode* AsNode(const QTreeWidgetItem* item) {
    return item && item->type() == ChooserNode::kType ? static_cast<const ChooserNode*>(item)
                                                       : nullptr;
}

constexpr const char* kTreeConfigFile = "tree.cfg";

QLabel* AddRow(QVBoxLayout* rows, const QString& caption, QWidget* parent) {
    auto* row = new QHBoxLayout;
    auto* name = new QLabel(caption, parent);
    auto* value = new QLabel(parent);
    row->addWidget(name);
    row->addWidget(value, 1);
    rows->addLayout(row);
    return value;
}

TXPInformationPanel* MakePanel(const char* objectName, const QString& caption, QWidget* parent) {
    auto* p = new TXPInformationPanel(parent);
    p->setObjectName(objectName);
    p->SetHeaderCaption(caption);
    return p;
}

// The content area of an information panel, below its header.
QVBoxLayout* PanelRows(TXPInformationPanel* p) {
    auto* rows = new QVBoxLayout(p);
    rows->setContentsMargins(8, p->HeaderHeight() + 6, 8, 6);
    return rows;
}

}  // namespace

QPixmap TLoadTestForm::ImagePixmap(int image) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    auto folder = [&](bool open) {
        p.setPen(QColor(0x80, 0x60, 0x00));
        p.setBrush(QColor(0xF0, 0xC8, 0x50));
        p.drawRect(1, 3, 6, 2);
        if (open) {
            p.drawRect(1, 5, 12, 8);
            p.setBrush(QColor(0xFF, 0xE0, 0x80));
            p.drawPolygon(QPolygon({QPoint(3, 8), QPoint(15, 8), QPoint(13, 13), QPoint(1, 13)}));
        } else {
            p.drawRect(1, 5, 13, 8);
        }
    };
    auto sheet = [&](const QColor& mark) {
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.setBrush(Qt::white);
        p.drawRect(3, 1, 10, 13);
        p.setPen(QColor(0xA0, 0xA0, 0xA0));
        for (int y = 4; y <= 10; y += 3)
            p.drawLine(5, y, 11, y);
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        p.drawEllipse(QPoint(11, 11), 3, 3);
    };
    switch (image) {
    case kImageGroupExpanded: folder(true); break;
    case kImageGroupCollapsed: folder(false); break;
    case kImageCreditTest: sheet(QColor(0xD0, 0x20, 0x20)); break;
    case kImageCheckTest: sheet(QColor(0x20, 0x40, 0xD0)); break;
    case kImageTrainingTest: sheet(QColor(0x20, 0xA0, 0x30)); break;
    case kImageExpiredTest:
        sheet(QColor(0x90, 0x90, 0x90));
        p.setPen(QPen(QColor(0xC0, 0x00, 0x00), 2));
        p.drawLine(3, 3, 13, 13);
        p.drawLine(13, 3, 3, 13);
        break;
    case kImageTextbook:
        p.setPen(QColor(0x20, 0x30, 0x60));
        p.setBrush(QColor(0x30, 0x60, 0xC0));
        p.drawRect(2, 2, 11, 12);
        p.setBrush(Qt::white);
        p.drawRect(4, 4, 7, 2);
        break;
    default: break;
    }
    return pm;
}

// The images are the same for every chooser of the run: drawn once, kept in
// the application's pixmap cache (which goes with the application).
QPixmap TLoadTestForm::CachedImagePixmap(int image) {
    const QString key = QStringLiteral("LoadTestForm.image.") + QString::number(image);
    QPixmap pm;
    if (!QPixmapCache::find(key, &pm)) {
        pm = ImagePixmap(image);
        QPixmapCache::insert(key, pm);
    }
    return pm;
}

TLoadTestForm::TLoadTestForm(const std::string& programFolder, QWidget* parent)
    : QDialog(parent), programFolder_(programFolder) {
    setObjectName("LoadTestForm");
    setWindowTitle(QStringLiteral("Доступные тесты на сервере"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    resize(760, 520);
    // Shown maximised: laid out once at that size, not first at the design size.
    setWindowState(Qt::WindowMaximized);
    for (size_t i = 0; i < icons_.size(); ++i)
        icons_[i] = QIcon(CachedImagePixmap(int(i)));

    auto* outer = new QVBoxLayout(this);
    // A plain row: a tool bar's own layout, handle and overflow menu cost a
    // new window more than its two buttons do.
    auto* tools = new QWidget(this);
    auto* toolRow = new QHBoxLayout(tools);
    toolRow->setContentsMargins(0, 0, 0, 0);
    toolRow->setSpacing(2);
    ToolButton1 = new QToolButton(tools);
    ToolButton1->setObjectName("ToolButton1");
    ToolButton1->setText(QStringLiteral("Свернуть все"));
    ToolButton3 = new QToolButton(tools);
    ToolButton3->setObjectName("ToolButton3");
    ToolButton3->setText(QStringLiteral("Раскрыть все"));
    for (QToolButton* b : {ToolButton1, ToolButton3}) {
        b->setAutoRaise(true);
        // Tool-bar buttons: clicked, never focused.
        b->setFocusPolicy(Qt::NoFocus);
        toolRow->addWidget(b);
    }
    toolRow->addStretch(1);
    outer->addWidget(tools);

    RxSplitter1 = new QSplitter(Qt::Horizontal, this);
    RxSplitter1->setObjectName("RxSplitter1");
    outer->addWidget(RxSplitter1, 1);

    tv = new ChooserTree(RxSplitter1);
    tv->setObjectName("tv");
    tv->setHeaderHidden(true);
    tv->setColumnCount(1);
    tv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv->setRootIsDecorated(true);
    // Every row is one line beside a 16x16 image: the view need not measure
    // thousands of them one by one.
    tv->setUniformRowHeights(true);
    tv->setMouseTracking(true);  // hot tracking
    tv->setExpandsOnDoubleClick(false);
    tv->setContextMenuPolicy(Qt::CustomContextMenu);
    tv->installEventFilter(this);
    PopupMenu1 = new QMenu(this);
    N1 = PopupMenu1->addAction(QStringLiteral("Добавить тест на рабочий стол..."));
    N1->setObjectName("N1");

    Panel2 = new TXPInformationBar(RxSplitter1);
    Panel2->setObjectName("Panel2");
    // The information panels carry the headers; the bar's own would only show
    // the control's placeholder caption.
    Panel2->SetHeaderVisible(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BitBtn1 = new QPushButton(QStringLiteral("Открыть тест"), this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setEnabled(false);
    Button2 = new QPushButton(QStringLiteral("Отмена"), this);
    Button2->setObjectName("Button2");
    SetDefaultButton(*this, BitBtn1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(Button2);
    outer->addLayout(buttons);
    // Hidden, and empty, until a test or textbook is selected: a new chooser
    // opens on its tree, and the panels are made, shown and laid out then.
    Panel2->hide();

    connect(ToolButton1, &QToolButton::clicked, this, [this] { ToolButton1Click(); });
    connect(ToolButton3, &QToolButton::clicked, this, [this] { ToolButton3Click(); });
    connect(tv, &QTreeWidget::currentItemChanged, this, [this] { tvChange(); });
    connect(tv, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* n) { NodeExpandedChanged(n, true); });
    connect(tv, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* n) { NodeExpandedChanged(n, false); });
    connect(tv, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A right click selects the node under it first.
        if (QTreeWidgetItem* n = tv->itemAt(pos))
            tv->setCurrentItem(n);
        QTreeWidgetItem* cur = tv->currentItem();
        N1->setEnabled(cur && ImageOf(cur) == kImageCreditTest);
        PopupMenu1->popup(tv->viewport()->mapToGlobal(pos));
    });
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TLoadTestForm::~TLoadTestForm() {
    // The nodes read the tree and the icons: the view goes while both are here.
    delete tv;
}

void TLoadTestForm::LoadTree(std::shared_ptr<const RemoteTree> tree) {
    // The old nodes point into the old tree: they go before it does.
    tv->clear();
    tree_ = tree ? std::move(tree) : std::make_shared<const RemoteTree>();
    saving_ = false;
    const std::vector<RemoteNode>& nodes = tree_->Nodes;
    const size_t count = nodes.size();
    nodes_.assign(count, nullptr);
    // The children of every node, in order: those of node i are
    // childList_[childStart_[i] .. childStart_[i + 1]).
    auto parentOf = [&](size_t i) {
        const int p = nodes[i].Parent;
        return p >= 0 && size_t(p) < i ? size_t(p) : count;  // count: a top node
    };
    // Counted two places on, summed, then moved one back while filled.
    childStart_.assign(count + 3, 0);
    for (size_t i = 0; i < count; ++i)
        ++childStart_[parentOf(i) + 2];
    for (size_t i = 2; i < childStart_.size(); ++i)
        childStart_[i] += childStart_[i - 1];
    childList_.assign(count, 0);
    for (size_t i = 0; i < count; ++i)
        childList_[size_t(childStart_[parentOf(i) + 1]++)] = int(i);
    // The top nodes now; the others when their parent is first expanded or
    // one of them is asked for: a server tree of thousands of nodes is mostly
    // never opened, and the window shows its top at once.
    tv->addTopLevelItems(MakeNodes(int(count)));
}

QList<QTreeWidgetItem*> TLoadTestForm::MakeNodes(int parent) const {
    QList<QTreeWidgetItem*> made;
    const int from = childStart_[size_t(parent)];
    const int to = childStart_[size_t(parent) + 1];
    made.reserve(to - from);
    for (int k = from; k < to; ++k) {
        const int i = childList_[size_t(k)];
        const RemoteNode& n = tree_->Nodes[size_t(i)];
        auto* node = new ChooserNode(i, n.Caption, icons_.data(), n.Image, n.Leaf);
        // The view offers to open a node whose children are not made yet.
        if (childStart_[size_t(i) + 1] > childStart_[size_t(i)])
            node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        nodes_[size_t(i)] = node;
        made.push_back(node);
    }
    return made;
}

void TLoadTestForm::MakeChildren(QTreeWidgetItem* item) const {
    if (!AsNode(item) || AsNode(item)->ChildrenMade())
        return;
    auto* node = static_cast<ChooserNode*>(item);
    node->SetChildrenMade();
    const QList<QTreeWidgetItem*> children = MakeNodes(node->Index());
    node->addChildren(children);
    node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TLoadTestForm::LoadTree(const RemoteTree& tree) {
    LoadTree(std::make_shared<const RemoteTree>(tree));
}

void TLoadTestForm::Prepare(std::shared_ptr<const RemoteTree> tree) {
    LoadTree(std::move(tree));
    setWindowTitle(QStringLiteral("Выберите тест или учебник"));
}

void TLoadTestForm::Prepare(const RemoteTree& tree) {
    Prepare(std::make_shared<const RemoteTree>(tree));
}

ReceivedTree ReadReceivedTree(std::string received) {
    UnpackedFile file = UnpackServerFile(std::move(received));
    ReceivedTree out;
    out.Size = file.Size;
    out.Checksum = file.Checksum;
    out.Tree = ReadTreeFile(file.Content);
    return out;
}

bool TLoadTestForm::LoadTreeText(const std::string& treeText) {
    RemoteTree tree;
    try {
        tree.Nodes = ::LoadTreeText(treeText);
    } catch (...) {
        LogWarning("TLoadTestForm", "tree text refused: " + CurrentExceptionText());
        LoadTree(std::make_shared<const RemoteTree>());
        return false;
    }
    LoadTree(std::make_shared<const RemoteTree>(std::move(tree)));
    return true;
}

QTreeWidgetItem* TLoadTestForm::NodeAt(int index) const {
    if (index < 0 || index >= int(nodes_.size()))
        return nullptr;
    if (!nodes_[size_t(index)]) {
        // Made with its siblings, under ancestors made the same way from the
        // nearest one there is.
        std::vector<int> path;
        int up = tree_->Nodes[size_t(index)].Parent;
        while (up >= 0 && !nodes_[size_t(up)]) {
            path.push_back(up);
            up = tree_->Nodes[size_t(up)].Parent;
        }
        if (up >= 0)
            MakeChildren(nodes_[size_t(up)]);
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            MakeChildren(nodes_[size_t(*it)]);
    }
    return nodes_[size_t(index)];
}

int TLoadTestForm::ImageOf(const QTreeWidgetItem* node) const {
    if (const ChooserNode* n = AsNode(node))
        return n->Image();
    return node ? node->data(0, Qt::UserRole).toInt() : -1;
}

void TLoadTestForm::SetImage(QTreeWidgetItem* node, int image) {
    if (AsNode(node)) {
        static_cast<ChooserNode*>(node)->SetImage(image);
        return;
    }
    node->setData(0, Qt::UserRole, image);
    node->setIcon(0, image >= 0 && size_t(image) < icons_.size() ? icons_[size_t(image)]
                                                                 : QIcon(CachedImagePixmap(image)));
}

const TLeaf* TLoadTestForm::ItemOf(const QTreeWidgetItem* node) const {
    const ChooserNode* n = AsNode(node);
    if (!n || !tree_)
        return nullptr;
    const int i = n->Leaf();
    return i >= 0 && size_t(i) < tree_->Leaves.size() ? &tree_->Leaves[size_t(i)] : nullptr;
}

const TLeaf* TLoadTestForm::ChosenItem() const {
    if (result() != QDialog::Accepted)
        return nullptr;
    return ItemOf(tv->currentItem());
}

void TLoadTestForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TLoadTestForm::FormShow() {
    setWindowState(windowState() | Qt::WindowMaximized);
    BitBtn1->setEnabled(false);
    Panel2->hide();
    saving_ = false;
    ApplyTreeConfig();
    tv->show();
    saving_ = true;
    tv->setFocus();
    if (!nodes_.empty() && !tv->currentItem())
        tv->setCurrentItem(NodeAt(0));
    tvChange();
}

void TLoadTestForm::ApplyTreeConfig() {
    const std::string path = programFolder_ + kTreeConfigFile;
    std::string bytes;
    try {
        bytes = ReadWholeFile(path);
    } catch (...) {
        // No file yet: the tree stays as loaded.
        LogDebug("TLoadTestForm", "no tree.cfg: " + CurrentExceptionText());
        return;
    }
    // The program's progress window, when there is one: the chooser never
    // makes it, so it never owns it.
    TLoadingForm* loading = LoadingForm;
    if (loading) {
        loading->ShowProgress(QStringLiteral("Загрузка конфигурации дерева тестов..."));
        loading->PB->setRange(0, int(std::min<size_t>(bytes.size(), INT32_MAX)));
    }
    static_cast<ChooserTree*>(tv)->PostponeLayout();
    try {
        ReadTreeConfig(bytes, nodes_.size(), [&](const TreeConfigRecord& r) {
            if (loading)
                loading->SetPosition(int(r.End));
            // A node not made yet is collapsed already.
            if (r.Expanded)
                NodeAt(r.Node)->setExpanded(true);
            else if (QTreeWidgetItem* node = nodes_[size_t(r.Node)])
                node->setExpanded(false);
        });
    } catch (...) {
        LogWarning("TLoadTestForm", "tree.cfg: " + CurrentExceptionText());
    }
    if (loading) {
        loading->PB->setRange(0, 100);
        CloseLoadingForm();
    }
}

void TLoadTestForm::SaveTreeConfig() {
    std::vector<bool> expanded(nodes_.size());
    for (size_t i = 0; i < nodes_.size(); ++i)
        expanded[i] = nodes_[i] && IsExpanded(nodes_[i]);
    try {
        WriteWholeFile(programFolder_ + kTreeConfigFile, WriteTreeConfig(expanded));
    } catch (...) {
        LogWarning("TLoadTestForm", "tree.cfg not saved: " + CurrentExceptionText());
    }
}

bool TLoadTestForm::IsExpanded(const QTreeWidgetItem* node) {
    return node->isExpanded() && node->childCount() > 0;
}

void TLoadTestForm::NodeExpandedChanged(QTreeWidgetItem* node, bool expanded) {
    if (expanded)
        MakeChildren(node);
    // A node without children cannot be opened: the view marks it all the same.
    if (node->childCount() == 0)
        return;
    if (!ItemOf(node))
        SetImage(node, expanded ? kImageGroupExpanded : kImageGroupCollapsed);
    if (saving_)
        SaveTreeConfig();
}

void TLoadTestForm::ToolButton1Click() {
    saving_ = false;
    static_cast<ChooserTree*>(tv)->PostponeLayout();
    for (QTreeWidgetItem* n : nodes_)
        if (n)  // else never opened
            n->setExpanded(false);
    saving_ = true;
    SaveTreeConfig();
}

void TLoadTestForm::ToolButton3Click() {
    saving_ = false;
    static_cast<ChooserTree*>(tv)->PostponeLayout();
    // Parents come before their children: each is made by its parent's
    // expansion before its own turn.
    for (int i = 0; i < NodeCount(); ++i)
        NodeAt(i)->setExpanded(true);
    saving_ = true;
    SaveTreeConfig();
}

void TLoadTestForm::MakeInformation() {
    if (TestPanel1)
        return;
    auto* info = new QVBoxLayout(Panel2);
    info->setContentsMargins(4, (Panel2->HeaderVisible() ? Panel2->HeaderHeight() : 0) + 4, 4, 4);

    TestPanel1 = MakePanel("TestPanel1", QStringLiteral("  Полное наименование теста"), Panel2);
    Label2 = new QLabel(TestPanel1);
    Label2->setObjectName("Label2");
    Label2->setWordWrap(true);
    PanelRows(TestPanel1)->addWidget(Label2);

    TestPanel2 = MakePanel("TestPanel2", QStringLiteral("  Параметры теста"), Panel2);
    auto* params = PanelRows(TestPanel2);
    Label1 = new QLabel(TestPanel2);
    Label1->setObjectName("Label1");
    params->addWidget(Label1);
    Label9 = AddRow(params, QStringLiteral("Общее время\nтестирования (минут):"), TestPanel2);
    Label9->setObjectName("Label9");
    Label6 = AddRow(params, QStringLiteral("Количество вопросов:"), TestPanel2);
    Label6->setObjectName("Label6");
    Label10 = AddRow(params, QStringLiteral("Размер теста (кбайт):"), TestPanel2);
    Label10->setObjectName("Label10");

    TestPanel3 = MakePanel("TestPanel3", QStringLiteral("  Разделы теста"), Panel2);
    lv = new QTreeWidget(TestPanel3);
    lv->setObjectName("lv");
    lv->setRootIsDecorated(false);
    lv->setColumnCount(2);
    lv->setHeaderLabels({QStringLiteral("Раздел (тема)"), QStringLiteral("Вопросов")});
    lv->header()->setStretchLastSection(false);
    lv->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lv->header()->resizeSection(1, 70);
    PanelRows(TestPanel3)->addWidget(lv);

    BookPanel = MakePanel("BookPanel", QStringLiteral("  Наименование учебника и пояснение"),
                          Panel2);
    Memo1 = new QPlainTextEdit(BookPanel);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    PanelRows(BookPanel)->addWidget(Memo1);

    info->addWidget(TestPanel1);
    info->addWidget(TestPanel2);
    info->addWidget(TestPanel3, 1);
    info->addWidget(BookPanel, 1);
}

void TLoadTestForm::tvChange() {
    QTreeWidgetItem* node = tv->currentItem();
    if (!node)
        return;
    const int image = ImageOf(node);
    const TLeaf* item = ItemOf(node);
    if (image == kImageGroupExpanded || image == kImageGroupCollapsed || !item) {
        BitBtn1->setEnabled(false);
        Panel2->hide();
        return;
    }
    MakeInformation();
    if (image == kImageTextbook) {
        BitBtn1->setText(QStringLiteral("Открыть учебник"));
        BitBtn1->setEnabled(true);
        Memo1->setPlainText(FromCp(item->FullName));
        BookPanel->show();
        for (QWidget* w : {TestPanel1, TestPanel2, TestPanel3})
            w->hide();
        Panel2->show();
        return;
    }
    BitBtn1->setEnabled(image != kImageExpiredTest);
    BitBtn1->setText(QStringLiteral("Открыть тест"));
    Label2->setText(FromCp(item->FullName));
    Label9->setText(QString::number(item->TotalMinutes));
    Label6->setText(item->QuestionCount > 0 ? QString::number(item->QuestionCount) : QString());
    Label10->setText(QString::number(item->SizeBytes / 1024));
    static const char* const kModes[] = {"Зачетный тест", "Проверочный тест", "Обучение"};
    Label1->setText(item->Mode < 3 ? QString::fromUtf8(kModes[item->Mode]) : QString());
    if (item->Expired == 1)
        Label1->setText(QStringLiteral("Период тестирования закончился"));
    lv->clear();
    try {
        for (const auto& [name, count] : SectionRows(*item))
            new QTreeWidgetItem(lv, {FromCp(name), FromCp(count)});
    } catch (...) {
        LogWarning("TLoadTestForm", "sections not listed: " + CurrentExceptionText());
    }
    BookPanel->hide();
    for (QWidget* w : {TestPanel1, TestPanel2, TestPanel3})
        w->show();
    Panel2->show();
}

void TLoadTestForm::BitBtn1Click() {
    QTreeWidgetItem* node = tv->currentItem();
    if (!node || !BitBtn1->isEnabled())
        return;
    const int image = ImageOf(node);
    if (image == kImageGroupExpanded || image == kImageGroupCollapsed)
        return;
    accept();
}

bool TLoadTestForm::eventFilter(QObject* o, QEvent* e) {
    if (o == tv && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The tree opens its node when Return is released: the press must
            // not reach the default button first.
            if (e->type() == QEvent::KeyRelease && BitBtn1->isEnabled())
                BitBtn1->click();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TLoadTestForm::N1Click() {
    QTreeWidgetItem* node = tv->currentItem();
    const TLeaf* item = ItemOf(node);
    if (!item || ImageOf(node) != kImageCreditTest)
        return;
    const QString title =
        FromCp(item->Title.substr(0, item->Title.size() > 4 ? item->Title.size() - 4 : 0));
    try {
        // The file is rewritten whole with the new record at its end.
        const std::string path = programFolder_ + kRemoteDesktopFile;
        std::string bytes;
        if (QFile::exists(QString::fromStdString(path)))
            bytes = ReadWholeFile(path);
        ByteWriter out(bytes);
        out.Str(item->Title.substr(0, item->Title.size() > 4 ? item->Title.size() - 4 : 0));
        out.Str("");
        WriteWholeFile(path, bytes);
    } catch (...) {
        LogWarning("TLoadTestForm", std::string(kRemoteDesktopFile) + ": " + CurrentExceptionText());
    }
    if (AddToDesktop)
        AddToDesktop(title);
}
