#include "tests/textbook_core/BookFixture.h"
#include "textbook/core/BookTree.h"

#include "common/Cp1251.h"
#include "common/Log.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TestHelpers.h"

using container::Page;
using container::Section;
using container::TestNode;
using V = std::vector<std::string>;

namespace {

std::unique_ptr<LoadedBook> Sample() {
    // A test at the top level with a page under it; a page with a section under
    // it inside a section; a test inside a section.
    return LoadNodes({Page("Intro", "i"),
                      TestNode("TopTest", "stream", {Page("UnderTest", "u")}),
                      Section("Ch1", {Page("P1", "p1", {Section("Deep", {Page("DeepPage", "d")})}),
                                      TestNode("Ch1Test", "s")})});
}

TEST(Tree, ContentsViewShowsSectionsAndPagesAndCollectsTests) {
    auto l = Sample();
    std::vector<TestEntry> tests;
    BookTree t = BuildBookTree(l->Book(), TreeView::Contents, true, &tests);
    // The page under the top-level test goes under the item added before the test.
    EXPECT_EQ(Shape(t), (V{"Book/0", "Intro/1", "UnderTest/2", "Ch1/1", "P1/2", "Deep/3",
                           "DeepPage/4"}));
    EXPECT_EQ(t.Items[1].ImageIndex, kImagePage);
    EXPECT_EQ(t.Items[3].ImageIndex, kImageSectionClosed);
    for (const TreeItem& i : t.Items)
        EXPECT_FALSE(i.Expanded);
    ASSERT_EQ(tests.size(), 2u);
    EXPECT_EQ(tests[0].Name, "TopTest");
    EXPECT_EQ(tests[1].Name, "Ch1Test");
}

TEST(Tree, OnlyTheFirstBuildCollectsTests) {
    auto l = Sample();
    std::vector<TestEntry> tests;
    BuildBookTree(l->Book(), TreeView::Contents, false, &tests);
    BuildBookTree(l->Book(), TreeView::Tests, true, &tests);
    EXPECT_TRUE(tests.empty());
}

TEST(Tree, TestsViewShowsSectionsOnlyAndLiftsSectionsUnderPages) {
    auto l = Sample();
    BookTree t = BuildBookTree(l->Book(), TreeView::Tests, false, nullptr);
    // "Deep" sits under a page, which has no item here: it goes beside the root.
    EXPECT_EQ(Shape(t), (V{"Book/0", "Ch1/1", "Deep/0"}));
    EXPECT_EQ(t.Items[2].Parent, -1);
    EXPECT_TRUE(t.Items[0].Expanded);
    EXPECT_FALSE(t.Items[1].Expanded);  // no children to open
}

TEST(Tree, SectionPictureFollowsExpansion) {
    auto l = Sample();
    BookTree t = BuildBookTree(l->Book(), TreeView::Contents, false, nullptr);
    t.SetExpanded(3, true);
    EXPECT_EQ(t.Items[3].ImageIndex, kImageSectionOpen);
    t.SetExpanded(3, false);
    EXPECT_EQ(t.Items[3].ImageIndex, kImageSectionClosed);
    t.SetExpanded(6, true);  // a page without children does not open
    EXPECT_FALSE(t.Items[6].Expanded);
    t.SetExpanded(1, true);  // a page with children opens, its picture stays
    EXPECT_TRUE(t.Items[1].Expanded);
    EXPECT_EQ(t.Items[1].ImageIndex, kImagePage);
}

TEST(Tree, StartPagesAreShownInTurnAndTheLastIsHome) {
    auto noStart = LoadNodes({Section("S", {Page("First", "f")}), Page("Second", "s")});
    BookTree t1 = BuildBookTree(noStart->Book(), TreeView::Contents, true, nullptr);
    StartPageChoice c1 = SelectStartPage(t1);
    EXPECT_EQ(c1.HomeIndex, 2);
    EXPECT_EQ(c1.Shown, (std::vector<int>{2}));
    EXPECT_EQ(t1.Selected, 2);

    auto a = Page("A", "a");
    a.Start = 1;
    auto empty = Page("EmptyStart", "");
    empty.Start = 1;
    auto b = Page("B", "b");
    b.Start = 1;
    auto two = LoadNodes({Page("Plain", "p"), a, empty, b});
    BookTree t2 = BuildBookTree(two->Book(), TreeView::Contents, true, nullptr);
    StartPageChoice c2 = SelectStartPage(t2);
    EXPECT_EQ(c2.HomeIndex, 4);
    EXPECT_EQ(c2.Shown, (std::vector<int>{2, 4}));

    auto none = LoadNodes({Section("Only")});
    BookTree t3 = BuildBookTree(none->Book(), TreeView::Contents, true, nullptr);
    EXPECT_EQ(SelectStartPage(t3).HomeIndex, 0);
}

TEST(TreeState, RoundTripRestoresEveryItemTheLastIncluded) {
    auto l = LoadNodes({Section("A", {Section("A1", {Page("p", "x")})}), Section("B", {Page("q", "y")})});
    BookTree t = BuildBookTree(l->Book(), TreeView::Contents, false, nullptr);
    ASSERT_EQ(t.Count(), 6);
    t.SetExpanded(0, true);
    t.SetExpanded(2, true);
    t.SetExpanded(4, true);  // the last item with children
    const std::string cfg = SaveTreeState(t);
    EXPECT_EQ(cfg.size(), 6u * 5);
    BookTree u = BuildBookTree(l->Book(), TreeView::Contents, false, nullptr);
    LoadTreeState(u, cfg);
    for (int i = 0; i < t.Count(); ++i)
        EXPECT_EQ(u.Items[i].Expanded, t.Items[i].Expanded) << i;
    EXPECT_EQ(u.Items[4].ImageIndex, kImageSectionOpen);
}

TEST(TreeState, StopsAtAnIndexThatNamesNoItemOrAPartialRecord) {
    auto l = LoadNodes({Section("A", {Page("p", "x")}), Section("B", {Page("q", "y")})});
    BookTree t = BuildBookTree(l->Book(), TreeView::Contents, false, nullptr);
    TMemoryStream s;
    s.WriteInt(1);
    s.WriteByte(1);
    s.WriteInt(99);
    s.WriteByte(1);
    s.WriteInt(3);
    s.WriteByte(1);
    LoadTreeState(t, s.Data());
    EXPECT_TRUE(t.Items[1].Expanded);
    EXPECT_FALSE(t.Items[3].Expanded);

    BookTree u = BuildBookTree(l->Book(), TreeView::Contents, false, nullptr);
    LoadTreeState(u, std::string("\x01\x00\x00\x00", 4));
    EXPECT_FALSE(u.Items[1].Expanded);
}

TEST(TreeState, FileRoundTripAndMissingFile) {
    TempDir dir;
    auto l = LoadNodes({Section("A", {Page("p", "x")})});
    BookTree t = BuildBookTree(l->Book(), TreeView::Contents, false, nullptr);
    t.SetExpanded(1, true);
    SaveTreeStateFile(t, dir.File("tree.cfg"));
    BookTree u = BuildBookTree(l->Book(), TreeView::Contents, false, nullptr);
    LoadTreeStateFile(u, dir.File("tree.cfg"));
    EXPECT_TRUE(u.Items[1].Expanded);
    LoadTreeStateFile(u, dir.File("missing.cfg"));
    EXPECT_TRUE(u.Items[1].Expanded);
}

namespace {

std::vector<std::string> g_logged;
void CollectLog(LogLevel, std::string_view where, std::string_view) {
    g_logged.emplace_back(where);
}

}  // namespace

TEST(TreeState, AFileThatCannotBeWrittenOrReadLeavesALogLine) {
    TempDir dir;
    auto l = LoadNodes({Section("A", {Page("p", "x")})});
    BookTree t = BuildBookTree(l->Book(), TreeView::Contents, false, nullptr);
    g_logged.clear();
    const LogSink before = SetLogSink(&CollectLog);
    SaveTreeStateFile(t, dir.File("no-such-folder/tree.cfg"));
    LoadTreeStateFile(t, dir.File("missing.cfg"));
    SetLogSink(before);
    EXPECT_EQ(g_logged, (std::vector<std::string>{"SaveTreeState", "LoadTreeState"}));
}

TEST(Tree, FindPageAndStartableTests) {
    auto l = LoadNodes({Section("Same"), Page("Same", "x"), TestNode("T", "s"), TestNode("T", ""),
                        TestNode("Empty", "")});
    std::vector<TestEntry> tests;
    BookTree t = BuildBookTree(l->Book(), TreeView::Contents, true, &tests);
    EXPECT_EQ(t.FindPage("Same"), 2);
    EXPECT_EQ(t.FindText("Same"), 1);
    EXPECT_EQ(t.FindPage("same"), -1);
    EXPECT_EQ(t.FindNode(t.Items[2].Node), 2);
    EXPECT_EQ(t.FindNode(nullptr), -1);
    EXPECT_EQ(FindStartableTests(tests, "T").size(), 1u);
    EXPECT_TRUE(FindStartableTests(tests, "Empty").empty());
}

TEST(Tree, OpenLinkPrefersPagesAndSkipsEmptyOnes) {
    auto l = LoadNodes({Page("Same", "x"), TestNode("Same", "s"), Page("Blank", ""),
                        TestNode("Blank", "s"), TestNode("Quiz", "s1"), TestNode("Quiz", "s2")});
    std::vector<TestEntry> tests;
    BookTree t = BuildBookTree(l->Book(), TreeView::Contents, true, &tests);
    const OpenTarget page = ResolveOpenLink(t, tests, "Same");
    EXPECT_EQ(page.What, OpenTarget::Kind::Page);
    EXPECT_EQ(page.Item, 1);
    EXPECT_EQ(ResolveOpenLink(t, tests, "Blank").What, OpenTarget::Kind::Nothing);
    const OpenTarget quiz = ResolveOpenLink(t, tests, "Quiz");
    ASSERT_EQ(quiz.What, OpenTarget::Kind::Tests);
    ASSERT_EQ(quiz.Tests.size(), 2u);
    EXPECT_EQ(quiz.Tests[1]->Extra.Data(), "s2");
    EXPECT_EQ(ResolveOpenLink(t, tests, "None").What, OpenTarget::Kind::Nothing);
}

}  // namespace

namespace {

// A link target as the dispatcher gets it, and what it opens.
struct NameCase {
    const char* target;  // UTF-8
    LinkName given;
    OpenTarget::Kind what;
    int item;
};
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.target << (c.given == LinkName::Lowered ? " lowered" : " as written");
}

class LinkNameTest : public ::testing::TestWithParam<NameCase> {};

}  // namespace

// A name the web engine lower-cased on its way (a page's script opened the
// link) finds its page or test in any letter case; a name as the page wrote
// it is compared byte for byte, as before.
TEST_P(LinkNameTest, FindsWhatTheLinkNames) {
    auto l = LoadNodes({Page(Cp("Третья"), "3"), Page("Second", "2"), Page(Cp("Ёлка"), "e"),
                        TestNode("Quiz", "s")});
    std::vector<TestEntry> tests;
    BookTree t = BuildBookTree(l->Book(), TreeView::Contents, true, &tests);
    const OpenTarget found = ResolveOpenLink(t, tests, Cp(GetParam().target), GetParam().given);
    EXPECT_EQ(found.What, GetParam().what);
    EXPECT_EQ(found.Item, GetParam().item);
    EXPECT_EQ(found.Tests.size(), GetParam().what == OpenTarget::Kind::Tests ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkNameTest,
    ::testing::Values(NameCase{"Третья", LinkName::AsWritten, OpenTarget::Kind::Page, 1},
                      NameCase{"третья", LinkName::AsWritten, OpenTarget::Kind::Nothing, -1},
                      NameCase{"третья", LinkName::Lowered, OpenTarget::Kind::Page, 1},
                      NameCase{"second", LinkName::AsWritten, OpenTarget::Kind::Nothing, -1},
                      NameCase{"second", LinkName::Lowered, OpenTarget::Kind::Page, 2},
                      NameCase{"ёлка", LinkName::Lowered, OpenTarget::Kind::Page, 3},
                      NameCase{"quiz", LinkName::AsWritten, OpenTarget::Kind::Nothing, -1},
                      NameCase{"quiz", LinkName::Lowered, OpenTarget::Kind::Tests, -1},
                      NameCase{"четвёртая", LinkName::Lowered, OpenTarget::Kind::Nothing, -1}),
    testnames::PrintedName());
