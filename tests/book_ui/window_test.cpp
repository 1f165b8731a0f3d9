// The textbook window driven as a reader drives it: trees, links, the test
// hand-off, results, bookmarks, help pictures, colour schemes, no-copy mode.
#include "tests/book_ui/BookUiFixture.h"

#include "common/ResBundle.h"
#include "common/ResultFiles.h"
#include "platform/ExeResources.h"
#include "platform/Messages.h"
#include "platform/Shell.h"
#include "textbook/core/TestHandOff.h"
#include "textbook/ui/BookWidgets.h"
#include "textbook/ui/ImageButton.h"
#include "textbook/ui/NewBookMarkUnit.h"
#include "tests/support/CaseNames.h"
#include "tests/support/ShownTexts.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Section A { Page A1 (start), Test T1, Section B { Page B1, Test T2 } },
// Page P2 with command links, Test T0 at the top level.
container::Book SampleBook(uint8_t scheme = 0, uint8_t noCopy = 0) {
    using namespace container;
    // The contents view numbers its items depth-first from the title root: 0 title, 1 Раздел A, 2
    // Страница A1, 3 Раздел B, 4 Страница B1, 5 Страница P2. The tests have no row there, and the
    // other tests use these absolute indexes.
    Book b;
    b.Title = Cp("Учебник");
    // Both flags come from the arguments, so one builder serves the colour-scheme and no-copy
    // checks as well as the default book, which has scheme 0 and copying allowed.
    b.ColorScheme = scheme;
    b.NoCopy = noCopy;
    Node a1 = Page(Cp("Страница A1"), "<html><body><p id=t>A1 text</p></body></html>");
    // Marks A1 as the start page, so the window opens on absolute index 2 and HomeIndex is 2.
    a1.Start = 1;
    // A page's files go into the pages' folder when the page is shown, which is why pic.gif is
    // there right after opening.
    a1.Files = {{"pic.gif", "GIF89a"}};
    Node b1 = Page(Cp("Страница B1"), "<html><body>B1 words</body></html>");
    const std::string links = Cp(
        "<html><head><meta http-equiv='Content-Type' content='text/html; charset=windows-1251'>"
        "</head><body>"
        "<a id=bm href=\"rbook://1\">bookmark</a> "
        "<a id=rr href=\"rrest://1\">result</a> "
        "<a id=qp href=\"quorvel://Страница B1\">page</a> "
        "<a id=qt href=\"quorvel://Тест 1\">test</a>"
        "</body></html>");
    // Tests sit at three depths, so the tests view and TestList see one test directly in Раздел A,
    // one in Раздел B and one at the top level.
    b.Nodes = {
        Section(Cp("Раздел A"), {a1, TestNode(Cp("Тест 1"), "STREAM-1"),
                                 Section(Cp("Раздел B"), {b1, TestNode(Cp("Тест 2"), "S2")})}),
        Page(Cp("Страница P2"), links),
        TestNode(Cp("Тест 0"), "S0"),
    };
    return b;
}

// QTreeWidgetItemIterator walks every item depth-first, collapsed or not, so the list follows the
// absolute indexes whatever is expanded.
std::vector<std::string> WidgetTexts(QTreeWidget* tree) {
    std::vector<std::string> out;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        out.push_back((*it)->text(0).toStdString());
    return out;
}

// Only the name, test and scores vary; the question counts and grade are fixed, so records differ
// only where a case needs them to.
BookResultRecord Result(const std::string& name, const std::string& test, double scored,
                        double possible) {
    BookResultRecord r;
    r.ExamineeName = name;
    r.TestTitle = test;
    r.Scored = scored;
    r.Possible = possible;
    r.QuestionCount = 10;
    r.FullMarksCount = 7;
    r.GradeText = Cp("хорошо");
    return r;
}

// The count, the byte length and the buffer are written together because the window reads the
// three as one set. An empty vector still writes a count of 0 and a length of 0.
void StoreResults(const std::string& key, const std::vector<BookResultRecord>& records) {
    std::string buffer;
    for (const auto& r : records)
        AppendBookResult(buffer, r);
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteInteger("ResultCnt", int32_t(records.size()));
    reg.WriteInteger("ResultLength", int32_t(buffer.size()));
    reg.WriteBinaryData("ResultBuffer", buffer);
}

// Turns the book's $00BBGGRR notation into Qt's red, green, blue order: 0xDAC0BE gives red 0xBE,
// green 0xC0 and blue 0xDA.
QColor Rgb(uint32_t bbggrr) {
    return QColor(int(bbggrr & 0xFF), int((bbggrr >> 8) & 0xFF), int((bbggrr >> 16) & 0xFF));
}

}  // namespace

TEST_F(BookUiTest, ContentsViewHasSectionsAndPagesAndShowsTheStartPage) {
    TMainForm& f = Open(SampleBook());
    EXPECT_EQ(WidgetTexts(f.ItemsTree),
              (std::vector<std::string>{"Учебник", "Раздел A", "Страница A1", "Раздел B",
                                        "Страница B1", "Страница P2"}));
    // Index 2 because the title root is item 0 and Раздел A is item 1.
    EXPECT_EQ(f.HomeIndex, 2);
    EXPECT_EQ(f.AbsoluteIndex(f.ItemsTree->currentItem()), 2);
    // The page file is named after the item's absolute index and holds the page's HTML as it was
    // stored.
    EXPECT_EQ(ReadTemp(PageFileName(2)), "<html><body><p id=t>A1 text</p></body></html>");
    EXPECT_TRUE(f.LastNavigation().endsWith(QString::fromStdString(PageFileName(2))));
    EXPECT_EQ(ReadTemp("pic.gif"), "GIF89a");
    // Three tests, the top-level one included, with the section tests listed first.
    ASSERT_EQ(f.TestList.size(), 3u);
    EXPECT_EQ(f.TestList[0].Name, Cp("Тест 1"));
    // The view chooser shows only when a book is loaded, unlike with the damaged containers below.
    EXPECT_TRUE(f.ComboBox1->isVisibleTo(&f));
}

TEST_F(BookUiTest, TestsViewShowsSectionsExpandedAndTheTestsPage) {
    TMainForm& f = Open(SampleBook());
    // Index 1 rebuilds the tree with sections only, so pages and tests leave the widget.
    f.ComboBox1->setCurrentIndex(1);
    EXPECT_EQ(WidgetTexts(f.ItemsTree),
              (std::vector<std::string>{"Учебник", "Раздел A", "Раздел B"}));
    // Only items with children are sections here, and each of them must come expanded.
    for (QTreeWidgetItemIterator it(f.ItemsTree); *it; ++it)
        if ((*it)->childCount() > 0) {
            EXPECT_TRUE((*it)->isExpanded()) << (*it)->text(0).toStdString();
        }
    // The root lists every test of the book, the top-level one included.
    const std::string page = ReadTemp("seektmp.htm");
    for (const char* name : {"Тест 1", "Тест 2", "Тест 0"})
        EXPECT_NE(page.find(Cp(name)), std::string::npos) << name;
    // A section lists only the tests placed directly under it.
    f.SelectItem(2);
    f.ItemsTreeClick();
    const std::string section = ReadTemp("seektmp.htm");
    EXPECT_NE(section.find(Cp("Тест 2")), std::string::npos);
    EXPECT_EQ(section.find(Cp("Тест 1")), std::string::npos);
}

TEST_F(BookUiTest, SwitchingViewsRestoresExpandedSectionsAndSelection) {
    TMainForm& f = Open(SampleBook());
    // Expands the sections straight on the widget items; the round trip below must carry these
    // states, whoever set them.
    f.TreeItemAt(1)->setExpanded(true);
    f.TreeItemAt(3)->setExpanded(true);
    f.SelectItem(4);
    f.ItemsTreeClick();
    // Goes to the tests view and back, which rebuilds the contents tree from the window's own
    // record.
    f.ComboBox1->setCurrentIndex(1);
    f.ComboBox1->setCurrentIndex(0);
    EXPECT_TRUE(f.TreeItemAt(1)->isExpanded());
    EXPECT_TRUE(f.TreeItemAt(3)->isExpanded());
    EXPECT_EQ(f.AbsoluteIndex(f.ItemsTree->currentItem()), 4);
    // The restored selection also shows its page again.
    EXPECT_EQ(ShownFile(), "<html><body>B1 words</body></html>");
    // One five-byte record per item, the last one included.
    const std::string cfg = ReadTemp("tree.cfg");
    // Six items of five bytes make 30 bytes.
    ASSERT_EQ(cfg.size(), 6u * 5u);
    // Item 3's record starts at byte 15, and its fifth byte, byte 19, holds the expanded flag.
    EXPECT_EQ(cfg[5 * 3 + 4], 1);  // Section B expanded
}

TEST_F(BookUiTest, RawCommandTextKeepsWhatTheLinkSaid) {
    struct Case {
        QUrl url;
        std::string raw;
        LinkName given;
    };
    // The escaped forms are decoded once: A%2541%2B becomes A%41+, so a % that is still in the
    // href stays as written. Addresses of other schemes, web or local files, give an empty Raw.
    const Case cases[] = {
        // The form the page's script hands over: the raw href escaped whole.
        {QUrl::fromEncoded("rbook:rbook%3A%2F%2F1"), "rbook://1", LinkName::AsWritten},
        {QUrl::fromEncoded("quorvel:quorvel%3A%2F%2F%D0%A2%D0%B5%D1%81%D1%82%201"),
         Cp("quorvel://Тест 1"), LinkName::AsWritten},
        {QUrl::fromEncoded("quorvel:quorvel%3A%2F%2FA%2541%2B"), "quorvel://A%41+",
         LinkName::AsWritten},
        // A window a page's script opens: the name comes as a host name,
        // lower-cased, a Cyrillic one in its punycode form.
        {QUrl(QStringLiteral("quorvel://Третья")), Cp("quorvel://третья"), LinkName::Lowered},
        {QUrl::fromEncoded("quorvel://xn--e1avfc4cs/"), Cp("quorvel://третья/"),
         LinkName::Lowered},
        {QUrl("quorvel://Second/"), "quorvel://second/", LinkName::Lowered},
        {QUrl(QStringLiteral("quorvel:Третья")), Cp("quorvel:Третья"), LinkName::AsWritten},
        {QUrl("http://example.org/"), "", LinkName::AsWritten},
        {QUrl::fromLocalFile("/tmp/tmp.htm"), "", LinkName::AsWritten},
    };
    // Raw is the command text as received, and Given says whether its name kept its letter case or
    // came lowered.
    for (const Case& c : cases) {
        const TBookPage::CommandText command = TBookPage::CommandOf(c.url);
        EXPECT_EQ(command.Raw, c.raw) << c.url.toString().toStdString();
        EXPECT_EQ(command.Given, c.given) << c.url.toString().toStdString();
    }
}

TEST_F(BookUiTest, ClickedCommandLinksReachTheDispatcherWithTheirRawText) {
    TMainForm& f = Open(SampleBook());
    {
        // Two bookmarks, so deleting number 1 can be told apart from deleting all of them.
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(Key(), true));
        reg.WriteString("BookMark1", Cp("Страница B1"));
        reg.WriteString("BookMark2", Cp("Страница A1"));
    }
    StoreResults(Key(), {Result(Cp("Иванов"), Cp("Тест 1"), 5, 10)});
    // The responder records each shell request and reports success, so no outside program runs.
    std::vector<ShellRequest> started;
    SetShellResponder([&](const ShellRequest& r) {
        started.push_back(r);
        return true;
    });
    struct Case {
        const char* linkId;
        std::function<bool()> done;
    };
    // Each case holds a check of what its link leads to: the bookmark goes, the only result goes
    // (count 0), or B1 at index 4 is selected and its file is shown.
    const Case cases[] = {
        {"bm",
         [&] {
             Registry reg;
             return reg.OpenKey(Key(), false) && !reg.ValueExists("BookMark1") &&
                    reg.ValueExists("BookMark2");
         }},
        {"rr",
         [&] {
             Registry reg;
             return reg.OpenKey(Key(), false) && reg.ReadInteger("ResultCnt") == 0;
         }},
        {"qp",
         [&] {
             return f.AbsoluteIndex(f.ItemsTree->currentItem()) == 4 &&
                    f.LastNavigation().endsWith(QString::fromStdString(PageFileName(4)));
         }},
    };
    // The start page must be loaded first, or the first reload could race with it.
    ASSERT_TRUE(WaitPageLoaded());
    for (const Case& c : cases) {
        // The links page is reloaded each round because the previous command may have navigated
        // away from it.
        ASSERT_TRUE(LoadAndWait([&] {
            f.SelectItem(5);
            f.ItemsTreeClick();
        })) << c.linkId;
        // The links page, not a page still on its way out.
        auto present = std::make_shared<bool>(false);
        // runJavaScript answers asynchronously, so the flag lives in a shared_ptr that the
        // callback can still reach after this lambda returns, and the lambda is polled.
        ASSERT_TRUE(WaitFor([&] {
            f.Page->runJavaScript(QString("document.getElementById('%1') !== null").arg(c.linkId),
                                  [present](const QVariant& v) { *present = v.toBool(); });
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            return *present;
        })) << c.linkId;
        QSignalSpy dispatched(f.Page, &TBookPage::commandDispatched);
        f.Page->runJavaScript(QString("document.getElementById('%1').click();").arg(c.linkId));
        ASSERT_TRUE(WaitFor([&] { return dispatched.count() > 0; })) << c.linkId;
        // On failure the raw command text that was dispatched is printed.
        EXPECT_TRUE(c.done()) << c.linkId << " raw "
                              << dispatched.at(0).at(0).toString().toStdString();
    }
    // The qp link wrote B1's page file under its absolute index 4.
    EXPECT_EQ(ReadTemp(PageFileName(4)), "<html><body>B1 words</body></html>");
    // An empty responder ends the recording, so later tests are not affected.
    SetShellResponder({});
}

class HandOffTest : public BookUiTest {
protected:
    // The extracted testing module: a copy of a real program file.
    void PlaceProgram() {
        // Uses the built testing module if it exists and this test's own executable otherwise, so
        // the resources are always written into a real program file.
        const std::string veskor = std::string(VESKOR_BUILD_DIR) + "/testing/veskor";
        const std::string source =
            std::filesystem::exists(veskor) ? veskor : std::string("/proc/self/exe");
        WriteWholeFile(Program("veskor.exe"), ReadWholeFile(source));
        ::chmod(Program("veskor.exe").c_str(), 0755);
    }
};

TEST_F(HandOffTest, TestLinkWritesTheFourResourcesAndStartsTheProgram) {
    TMainForm& f = Open(SampleBook());
    // Two of the names differ only in letter case and count as one examinee, as the BOOKUSER size
    // below shows.
    StoreResults(Key(), {Result(Cp("Иванов Иван"), Cp("Тест 1"), 5, 10),
                         Result(Cp("ИВАНОВ ИВАН"), Cp("Тест 2"), 1, 10),
                         Result(Cp("Петров"), Cp("Тест 1"), 2, 10)});
    PlaceProgram();
    std::vector<ShellRequest> started;
    SetShellResponder([&](const ShellRequest& r) {
        started.push_back(r);
        return true;
    });
    // The link carries a trailing slash, and Тест 1's stream is still chosen, as TEST1 shows.
    EXPECT_TRUE(f.wb2BeforeNavigate2(Cp("quorvel://Тест 1/")));
    SetShellResponder({});

    ResourceFile exe(Program("veskor.exe"));
    // TEST1 holds the chosen test's stream, here the one given to Тест 1.
    EXPECT_EQ(exe.Read(RT_RCDATA_TYPE, "TEST1"), std::optional<std::string>("STREAM-1"));
    EXPECT_EQ(exe.Read(RT_RCDATA_TYPE, "BOOKNAME"),
              std::optional<std::string>(std::string("\x07\0\0\0", 4) + Cp("Учебник")));
    EXPECT_EQ(exe.Read(RT_RCDATA_TYPE, "BOOKCFG"), std::optional<std::string>(std::string(29, '\0')));
    // Two distinct names (letter case aside): records of 4 + 4 + (len + 1) + 16 bytes.
    const auto users = exe.Read(RT_RCDATA_TYPE, "BOOKUSER");
    ASSERT_TRUE(users.has_value());
    // The fixed part of a record is 4 + 4 + 16 = 24 bytes; the 11-character merged name adds 12
    // with its terminator, and the 6-character name adds 7.
    EXPECT_EQ(users->size(), (24u + 12u) + (24u + 7u));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].path, Program("veskor.exe"));
    // The program is started with no arguments; what it needs is in its resources.
    EXPECT_TRUE(started[0].args.empty());
    // The run's private folder, the testing module's temp folder too.
    EXPECT_EQ(started[0].workDir, TempPath());
    // The working folder sits two levels below the fixture's temp root, inside this run's private
    // folder.
    EXPECT_EQ(std::filesystem::path(started[0].workDir).parent_path().parent_path(),
              std::filesystem::path(temp_));
}

TEST_F(HandOffTest, WithoutStoredResultsNoExamineeListIsWritten) {
    TMainForm& f = Open(SampleBook());
    PlaceProgram();
    SetShellResponder([](const ShellRequest&) { return true; });
    f.wb2BeforeNavigate2(Cp("quorvel://Тест 2"));
    SetShellResponder({});
    ResourceFile exe(Program("veskor.exe"));
    EXPECT_EQ(exe.Read(RT_RCDATA_TYPE, "TEST1"), std::optional<std::string>("S2"));
    // With no stored results the BOOKUSER resource is missing altogether, rather than present and
    // empty.
    EXPECT_FALSE(exe.Read(RT_RCDATA_TYPE, "BOOKUSER").has_value());
}

TEST_F(HandOffTest, AMissingProgramStartsNothingAndSaysNothing) {
    TMainForm& f = Open(SampleBook());
    // Without the program file the test link does nothing: no start and no message.
    std::filesystem::remove(Program("veskor.exe"));
    MessageScript script;
    int starts = 0;
    SetShellResponder([&](const ShellRequest&) { return ++starts, true; });
    f.wb2BeforeNavigate2(Cp("quorvel://Тест 1"));
    SetShellResponder({});
    EXPECT_EQ(starts, 0);
    EXPECT_TRUE(script.Shown().empty());
}

TEST_F(HandOffTest, AFailedWriteSaysSoOnceKeepsTheProgramWholeAndStartsIt) {
    TMainForm& f = Open(SampleBook());
    StoreResults(Key(), {Result(Cp("Иванов Иван"), Cp("Тест 1"), 5, 10)});
    PlaceProgram();
    const std::string before = ReadWholeFile(Program("veskor.exe"));
    MessageScript script;
    int starts = 0;
    SetShellResponder([&](const ShellRequest&) { return ++starts, true; });
    {
        // The program with the test no longer fits: its new file fails half-way.
        ScopedFileSizeLimit full(before.size() + 4);
        f.wb2BeforeNavigate2(Cp("quorvel://Тест 1"));
    }
    SetShellResponder({});

    // Exactly one message, with the text checked below.
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text, QString::fromUtf8("Ошибка при создании исполняемого файла."));
    // The program on disk is byte for byte what it was before.
    EXPECT_EQ(ReadWholeFile(Program("veskor.exe")), before);
    // No side file carrying the program's name is left in the programs' folder after the failed
    // write.
    for (const auto& e : std::filesystem::directory_iterator(form_->ProgramFolderPath()))
        EXPECT_EQ(e.path().filename().string().find(".veskor.exe"), std::string::npos) << e.path();
    // As with any failed commit, the start goes on with the program as it was.
    EXPECT_EQ(starts, 1);
}

TEST_F(BookUiTest, ResultsPageListsTheStoredRows) {
    // Scheme 2 is used so the table's colour can be checked in the page.
    TMainForm& f = Open(SampleBook(2));
    f.N19Click();
    // With no results stored, the page has no header row.
    EXPECT_EQ(ReadTemp("seektmp.htm").find(Cp("Фамилия Имя Отчество")), std::string::npos);
    StoreResults(Key(), {Result(Cp("Иванов"), Cp("Тест 1"), 5, 10),
                         Result(Cp("Петров"), Cp("Тест 2"), 1, 0)});
    f.N19Click();
    const std::string page = ReadTemp("seektmp.htm");
    // 50.00 is 5 of 10 as a percentage. #86BCDC is scheme 2's pane colour $DCBC86 written in red,
    // green, blue order. The second row has 0 possible points and must still be listed.
    for (const char* text : {"Фамилия Имя Отчество", "Иванов", "Петров", "50.00", "#86BCDC"})
        EXPECT_NE(page.find(Cp(text)), std::string::npos) << text;
    EXPECT_NE(page.find("rrest://2"), std::string::npos);
    EXPECT_EQ(page.find("rrest://3"), std::string::npos);
}

TEST_F(BookUiTest, DeletingResultsRewritesTheThreeValues) {
    struct Case {
        int stored;
        std::string target;
        int countAfter;
        bool message;
    };
    // In order: deleting the only row; deleting row 2 of 2 with a trailing slash; a row number
    // past the end, which changes nothing and says nothing; and a number that cannot be read,
    // which changes nothing and shows one message.
    const Case cases[] = {
        {1, "rrest://1", 0, false},
        {2, "rrest://2/", 1, false},
        {1, "rrest://5", 1, false},
        {1, "rrest://x", 1, true},
    };
    TMainForm& f = Open(SampleBook());
    for (const Case& c : cases) {
        std::vector<BookResultRecord> records;
        for (int i = 0; i < c.stored; ++i)
            records.push_back(Result(Cp("Ученик ") + char('1' + i), Cp("Тест 1"), i, 10));
        StoreResults(Key(), records);
        MessageScript script;
        EXPECT_TRUE(f.wb2BeforeNavigate2(c.target));
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(Key(), false));
        EXPECT_EQ(reg.ReadInteger("ResultCnt"), c.countAfter) << c.target;
        const std::string buffer = reg.ReadBinaryData("ResultBuffer");
        // After every case the length value must match the buffer actually stored.
        EXPECT_EQ(reg.ReadInteger("ResultLength"), int32_t(buffer.size())) << c.target;
        // The buffer must parse into exactly the stored count of records.
        const ResultBufferWalk walk = WalkResultBuffer(buffer, c.countAfter);
        ASSERT_EQ(walk.Entries.size(), size_t(c.countAfter));
        if (c.countAfter > 0) {
            // When a row remains it is the first stored record, because only row 2 or a missing
            // row was targeted.
            EXPECT_EQ(walk.Entries[0].Record, records[0]);
        }
        EXPECT_EQ(script.Shown().size(), c.message ? 1u : 0u) << c.target;
    }
}

class BookmarkTest : public BookUiTest {
protected:
    // Selects the page, queues a handler that fills the dialog's comment and accepts, then opens
    // the dialog through N10Click.
    void AddFor(TMainForm& f, int item, const QString& comment, MessageScript& script) {
        f.SelectItem(item);
        f.ItemsTreeClick();
        script.Dialog([comment](QDialog& d) {
            static_cast<TNewBookMarkForm&>(d).Memo1->setPlainText(comment);
            return int(QDialog::Accepted);
        });
        f.N10Click();
    }
    // Gives nullopt when the key or the value is missing, so tests can check that a value was
    // deleted.
    std::optional<std::string> Value(const std::string& name) {
        Registry reg;
        if (!reg.OpenKey(Key(), false) || !reg.ValueExists(name))
            return std::nullopt;
        return reg.ReadString(name);
    }
};

TEST_F(BookmarkTest, NewBookmarkIsStoredListedAndMarksItsPage) {
    TMainForm& f = Open(SampleBook());
    MessageScript script;
    AddFor(f, 4, "первая\nвторая", script);
    EXPECT_EQ(Value("BookMark1"), Cp("Страница B1"));
    // The comment's line break is stored as CR LF.
    EXPECT_EQ(Value("BookMarkComm1"), Cp("первая\r\nвторая"));
    // The bookmarked page's item takes the bookmark picture.
    EXPECT_EQ(f.Tree().Items[4].ImageIndex, kImageBookmarked);
    EXPECT_TRUE(f.N16->isEnabled());
    // The bookmark shows in both menus, one action each.
    ASSERT_EQ(f.N15->actions().size(), 1);
    ASSERT_EQ(f.ReopenBookMenu->actions().size(), 1);
    EXPECT_EQ(f.N15->actions()[0]->text(), QStringLiteral("Страница B1"));
    // The menu item opens its page.
    f.SelectItem(2);
    f.N15->actions()[0]->trigger();
    EXPECT_EQ(f.AbsoluteIndex(f.ItemsTree->currentItem()), 4);
    // A dialog that is cancelled writes nothing.
    AddFor(f, 2, "x", script);
    // This handler answers the next dialog with Rejected, so the third bookmark number is never
    // written.
    script.Dialog([](QDialog&) { return int(QDialog::Rejected); });
    f.SelectItem(5);
    f.N10Click();
    EXPECT_FALSE(Value("BookMark3").has_value());
}

TEST_F(BookmarkTest, EleventhBookmarkBecomesNumberOneAndTheTenthIsLost) {
    TMainForm& f = Open(SampleBook());
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(Key(), true));
        for (int n = 1; n <= 10; ++n) {
            // Fills all ten slots, so the new bookmark must push every entry down by one.
            reg.WriteString("BookMark" + std::to_string(n), "page" + std::to_string(n));
            reg.WriteString("BookMarkComm" + std::to_string(n), "c" + std::to_string(n));
        }
    }
    MessageScript script;
    AddFor(f, 2, "new", script);
    EXPECT_EQ(Value("BookMark1"), Cp("Страница A1"));
    EXPECT_EQ(Value("BookMarkComm1"), "new");
    EXPECT_EQ(Value("BookMark2"), "page1");
    EXPECT_EQ(Value("BookMark10"), "page9");
    // The menu stays at ten entries; the old tenth is dropped.
    EXPECT_EQ(f.N15->actions().size(), 10);
}

TEST_F(BookmarkTest, DeleteLinkRemovesOneBookmarkAndShowsThePageAgain) {
    TMainForm& f = Open(SampleBook());
    MessageScript script;
    // Bookmarks 1, 2 and 3 go to items 2, 4 and 5.
    AddFor(f, 2, "a", script);
    AddFor(f, 4, "b", script);
    AddFor(f, 5, "c", script);
    // Deletes number 2 only; the others keep their numbers, as BookMark3 still holding P2 shows.
    EXPECT_TRUE(f.wb2BeforeNavigate2("rbook://2/"));
    EXPECT_FALSE(Value("BookMark2").has_value());
    EXPECT_FALSE(Value("BookMarkComm2").has_value());
    EXPECT_EQ(Value("BookMark3"), Cp("Страница P2"));
    EXPECT_EQ(f.N15->actions().size(), 2);
    // B1 loses the bookmark picture and P2 keeps it.
    EXPECT_EQ(f.Tree().Items[4].ImageIndex, kImagePage);
    EXPECT_EQ(f.Tree().Items[5].ImageIndex, kImageBookmarked);
    const std::string page = ReadTemp("seektmp.htm");
    // seektmp.htm is rewritten, so its delete links now skip 2.
    EXPECT_NE(page.find("rbook://3"), std::string::npos);
    EXPECT_EQ(page.find("rbook://2"), std::string::npos);
    // The next new bookmark fills the hole.
    AddFor(f, 4, "again", script);
    EXPECT_EQ(Value("BookMark2"), Cp("Страница B1"));
}

// Scheme 0 uses the BACK bitmap resource; schemes 1 to 3 use the picture of one of their own image
// buttons.
TEST_F(BookUiTest, HelpPagePicturesFollowTheColourScheme) {
    struct Case {
        uint8_t scheme;
        std::function<QPixmap(TMainForm&)> back;
    };
    const Case cases[] = {
        {0, [](TMainForm&) { return LoadBitmapResource("BACK"); }},
        {1, [](TMainForm& f) { return f.ImageButtons[1]->Bitmap(); }},
        {2, [](TMainForm& f) { return f.ImageButtons[8]->Bitmap(); }},
        {3, [](TMainForm& f) { return f.ImageButtons[17]->Bitmap(); }},
    };
    for (const Case& c : cases) {
        // Each round closes the previous window before opening the book with the next scheme.
        form_.reset();
        TMainForm& f = Open(SampleBook(c.scheme));
        f.N17Click();
        const QPixmap expected = c.back(f);
        ASSERT_FALSE(expected.isNull()) << int(c.scheme);
        QImage written(QString::fromStdString(Temp("back.bmp")));
        // Both pictures go through RGB32 so that only the pixels are compared, not the image
        // formats.
        EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32),
                  expected.toImage().convertToFormat(QImage::Format_RGB32))
            << int(c.scheme);
        for (const char* file : {"content.bmp", "home.bmp", "seek.bmp", "bookmark.bmp",
                                 "tests.bmp", "logo.gif"})
            EXPECT_TRUE(std::filesystem::exists(Temp(file))) << file;
        // The help page is the HELP resource written out unchanged.
        EXPECT_EQ(ReadTemp("seektmp.htm"), ReadSelfResource(RT_RCDATA_TYPE, "HELP").value());
    }
}

TEST_F(BookUiTest, ColourSchemeChoosesTheToolBarAndThePaneColours) {
    struct Case {
        uint8_t scheme;
        bool standard, p4, p5, p6;
        // The pane colour is given in the book's $00BBGGRR notation and turned into a QColor by
        // Rgb.
        uint32_t pane;  // $00BBGGRR; 0 = not checked
    };
    const Case cases[] = {
        {0, true, false, false, false, 0},
        {1, false, true, false, false, 0xDAC0BE},
        {2, false, false, true, false, 0xDCBC86},
        {3, false, false, false, true, 0xA6F5FF},
        {9, false, true, true, true, 0},
    };
    for (const Case& c : cases) {
        form_.reset();
        TMainForm& f = Open(SampleBook(c.scheme));
        EXPECT_EQ(f.ToolBar1->isVisibleTo(&f), c.standard) << int(c.scheme);
        EXPECT_EQ(f.Panel4->isVisibleTo(&f), c.p4) << int(c.scheme);
        EXPECT_EQ(f.Panel5->isVisibleTo(&f), c.p5) << int(c.scheme);
        EXPECT_EQ(f.Panel6->isVisibleTo(&f), c.p6) << int(c.scheme);
        // Colours are checked only where the case gives one; 0 means no check.
        if (c.pane) {
            EXPECT_EQ(f.ItemsTree->palette().color(QPalette::Base), Rgb(c.pane)) << int(c.scheme);
            EXPECT_EQ(f.ComboBox1->palette().color(QPalette::Base), Rgb(c.pane));
            EXPECT_EQ(f.PanelSeek->palette().color(QPalette::Window), Rgb(c.pane));
        }
    }
}

TEST_F(BookUiTest, NoCopyEmptiesTheClipboardOnlyWhenTheBookAsks) {
    for (const uint8_t noCopy : {uint8_t(1), uint8_t(0)}) {
        form_.reset();
        Open(SampleBook(0, noCopy));
        QApplication::clipboard()->setText("copied");
        // Lets the window react to the clipboard change before the text is read back.
        QApplication::processEvents();
        EXPECT_EQ(QApplication::clipboard()->text().isEmpty(), noCopy == 1) << int(noCopy);
        // Clears the clipboard so the next round starts from nothing.
        QApplication::clipboard()->clear();
    }
}

TEST_F(BookUiTest, NoCopyKeepsRightClicksFromThePage) {
    for (const uint8_t noCopy : {uint8_t(1), uint8_t(0)}) {
        form_.reset();
        TMainForm& f = Open(SampleBook(0, noCopy));
        f.resize(900, 600);
        f.show();
        ASSERT_TRUE(WaitPageLoaded());
        QSignalSpy titled(f.Page, &QWebEnginePage::titleChanged);
        // The listener runs in the capture phase and sets the title when a right button goes down;
        // setting 'ready' shows that the script has run.
        f.Page->runJavaScript(
            "document.addEventListener('mousedown', function (e) {"
            " if (e.button === 2) document.title = 'right'; }, true);"
            "document.title = 'ready';");
        ASSERT_TRUE(WaitFor([&] { return f.Page->title() == "ready"; }));
        // The web view takes its input through its focus proxy when there is one, so the mouse
        // events are sent there.
        QWidget* target = f.wb2->focusProxy() ? f.wb2->focusProxy() : f.wb2;
        QTest::mousePress(target, Qt::RightButton, {}, QPoint(40, 40));
        QTest::mouseRelease(target, Qt::RightButton, {}, QPoint(40, 40));
        // With copying forbidden no event is expected, so a shorter wait is enough there.
        WaitFor([&] { return f.Page->title() == "right"; }, noCopy ? 1500 : 10000);
        EXPECT_EQ(f.Page->title() == "right", noCopy == 0) << int(noCopy);
        // The view's own context menu is switched off only in no-copy mode.
        EXPECT_EQ(f.wb2->contextMenuPolicy() == Qt::NoContextMenu, noCopy == 1);
    }
}

TEST_F(BookUiTest, DamagedContainersGiveAnEmptyWindow) {
    // An empty input and two short ones that start like a container but cannot be read in full.
    const std::string inputs[] = {
        std::string(),
        std::string("\x04\0\0\0", 4) + std::string(40, 'x'),
        std::string("\x03\0\0\0", 4) + std::string(18, 'n') + std::string("\xff\xff\xff\x7f", 4),
    };
    for (const std::string& bytes : inputs) {
        form_.reset();
        bytes_ = bytes;
        // Builds the window straight from the bytes, without going through Open.
        form_ = std::make_unique<TMainForm>(BookBlob(bytes_));
        EXPECT_FALSE(form_->BookLoaded());
        EXPECT_EQ(form_->ItemsTree->topLevelItemCount(), 0);
        EXPECT_FALSE(form_->ComboBox1->isVisibleTo(form_.get()));
        // With no book the results command is disabled.
        EXPECT_FALSE(form_->N19->isEnabled());
        // Commands on no book do nothing.
        form_->HomeClick();
        form_->N19Click();
        // Still returns true with no book behind it.
        EXPECT_TRUE(form_->wb2BeforeNavigate2("quorvel://x"));
    }
}

TEST_F(BookUiTest, ClosingDeletesEveryTempFileItWrote) {
    TMainForm& f = Open(SampleBook());
    f.SelectItem(5);
    f.ItemsTreeClick();
    // N6Click shows the about page, which writes logo.gif.
    f.N6Click();
    // Every kind of file the window writes: page files, the tree record, the generated page and
    // the pictures.
    const std::string names[] = {"pic.gif",  "tree.cfg",      "seektmp.htm",
                                 "logo.gif", PageFileName(2), PageFileName(5)};
    for (const std::string& name : names)
        ASSERT_TRUE(std::filesystem::exists(Temp(name))) << name;
    ASSERT_TRUE(std::filesystem::exists(Program("veskor.dt3")));
    // Closing removes both the pages' files and the programs that were carried out.
    f.close();
    for (const std::string& name : names)
        EXPECT_FALSE(std::filesystem::exists(Temp(name))) << name;
    for (const char* name : {"veskor.dt3", "about.dll"})
        EXPECT_FALSE(std::filesystem::exists(Program(name))) << name;
}

TEST_F(BookUiTest, KeyboardInTheTreeShowsThePageOfTheNewItemAndKeepsTheFocus) {
    TMainForm& f = Open(SampleBook());
    f.show();
    // Раздел A is opened so that Down from A1 lands on Раздел B.
    f.TreeItemAt(1)->setExpanded(true);
    f.SelectItem(2);
    f.ItemsTree->setFocus();
    // Goes on when no window can be active, since focus cannot be given then.
    ASSERT_TRUE(WaitFor([&] { return f.ItemsTree->hasFocus() || !QApplication::activeWindow(); }));
    QTest::keyClick(f.ItemsTree, Qt::Key_Down);  // onto Section B: no page
    QTest::keyClick(f.ItemsTree, Qt::Key_Up);    // back onto Page A1
    QTest::keyClick(f.ItemsTree, Qt::Key_End);   // Page P2
    EXPECT_EQ(f.AbsoluteIndex(f.ItemsTree->currentItem()), 5);
    EXPECT_NE(ShownFile().find("id=qp"), std::string::npos);
    // Key moves show pages but leave the focus in the tree.
    EXPECT_FALSE(f.wb2->hasFocus());
}

TEST_F(BookUiTest, SplitterAndFullScreenAreKeptUnderTheBookKey) {
    TMainForm& f = Open(SampleBook());
    f.show();
    f.Splitter1->setSizes({310, 600});
    // setSizes does not emit splitterMoved, so the signal is sent by hand to have the width
    // stored.
    emit f.Splitter1->splitterMoved(310, 1);
    // N9 toggles full screen, and each toggle is stored at once.
    f.N9->trigger();
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(Key(), false));
    // The stored width is the contents panel's real width, not the size that was asked for.
    EXPECT_EQ(reg.ReadInteger("ContentWidth"), f.Panel1->width());
    EXPECT_TRUE(reg.ReadBool("FullScreen"));
    f.N9->trigger();
    // The registry is read again after the second toggle, so the value seen is the new one.
    EXPECT_FALSE(reg.ReadBool("FullScreen"));
}

namespace {

void StoreBookmark(const std::string& key, int number, const std::string& page) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString("BookMark" + std::to_string(number), page);
    // An empty comment is enough for the bookmark to count.
    reg.WriteString("BookMarkComm" + std::to_string(number), "");
}

// The point of the expand arrow of a tree item (left of its row, in the
// indentation), in the coordinates of the tree's viewport.
QPoint ArrowPoint(QTreeWidget* tree, QTreeWidgetItem* item) {
    const QRect r = tree->visualItemRect(item);
    // Half the indentation to the left of the row falls in the branch area, where the arrow is
    // drawn; with an indentation of 20 the point is 10 pixels left of the row.
    return QPoint(r.left() - tree->indentation() / 2, r.center().y());
}

}  // namespace

// A click into a window that is not active is handled first and activates the
// window after it; the activation must leave the click's result in place.
TEST_F(BookUiTest, AClickIntoTheInactiveWindowDoesWhatItSays) {
    struct Case {
        const char* what;
        std::function<void(TMainForm&)> click;
        std::function<void(TMainForm&, const QString& shownBefore)> check;
    };
    const Case cases[] = {
        {"results button",
         [](TMainForm& f) { QTest::mouseClick(f.ToolButton4, Qt::LeftButton); },
         [this](TMainForm& f, const QString&) {
             // The results button brings the results page, not the bookmarks page that an
             // activation brings.
             EXPECT_TRUE(f.LastNavigation().endsWith("seektmp.htm"));
             const std::string page = ReadTemp("seektmp.htm");
             EXPECT_NE(page.find(Cp("Результаты выполнения тестов")), std::string::npos);
             EXPECT_EQ(page.find(Cp("Закладки учебника")), std::string::npos);
         }},
        {"status bar",
         [](TMainForm& f) { QTest::mouseClick(f.sb, Qt::LeftButton, {}, QPoint(20, 5)); },
         [](TMainForm& f, const QString& before) { EXPECT_EQ(f.LastNavigation(), before); }},
        {"tree arrow",
         [](TMainForm& f) {
             // Раздел B starts closed, so its arrow can only open it.
             ASSERT_FALSE(f.TreeItemAt(3)->isExpanded());
             QTest::mouseClick(f.ItemsTree->viewport(), Qt::LeftButton, {},
                               ArrowPoint(f.ItemsTree, f.TreeItemAt(3)));
         },
         [](TMainForm& f, const QString& before) {
             EXPECT_TRUE(f.TreeItemAt(3)->isExpanded());
             EXPECT_EQ(f.LastNavigation(), before);
         }},
    };
    for (const Case& c : cases) {
        form_.reset();
        // A fresh config folder each round keeps stored values from carrying over between cases.
        std::filesystem::remove_all(config_);
        std::filesystem::create_directories(config_);
        TMainForm& f = Open(SampleBook());
        // A stored bookmark makes a plain activation show the bookmarks page, so each case checks
        // that its click outweighs the activation.
        StoreBookmark(Key(), 1, Cp("Страница B1"));
        f.show();
        ASSERT_TRUE(WaitFor([&] { return f.isActiveWindow(); })) << c.what;
        // Another window takes the activation, leaving the book's window inactive.
        QWidget other;
        other.resize(100, 100);
        other.show();
        other.activateWindow();
        ASSERT_TRUE(WaitFor([&] { return !f.isActiveWindow(); })) << c.what;
        // A page of the book on show, not the bookmarks page of the first activation.
        ASSERT_TRUE(LoadAndWait([&] {
            f.SelectItem(2);
            f.ItemsTreeClick();
        })) << c.what;
        const QString before = f.LastNavigation();
        ASSERT_TRUE(before.endsWith(QString::fromStdString("/" + PageFileName(2)))) << c.what;
        // The click comes first and the activation after it, in that order.
        c.click(f);
        f.activateWindow();
        ASSERT_TRUE(WaitFor([&] { return f.isActiveWindow(); })) << c.what;
        // Lets the activation's handling run before the result is checked.
        QApplication::processEvents();
        SCOPED_TRACE(c.what);
        c.check(f, before);
    }
}

TEST_F(BookUiTest, AnActivationWithoutAClickStillShowsTheBookmarks) {
    TMainForm& f = Open(SampleBook());
    // One stored bookmark is what makes an activation show the bookmarks page.
    StoreBookmark(Key(), 1, Cp("Страница B1"));
    QWidget other;
    other.show();
    other.activateWindow();
    // The other window is made active first, so the book's activation is a real change.
    ASSERT_TRUE(WaitFor([&] { return other.isActiveWindow(); }));
    f.show();
    f.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return f.isActiveWindow(); }));
    EXPECT_TRUE(f.LastNavigation().endsWith("seektmp.htm"));
    EXPECT_NE(ReadTemp("seektmp.htm").find(Cp("Закладки учебника")), std::string::npos);
}

TEST_F(BookUiTest, TheLogoOpensTheMakersAddressInTheBrowser) {
    struct Case {
        bool desktopOpens;
        size_t messages;
    };
    // A desktop that opens the address gives no message; one that fails gives one message naming
    // the address.
    for (const Case c : {Case{true, 0}, Case{false, 1}}) {
        form_.reset();
        TMainForm& f = Open(SampleBook(1));
        std::vector<ShellRequest> seen;
        SetShellResponder([&](const ShellRequest& r) {
            seen.push_back(r);
            // The responder's answer plays the desktop's success or failure.
            return c.desktopOpens;
        });
        MessageScript script;
        QTest::mouseClick(f.Image2, Qt::LeftButton, {}, QPoint(5, 5));
        SetShellResponder({});
        ASSERT_EQ(seen.size(), 1u);
        // The logo asks for an address rather than a program start.
        EXPECT_EQ(seen[0].kind, ShellRequest::Address);
        EXPECT_EQ(seen[0].path, "http://www.quorvel.ru/");
        ASSERT_EQ(script.Shown().size(), c.messages);
        if (c.messages) {
            EXPECT_TRUE(script.Shown()[0].text.contains("http://www.quorvel.ru/"));
        }
    }
}

TEST_F(BookUiTest, HomeFromTheTestsViewShowsTheStartPage) {
    TMainForm& f = Open(SampleBook());
    // From the tests view, with a section selected and its test list on show.
    f.ComboBox1->setCurrentIndex(1);
    f.SelectItem(2);
    f.ItemsTreeClick();
    ASSERT_TRUE(f.LastNavigation().endsWith("seektmp.htm"));
    QTest::mouseClick(f.ToolButton5, Qt::LeftButton);
    // Home goes back to the contents view and then selects the start item.
    EXPECT_EQ(f.ComboBox1->currentIndex(), 0);
    EXPECT_EQ(f.AbsoluteIndex(f.ItemsTree->currentItem()), f.HomeIndex);
    EXPECT_TRUE(f.LastNavigation().endsWith(QString::fromStdString("/" + PageFileName(2))));
    EXPECT_EQ(ShownFile(), "<html><body><p id=t>A1 text</p></body></html>");
}

TEST_F(BookUiTest, BookmarkMarksSurviveTheTestsView) {
    // Stored before the window opens: the first tree shows them too.
    {
        Registry reg;
        // The key is built from the book's title, so the bookmark is stored before the window
        // exists.
        std::string key = "\\Software\\Quorvel\\EBook\\" + Cp("Учебник");
        // Number 2, not 1: the item is marked by the page's caption, whatever the number.
        StoreBookmark(key, 2, Cp("Страница B1"));
    }
    TMainForm& f = Open(SampleBook());
    EXPECT_EQ(f.Tree().Items[4].ImageIndex, kImageBookmarked);
    f.ComboBox1->setCurrentIndex(1);
    f.ComboBox1->setCurrentIndex(0);
    EXPECT_EQ(f.Tree().Items[4].ImageIndex, kImageBookmarked);
    // Only the bookmarked page takes the mark; the start page keeps the page picture.
    EXPECT_EQ(f.Tree().Items[2].ImageIndex, kImagePage);
    f.SelectItem(4);
    f.ItemsTreeClick();
    EXPECT_TRUE(f.N16->isEnabled());
}

TEST_F(BookUiTest, UnknownColourSchemeShowsTheDesignColours) {
    // Colours as red, green, blue; the book's notation is $00BBGGRR.
    const QColor designTree(0xFF, 0xF5, 0xA6);  // $A6F5FF
    const QColor designBars(0xFF, 0x88, 0x79);  // $7988FF
    struct Case {
        uint8_t scheme;
        QColor tree, captions, splitter;
    };
    // Schemes 4 and 9 are unknown and, like 3, show the design colours; scheme 1 has colours of
    // its own.
    const Case cases[] = {
        {4, designTree, designBars, designBars},
        {9, designTree, designBars, designBars},
        {1, QColor(0xBE, 0xC0, 0xDA), QColor(0x5E, 0x6E, 0xBB), QColor(0x68, 0x77, 0xBF)},
        {3, designTree, designBars, designBars},
    };
    for (const Case& c : cases) {
        form_.reset();
        TMainForm& f = Open(SampleBook(c.scheme));
        f.resize(900, 600);
        f.show();
        SCOPED_TRACE(int(c.scheme));
        EXPECT_EQ(f.ItemsTree->palette().color(QPalette::Base), c.tree);
        EXPECT_EQ(f.Panel2->GradientColor(), c.captions);
        EXPECT_EQ(f.Panel3->GradientColor(), c.captions);
        QSplitterHandle* handle = f.Splitter1->handle(1);
        ASSERT_NE(handle, nullptr);
        const QImage picture = handle->grab().toImage();
        ASSERT_FALSE(picture.isNull());
        // Sampled in the middle of the handle's width, a fifth of the way down.
        EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 5), c.splitter);
        // An unselected row is filled with the tree's colour.
        const QImage rows = f.ItemsTree->viewport()->grab().toImage();
        const QRect row = f.ItemsTree->visualItemRect(f.TreeItemAt(1));
        // Three pixels from the right edge, past the caption, on Раздел A, which is not selected.
        EXPECT_EQ(rows.pixelColor(f.ItemsTree->viewport()->width() - 3, row.center().y()),
                  c.tree);
    }
}

TEST_F(BookUiTest, LongNamesScrollInTheTreeAndTheWindowKeepsAUsableSize) {
    container::Book b = SampleBook();
    const std::string longName =
        Cp("Страница с очень длинным названием, которое не помещается в дерево");
    b.Nodes.push_back(container::Page(longName, "<html><body>long</body></html>"));
    TMainForm& f = Open(b);
    f.resize(900, 600);
    f.show();
    // A narrow contents pane of 150 pixels is too small for the long caption.
    f.Splitter1->setSizes({150, 750});
    QApplication::processEvents();
    QFont font = f.ItemsTree->font();
    const int textWidth = QFontMetrics(font).horizontalAdvance(FromCp1251(longName));
    // The column is at least as wide as the caption in the tree's font, so the tree scrolls
    // sideways instead of cutting the caption.
    EXPECT_GE(f.ItemsTree->header()->sectionSize(0), textWidth);
    EXPECT_GT(f.ItemsTree->horizontalScrollBar()->maximum(), 0);

    // At a tiny size the window stays large enough to keep its buttons apart.
    for (const uint8_t scheme : {uint8_t(0), uint8_t(1), uint8_t(9)}) {
        form_.reset();
        TMainForm& g = Open(SampleBook(scheme));
        g.show();
        ASSERT_TRUE(WaitFor([&] { return g.isActiveWindow(); }));
        // The activation maximises the window; a reader may restore and shrink it.
        g.showNormal();
        // Asks for far less than the window allows.
        g.resize(160, 120);
        QApplication::processEvents();

        // The window keeps at least 640 by 400.
        EXPECT_GE(g.width(), 640) << int(scheme);
        EXPECT_GE(g.height(), 400) << int(scheme);
        std::vector<QRect> buttons;
        // Collects the visible image buttons, tool buttons and logo placed directly on the toolbar
        // or the three button panels.
        for (QWidget* w : g.findChildren<QWidget*>()) {
            if (!w->isVisible() || !(qobject_cast<TImageButton*>(w) ||
                                     qobject_cast<QToolButton*>(w) ||
                                     qobject_cast<TLogoLabel*>(w)))
                continue;
            if (w->parentWidget() != g.ToolBar1 && w->parentWidget() != g.Panel4 &&
                w->parentWidget() != g.Panel5 && w->parentWidget() != g.Panel6)
                continue;
            buttons.push_back(QRect(w->mapTo(&g, QPoint(0, 0)), w->size()));
        }
        // At least eight buttons are found for each scheme.
        ASSERT_GE(buttons.size(), 8u) << int(scheme);
        for (size_t i = 0; i < buttons.size(); ++i) {
            // Each button lies wholly inside the window and overlaps no other.
            EXPECT_TRUE(g.rect().contains(buttons[i])) << int(scheme) << " button " << i;
            for (size_t j = i + 1; j < buttons.size(); ++j)
                EXPECT_FALSE(buttons[i].intersects(buttons[j]))
                    << int(scheme) << " buttons " << i << " and " << j;
        }
    }
}

TEST_F(BookUiTest, ThePageSpeaksRussianAndOffersOnlyATextbooksCommands) {
    TMainForm& f = Open(SampleBook());
    f.resize(900, 600);
    f.show();
    ASSERT_TRUE(WaitPageLoaded());
    // Waits for runJavaScript's asynchronous answer; the result and the flag live in shared_ptrs
    // the callback can reach after this call.
    auto evaluate = [&](const QString& script) {
        auto result = std::make_shared<QVariant>();
        auto done = std::make_shared<bool>(false);
        f.Page->runJavaScript(script, [result, done](const QVariant& v) {
            *result = v;
            *done = true;
        });
        WaitFor([&] { return *done; });
        return result->toString();
    };
    // The page reports a Russian language and locale.
    EXPECT_TRUE(evaluate("navigator.language").startsWith("ru"));
    EXPECT_TRUE(evaluate("Intl.DateTimeFormat().resolvedOptions().locale").startsWith("ru"));

    EXPECT_EQ(f.wb2->contextMenuPolicy(), Qt::CustomContextMenu);
    std::unique_ptr<QMenu> menu(f.CreatePageMenu());
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    // Four commands; the separator is left out here but counts in actions(): 0 Назад, 1 Вперед, 2
    // separator, 3 Копировать, 4 Выделить все.
    EXPECT_EQ(texts, (QStringList{"Назад", "Вперед", "Копировать", "Выделить все"}));
    // Nothing selected yet: nothing to copy.
    EXPECT_FALSE(menu->actions()[3]->isEnabled());
    // The commands act on the page.
    menu->actions()[4]->trigger();
    ASSERT_TRUE(WaitFor([&] { return f.Page->hasSelection(); }));
    QApplication::clipboard()->clear();
    // A new menu is built, because each menu sets its enabled states when it is created.
    std::unique_ptr<QMenu> again(f.CreatePageMenu());
    ASSERT_TRUE(again->actions()[3]->isEnabled());
    again->actions()[3]->trigger();
    EXPECT_TRUE(WaitFor([] { return QApplication::clipboard()->text().contains("A1 text"); }));
}

TEST_F(BookUiTest, TheAboutPagesMailLinkGoesToTheMailProgram) {
    container::Book b = SampleBook();
    // An address in the book gives the about page a mailto link.
    b.Email = "avtor@quorvel.ru";
    b.Authors = Cp("Иванов");
    TMainForm& f = Open(b);
    f.resize(900, 600);
    f.show();
    ASSERT_TRUE(WaitPageLoaded());
    std::vector<ShellRequest> seen;
    SetShellResponder([&](const ShellRequest& r) {
        seen.push_back(r);
        return true;
    });
    // N6Click loads the about page through seektmp.htm.
    ASSERT_TRUE(LoadAndWait([&] { f.N6Click(); }));
    f.Page->runJavaScript(
        "var a = document.querySelector('a[href^=\"mailto:\"]');"
        "if (a) a.click();");
    EXPECT_TRUE(WaitFor([&] { return !seen.empty(); }));
    SetShellResponder({});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, ShellRequest::Address);
    // The mailto link goes to the shell as an address request, with the book's address.
    EXPECT_EQ(seen[0].path, "mailto:avtor@quorvel.ru");
    // The page stays.
    EXPECT_TRUE(f.Page->url().toString().endsWith("seektmp.htm"));
}

// Right after a test the window is often not active again yet (its test
// program had the focus) while the keys already reach it; the results page
// asked for then must come, with the row the test added.
TEST_F(BookUiTest, CtrlTRightAfterATestListsTheNewRow) {
    TMainForm& f = Open(SampleBook());
    f.resize(900, 600);
    f.show();
    ASSERT_TRUE(WaitFor([&] { return f.isActiveWindow(); }));
    ASSERT_TRUE(WaitPageLoaded());
    StoreResults(Key(), {Result(Cp("Иванов"), Cp("Тест 1"), 5, 10)});
    // Ctrl+T is sent to the window handle and shows the results page, here with one row.
    ASSERT_TRUE(LoadAndWait(
        [&] { QTest::keyClick(f.windowHandle(), Qt::Key_T, Qt::ControlModifier); }));

    // A plain window stands for the test program and takes the activation.
    QWidget testProgram;
    testProgram.show();
    testProgram.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return !f.isActiveWindow(); }));
    // The results now carry a second row, as a finished test would add.
    StoreResults(Key(), {Result(Cp("Иванов"), Cp("Тест 1"), 5, 10),
                         Result(Cp("Петров"), Cp("Тест 2"), 7, 10)});
    testProgram.close();
    // Ctrl+T comes while the window is still inactive.
    ASSERT_TRUE(LoadAndWait(
        [&] { QTest::keyClick(f.windowHandle(), Qt::Key_T, Qt::ControlModifier); }));
    auto text = std::make_shared<QString>();
    // Polls the page's text until the first row shows, so a page still on its way out is not read;
    // the second row must be there too.
    ASSERT_TRUE(WaitFor([&] {
        f.Page->runJavaScript("document.body ? document.body.innerText : ''",
                              [text](const QVariant& v) { *text = v.toString(); });
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        return text->contains(QStringLiteral("Иванов"));
    }));
    EXPECT_TRUE(text->contains(QStringLiteral("Петров")));
}

namespace {

// The viewer's windows and message boxes as the window system titles them:
// each carries its own caption or the book's title, and nothing appended.
struct BookTitleCase {
    const char* name;
    // Returns the title the window system shows for the window or box under test.
    std::function<QString(TMainForm&, MessageScript&)> title;
    const char* expected;
};
// Prints the case's name, which testnames::PrintedName turns into the test's name.
void PrintTo(const BookTitleCase& c, std::ostream* os) { *os << c.name; }

class BookTitles : public BookUiTest, public ::testing::WithParamInterface<BookTitleCase> {};

TEST_P(BookTitles, AreTheCaptionAloneOrTheBooksTitle) {
    TMainForm& f = Open(SampleBook());
    MessageScript script;
    EXPECT_EQ(GetParam().title(f, script), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BookTitles,
    ::testing::Values(
        BookTitleCase{"main_window",
                      [](TMainForm& f, MessageScript&) { return ShownTitle(f); }, "Учебник"},
        BookTitleCase{"new_bookmark",
                      [](TMainForm& f, MessageScript& script) {
                          QString title;
                          // Captures the dialog's title and rejects it, so no bookmark is written.
                          script.Dialog([&title](QDialog& d) {
                              title = ShownTitle(d);
                              return int(QDialog::Rejected);
                          });
                          f.SelectItem(4);
                          f.ItemsTreeClick();
                          f.N10Click();
                          return title;
                      },
                      "Добавить закладку на страницу Страница B1"},
        BookTitleCase{"plain_message",
                      [](TMainForm& f, MessageScript& script) {
                          // A responder that answers false makes opening the address fail, which
                          // brings up the message; the previous responder is put back afterwards.
                          const ShellResponder previous =
                              SetShellResponder([](const ShellRequest&) { return false; });
                          f.OpenExternalAddress("http://example.invalid/");
                          SetShellResponder(previous);
                          // With no message shown, the empty title fails the comparison.
                          return script.Shown().empty() ? QString()
                                                        : ShownTitle(script.Shown()[0].caption);
                      },
                      "Учебник"}),
    testnames::PrintedName());

}  // namespace
