// The contents tree as the reader handles it with the mouse and the keys:
// sections opened and closed stay so across the views, and the selection's
// frame is drawn where the selection is, whatever moved it.
#include "tests/book_ui/BookUiFixture.h"

#include "tests/support/CaseNames.h"

#include <QComboBox>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QWindow>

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
    TMainForm& OpenShown() {
        TMainForm& f = Open(TreeBook());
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
