// The chooser of the remote client: what a selection shows, which nodes can
// be opened and how, the saved expanded state, and the desktop command.
#include "common/ByteCursor.h"
#include "common/Cp1251.h"
#include "common/comtypes.h"
#include "testing/core/LocalDesktop.h"
#include "testing/ui/LoadTest.h"
#include "testing/ui/XPInformationBar.h"
#include "testing/ui/XPInformationPanel.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Every test gets the same figures: 12 questions, 45 minutes, 5000 bytes, and sections "Первый"
// and "Второй" with 5 and 7 questions, CRLF-separated. The selection test checks exactly these
// values.
TLeaf Item(uint8_t type, uint8_t mode, uint8_t expired, const char* title) {
    TLeaf i;
    i.Kind = 0;
    i.ItemType = type;
    i.Mode = mode;
    i.Expired = expired;
    i.Title = Cp(title);
    // The full name differs from the title, so a label showing the full name can be told apart
    // from one showing the title.
    i.FullName = Cp("Полное имя ") + i.Title;
    i.QuestionCount = 12;
    i.TotalMinutes = 45;
    i.SizeBytes = 5000;
    i.SectionNames = Cp("Первый\r\nВторой");
    i.SectionQuestionCounts = "5\r\n7";
    return i;
}

// A group record carries only Kind 1 and a title; none of the item fields are set.
TLeaf Group(const char* title) {
    TLeaf g;
    g.Kind = 1;
    g.Title = Cp(title);
    return g;
}

// Node 0 a group with the kinds of item below it, read as the client reads
// the server's tree file.
RemoteTree ServerTree(const TLeaf& firstTest) {
    // Each pair is a nesting level and a caption: one group at level 0 with six nodes below it.
    // The records below match these nodes by position.
    const std::string text = WriteTreeText({{0, Cp("Группа")},
                                            {1, Cp("зачет")},
                                            {1, Cp("проверка")},
                                            {1, Cp("обучение")},
                                            {1, Cp("просрочен")},
                                            {1, Cp("книга")},
                                            {1, Cp("пусто")}});
    TLeaf book = Item(kRemoteItemTextbook, 0, 0, "Учебник");
    // The CRLF must reach the chooser's memo as a plain newline, as the selection test checks.
    book.FullName = Cp("Учебник по физике\r\nс пояснением");
    const std::vector<TLeaf> records = {Group("Группа"),
                                        firstTest,
                                        Item(kRemoteItemTest, 1, 0, "Проверочный"),
                                        Item(kRemoteItemTest, 2, 0, "Учебный"),
                                        Item(kRemoteItemTest, 1, 1, "Просроченный"),
                                        book,
                                        Item(kRemoteItemGroup, 0, 0, "Пусто")};
    // The text and the node block go through the same file format the client reads from the
    // server.
    return ReadTreeFile(WriteTreeFile(text, WriteNodeBlock(records)));
}

struct ChooserFixture : ::testing::Test {
    TempDir dir;
    std::string folder = dir.Path() + "/";
    // Constructed after dir and folder, so the form is given a folder that already exists.
    TLoadTestForm form{folder};

    // The default first test is a credit test whose title keeps its file extension; the desktop
    // test expects that extension dropped.
    void Load(const TLeaf& firstTest = Item(kRemoteItemTest, 0, 0, "Зачетный.qtk")) {
        form.LoadTree(ServerTree(firstTest));
    }
    // Load can be called again by a test to replace the first test.
    void SetUp() override { Load(); }
    void ShowAndSelect(int node) {
        form.show();
        // expandAll makes every row visible and expands node 0 before selecting. That is why the
        // open_group case expects the expanded-group image.
        form.tv->expandAll();
        form.tv->setCurrentItem(form.NodeAt(node));
    }
    void KeyReleaseInTree(int key) {
        // Only a release is sent, with no press, because the chooser opens on release.
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(form.tv, &release);
    }
};

struct SelectionCase {
    const char* name;
    int node;
    int image;
    bool openable;
    const char* button;
    const char* modeText;  // nullptr: a textbook or a group
    bool infoShown;
    bool bookShown;
    // Ordinals run 0 to 4 for nodes 1 to 5; the group at node 0 is not counted. Cases that hide
    // the information return before the ordinal is checked, so the default -1 is never compared.
    int ordinal = -1;
};
void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class ChooserSelection : public ChooserFixture,
                         public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(ChooserSelection, ShowsWhatIsKnownOfTheNode) {
    const SelectionCase& c = GetParam();
    ShowAndSelect(c.node);
    EXPECT_EQ(form.ImageOf(form.NodeAt(c.node)), c.image);
    EXPECT_EQ(form.BitBtn1->isEnabled(), c.openable);
    if (c.button) {
        EXPECT_EQ(form.BitBtn1->text().toStdString(), c.button);
    }
    EXPECT_EQ(form.Panel2->isVisible(), c.infoShown);
    // With the information hidden, none of the panels or labels below are checked.
    if (!c.infoShown)
        return;
    // The panels' headers name what they show; no placeholder caption shows.
    for (const QLabel* label : form.Panel2->findChildren<QLabel*>()) {
        if (label->isVisibleTo(&form)) {
            EXPECT_NE(label->text().trimmed(), QStringLiteral("Header"));
        }
    }
    EXPECT_EQ(form.BookPanel->isVisible(), c.bookShown);
    EXPECT_EQ(form.TestPanel1->isVisible(), !c.bookShown);
    EXPECT_EQ(form.TestPanel2->isVisible(), !c.bookShown);
    EXPECT_EQ(form.TestPanel3->isVisible(), !c.bookShown);
    const TLeaf* item = form.ItemOf(form.NodeAt(c.node));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Ordinal, c.ordinal);
    if (c.bookShown) {
        EXPECT_EQ(form.Memo1->toPlainText(), QStringLiteral("Учебник по физике\nс пояснением"));
        return;
    }
    EXPECT_EQ(form.Label1->text().toStdString(), c.modeText);
    EXPECT_EQ(form.Label2->text().toStdString(), Cp1251ToUtf8(item->FullName));
    EXPECT_EQ(form.Label9->text(), "45");
    EXPECT_EQ(form.Label6->text(), "12");
    EXPECT_EQ(form.Label10->text(), "4");  // 5000 / 1024, truncated
    // The two CRLF-separated section names become two rows. Each row shows the section name and
    // its own question count.
    ASSERT_EQ(form.lv->topLevelItemCount(), 2);
    EXPECT_EQ(form.lv->topLevelItem(1)->text(0), QStringLiteral("Второй"));
    EXPECT_EQ(form.lv->topLevelItem(1)->text(1), "7");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooserSelection,
    ::testing::Values(
        SelectionCase{"credit", 1, 1, true, "Открыть тест", "Зачетный тест", true, false, 0},
        SelectionCase{"check", 2, 4, true, "Открыть тест", "Проверочный тест", true, false, 1},
        SelectionCase{"training", 3, 5, true, "Открыть тест", "Обучение", true, false, 2},
        SelectionCase{"expired", 4, 3, false, "Открыть тест", "Период тестирования закончился",
                      true, false, 3},
        SelectionCase{"textbook", 5, 6, true, "Открыть учебник", nullptr, true, true, 4},
        SelectionCase{"empty_group", 6, 2, false, nullptr, nullptr, false, false},
        SelectionCase{"open_group", 0, 0, false, nullptr, nullptr, false, false}),
    testnames::PrintedName());

TEST_F(ChooserFixture, NoQuestionCountLeavesItsLabelEmpty) {
    TLeaf noCount = Item(kRemoteItemTest, 0, 0, "Без числа");
    // A count of zero leaves the label blank rather than showing "0".
    noCount.QuestionCount = 0;
    Load(noCount);
    ShowAndSelect(1);
    EXPECT_EQ(form.Label6->text(), QString());
}

TEST_F(ChooserFixture, EnterReleasedInTheTreeOpensTheSelectedTest) {
    ShowAndSelect(2);
    // Node 2 is the check test. Its record is the second item, so the chosen ordinal is 1.
    KeyReleaseInTree(Qt::Key_Return);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    ASSERT_NE(form.ChosenItem(), nullptr);
    EXPECT_EQ(form.ChosenItem()->Ordinal, 1);
}

TEST_F(ChooserFixture, TheExpiredTestCannotBeOpened) {
    // All three ways of opening are tried on the expired test: key release, direct call, and mouse
    // click. None may accept the dialog or close it.
    ShowAndSelect(4);
    KeyReleaseInTree(Qt::Key_Return);
    form.BitBtn1Click();
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_TRUE(form.isVisible());
}

TEST_F(ChooserFixture, DoubleClickOpensNothing) {
    ShowAndSelect(3);
    const QRect r = form.tv->visualItemRect(form.NodeAt(3));
    // A double click at the row's centre must neither accept nor hide the dialog.
    QTest::mouseDClick(form.tv->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_TRUE(form.isVisible());
}

TEST(ChooserTree, ALineThatRisesTwoLevelsLoadsNothing) {
    TempDir dir;
    TLoadTestForm form(dir.Path() + "/");
    // Two tabs after a level-0 line jump two levels at once. The whole text is rejected and no
    // node is left.
    EXPECT_FALSE(form.LoadTreeText("A\r\n\t\tB\r\n"));
    EXPECT_EQ(form.NodeCount(), 0);
}

TEST(ChooserTree, TreeConfigOfThreeRecordsRestoresAllThreeNodes) {
    TempDir dir;
    const std::string folder = dir.Path() + "/";
    std::string cfg;
    // A tree.cfg record is an int node index followed by one flag byte, where 1 means expanded.
    ByteWriter w(cfg);
    for (int i = 0; i < 3; ++i) {
        w.Int(i);
        w.Byte(1);
    }
    WriteWholeFile(folder + "tree.cfg", cfg);
    TLoadTestForm form(folder);
    // Four nodes nested one under another. The config expands the first three, and D, the leaf at
    // node 3, has no record.
    ASSERT_TRUE(form.LoadTreeText("A\r\n\tB\r\n\t\tC\r\n\t\t\tD\r\n"));
    form.show();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(TLoadTestForm::IsExpanded(form.NodeAt(i))) << i;
        EXPECT_EQ(form.ImageOf(form.NodeAt(i)), kImageGroupExpanded) << i;
    }
    // The view shows what was opened: the deepest node has its row.
    EXPECT_FALSE(form.tv->visualItemRect(form.NodeAt(3)).isEmpty());
    // D's row lies below C's, which shows the restored expansion actually reached the view.
    EXPECT_GT(form.tv->visualItemRect(form.NodeAt(3)).top(),
              form.tv->visualItemRect(form.NodeAt(2)).top());
}

// A "tree.cfg" of a far larger tree names nodes this one does not have, one
// record after another: the chooser restores what it can and the log has one
// line about the rest, with their count.
TEST(ChooserTree, TreeConfigOfNodesOutsideTheTreeIsLoggedOnceWithTheirCount) {
    TempDir dir;
    const std::string folder = dir.Path() + "/";
    // A 4-node tree, with 200000 records for indices 4 and up, none of which exist. Node 1's
    // record is first, so it is still restored.
    const int outside = 200000;
    std::string cfg;
    ByteWriter w(cfg);
    w.Int(1);
    w.Byte(1);
    for (int i = 0; i < outside; ++i) {
        w.Int(4 + i);
        w.Byte(1);
    }
    WriteWholeFile(folder + "tree.cfg", cfg);
    TLoadTestForm form(folder);
    ASSERT_TRUE(form.LoadTreeText("A\r\n\tB\r\n\t\tC\r\nD\r\n"));
    // Capture starts after loading but before show, because the saved state is applied when the
    // form is shown.
    ScopedLogCapture log;
    form.show();
    EXPECT_TRUE(TLoadTestForm::IsExpanded(form.NodeAt(1)));
    std::vector<std::string> lines;
    for (const std::string& l : log.Lines())
        if (l.find("tree.cfg") != std::string::npos)
            lines.push_back(l);
    ASSERT_EQ(lines.size(), 1u);
    // The rejected records are reported in a single line with their count, not one line per
    // record.
    EXPECT_NE(lines[0].find(std::to_string(outside) + " times"), std::string::npos) << lines[0];
}

TEST(ChooserTree, ExpandingAndCollapsingAllSavesEveryNode) {
    TempDir dir;
    const std::string folder = dir.Path() + "/";
    TLoadTestForm form(folder);
    // A holds B, B holds C, and D is a second top-level node, so only A and B have children.
    ASSERT_TRUE(form.LoadTreeText("A\r\n\tB\r\n\t\tC\r\nD\r\n"));
    form.show();
    // Builds tree.cfg as the chooser writes it: one record per node, in node order, index then
    // flag.
    auto expected = [](std::initializer_list<int> flags) {
        std::string bytes;
        ByteWriter w(bytes);
        int i = 0;
        for (int f : flags) {
            w.Int(i++);
            w.Byte(uint8_t(f));
        }
        return bytes;
    };
    // Expand-all saves 1,1,0,0, because only the nodes with children, A and B, can be expanded.
    form.ToolButton3->click();
    EXPECT_EQ(ReadWholeFile(folder + "tree.cfg"), expected({1, 1, 0, 0}));
    // A single collapse is saved at once, without a button.
    form.NodeAt(1)->setExpanded(false);
    EXPECT_EQ(ReadWholeFile(folder + "tree.cfg"), expected({1, 0, 0, 0}));
    EXPECT_EQ(form.ImageOf(form.NodeAt(1)), kImageGroupCollapsed);
    form.ToolButton1->click();
    EXPECT_EQ(ReadWholeFile(folder + "tree.cfg"), expected({0, 0, 0, 0}));
}

TEST_F(ChooserFixture, AddingACreditTestToTheDesktopAppendsARecord) {
    std::vector<QString> added;
    form.AddToDesktop = [&](const QString& t) { added.push_back(t); };
    ShowAndSelect(1);
    // Called twice with the same selection. No duplicate check happens: the file gets two
    // identical records, each the cp1251 title without ".qtk" followed by an empty string.
    form.N1Click();
    form.N1Click();
    std::string expected;
    ByteWriter w(expected);
    for (int i = 0; i < 2; ++i) {
        w.Str(Utf8ToCp1251("Зачетный"));
        w.Str("");
    }
    EXPECT_EQ(ReadWholeFile(folder + "RemoteDesktop.dat"), expected);
    EXPECT_EQ(added, (std::vector<QString>{QStringLiteral("Зачетный"), QStringLiteral("Зачетный")}));
}

TEST_F(ChooserFixture, RemovingEveryTestFromTheDesktopEmptiesTheChoosersList) {
    ShowAndSelect(1);
    form.N1Click();
    ASSERT_NE(ReadWholeFile(folder + "RemoteDesktop.dat"), "");
    // "Удалить все тесты с рабочего стола..." empties the lists of the folder.
    EmptyDesktopFiles(folder);
    EXPECT_EQ(ReadWholeFile(folder + "RemoteDesktop.dat"), "");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Path()))
        if (e.path().extension() == ".dat")
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Desktop.dat", "RemoteDesktop.dat"}));
}

}  // namespace

namespace {

// The received "tree.bin" as the client reads it and hands it to the chooser:
// the junk head is overwritten, the items reach their nodes, the groups have
// none, and the caption is the one the chooser is shown with.
TEST(ChooserTree, ReceivedTreeFillsTheChooserWithItsItems) {
    const TLeaf test = Item(kRemoteItemTest, kRemoteModeCheck, 0, "Проверочный");
    const TLeaf book = Item(kRemoteItemTextbook, 0, 0, "Учебник");
    const std::string content =
        WriteTreeFile(WriteTreeText({{0, Cp("Группа")}, {1, Cp("тест")}, {1, Cp("книга")}}),
                      WriteNodeBlock({Group("Группа"), test, book}));
    // The content is packed behind a 10-byte junk head, as a received file arrives.
    // ReadReceivedTree must report the same size and checksum as a plain unpack.
    const std::string received = PackServerFile(content, std::string(10, 'x'));
    const UnpackedFile plain = UnpackServerFile(received);

    const ReceivedTree got = ReadReceivedTree(received);
    EXPECT_EQ(got.Size, plain.Size);
    EXPECT_EQ(got.Checksum, plain.Checksum);

    TempDir dir;
    TLoadTestForm form(dir.Path() + "/");
    // A four-node text tree is loaded first, so the test shows that Prepare replaces it entirely.
    form.LoadTreeText(Cp("Старое\r\n\tдерево\r\n\tещё\r\nузел\r\n"));
    // Prepare sets the caption and rebuilds the nodes from the received tree. Only the non-group
    // records are attached to nodes, numbered from 0.
    form.Prepare(got.Tree);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Выберите тест или учебник"));
    ASSERT_EQ(form.NodeCount(), 3);
    EXPECT_EQ(form.ItemOf(form.NodeAt(0)), nullptr);
    ASSERT_NE(form.ItemOf(form.NodeAt(1)), nullptr);
    EXPECT_EQ(form.ItemOf(form.NodeAt(1))->Title, test.Title);
    EXPECT_EQ(form.ItemOf(form.NodeAt(1))->Ordinal, 0);
    ASSERT_NE(form.ItemOf(form.NodeAt(2)), nullptr);
    EXPECT_EQ(form.ItemOf(form.NodeAt(2))->Title, book.Title);
    EXPECT_EQ(form.ImageOf(form.NodeAt(1)), kImageCheckTest);
    EXPECT_EQ(form.ImageOf(form.NodeAt(2)), kImageTextbook);
    EXPECT_FALSE(form.NodeAt(1)->icon(0).isNull());
    // A text-only reload keeps no item of the tree before it.
    ASSERT_TRUE(form.LoadTreeText(Cp("A\r\n\tB\r\n")));
    EXPECT_EQ(form.ItemOf(form.NodeAt(1)), nullptr);
}

}  // namespace

namespace {

// The icon a node shows is the one of its image, for every kind of node and
// for a group as it opens and closes.
struct IconCase {
    const char* name;
    int node;
    // ChooserFixture does not expand anything here, so a group starts collapsed.
    int expandTimes;  // 0: as loaded; 1: expanded; 2: expanded, then collapsed
    int image;
};
void PrintTo(const IconCase& c, std::ostream* os) { *os << c.name; }

class ChooserIcon : public ChooserFixture, public ::testing::WithParamInterface<IconCase> {};

TEST_P(ChooserIcon, ShowsTheIconOfItsImage) {
    const IconCase& c = GetParam();
    form.show();
    QTreeWidgetItem* node = form.NodeAt(c.node);
    ASSERT_NE(node, nullptr);
    if (c.expandTimes >= 1)
        node->setExpanded(true);
    if (c.expandTimes >= 2)
        node->setExpanded(false);
    EXPECT_EQ(form.ImageOf(node), c.image);
    const QModelIndex index = form.tv->indexFromItem(node);
    // Reads the icon the view itself draws, not what the form says the image is.
    const QIcon shown = qvariant_cast<QIcon>(form.tv->model()->data(index, Qt::DecorationRole));
    ASSERT_FALSE(shown.isNull());
    // At 16x16, the drawn icon must match the pixmap of the expected image.
    EXPECT_EQ(shown.pixmap(16, 16).toImage(), TLoadTestForm::ImagePixmap(c.image).toImage());
}

INSTANTIATE_TEST_SUITE_P(Cases, ChooserIcon,
                         ::testing::Values(IconCase{"group_as_loaded", 0, 0, kImageGroupCollapsed},
                                           IconCase{"group_expanded", 0, 1, kImageGroupExpanded},
                                           IconCase{"group_collapsed_again", 0, 2,
                                                    kImageGroupCollapsed},
                                           IconCase{"credit", 1, 0, kImageCreditTest},
                                           IconCase{"check", 2, 0, kImageCheckTest},
                                           IconCase{"training", 3, 0, kImageTrainingTest},
                                           IconCase{"expired", 4, 0, kImageExpiredTest},
                                           IconCase{"textbook", 5, 0, kImageTextbook},
                                           IconCase{"item_without_data", 6, 0,
                                                    kImageGroupCollapsed}),
                         testnames::PrintedName());

// Two top groups, the first with a subgroup of two tests and a test of its
// own; the captions are cp1251 in the tree and Unicode in the view.
RemoteTree NestedTree() {
    // Kafedra holds Distsiplina (with two tests) and a third test; Arkhiv is an empty second top
    // group. Where a node has a record, the view shows the record's capitalised title rather than
    // the line's caption.
    return ReadTreeFile(WriteTreeFile(WriteTreeText({{0, Cp("Кафедра")},
                                                     {1, Cp("Дисциплина")},
                                                     {2, Cp("первый")},
                                                     {2, Cp("второй")},
                                                     {1, Cp("третий")},
                                                     {0, Cp("Архив")}}),
                                      WriteNodeBlock({Group("Кафедра"), Group("Дисциплина"),
                                                      Item(kRemoteItemTest, 0, 0, "Первый"),
                                                      Item(kRemoteItemTest, 1, 0, "Второй"),
                                                      Item(kRemoteItemTest, 2, 0, "Третий"),
                                                      Group("Архив")})));
}

// What the user opens with the keyboard shows its children, in order, with
// their captions, and offers to open those that have children themselves.
TEST(ChooserTree, OpeningAGroupInTheViewShowsItsChildren) {
    TempDir dir;
    TLoadTestForm form(dir.Path() + "/");
    form.Prepare(NestedTree());
    form.show();
    ASSERT_EQ(form.tv->topLevelItemCount(), 2);
    QAbstractItemModel* model = form.tv->model();
    const QModelIndex top = model->index(0, 0);
    EXPECT_TRUE(model->hasChildren(top));
    // The empty group offers no expansion arrow.
    EXPECT_FALSE(model->hasChildren(model->index(1, 0)));  // an empty group

    form.tv->setCurrentIndex(top);
    // Right arrow on a collapsed group expands it.
    QTest::keyClick(form.tv, Qt::Key_Right);
    ASSERT_TRUE(form.tv->isExpanded(top));
    ASSERT_EQ(model->rowCount(top), 2);
    EXPECT_EQ(model->index(0, 0, top).data().toString(), QStringLiteral("Дисциплина"));
    EXPECT_EQ(model->index(1, 0, top).data().toString(), QStringLiteral("Третий"));
    EXPECT_TRUE(model->hasChildren(model->index(0, 0, top)));
    EXPECT_FALSE(model->hasChildren(model->index(1, 0, top)));
    EXPECT_EQ(form.ImageOf(form.tv->topLevelItem(0)), kImageGroupExpanded);

    const QModelIndex sub = model->index(0, 0, top);
    form.tv->setCurrentIndex(sub);
    QTest::keyClick(form.tv, Qt::Key_Right);
    ASSERT_EQ(model->rowCount(sub), 2);
    EXPECT_EQ(model->index(1, 0, sub).data().toString(), QStringLiteral("Второй"));
    form.tv->setCurrentIndex(model->index(1, 0, sub));
    // Selecting a node through the view reaches the same record as NodeAt(3), a mode-1 check test,
    // and Label1 shows its mode.
    EXPECT_EQ(form.ItemOf(form.tv->currentItem()), form.ItemOf(form.NodeAt(3)));
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Проверочный тест"));
    // Each node is there once, whichever way it was reached.
    EXPECT_EQ(form.NodeAt(3), form.tv->currentItem());
    EXPECT_EQ(model->rowCount(sub), 2);
}

// A saved state that opens a node under a closed one is restored as it was
// and saved back the same.
TEST(ChooserTree, ANodeOpenedUnderAClosedOneIsRestoredAndSavedBack) {
    TempDir dir;
    const std::string folder = dir.Path() + "/";
    std::string cfg;
    ByteWriter w(cfg);
    // Six records, one for each node of NestedTree, with only node 1 (Distsiplina) expanded under
    // a closed Kafedra.
    for (int i = 0; i < 6; ++i) {
        w.Int(i);
        w.Byte(i == 1 ? 1 : 0);
    }
    WriteWholeFile(folder + "tree.cfg", cfg);
    TLoadTestForm form(folder);
    form.Prepare(NestedTree());
    form.show();
    EXPECT_FALSE(TLoadTestForm::IsExpanded(form.NodeAt(0)));
    EXPECT_TRUE(TLoadTestForm::IsExpanded(form.NodeAt(1)));
    EXPECT_EQ(form.ImageOf(form.NodeAt(1)), kImageGroupExpanded);
    EXPECT_EQ(form.ImageOf(form.NodeAt(0)), kImageGroupCollapsed);
    // Saving straight back must reproduce the input byte for byte, so the expansion of a node
    // under a closed parent is kept.
    form.SaveTreeConfig();
    EXPECT_EQ(ReadWholeFile(folder + "tree.cfg"), cfg);
    // Opening the outer one shows the inner one open.
    form.NodeAt(0)->setExpanded(true);
    EXPECT_TRUE(form.tv->isExpanded(form.tv->indexFromItem(form.NodeAt(1))));
    // Node 2 gets a non-empty row only because node 1 was already expanded when its parent opened.
    EXPECT_FALSE(form.tv->visualItemRect(form.NodeAt(2)).isEmpty());
}

}  // namespace

namespace {

// The information side is made once, at the first test or textbook, and
// then follows the selection from one kind to the other and back to a group.
TEST_F(ChooserFixture, TheInformationFollowsTheSelectionAcrossKinds) {
    ShowAndSelect(0);
    // Node 0 is a group, so the information side stays hidden.
    EXPECT_FALSE(form.Panel2->isVisible());
    form.tv->setCurrentItem(form.NodeAt(5));  // textbook
    ASSERT_TRUE(form.Panel2->isVisible());
    EXPECT_TRUE(form.BookPanel->isVisible());
    EXPECT_FALSE(form.TestPanel1->isVisible());
    EXPECT_EQ(form.Memo1->toPlainText(), QStringLiteral("Учебник по физике\nс пояснением"));
    QLabel* const label = form.Label1;
    form.tv->setCurrentItem(form.NodeAt(3));  // training test
    // The same Label1 object survives a switch from book to test, so the widgets are made once and
    // only shown or hidden afterwards.
    EXPECT_EQ(form.Label1, label);
    EXPECT_FALSE(form.BookPanel->isVisible());
    EXPECT_TRUE(form.TestPanel3->isVisible());
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Обучение"));
    EXPECT_EQ(form.lv->topLevelItemCount(), 2);
    form.tv->setCurrentItem(form.NodeAt(6));  // item without data
    // Moving to the node without data hides the information again and disables the open button.
    EXPECT_FALSE(form.Panel2->isVisible());
    EXPECT_FALSE(form.BitBtn1->isEnabled());
}

}  // namespace
