// A reader going through the book: the bookmark lists opened from the menu
// and the tool bar.
#include "tests/book_ui/BookUiFixture.h"

#include "platform/Messages.h"
#include "tests/support/CaseNames.h"
#include "textbook/ui/BookWidgets.h"
#include "textbook/ui/NewBookMarkUnit.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace {

// Раздел { Страница 1 (start), Страница 2 (a link to page 3) },
// Страница 3, Тест at the top level.
container::Book ReadingBook() {
    using namespace container;
    Book b;
    b.Title = Cp("Учебник");
    Node one = Page(Cp("Страница 1"), "<html><body><p>first page</p></body></html>");
    one.Start = 1;
    Node two =
        Page(Cp("Страница 2"), Cp("<html><head><meta http-equiv='Content-Type' "
                                  "content='text/html; charset=windows-1251'></head><body>"
                                  "<p>second page <a id=go href=\"quorvel://Страница 3\">on</a></p>"
                                  "</body></html>"));
    b.Nodes = {
        Section(Cp("Раздел"), {one, two}),
        Page(Cp("Страница 3"), "<html><body><p>third page</p></body></html>"),
        TestNode(Cp("Тест"), "S"),
    };
    return b;
}
// The absolute index of page 2 in the contents tree.
constexpr int kTwo = 3;

class ReadingTest : public BookUiTest {
protected:
    TMainForm& OpenShown(const container::Book& book) {
        TMainForm& f = Open(book);
        f.resize(1000, 700);
        f.show();
        EXPECT_TRUE(WaitPageLoaded());
        return f;
    }
    // A click on the item's caption, as the reader clicks it.
    void ClickItem(int index) {
        QTreeWidgetItem* item = form_->TreeItemAt(index);
        form_->ItemsTree->scrollToItem(item);
        const QPoint at = form_->ItemsTree->visualItemRect(item).center();
        QTest::mouseClick(form_->ItemsTree->viewport(), Qt::LeftButton, {}, at);
    }
};

// How the list of bookmarks is left empty before one is added.
struct EmptyListCase {
    const char* name;
    bool storedBefore;  // one bookmark stored before the start, deleted while running
};
void PrintTo(const EmptyListCase& c, std::ostream* os) {
    *os << c.name;
}

class BookmarkListTest : public ReadingTest, public ::testing::WithParamInterface<EmptyListCase> {
protected:
    // Opens the menu "Закладка" and its submenu "Список" with the mouse, as
    // the reader does; true when the list came on the screen within ms
    // milliseconds. Closes both.
    bool OpenListFromTheMenu(int ms) {
        TMainForm& f = *form_;
        QMenuBar* bar = f.menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(f.N13->menuAction()).center());
        EXPECT_TRUE(WaitFor([&] { return Exposed(f.N13); }));
        const QPoint item = f.N13->actionGeometry(f.N15->menuAction()).center();
        QTest::mouseMove(f.N13, item);
        QTest::mouseClick(f.N13, Qt::LeftButton, {}, item);
        const bool shown = WaitFor([&] { return Exposed(f.N15); }, ms);
        CloseMenus();
        return shown;
    }
    // The same for the drop-down list of the "Закладки" tool button.
    bool OpenListFromTheToolBar(int ms) {
        TMainForm& f = *form_;
        // The button's menu runs a loop of its own until it closes: it is
        // looked at and closed from inside that loop.
        bool shown = false;
        QElapsedTimer waited;
        waited.start();
        QTimer look;
        look.setInterval(20);
        QObject::connect(&look, &QTimer::timeout, [&] {
            shown = shown || Exposed(f.ReopenBookMenu);
            if (shown || waited.elapsed() > ms)
                CloseMenus();
        });
        look.start();
        QTest::mouseClick(f.ToolButton8, Qt::LeftButton);
        WaitFor([&] { return shown || waited.elapsed() > ms; });
        look.stop();
        CloseMenus();
        return shown;
    }
    // How long a list may take to come, and how long one that must not come
    // is watched for.
    static constexpr int kShows = 20000, kStaysShut = 1000;
    static bool Exposed(QWidget* w) {
        return w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed();
    }
    void CloseMenus() {
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            QApplication::processEvents();
        }
        WaitFor([&] { return !form_->N13->isVisible(); });
    }
};

}  // namespace

TEST_P(BookmarkListTest, TheListsOpenOnceTheyHoldABookmark) {
    if (GetParam().storedBefore) {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\Quorvel\\EBook\\" + Cp("Учебник"), true));
        reg.WriteString("BookMark1", Cp("Страница 3"));
        reg.WriteString("BookMarkComm1", "");
    }
    TMainForm& f = OpenShown(ReadingBook());
    f.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return f.isActiveWindow(); }));
    if (GetParam().storedBefore) {
        ASSERT_TRUE(OpenListFromTheMenu(kShows));
        f.wb2BeforeNavigate2("rbook://1/");
    }
    // Nothing to list: neither list opens, and neither is broken by trying.
    EXPECT_FALSE(OpenListFromTheMenu(kStaysShut));
    EXPECT_FALSE(OpenListFromTheToolBar(kStaysShut));

    ClickItem(kTwo);
    MessageScript script;
    script.Dialog([](QDialog& d) {
        static_cast<TNewBookMarkForm&>(d).Memo1->setPlainText(QStringLiteral("заметка"));
        return int(QDialog::Accepted);
    });
    f.N14->trigger();
    ASSERT_EQ(f.N15->actions().size(), 1);

    EXPECT_TRUE(OpenListFromTheMenu(kShows));
    EXPECT_TRUE(OpenListFromTheToolBar(kShows));
    EXPECT_TRUE(OpenListFromTheMenu(kShows));
    EXPECT_EQ(f.N15->actions().value(0)->text(), QStringLiteral("Страница 2"));
}

INSTANTIATE_TEST_SUITE_P(Cases, BookmarkListTest,
                         ::testing::Values(EmptyListCase{"added_while_running", false},
                                           EmptyListCase{"all_deleted_then_added", true}),
                         testnames::PrintedName());
