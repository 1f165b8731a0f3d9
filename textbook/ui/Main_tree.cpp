// The contents and tests trees, the pages they show, and the commands of the
// tool bars and menus.
#include "textbook/ui/MainForm.h"

#include "common/Cp1251.h"
#include "common/comtypes.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Shell.h"
#include "textbook/ui/BookPage.h"
#include "textbook/ui/BookWidgets.h"
#include "textbook/ui/ImageButton.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebEngineHistory>
#include <QWebEngineView>

namespace {

constexpr int kIndexRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;

QIcon BookmarkIcon(const QIcon& page) {
    QPixmap pm = page.pixmap(16, 16);
    if (pm.isNull()) {
        pm = QPixmap(16, 16);
        pm.fill(Qt::white);
    }
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC8, 0x1E, 0x1E));
    p.drawPolygon(QPolygon{{9, 0}, {15, 0}, {15, 10}, {12, 7}, {9, 10}});
    return QIcon(pm);
}

// The width of a tree row as TTreeItemDelegate lays it out: picture, gap,
// text with its margins and some slack, the root's text in bold.
int TreeRowWidth(QFont font, const QString& text, bool root) {
    constexpr int kTextSlack = 6;
    font.setBold(root);
    return 1 + 16 + 4 + 3 + QFontMetrics(font).horizontalAdvance(text) + 2 + kTextSlack;
}

}  // namespace

// The tree's picture list: closed and open section, page, bookmarked page,
// and the menus' bookmark.
QIcon TreeImage(int index) {
    // Made once: a theme lookup per item would cost a large book seconds.
    static const std::array<QIcon, 6> images = [] {
        QStyle* style = QApplication::style();
        const QIcon page = style->standardIcon(QStyle::SP_FileIcon);
        return std::array<QIcon, 6>{style->standardIcon(QStyle::SP_DirClosedIcon),
                                    style->standardIcon(QStyle::SP_DirOpenIcon),
                                    page,
                                    QIcon(),
                                    BookmarkIcon(page),
                                    BookmarkIcon(page)};
    }();
    return index >= 0 && index < int(images.size()) ? images[size_t(index)] : QIcon();
}

// Draws a tree row in the colour scheme's colours: the row from the text to
// the right edge filled, the selected row framed in black with its text kept
// readable, the text in black and the root's in bold.
class TTreeItemDelegate : public QStyledItemDelegate {
public:
    TTreeItemDelegate(TMainForm* form) : QStyledItemDelegate(form), form_(form) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const ColorSchemeLook& look = form_->Look();
        const bool selected = opt.state & QStyle::State_Selected;
        const QWidget* w = opt.widget;
        const QPalette& pal = w ? w->palette() : QApplication::palette();
        auto colour = [&](uint32_t c) {
            if (c == clBtnFace)
                return pal.color(QPalette::Button);
            if (c == clWindow)
                return QColor(Qt::white);
            return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
        };
        // The row reaches the tree's right edge, or the column's when the
        // tree scrolls sideways to a long name.
        QRect row = opt.rect;
        if (const auto* view = qobject_cast<const QAbstractItemView*>(w))
            row.setRight(std::max(row.right(), view->viewport()->width() - 1));
        const QIcon icon = opt.icon;
        const QRect iconRect(row.left() + 1, row.top() + (row.height() - 16) / 2, 16, 16);
        QRect textRow = row;
        textRow.setLeft(iconRect.right() + 4);
        p->save();
        if (selected) {
            p->fillRect(textRow, colour(look.SelectedRowColor));
            p->setPen(QPen(Qt::black, 1));
            p->setBrush(Qt::NoBrush);
            p->drawRect(textRow.adjusted(0, 0, -1, -1));
        } else if (look.Known) {
            p->fillRect(textRow, colour(look.RowColor));
        } else {
            p->fillRect(textRow, opt.backgroundBrush.style() != Qt::NoBrush
                                     ? opt.backgroundBrush.color()
                                     : pal.color(QPalette::Base));
        }
        icon.paint(p, iconRect);
        QFont f = opt.font;
        f.setBold(index.data(kIndexRole).toInt() == 0);
        p->setFont(f);
        p->setPen(Qt::black);
        p->drawText(textRow.adjusted(3, 1, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, opt.text);
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The view asks for the rows near the visible ones each time it fits
        // its column to them, which it does after every change of its
        // geometry: with thousands of rows open that is a thousand captions
        // laid out again each time. A caption is measured once per font.
        const QString text = index.data(Qt::DisplayRole).toString();
        const bool root = index.data(kIndexRole).toInt() == 0;
        const bool picture = !index.data(Qt::DecorationRole).isNull();
        if (option.font != sizesFont_ || option.decorationSize != sizesPicture_) {
            sizes_.clear();
            sizesFont_ = option.font;
            sizesPicture_ = option.decorationSize;
        }
        const std::pair<QString, int> key{text, (root ? 1 : 0) | (picture ? 2 : 0)};
        if (const auto known = sizes_.constFind(key); known != sizes_.cend())
            return *known;
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(TreeRowWidth(option.font, text, root));
        sizes_.insert(key, size);
        return size;
    }

private:
    TMainForm* form_;
    mutable QHash<std::pair<QString, int>, QSize> sizes_;
    mutable QFont sizesFont_;
    mutable QSize sizesPicture_;
};

void TMainForm::ConnectCommands() {
    ItemsTree->setItemDelegate(new TTreeItemDelegate(this));

    // Tree.
    connect(ItemsTree, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (filling_)
            return;
        ++selectionChanges_;
        TreeSelectionChanged(!keyNavigation_);
    });
    connect(ItemsTree, &QTreeWidget::itemPressed, this,
            [this](QTreeWidgetItem*, int) { selectionChanges_ = 0; });
    connect(ItemsTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int) {
        // A click on the item already selected shows its page again.
        if (selectionChanges_ == 0)
            ItemsTreeClick();
        selectionChanges_ = 0;
    });
    // The delegate paints a row out to the tree's right edge, past the column
    // that the view repaints when the selection or the current item moves: the
    // rest of such a row is repainted here, or it would keep a piece of the
    // old frame and the new frame would lack its right side.
    auto repaintRow = [this](const QModelIndex& index) {
        const QRect cell = ItemsTree->visualRect(index);
        if (cell.isValid())
            ItemsTree->viewport()->update(
                QRect(0, cell.top(), ItemsTree->viewport()->width(), cell.height()));
    };
    connect(ItemsTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [repaintRow](const QItemSelection& selected, const QItemSelection& deselected) {
                for (const QItemSelection* rows : {&selected, &deselected})
                    for (const QModelIndex& index : rows->indexes())
                        repaintRow(index);
            });
    connect(ItemsTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [repaintRow](const QModelIndex& current, const QModelIndex& previous) {
                repaintRow(current);
                repaintRow(previous);
            });
    connect(ItemsTree, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { OnTreeExpandedChanged(item, true); });
    connect(ItemsTree, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* item) { OnTreeExpandedChanged(item, false); });
    connect(ItemsTree, &QWidget::customContextMenuRequested, this, &TMainForm::PopupTreeMenu);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int) { BuildTree(); });

    // Page pane.
    connect(Page->action(QWebEnginePage::Back), &QAction::changed, this,
            &TMainForm::UpdateBackForward);
    connect(Page->action(QWebEnginePage::Forward), &QAction::changed, this,
            &TMainForm::UpdateBackForward);
    connect(Page, &QWebEnginePage::loadFinished, this, &TMainForm::UpdateBackForward);

    auto back = [this] { GoBack(); };
    auto forward = [this] { GoForward(); };
    auto home = [this] { HomeClick(); };
    auto contents = [this] { ContentsToggle(); };
    auto find = [this] { ToolButtonFindClick(); };
    auto marks = [this] { ShowBookmarks(); };
    auto results = [this] { N19Click(); };
    auto help = [this] { N17Click(); };

    connect(ToolButton1, &QToolButton::clicked, this, back);
    connect(ToolButton3, &QToolButton::clicked, this, forward);
    connect(ToolButton5, &QToolButton::clicked, this, home);
    connect(N7, &QAction::triggered, this, home);
    connect(ToolButton2, &QToolButton::clicked, this, [this] {
        N4->toggle();
        CheckContentsCommands(N4->isChecked());
    });
    connect(N4, &QAction::triggered, this, [this](bool checked) { CheckContentsCommands(checked); });
    connect(ToolButtonFind, &QToolButton::clicked, this, [this] {
        // The button's own toggle is undone: the handler decides its state.
        ToolButtonFind->setChecked(!ToolButtonFind->isChecked());
        ToolButtonFindClick();
    });
    connect(ToolButton8, &QToolButton::clicked, this, [this] { ToolButton8->showMenu(); });
    ToolButton8->setMenu(ReopenBookMenu);
    connect(ToolButton4, &QToolButton::clicked, this, results);
    connect(N19, &QAction::triggered, this, results);
    connect(N11, &QAction::triggered, this, marks);
    connect(N14, &QAction::triggered, this, [this] { N10Click(); });
    connect(N10, &QAction::triggered, this, [this] { N10Click(); });
    connect(N16, &QAction::triggered, this, [this] { N16Click(); });
    connect(N17, &QAction::triggered, this, help);
    connect(N6, &QAction::triggered, this, [this] { N6Click(); });
    connect(N9, &QAction::triggered, this, [this] { FullScreenClick(); });
    connect(N2, &QAction::triggered, this, &QWidget::close);
    connect(CloseBtn, &QToolButton::clicked, this, [this] { CloseBtnClick(); });
    connect(CloseBtn2, &QToolButton::clicked, this, [this] { CloseBtn2Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { Button1Click(); });
    connect(Panel2, &TCaptionBar::resized, this, [this] { LayoutContentsCaption(); });
    connect(Panel3, &TCaptionBar::resized, this, [this] { LayoutContentsCaption(); });
    connect(Splitter1, &QSplitter::splitterMoved, this, [this](int, int) { Splitter1Moved(); });

    const std::pair<std::array<int, 3>, std::function<void()>> imageCommands[] = {
        {{1, 8, 17}, back},     {{2, 9, 18}, home},   {{3, 10, 19}, forward},
        {{4, 11, 20}, contents}, {{5, 12, 21}, find}, {{6, 13, 22}, marks},
        {{16, 15, 24}, results}, {{7, 14, 23}, help},
    };
    for (const auto& [buttons, fn] : imageCommands)
        for (int n : buttons)
            connect(ImageButtons[size_t(n)], &TImageButton::clicked, this, fn);

    auto openMaker = [this] { OpenExternalAddress(MakerAddress()); };
    for (TLogoLabel* logo : {ToolBarLogo, Image2, Image4, Image6})
        connect(logo, &TLogoLabel::clicked, this, openMaker);
    connect(Page, &TBookPage::addressRequested, this,
            [this](const QString& address) { OpenExternalAddress(address.toStdString()); });
    connect(Page, &TBookPage::historyStep, this, [this](const QUrl& url) {
        // A step of the window's own Back or Forward was followed when asked for.
        const bool own = url == expectedHistoryStep_;
        expectedHistoryStep_.clear();
        if (!own)
            FollowShownPage(url);
    });
    connect(wb2, &QWidget::customContextMenuRequested, this, &TMainForm::PopupPageMenu);
}

void TMainForm::OpenExternalAddress(const std::string& address) {
    if (OpenAddress(address))
        return;
    qCWarning(lcBook) << "the desktop could not open" << QString::fromStdString(address);
    ShowPlainMessage(QStringLiteral("Не удалось открыть адрес \"") +
                     QString::fromStdString(address) + QStringLiteral("\"."));
}

QMenu* TMainForm::CreatePageMenu() {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Each entry runs the page's own command; the texts are the viewer's.
    auto add = [this, menu](const QString& text, QWebEnginePage::WebAction action) {
        QAction* a = menu->addAction(text);
        a->setEnabled(Page->action(action)->isEnabled());
        connect(a, &QAction::triggered, Page, [this, action] {
            if (action == QWebEnginePage::Back)
                GoBack();
            else if (action == QWebEnginePage::Forward)
                GoForward();
            else
                Page->triggerAction(action);
        });
        return a;
    };
    add(QStringLiteral("Назад"), QWebEnginePage::Back);
    add(QStringLiteral("Вперед"), QWebEnginePage::Forward);
    menu->addSeparator();
    add(QStringLiteral("Копировать"), QWebEnginePage::Copy)->setEnabled(Page->hasSelection());
    add(QStringLiteral("Выделить все"), QWebEnginePage::SelectAll)->setEnabled(true);
    return menu;
}

void TMainForm::PopupPageMenu(const QPoint& pos) {
    if (noCopy_)
        return;
    CreatePageMenu()->popup(wb2->mapToGlobal(pos));
}

void TMainForm::CheckContentsCommands(bool checked) {
    PanelSeek->hide();
    ToolButtonFind->setChecked(false);
    ToolButton2->setChecked(checked);
    Panel1->setVisible(checked);
    Splitter1->widget(0)->setVisible(checked);
}

void TMainForm::ContentsToggle() {
    N4->setChecked(!N4->isChecked());
    CheckContentsCommands(N4->isChecked());
}

void TMainForm::CloseBtnClick() {
    Panel1->hide();
    Splitter1->widget(0)->setVisible(PanelSeek->isVisible());
    N4->setChecked(false);
    ToolButton2->setChecked(false);
}

void TMainForm::GoBack() {
    StepThroughHistory(false);
}

void TMainForm::GoForward() {
    StepThroughHistory(true);
}

void TMainForm::StepThroughHistory(bool forward) {
    QWebEngineHistory* history = Page->history();
    if (!(forward ? history->canGoForward() : history->canGoBack()))
        return;
    // The tree goes along at once, as with a click: a click on the tree right
    // after the step then wins, as it does in the pane.
    expectedHistoryStep_ = (forward ? history->forwardItem() : history->backItem()).url();
    FollowShownPage(expectedHistoryStep_);
    Page->triggerAction(forward ? QWebEnginePage::Forward : QWebEnginePage::Back);
}

void TMainForm::FollowShownPage(const QUrl& url) {
    if (!url.isLocalFile())
        return;
    const QString file = url.toLocalFile();
    lastNavigation_ = file;
    const QString folder = QString::fromLocal8Bit(tempFolder_.c_str());
    if (!file.startsWith(folder))
        return;
    const QString name = file.mid(folder.size());
    const int index = name.contains('/') ? -1 : PageFileItem(name.toStdString());
    const auto page = pageFiles_.find(index);
    if (page == pageFiles_.end())
        return;
    sbPanel0->setText(FromCp1251(page->second->Name));
    // The tests view has no item of the page; the contents view comes back to it.
    if (CurrentView() == TreeView::Contents && index < tree_.Count() &&
        tree_.Items[size_t(index)].Node == page->second) {
        SaveTreeState();
        SelectItem(index);
        UpdatePageCommands(index);
    }
    ContentsIndex = index;
}

void TMainForm::UpdatePageCommands(int absoluteIndex) {
    const TreeItem& item = tree_.Items[size_t(absoluteIndex)];
    const bool page = item.Node && item.Node->Kind == kNodePage && item.Node->Html.Size() > 0;
    N14->setEnabled(page);
    N10->setEnabled(page);
    N16->setEnabled(page && item.ImageIndex == kImageBookmarked);
}

void TMainForm::UpdateBackForward() {
    const bool canBack = Page->action(QWebEnginePage::Back)->isEnabled();
    const bool canForward = Page->action(QWebEnginePage::Forward)->isEnabled();
    ToolButton1->setEnabled(canBack);
    ToolButton3->setEnabled(canForward);
    for (int n : {1, 8, 17})
        ImageButtons[size_t(n)]->setEnabled(canBack);
    for (int n : {3, 10, 19})
        ImageButtons[size_t(n)]->setEnabled(canForward);
}

void TMainForm::BuildTree() {
    TBook* book = CurrentBook();
    if (!book)
        return;
    // A change of view takes the contents' last expansions along first.
    if (treeSavePending_) {
        treeSavePending_ = false;
        SaveTreeStateFile(tree_, tempFolder_ + "tree.cfg");
    }
    // The build restores the tree or starts it anew, and keeps it at its end.
    const QScopedValueRollback<bool> restoring(restoringTree_, true);
    const TreeView view = CurrentView();
    tree_ = BuildBookTree(*book, view, FirstBuild == 1, FirstBuild == 1 ? &TestList : nullptr);
    FillTreeWidget();
    SelectItem(0);
    if (view == TreeView::Contents) {
        // A rebuilt tree knows pages only; their bookmarks are in the registry.
        ApplyStoredBookmarkImages();
        if (FirstBuild == 1) {
            SelectStartPage();
            return;
        }
        LoadTreeState();
        if (ContentsIndex == 0) {
            SelectStartPage();
            return;
        }
        SelectItem(ContentsIndex);
        ItemsTreeClick();
    } else {
        if (FirstBuild != 1)
            SelectItem(TestsIndex);
        ItemsTreeClick();
    }
}

void TMainForm::FillTreeWidget() {
    const TItemsTree::Batch batch(*ItemsTree);
    filling_ = true;
    ItemsTree->clear();
    treeItems_.clear();
    treeItems_.reserve(tree_.Items.size());
    // The items are made and joined apart from the view, which takes them in
    // one insertion: an item made inside it has the view told of its arrival
    // and of each of its fields, thousands of times over for a large book.
    QList<QTreeWidgetItem*> topLevel;
    for (size_t i = 0; i < tree_.Items.size(); ++i) {
        const TreeItem& t = tree_.Items[i];
        auto* item = new QTreeWidgetItem;
        item->setText(0, FromCp1251(t.Text));
        item->setData(0, kIndexRole, int(i));
        item->setData(0, kImageRole, t.ImageIndex);
        item->setIcon(0, TreeImage(t.ImageIndex));
        if (t.Parent < 0)
            topLevel.push_back(item);
        else
            treeItems_[size_t(t.Parent)]->addChild(item);
        treeItems_.push_back(item);
    }
    ItemsTree->addTopLevelItems(topLevel);
    // New items are closed: only the open ones are worth a word to the view.
    for (size_t i = 0; i < tree_.Items.size(); ++i)
        if (tree_.Items[i].Expanded)
            treeItems_[i]->setExpanded(true);
    filling_ = false;
}

QTreeWidgetItem* TMainForm::TreeItemAt(int absoluteIndex) const {
    if (absoluteIndex < 0 || size_t(absoluteIndex) >= treeItems_.size())
        return nullptr;
    return treeItems_[size_t(absoluteIndex)];
}

int TMainForm::AbsoluteIndex(const QTreeWidgetItem* item) const {
    return item ? item->data(0, kIndexRole).toInt() : -1;
}

void TMainForm::SetTreeImage(int absoluteIndex, int image) {
    if (absoluteIndex < 0 || absoluteIndex >= tree_.Count())
        return;
    tree_.Items[size_t(absoluteIndex)].ImageIndex = image;
    // A picture set again is a change all the same to the view, which then
    // looks for the item among all it shows.
    QTreeWidgetItem* item = TreeItemAt(absoluteIndex);
    if (item && item->data(0, kImageRole).toInt() != image) {
        item->setData(0, kImageRole, image);
        item->setIcon(0, TreeImage(image));
    }
}

void TMainForm::ShowTreeImages() {
    // Only the pictures that changed: a large book has thousands of items.
    std::optional<TItemsTree::Batch> batch;
    for (int i = 0; i < tree_.Count(); ++i) {
        const QTreeWidgetItem* item = TreeItemAt(i);
        const int image = tree_.Items[size_t(i)].ImageIndex;
        if (!item || item->data(0, kImageRole).toInt() == image)
            continue;
        if (!batch)
            batch.emplace(*ItemsTree);
        SetTreeImage(i, image);
    }
}

void TMainForm::SelectItem(int absoluteIndex) {
    QTreeWidgetItem* item = TreeItemAt(absoluteIndex);
    if (!item)
        return;
    const bool was = filling_;
    filling_ = true;
    {
        // The view opens the sections around the item to show it, and would
        // fit its column anew after each; opened here, it is fitted once.
        std::optional<TItemsTree::Batch> batch;
        for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) {
            if (p->isExpanded())
                continue;
            if (!batch)
                batch.emplace(*ItemsTree);
            p->setExpanded(true);
        }
    }
    ItemsTree->setCurrentItem(item);
    ItemsTree->scrollToItem(item);
    filling_ = was;
    tree_.Selected = absoluteIndex;
}

void TMainForm::OnTreeExpandedChanged(QTreeWidgetItem* item, bool expanded) {
    const int index = AbsoluteIndex(item);
    if (index < 0 || index >= tree_.Count())
        return;
    tree_.SetExpanded(index, expanded);
    SetTreeImage(index, tree_.Items[size_t(index)].ImageIndex);
    // Kept however the section was opened or closed (its arrow, a
    // double-click, a key, a link into it), so that the contents view comes
    // back from the tests view as the reader left it. Kept once the view has
    // done: it tells of expansions from inside its layout, where a file
    // written per item of a whole subtree crashed the view on a busy machine.
    if (!restoringTree_ && !treeSavePending_ && CurrentView() == TreeView::Contents) {
        treeSavePending_ = true;
        QTimer::singleShot(0, this, [this] {
            if (!treeSavePending_)
                return;
            treeSavePending_ = false;
            SaveTreeState();
        });
    }
}

void TMainForm::TreeSelectionChanged(bool activate) {
    QTreeWidgetItem* item = ItemsTree->currentItem();
    if (SelectLock == 1 || !item || !BookLoaded())
        return;
    const int index = AbsoluteIndex(item);
    if (index < 0 || index >= tree_.Count())
        return;
    sbPanel0->clear();
    N14->setEnabled(false);
    N10->setEnabled(false);
    N16->setEnabled(false);
    const TreeView view = CurrentView();
    if (view == TreeView::Contents) {
        SaveTreeState();
        ContentsIndex = index;
    } else {
        TestsIndex = index;
    }
    tree_.Selected = index;
    const THTMLDoc* node = tree_.Items[size_t(index)].Node;
    if (view == TreeView::Tests) {
        ShowTestsPage(node);
        return;
    }
    UpdatePageCommands(index);
    if (node && node->Kind == kNodePage && node->Html.Size() > 0) {
        if (activate)
            ShowPage(*node);
        else
            ShowPageKeepFocus(*node);
    }
}

void TMainForm::SelectStartPage() {
    const StartPageChoice choice = ::SelectStartPage(tree_);
    HomeIndex = choice.HomeIndex;
    for (const int item : choice.Shown) {
        SelectItem(item);
        ContentsIndex = item;
        const THTMLDoc* node = tree_.Items[size_t(item)].Node;
        if (node && node->Html.Size() > 0)
            ShowPage(*node);
    }
    if (choice.Selected >= 0) {
        SelectItem(choice.Selected);
        ContentsIndex = choice.Selected;
    }
    SaveTreeState();
}

void TMainForm::SaveTreeState() {
    if (CurrentView() != TreeView::Contents || tree_.Items.empty())
        return;
    SaveTreeStateFile(tree_, tempFolder_ + "tree.cfg");
}

void TMainForm::LoadTreeState() {
    LoadTreeStateFile(tree_, tempFolder_ + "tree.cfg");
    const QScopedValueRollback<bool> restoring(restoringTree_, true);
    const TItemsTree::Batch batch(*ItemsTree);
    filling_ = true;
    // Only sections open and close, and only their pictures follow.
    for (size_t i = 0; i < tree_.Items.size() && i < treeItems_.size(); ++i) {
        if (!tree_.HasChildren(int(i)))
            continue;
        treeItems_[i]->setExpanded(tree_.Items[i].Expanded);
        SetTreeImage(int(i), tree_.Items[i].ImageIndex);
    }
    filling_ = false;
}

void TMainForm::HomeClick() {
    if (!BookLoaded())
        return;
    // Home is a page of the contents: the tests view gives way to it first.
    if (CurrentView() != TreeView::Contents)
        ComboBox1->setCurrentIndex(0);
    QTreeWidgetItem* item = TreeItemAt(HomeIndex);
    if (!item)
        return;
    SelectItem(HomeIndex);
    const THTMLDoc* node = tree_.Items[size_t(HomeIndex)].Node;
    if (node && node->Html.Size() > 0)
        ShowPage(*node);
}

int TMainForm::ContentsWidthNeeded() const {
    int widest = 0;
    for (const QTreeWidgetItem* item : treeItems_) {
        int depth = ItemsTree->rootIsDecorated() ? 1 : 0;
        for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent())
            ++depth;
        widest = std::max(
            widest, depth * ItemsTree->indentation() +
                        TreeRowWidth(ItemsTree->font(), item->text(0), AbsoluteIndex(item) == 0));
    }
    // The tree's frame, and room for the scroll bar a long book brings.
    return widest + 2 * ItemsTree->frameWidth() +
           ItemsTree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                           ItemsTree->verticalScrollBar());
}

void TMainForm::FitContentsPane() {
    // The designed width held the captions in the fonts it was drawn with;
    // the desktop's fonts may be wider, collapsed sections included.
    const int width = std::clamp(ContentsWidthNeeded(), kContentsWidth, kContentsWidthLimit);
    const QList<int> sizes = Splitter1->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    Splitter1->setSizes({width, std::max(0, total - width)});
    LayoutContentsCaption();
}

void TMainForm::ShowPageImpl(const THTMLDoc& node, bool activate) {
    // Pages are shown from the contents tree, which names their files.
    const int index = tree_.FindNode(&node);
    if (index < 0) {
        qCWarning(lcBook) << "a page outside the contents tree is not shown";
        return;
    }
    // The contents view comes back to the page last shown, whether the tree,
    // a link or Home showed it.
    ContentsIndex = index;
    sbPanel0->setText(FromCp1251(node.Name));
    std::vector<std::string> written;
    ExtractPageFiles(node, tempFolder_, written);
    for (const std::string& path : written)
        NoteTempFile(path);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // A file for each page, written over when the page comes again: the pane
    // takes a file it shows already for a reload, which would leave the page
    // before it out of the history.
    const std::string path = tempFolder_ + PageFileName(index);
    try {
        // A working copy of the page: not worth waiting for the disk.
        WriteWholeFile(path, node.Html.Data(), Durability::Temporary);
    } catch (const std::exception& e) {
        // The pane then shows what the file held before, if anything.
        qCWarning(lcBook) << "page not written:" << e.what();
    }
    NoteTempFile(path);
    pageFiles_[index] = &node;
    NavigateToFile(path, activate);
}

void TMainForm::NavigateToFile(const std::string& path, bool activate) {
    lastNavigation_ = QString::fromLocal8Bit(path.c_str());
    wb2->load(QUrl::fromLocalFile(lastNavigation_));
    if (activate)
        wb2->setFocus();
}

void TMainForm::ShowGeneratedPage(const std::string& html) {
    const std::string path = tempFolder_ + "seektmp.htm";
    try {
        WriteWholeFile(path, html);
    } catch (const std::exception& e) {
        qCWarning(lcBook) << "generated page not written:" << e.what();
    }
    if (QFile::exists(QString::fromLocal8Bit(path.c_str())))
        NavigateToFile(path, false);
}

void TMainForm::PopupTreeMenu(const QPoint& pos) {
    if (QTreeWidgetItem* item = ItemsTree->itemAt(pos)) {
        if (item != ItemsTree->currentItem()) {
            SelectItem(AbsoluteIndex(item));
        }
        ItemsTreeClick();
    }
    PopupMenu2->popup(ItemsTree->viewport()->mapToGlobal(pos));
}
