// The contents tree as the reader handles it with the mouse and the keys:
// sections opened and closed stay so across the views, and the selection's
// frame is drawn where the selection is, whatever moved it.
#include "tests/book_ui/BookUiFixture.h"

#include "tests/support/CaseNames.h"

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QWindow>

#include <vector>

namespace {

// Раздел A { Страница A1 (start), Раздел B { Страница B1 } }, Страница P2
// with a link to A1.
container::Book TreeBook() {
    using namespace container;
    Book b;
    b.Title = Cp("Учебник");
    Node a1 = Page(Cp("Страница A1"), "<html><body><p>A1</p></body></html>");
    a1.Start = 1;
    b.Nodes = {
        Section(Cp("Раздел A"),
                {a1, Section(Cp("Раздел B"),
                             {Page(Cp("Страница B1"), "<html><body><p>B1</p></body></html>")})}),
        Page(Cp("Страница P2"), "<html><body><p>P2</p></body></html>"),
    };
    return b;
}
// Absolute indexes in the contents tree.
constexpr int kSectionA = 1, kA1 = 2, kSectionB = 3, kP2 = 5;

class TreeTest : public BookUiTest {
public:
    TMainForm& OpenShown(const container::Book& book = TreeBook()) {
        TMainForm& f = Open(book);
        f.resize(1000, 700);
        f.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
        EXPECT_TRUE(WaitPageLoaded());
        return f;
    }
    QRect Row(int index) const {
        return form_->ItemsTree->visualItemRect(form_->TreeItemAt(index));
    }
    // The item's expand arrow, left of its picture.
    QPoint Arrow(int index) const {
        const QRect row = Row(index);
        return {row.left() - form_->ItemsTree->indentation() / 2, row.center().y()};
    }
    void SwitchViewsThereAndBack() {
        form_->ComboBox1->setCurrentIndex(1);
        form_->ComboBox1->setCurrentIndex(0);
    }
    // The expanded flag "tree.cfg" holds for the item.
    int SavedFlag(int index) const {
        const std::string cfg = ReadTemp("tree.cfg");
        return size_t(index) * 5 + 4 < cfg.size() ? cfg[size_t(index) * 5 + 4] : -1;
    }
};

// How the reader opens or closes a section.
struct ExpandCase {
    const char* name;
    int section;
    bool expanded;  // what the section is left as
    std::function<void(TreeTest&, TMainForm&)> act;
};
void PrintTo(const ExpandCase& c, std::ostream* os) {
    *os << c.name;
}

class ExpandTest : public TreeTest, public ::testing::WithParamInterface<ExpandCase> {};

}  // namespace

TEST_P(ExpandTest, IsKeptAcrossTheTestsView) {
    const ExpandCase& c = GetParam();
    TMainForm& f = OpenShown();
    ASSERT_TRUE(f.TreeItemAt(kSectionA)->isExpanded());
    ASSERT_FALSE(f.TreeItemAt(kSectionB)->isExpanded());
    c.act(*this, f);
    ASSERT_EQ(f.TreeItemAt(c.section)->isExpanded(), c.expanded);
    // Kept once the event loop has its turn after the reader's action.
    QApplication::processEvents();
    EXPECT_EQ(SavedFlag(c.section), c.expanded ? 1 : 0);
    SwitchViewsThereAndBack();
    EXPECT_EQ(f.TreeItemAt(c.section)->isExpanded(), c.expanded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandTest,
    ::testing::Values(
        ExpandCase{"arrow_opens", kSectionB, true,
                   [](TreeTest& t, TMainForm& f) {
                       QTest::mouseClick(f.ItemsTree->viewport(), Qt::LeftButton, {},
                                         t.Arrow(kSectionB));
                   }},
        ExpandCase{"arrow_closes", kSectionB, false,
                   [](TreeTest& t, TMainForm& f) {
                       f.TreeItemAt(kSectionB)->setExpanded(true);
                       f.SelectItem(kP2);
                       f.ItemsTreeClick();
                       QTest::mouseClick(f.ItemsTree->viewport(), Qt::LeftButton, {},
                                         t.Arrow(kSectionB));
                   }},
        ExpandCase{"double_click_opens", kSectionB, true,
                   [](TreeTest& t, TMainForm& f) {
                       // The second press of a double-click comes as the double-click.
                       const QPoint at = t.Row(kSectionB).center();
                       QTest::mouseClick(f.ItemsTree->viewport(), Qt::LeftButton, {}, at);
                       QTest::mouseDClick(f.ItemsTree->viewport(), Qt::LeftButton, {}, at);
                   }},
        ExpandCase{"key_opens", kSectionB, true,
                   [](TreeTest&, TMainForm& f) {
                       f.ItemsTree->setFocus();
                       QTest::keyClick(f.ItemsTree, Qt::Key_Down);
                       QTest::keyClick(f.ItemsTree, Qt::Key_Right);
                   }}),
    testnames::PrintedName());

namespace {

// The tree's pixels as they are on the screen, and as a fresh paint of the
// tree draws them.
QImage OnScreen(QWidget* w) {
    QWidget* window = w->window();
    const QPoint at = w->mapTo(window, QPoint(0, 0));
    return window->windowHandle()
        ->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}
QImage Painted(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}
// The screen shows what the widget paints now, once its updates are drawn.
bool ScreenIsFresh(QWidget* w) {
    return WaitFor([w] { return OnScreen(w) == Painted(w); }, 3000);
}

}  // namespace

// The selected row's frame runs to the tree's right edge; wherever the
// selection goes, the screen shows no piece of the old frame and the whole of
// the new one.
TEST_F(TreeTest, TheSelectionFrameMovesWholeWithTheSelection) {
    TMainForm& f = OpenShown();
    // Room to the right of the captions, where the rows' frames end.
    f.Splitter1->setSizes({360, 640});
    QWidget* viewport = f.ItemsTree->viewport();
    ASSERT_TRUE(WaitFor([&] { return viewport->width() > 340; }));
    ASSERT_LT(f.ItemsTree->columnWidth(0), viewport->width() - 40);
    ASSERT_TRUE(ScreenIsFresh(viewport));
    struct Move {
        const char* how;
        std::function<void()> act;
        int selected;
        bool showsAPage;
    };
    const Move moves[] = {
        {"a link", [&] { f.OpenLink(Cp("Страница P2")); }, kP2, true},
        {"Back", [&] { f.GoBack(); }, kA1, true},
        {"Forward", [&] { f.GoForward(); }, kP2, true},
        {"the arrow keys",
         [&] {
             f.ItemsTree->setFocus();
             QTest::keyClick(f.ItemsTree, Qt::Key_Up);
         },
         kSectionB, false},
    };
    for (const Move& m : moves) {
        if (m.showsAPage) {
            ASSERT_TRUE(LoadAndWait(m.act)) << m.how;
        } else {
            m.act();
        }
        ASSERT_EQ(f.AbsoluteIndex(f.ItemsTree->currentItem()), m.selected) << m.how;
        EXPECT_TRUE(ScreenIsFresh(viewport)) << m.how;
    }
}

namespace {

constexpr int kChapters = 6, kSectionsPerChapter = 6, kPagesPerSection = 16;

// Chapters of sections of pages, a test in each chapter (for the tests view);
// the first page is the start page.
container::Book BigTreeBook() {
    using namespace container;
    Book b;
    b.Title = Cp("Большой учебник");
    for (int c = 1; c <= kChapters; ++c) {
        Node chapter = Section(Cp("Глава ") + std::to_string(c));
        for (int s = 1; s <= kSectionsPerChapter; ++s) {
            const std::string number = std::to_string(c) + "." + std::to_string(s);
            Node section = Section(Cp("Раздел ") + number);
            for (int p = 1; p <= kPagesPerSection; ++p) {
                const std::string name = number + "." + std::to_string(p);
                section.Children.push_back(
                    Page(Cp("Страница ") + name, "<html><body><p>" + name + "</p></body></html>"));
            }
            chapter.Children.push_back(std::move(section));
        }
        chapter.Children.push_back(TestNode(Cp("Тест ") + std::to_string(c), "stream"));
        b.Nodes.push_back(std::move(chapter));
    }
    b.Nodes[0].Children[0].Children[0].Start = 1;
    return b;
}

// What the reader sees of each item: open or not, and its picture.
struct ItemLook {
    bool expanded;
    qint64 picture;
    bool operator==(const ItemLook&) const = default;
};
void PrintTo(const ItemLook& l, std::ostream* os) {
    *os << (l.expanded ? "open" : "closed") << ", picture " << l.picture;
}

// Hands the window's own delegate every question and counts the size questions.
class CountingDelegate : public QAbstractItemDelegate {
public:
    CountingDelegate(QAbstractItemDelegate* inner, QObject* parent)
        : QAbstractItemDelegate(parent), inner_(inner) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        inner_->paint(p, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        ++sizeQuestions;
        return inner_->sizeHint(option, index);
    }
    mutable long sizeQuestions = 0;

private:
    QAbstractItemDelegate* inner_;
};

class BigTreeTest : public TreeTest {
public:
    // The item of a chapter (1-based) or of a section of it.
    int ChapterItem(int chapter) const {
        return form_->Tree().FindText(Cp("Глава ") + std::to_string(chapter));
    }
    int SectionItem(int chapter, int section) const {
        return form_->Tree().FindText(Cp("Раздел ") + std::to_string(chapter) + "." +
                                      std::to_string(section));
    }
    std::vector<ItemLook> Looks() const {
        std::vector<ItemLook> looks;
        for (int i = 0; i < form_->Tree().Count(); ++i) {
            const QTreeWidgetItem* item = form_->TreeItemAt(i);
            // "*" marks pages open too, which shows nothing.
            looks.push_back({item->isExpanded() && form_->Tree().HasChildren(i),
                             item->icon(0).cacheKey()});
        }
        return looks;
    }
    // Opens or closes the current item's sections the reader's way, by key.
    void Key(int item, Qt::Key key) {
        form_->SelectItem(item);
        form_->ItemsTree->setFocus();
        QTest::keyClick(form_->ItemsTree, key);
    }
    // Leaves chapter 2 open with "*", chapter 4 opened with "*" and closed
    // again (its sections stay open inside), two sections of chapter 5
    // opened by key, a page of chapter 2 selected.
    int Handle() {
        Key(ChapterItem(2), Qt::Key_Asterisk);
        Key(ChapterItem(4), Qt::Key_Asterisk);
        Key(ChapterItem(4), Qt::Key_Left);
        Key(ChapterItem(5), Qt::Key_Right);
        Key(SectionItem(5, 2), Qt::Key_Right);
        Key(SectionItem(5, 6), Qt::Key_Right);
        const int page = SectionItem(2, 5) + 3;
        form_->SelectItem(page);
        form_->ItemsTreeClick();
        QApplication::processEvents();
        return page;
    }
    void SwitchTo(int view) {
        form_->ComboBox1->setCurrentIndex(view);
        QApplication::processEvents();
    }
};

}  // namespace

// The contents come back from the tests view as the reader left them: each
// item open or closed, with its picture, the same page selected and in view.
TEST_F(BigTreeTest, TheContentsComeBackFromTheTestsViewAsLeft) {
    TMainForm& f = OpenShown(BigTreeBook());
    const int selected = Handle();
    // What the reader did shows: the whole of chapter 2 open.
    const QIcon open = TreeImage(kImageSectionOpen), closed = TreeImage(kImageSectionClosed);
    for (int s = 1; s <= kSectionsPerChapter; ++s) {
        const QTreeWidgetItem* section = f.TreeItemAt(SectionItem(2, s));
        ASSERT_TRUE(section->isExpanded()) << s;
        ASSERT_EQ(section->icon(0).cacheKey(), open.cacheKey()) << s;
    }
    ASSERT_FALSE(f.TreeItemAt(ChapterItem(4))->isExpanded());
    ASSERT_EQ(f.TreeItemAt(ChapterItem(4))->icon(0).cacheKey(), closed.cacheKey());
    ASSERT_TRUE(f.TreeItemAt(SectionItem(4, 3))->isExpanded());
    ASSERT_FALSE(f.TreeItemAt(SectionItem(5, 1))->isExpanded());
    const std::vector<ItemLook> before = Looks();

    SwitchTo(1);
    ASSERT_EQ(f.Tree().Count(), 1 + kChapters * (1 + kSectionsPerChapter));
    SwitchTo(0);

    ASSERT_EQ(f.Tree().Count(), int(before.size()));
    const std::vector<ItemLook> after = Looks();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i]) << "item " << i;
    // The window's own record of the tree says the same as the widget.
    for (int i = 0; i < f.Tree().Count(); ++i)
        EXPECT_EQ(f.Tree().Items[size_t(i)].Expanded, f.TreeItemAt(i)->isExpanded() &&
                                                          f.Tree().HasChildren(i))
            << "item " << i;
    EXPECT_EQ(f.AbsoluteIndex(f.ItemsTree->currentItem()), selected);
    QApplication::processEvents();
    const QRect row = f.ItemsTree->visualItemRect(f.TreeItemAt(selected));
    EXPECT_GE(row.top(), 0);
    EXPECT_LE(row.bottom(), f.ItemsTree->viewport()->height());
}

// The way back sizes the captions a number of times that grows with the
// items, not with their square: each change of an item used to fit the
// column to its captions anew.
TEST_F(BigTreeTest, TheWayBackSizesEachCaptionAFewTimes) {
    TMainForm& f = OpenShown(BigTreeBook());
    Handle();
    SwitchTo(1);
    auto* counting = new CountingDelegate(f.ItemsTree->itemDelegate(), &f);
    f.ItemsTree->setItemDelegate(counting);
    SwitchTo(0);
    f.ItemsTree->viewport()->repaint();
    EXPECT_LE(counting->sizeQuestions, 4L * f.Tree().Count());
}

// The way back hands the view its items in a few insertions: one per item had
// the view and the window answer each arrival and each field of it, which
// made most of the way back on a large book.
TEST_F(BigTreeTest, TheWayBackInsertsTheItemsTogether) {
    TMainForm& f = OpenShown(BigTreeBook());
    Handle();
    SwitchTo(1);
    long insertions = 0;
    QObject::connect(f.ItemsTree->model(), &QAbstractItemModel::rowsInserted, &f,
                     [&insertions] { ++insertions; });
    SwitchTo(0);
    // Every item of the contents is in the view again.
    for (int i = 0; i < f.Tree().Count(); ++i)
        ASSERT_EQ(f.TreeItemAt(i)->treeWidget(), f.ItemsTree) << "item " << i;
    EXPECT_LE(insertions, kChapters);
}

// Captions are measured once each, for their row and the tree's font: the
// book's title is drawn in bold, so a page that bears the same name is still
// narrower than the title's row, whichever of the two is measured first; a
// larger font widens the rows again.
TEST_F(BookUiTest, ACaptionIsMeasuredForItsRowAndFont) {
    using namespace container;
    Book b;
    b.Title = Cp("Учебник физики");
    b.Nodes = {Page(Cp("Учебник физики"), "<html><body><p>1</p></body></html>"),
               Page(Cp("Другая страница"), "<html><body><p>2</p></body></html>")};
    TMainForm& f = Open(b);
    f.show();
    const QModelIndex root = f.ItemsTree->indexFromItem(f.TreeItemAt(0));
    const QModelIndex page = f.ItemsTree->indexFromItem(f.TreeItemAt(1));
    ASSERT_EQ(f.TreeItemAt(1)->text(0), f.TreeItemAt(0)->text(0));
    const int pageFirst = f.ItemsTree->sizeHintForIndex(page).width();
    const int rootAfter = f.ItemsTree->sizeHintForIndex(root).width();
    EXPECT_GT(rootAfter, pageFirst);
    EXPECT_EQ(f.ItemsTree->sizeHintForIndex(page).width(), pageFirst);
    // A larger font of the tree is a new measure.
    QFont larger = f.ItemsTree->font();
    larger.setPixelSize(larger.pixelSize() * 2);
    f.ItemsTree->setFont(larger);
    EXPECT_GT(f.ItemsTree->sizeHintForIndex(page).width(), pageFirst);
}
