// A reader going through the book: pages chosen in the contents tree and by
// links, Back and Forward over them, the bookmark lists opened from the menu
// and the tool bar, and the contents pane wide enough for its captions.
#include "tests/book_ui/BookUiFixture.h"

#include "platform/Messages.h"
#include "tests/support/CaseNames.h"
#include "textbook/ui/BookWidgets.h"
#include "textbook/ui/NewBookMarkUnit.h"

#include <QAction>
#include <QComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <set>

namespace fs = std::filesystem;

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
// Absolute indexes of the pages in the contents tree.
constexpr int kOne = 2, kTwo = 3, kThree = 4;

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
    // The page pane, once a load is over: its text, the tree's selection, the
    // status bar and whether Back and Forward can be pressed.
    struct Shown {
        std::string text;
        int selected;
        std::string status;
        bool back, forward;
        bool operator==(const Shown&) const = default;
    };
    friend void PrintTo(const Shown& s, std::ostream* os) {
        *os << '"' << s.text << "\" item " << s.selected << " status \"" << s.status << "\" back "
            << s.back << " forward " << s.forward;
    }
    Shown Now() {
        TMainForm& f = *form_;
        // The buttons follow the history when the engine has told its state.
        WaitFor([&] {
            return f.ToolButton1->isEnabled() ==
                       f.Page->action(QWebEnginePage::Back)->isEnabled() &&
                   f.ToolButton3->isEnabled() ==
                       f.Page->action(QWebEnginePage::Forward)->isEnabled();
        });
        return {ShownText().trimmed().toStdString(), f.AbsoluteIndex(f.ItemsTree->currentItem()),
                f.sbPanel0->text().toStdString(), f.ToolButton1->isEnabled(),
                f.ToolButton3->isEnabled()};
    }
    static Shown Page(const char* text, int item, const char* status, bool back, bool forward) {
        return {text, item, status, back, forward};
    }
    // Waits until the pane shows the page file of the item, loaded: a link's
    // own refused load may end before the page it leads to is asked for.
    bool ShowsItem(int item) {
        const QString file = QString::fromStdString(PageFileName(item));
        return WaitFor([&] { return form_->LastNavigation().endsWith(file) && AskedPageIsShown(); });
    }
    // The visited page files in the pages folder.
    std::set<std::string> PageFiles() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(form_->TempFolderPath()))
            if (PageFileItem(e.path().filename().string()) >= 0)
                out.insert(e.path().filename().string());
        return out;
    }
};

}  // namespace

TEST_F(ReadingTest, BackAndForwardWalkThePagesSeenAndTheTreeGoesAlong) {
    TMainForm& f = OpenShown(ReadingBook());
    EXPECT_EQ(Now(), Page("first page", kOne, "Страница 1", false, false));

    ASSERT_TRUE(LoadAndWait([&] { ClickItem(kTwo); }));
    EXPECT_EQ(Now(), Page("second page on", kTwo, "Страница 2", true, false));

    // A link of the page: the tree and the status bar show where it led.
    ASSERT_TRUE(
        LoadAndWait([&] { f.Page->runJavaScript("document.getElementById('go').click()"); }));
    EXPECT_EQ(Now(), Page("third page", kThree, "Страница 3", true, false));

    ASSERT_TRUE(LoadAndWait([&] { QTest::mouseClick(f.ToolButton1, Qt::LeftButton); }));
    EXPECT_EQ(Now(), Page("second page on", kTwo, "Страница 2", true, true));
    ASSERT_TRUE(LoadAndWait([&] { QTest::mouseClick(f.ToolButton1, Qt::LeftButton); }));
    EXPECT_EQ(Now(), Page("first page", kOne, "Страница 1", false, true));
    // The bookmark commands belong to the page shown.
    EXPECT_TRUE(f.N14->isEnabled());

    ASSERT_TRUE(LoadAndWait([&] { QTest::mouseClick(f.ToolButton3, Qt::LeftButton); }));
    EXPECT_EQ(Now(), Page("second page on", kTwo, "Страница 2", true, true));
    ASSERT_TRUE(LoadAndWait([&] { QTest::mouseClick(f.ToolButton3, Qt::LeftButton); }));
    EXPECT_EQ(Now(), Page("third page", kThree, "Страница 3", true, false));

    // A page chosen after a step back ends the way forward.
    ASSERT_TRUE(LoadAndWait([&] { QTest::mouseClick(f.ToolButton1, Qt::LeftButton); }));
    ASSERT_TRUE(LoadAndWait([&] { ClickItem(kOne); }));
    EXPECT_EQ(Now(), Page("first page", kOne, "Страница 1", true, false));
    ASSERT_TRUE(LoadAndWait([&] { QTest::mouseClick(f.ToolButton1, Qt::LeftButton); }));
    EXPECT_EQ(Now(), Page("second page on", kTwo, "Страница 2", true, true));

    // Each page has one file, however often it was seen, and each file is
    // noted once for the clean-up.
    EXPECT_EQ(PageFiles(), (std::set<std::string>{PageFileName(kOne), PageFileName(kTwo),
                                                  PageFileName(kThree)}));
    EXPECT_EQ(std::set<std::string>(f.TempFiles.begin(), f.TempFiles.end()).size(),
              f.TempFiles.size());
}

// The page itself (a script, the mouse's back button) can step through the
// history too; the tree follows it as well.
TEST_F(ReadingTest, AStepThePageTakesByItselfIsFollowedToo) {
    TMainForm& f = OpenShown(ReadingBook());
    ASSERT_TRUE(LoadAndWait([&] { ClickItem(kThree); }));
    ASSERT_TRUE(LoadAndWait([&] { ClickItem(kTwo); }));
    ASSERT_TRUE(WaitFor([&] { return f.ToolButton1->isEnabled(); }));
    QSignalSpy finished(f.Page, &QWebEnginePage::loadFinished);
    f.Page->runJavaScript("history.back()");
    ASSERT_TRUE(WaitFor([&] { return finished.count() > 0 && !f.Page->isLoading(); }));
    EXPECT_EQ(Now(), Page("third page", kThree, "Страница 3", true, true));
}

// Back from a generated page of the tests view: the page's name is in the
// status bar, and the contents view comes back to that page.
TEST_F(ReadingTest, BackInTheTestsViewLeadsTheContentsViewToThePage) {
    TMainForm& f = OpenShown(ReadingBook());
    ASSERT_TRUE(LoadAndWait([&] { ClickItem(kThree); }));
    ASSERT_TRUE(LoadAndWait([&] { f.ComboBox1->setCurrentIndex(1); }));
    ASSERT_TRUE(f.LastNavigation().endsWith("seektmp.htm"));
    ASSERT_TRUE(LoadAndWait([&] { QTest::mouseClick(f.ToolButton1, Qt::LeftButton); }));
    EXPECT_EQ(ShownText().trimmed(), "third page");
    EXPECT_EQ(f.sbPanel0->text(), "Страница 3");
    EXPECT_EQ(f.ContentsIndex, kThree);
    ASSERT_TRUE(LoadAndWait([&] { f.ComboBox1->setCurrentIndex(0); }));
    EXPECT_EQ(Now(), Page("third page", kThree, "Страница 3", true, true));
}

namespace {

// One page at the top level of the tree (item 1) whose files include one named
// as the viewer once named that item's page file, and a page of its own that
// opens in a new window by a link or a script.
container::Book OwnFilesBook() {
    using namespace container;
    Book b;
    b.Title = Cp("Учебник");
    Node page = Page(Cp("Страница"),
                     "<html><body><p>the page <a id=own href='tmp1.htm'>own</a> "
                     "<a id=blank href='other.htm' target='_blank'>blank</a></p></body></html>");
    page.Start = 1;
    page.Files = {{"tmp1.htm", "<html><body><p>the book's own file</p></body></html>"},
                  {"other.htm", "<html><body><p>another file of the book</p></body></html>"}};
    b.Nodes = {page};
    return b;
}

// A link or script of a page that asks for a new window.
struct NewWindowCase {
    const char* name;
    const char* script;
};
void PrintTo(const NewWindowCase& c, std::ostream* os) {
    *os << c.name;
}

class NewWindowTest : public ReadingTest, public ::testing::WithParamInterface<NewWindowCase> {};

}  // namespace

// A book may hold a file of any name its pages refer to; the viewer's own
// page files take no name of the book.
TEST_F(ReadingTest, ABooksFileIsShownWhateverItsName) {
    TMainForm& f = OpenShown(OwnFilesBook());
    EXPECT_EQ(ReadTemp("tmp1.htm"), "<html><body><p>the book's own file</p></body></html>");
    EXPECT_EQ(ShownText().trimmed(), "the page own blank");
    QSignalSpy finished(f.Page, &QWebEnginePage::loadFinished);
    f.Page->runJavaScript("document.getElementById('own').click()");
    ASSERT_TRUE(WaitFor([&] {
        return f.Page->url().fileName() == "tmp1.htm" && finished.count() > 0 &&
               !f.Page->isLoading();
    }));
    EXPECT_EQ(ShownText().trimmed(), "the book's own file");
}

// What a page would open in a new window opens in the page pane, and Back
// leads to the page again.
TEST_P(NewWindowTest, OpensInThePane) {
    TMainForm& f = OpenShown(OwnFilesBook());
    ASSERT_EQ(ShownText().trimmed(), "the page own blank");
    f.Page->runJavaScript(GetParam().script);
    ASSERT_TRUE(WaitFor([&] {
        return f.Page->url().fileName() == "other.htm" && !f.Page->isLoading();
    }));
    EXPECT_EQ(ShownText().trimmed(), "another file of the book");
    ASSERT_TRUE(WaitFor([&] { return f.ToolButton1->isEnabled(); }));
    ASSERT_TRUE(LoadAndWait([&] { QTest::mouseClick(f.ToolButton1, Qt::LeftButton); }));
    EXPECT_EQ(Now(), Page("the page own blank", 1, "Страница", false, true));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewWindowTest,
    ::testing::Values(NewWindowCase{"blank_target", "document.getElementById('blank').click()"},
                      NewWindowCase{"window_open", "window.open('other.htm')"}),
    testnames::PrintedName());

namespace {

// A start page and three pages that a page's script may open by name.
container::Book ScriptLinksBook() {
    using namespace container;
    Book b;
    b.Title = Cp("Учебник");
    Node first = Page(Cp("Первая"), "<html><body><p>first page</p></body></html>");
    first.Start = 1;
    b.Nodes = {first, Page(Cp("Третья"), "<html><body><p>third page</p></body></html>"),
               Page("Second", "<html><body><p>second page</p></body></html>"),
               Page(Cp("Глава 3"), "<html><body><p>chapter page</p></body></html>")};
    return b;
}

// A page's script that opens a command link, and the page it leads to.
struct ScriptLinkCase {
    const char* name;
    const char* script;
    int item;
    const char* text;
    const char* status;
};
void PrintTo(const ScriptLinkCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptLinkTest : public ReadingTest, public ::testing::WithParamInterface<ScriptLinkCase> {};

}  // namespace

// A page's script may open a command link as a clicked link does; the page
// it names is shown, the tree and the status bar going along.
TEST_P(ScriptLinkTest, ReachesThePageAClickedLinkWould) {
    TMainForm& f = OpenShown(ScriptLinksBook());
    ASSERT_EQ(ShownText().trimmed(), "first page");
    f.Page->runJavaScript(QString::fromUtf8(GetParam().script));
    ASSERT_TRUE(ShowsItem(GetParam().item));
    EXPECT_EQ(Now(), Page(GetParam().text, GetParam().item, GetParam().status, true, false));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptLinkTest,
    ::testing::Values(
        ScriptLinkCase{"window_open_cyrillic", "window.open('quorvel://Третья')", 2,
                       "third page", "Третья"},
        ScriptLinkCase{"location_href_cyrillic", "location.href = 'quorvel://Третья'", 2,
                       "third page", "Третья"},
        ScriptLinkCase{"window_open_latin", "window.open('quorvel://Second/')", 3, "second page",
                       "Second"},
        ScriptLinkCase{"location_href_latin", "location.href = 'quorvel://Second'", 3,
                       "second page", "Second"},
        ScriptLinkCase{"location_assign_blank", "location.assign('quorvel://Глава 3')", 4,
                       "chapter page", "Глава 3"}),
    testnames::PrintedName());

namespace {

// How the page shown was reached, from the item clicked before.
struct ReachedCase {
    const char* name;
    int before;
    std::function<void(TMainForm&)> reach;
    int item;
    const char* text;
    const char* status;
};
void PrintTo(const ReachedCase& c, std::ostream* os) {
    *os << c.name;
}

class ViewSwitchTest : public ReadingTest, public ::testing::WithParamInterface<ReachedCase> {};

}  // namespace

// The contents view comes back from the tests view to the page last shown,
// however the reader reached it.
TEST_P(ViewSwitchTest, TheContentsViewComesBackToThePageLastShown) {
    TMainForm& f = OpenShown(ReadingBook());
    const ReachedCase& c = GetParam();
    ASSERT_TRUE(LoadAndWait([&] { ClickItem(c.before); }));
    c.reach(f);
    ASSERT_TRUE(ShowsItem(c.item));
    ASSERT_TRUE(LoadAndWait([&] { f.ComboBox1->setCurrentIndex(1); }));
    ASSERT_TRUE(LoadAndWait([&] { f.ComboBox1->setCurrentIndex(0); }));
    EXPECT_EQ(ShownText().trimmed().toStdString(), c.text);
    EXPECT_EQ(f.AbsoluteIndex(f.ItemsTree->currentItem()), c.item);
    EXPECT_EQ(f.sbPanel0->text().toStdString(), c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewSwitchTest,
    ::testing::Values(
        ReachedCase{"clicked_link", kTwo,
                    [](TMainForm& f) {
                        f.Page->runJavaScript("document.getElementById('go').click()");
                    },
                    kThree, "third page", "Страница 3"},
        ReachedCase{"script_link", kTwo,
                    [](TMainForm& f) {
                        f.Page->runJavaScript("location.href = 'quorvel://Страница 3'");
                    },
                    kThree, "third page", "Страница 3"},
        ReachedCase{"home_button", kThree,
                    [](TMainForm& f) { QTest::mouseClick(f.ToolButton5, Qt::LeftButton); }, kOne,
                    "first page", "Страница 1"}),
    testnames::PrintedName());

namespace {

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

namespace {

// The contents pane at its default width, in one of the fonts the package
// installs (scripts/setup-deps.sh), over a book's captions.
struct WidthCase {
    const char* font;
    // "demo": the demo textbook; "long": a caption past any sensible width;
    // "short": captions narrower than the designed pane.
    const char* book;
};
void PrintTo(const WidthCase& c, std::ostream* os) {
    *os << c.book << '_' << QString(c.font).replace(' ', '_').toStdString();
}

class ContentsWidthTest : public BookUiTest, public ::testing::WithParamInterface<WidthCase> {
protected:
    void SetUp() override {
        BookUiTest::SetUp();
        appFont_ = QApplication::font();
        QFont font = appFont_;
        font.setFamily(GetParam().font);
        QApplication::setFont(font);
    }
    void TearDown() override {
        BookUiTest::TearDown();
        QApplication::setFont(appFont_);
    }
    QFont appFont_;
};

}  // namespace

TEST_P(ContentsWidthTest, TheTreeShowsWholeCaptionsOrScrollsPastTheLimit) {
    const std::string book = GetParam().book;
    if (book == "demo") {
        bytes_ = ReadWholeFile(std::string(VESKOR_BUILD_DIR) + "/samples/demo.book");
        form_ = std::make_unique<TMainForm>(BookBlob(bytes_));
    } else {
        container::Book b = ReadingBook();
        if (book == "long")
            b.Nodes[0].Children[0].Name =
                Cp("Страница с названием, которое длиннее любой разумной ширины содержания");
        Open(b);
    }
    TMainForm& f = *form_;
    ASSERT_TRUE(f.BookLoaded());
    ASSERT_EQ(QFontInfo(f.ItemsTree->font()).family(), GetParam().font)
        << "the package's fonts are not installed";
    f.resize(1000, 700);
    f.show();
    f.ItemsTree->expandAll();
    QApplication::processEvents();

    const int pane = f.Splitter1->sizes().value(0);
    const bool scrolls = f.ItemsTree->horizontalScrollBar()->maximum() > 0;
    if (book == "long") {
        EXPECT_EQ(pane, kContentsWidthLimit);
        EXPECT_TRUE(scrolls);
    } else {
        EXPECT_FALSE(scrolls) << "pane " << pane;
        EXPECT_LE(pane, kContentsWidthLimit);
        if (book == "short") {
            EXPECT_EQ(pane, kContentsWidth);
        }
    }
    // The column holds every caption whole, the tree scrolling to it or not.
    for (QTreeWidgetItemIterator it(f.ItemsTree); *it; ++it) {
        int depth = 1;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
            ++depth;
        QFont font = f.ItemsTree->font();
        font.setBold(*it == f.TreeItemAt(0));
        const int caption = QFontMetrics(font).horizontalAdvance((*it)->text(0));
        EXPECT_GE(f.ItemsTree->header()->sectionSize(0),
                  depth * f.ItemsTree->indentation() + caption)
            << (*it)->text(0).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ContentsWidthTest,
                         ::testing::Values(WidthCase{"DejaVu Sans", "demo"},
                                           WidthCase{"Liberation Sans", "demo"},
                                           WidthCase{"DejaVu Sans", "long"},
                                           WidthCase{"DejaVu Sans", "short"}),
                         testnames::PrintedName());
