// The demo sources' readers: what a description turns into, and that a mistake
// stops the build with the file, the line and the reason.

#include "common/Cp1251.h"
#include "common/comtypes.h"
#include "tests/support/TempDir.h"
#include "tools/demobuilder/DemoSource.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

const char kHead[] = "title: T\nmode: training\n[group] G\n";

teststream::TestSpec Parse(const std::string& text) {
    return demo::ParseTest(text, "t.test", ".");
}

TEST(DemoTestSource, MatchingRowsShareItemsAndExtrasStayUnlinked) {
    const auto spec = Parse(std::string(kHead) +
                            "[question matching] M\ntext: x\n"
                            "match: a -> 1\nmatch: b -> 2\nmatch: c -> 1\nextra_centre: 3\n");
    const auto& q = spec.Groups.at(0).Questions.at(0);
    ASSERT_EQ(q.Lists.size(), 2u);
    EXPECT_EQ(q.Lists[0], "a\r\nb\r\nc\r\n");
    EXPECT_EQ(q.Lists[1], "1\r\n2\r\n3\r\n");
    ASSERT_EQ(q.Links.size(), 3u);
    EXPECT_EQ(q.Links[2].Left, 2);
    EXPECT_EQ(q.Links[2].Centre, 0);
}

TEST(DemoTestSource, SubQuestionsHangUnderTheirMainQuestion) {
    const auto spec = Parse(std::string(kHead) +
                            "[question ordering] A\ntext: x\nitem: 1\nitem: 2\n"
                            "[subquestion typed] B\ntext: y\npattern: [](z)\n"
                            "[question ordering] C\ntext: x\nitem: 1\nitem: 2\n");
    const auto& g = spec.Groups.at(0);
    ASSERT_EQ(g.Questions.size(), 2u);
    ASSERT_EQ(g.Questions[0].SubQuestions.size(), 1u);
    EXPECT_EQ(g.Questions[0].SubQuestions[0].ParentId, g.Questions[0].Id);
    EXPECT_EQ(g.Questions[0].RightOrder, "1\r\n2\r\n");
    // Every main question is taken unless the group says otherwise.
    EXPECT_EQ(g.FixedSelection, 1);
    EXPECT_EQ(g.SelectionData, std::string("\1\1", 2));
}

struct TakeCase {
    const char* Take;
    uint8_t Fixed, Random, ByPercent, Percent;
    std::string Selection;
};

void PrintTo(const TakeCase& c, std::ostream* os) { *os << "take " << c.Take; }

class DemoTake : public ::testing::TestWithParam<TakeCase> {};

TEST_P(DemoTake, GroupSelection) {
    const TakeCase& c = GetParam();
    std::string text = std::string("title: T\nmode: training\n[group] G\ntake: ") + c.Take + "\n";
    for (int i = 0; i < 3; ++i)
        text += "[question ordering] Q\ntext: x\nitem: 1\nitem: 2\n";
    // The parsed test is kept: a reference into a temporary dangles.
    const auto spec = Parse(text);
    const auto& g = spec.Groups.at(0);
    EXPECT_EQ(g.FixedSelection, c.Fixed);
    EXPECT_EQ(g.RandomSelection, c.Random);
    EXPECT_EQ(g.RandomByPercent, c.ByPercent);
    EXPECT_EQ(g.Percent, c.Percent);
    EXPECT_EQ(g.SelectionData, c.Selection);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DemoTake,
    ::testing::Values(TakeCase{"all", 1, 0, 0, 0, std::string("\1\1\1", 3)},
                      TakeCase{"1,3", 1, 0, 0, 0, std::string("\1\0\1", 3)},
                      TakeCase{"50%", 0, 1, 1, 50, ""}),
    testnames::PrintedName());

struct BadTest {
    const char* Text;
    const char* Where;   // "t.test:N"
    const char* Reason;  // part of the message
};

void PrintTo(const BadTest& c, std::ostream* os) { *os << c.Where << " " << c.Reason; }

class DemoBadTest : public ::testing::TestWithParam<BadTest> {};

TEST_P(DemoBadTest, IsRefusedWithItsLine) {
    const BadTest& c = GetParam();
    try {
        Parse(c.Text);
        FAIL() << "accepted";
    } catch (const demo::SourceError& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.rfind(c.Where, 0), 0u) << what;
        EXPECT_NE(what.find(c.Reason), std::string::npos) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DemoBadTest,
    ::testing::Values(
        BadTest{"title: T\nmode: exam\n", "t.test:2", "mode is credit"},
        BadTest{"title: T\ncolour: 1\n", "t.test:2", "unknown test setting"},
        BadTest{"title: T\ntitle: U\n", "t.test:2", "given twice"},
        BadTest{"mode: credit\n[group] G\n[question ordering] Q\ntext: x\nitem: 1\nitem: 2\n",
                "t.test", "no 'title'"},
        BadTest{"title: T\nmode: credit\n[subquestion typed] S\n", "t.test:3", "belongs to a [group]"},
        BadTest{"title: T\nmode: credit\n[group] G\n[subquestion typed] S\n", "t.test:4",
                "follows the [question]"},
        BadTest{"title: T\nmode: credit\n[group] G\n[question essay] Q\n", "t.test:4",
                "unknown question kind"},
        BadTest{"title: T\nmode: credit\n[group] G\n[question typed] Q\ntext: x\n"
                "pattern: [](a) ИЛИ (b)\n",
                "t.test:4", "is no operator"},
        BadTest{"title: T\nmode: credit\n[group] G\n[question typed] Q\ntext: x\n"
                "pattern: [](a)ИЛИ(b)ИЛИ(c)ИЛИ(d)\n",
                "t.test:4", "at most 3 parts"},
        BadTest{"title: T\nmode: credit\n[group] G\n[question typed] Q\ntext: x\npattern: (a)\n",
                "t.test:4", "starts with [label]"},
        BadTest{"title: T\nmode: credit\n[group] G\n[question choice] Q\ntext: x\n"
                "right 2: a\nwrong: b\n",
                "t.test:4", "need 'partial_credit: yes'"},
        BadTest{"title: T\nmode: credit\n[group] G\n[question choice] Q\ntext: x\n"
                "right: a\nwrong: b\nshown: 2\n",
                "t.test:4", "needs 'shuffle_variants: yes'"},
        BadTest{"title: T\nmode: credit\n[group] G\n[question choice] Q\ntext: x\nwrong: a\nwrong: b\n",
                "t.test:4", "one of them right"},
        BadTest{"title: T\nmode: credit\n[group] G\n[question ordering] Q\ntext: x\nright: a\n",
                "t.test:6", "does not belong"},
        BadTest{"title: T\nmode: credit\n[group] G\n[question matching] Q\ntext: x\n"
                "match: a - b -> c\n",
                "t.test:4", "cannot hold ' - '"},
        BadTest{"title: T\nmode: credit\n[group] G\n[question matching] Q\ntext: x\n"
                "match: a -> b\nmatch: c -> d -> e\n",
                "t.test:7", "same number of lists"},
        BadTest{"title: T\nmode: credit\n[group] G\ntake: 4\n[question ordering] Q\ntext: x\n"
                "item: 1\nitem: 2\n",
                "t.test:3", "outside 1..1"},
        BadTest{"title: T\nmode: credit\nsplit_time: yes\n[group] G\n[question ordering] Q\n"
                "text: x\nitem: 1\nitem: 2\n",
                "t.test", "needs 'minutes'"},
        BadTest{"title: T\nmode: credit\nresult: 50..10 | x\n", "t.test:3", "low end is above"},
        BadTest{"title: T \xE2\x9C\x93\n", "t.test:1", "code page 1251"},
        BadTest{"title: T\nmode: credit\n[group] G\n[question ordering] Q\nitem: 1\nitem: 2\n",
                "t.test:4", "no 'text' or 'rtf'"}),
    testnames::PrintedName());

// A one-page book around the given page and tree lines.
std::string WriteBook(const TempDir& dir, const std::string& tree, const std::string& page) {
    WriteWholeFile(dir.File("p.html"), page);
    WriteWholeFile(dir.File("a.png"), "png");
    WriteWholeFile(dir.File("t.test"),
                   "title: Тест\nmode: check\n[group] G\n[question ordering] Q\ntext: x\n"
                   "item: 1\nitem: 2\n");
    WriteWholeFile(dir.File("book.txt"), "title: B\n" + tree);
    return dir.File("book.txt");
}

const char kPage[] =
    "<meta charset=utf-8><img src=\"a.png\"><a href=\"quorvel://Тест\">t</a>"
    "<a href=\"quorvel://Страница\">p</a>";

TEST(DemoBookSource, PageIsStoredIn1251WithItsPictureAndTest) {
    TempDir dir;
    const demo::BuiltBook b = demo::BuildBook(
        WriteBook(dir, "section: S\n  page: Страница | p.html | files: a.png | start\n  test: Тест | t.test\n",
                  kPage));
    ASSERT_EQ(b.Book.Nodes.size(), 1u);
    const auto& s = b.Book.Nodes[0];
    ASSERT_EQ(s.Children.size(), 2u);
    const auto& page = s.Children[0];
    EXPECT_EQ(page.Start, 1);
    EXPECT_NE(page.Html.find("charset=windows-1251"), std::string::npos);
    EXPECT_NE(page.Html.find(Utf8ToCp1251("quorvel://Тест")), std::string::npos);
    ASSERT_EQ(page.Files.size(), 1u);
    EXPECT_EQ(page.Files[0].Name, "a.png");
    EXPECT_EQ(s.Children[1].Kind, 2);
    ASSERT_EQ(b.Tests.size(), 1u);
    EXPECT_EQ(b.Tests[0].Stem, "t");
    EXPECT_EQ(s.Children[1].ExtraBytes, b.Tests[0].Stream);
}

struct BadBook {
    const char* Tree;
    const char* Page;
    const char* Reason;
};

void PrintTo(const BadBook& c, std::ostream* os) { *os << c.Reason; }

class DemoBadBook : public ::testing::TestWithParam<BadBook> {};

TEST_P(DemoBadBook, IsRefused) {
    const BadBook& c = GetParam();
    TempDir dir;
    const std::string file = WriteBook(dir, c.Tree, c.Page);
    try {
        demo::BuildBook(file);
        FAIL() << "accepted";
    } catch (const demo::SourceError& e) {
        EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DemoBadBook,
    ::testing::Values(
        BadBook{"page: Страница | p.html | files: a.png | start\npage: Страница | p.html | "
                "files: a.png\ntest: Тест | t.test\n",
                kPage, "already in the book"},
        BadBook{"page: Страница | p.html | start\ntest: Тест | t.test\n", kPage,
                "not in the page's 'files'"},
        BadBook{"page: Страница | p.html | files: a.png | start\ntest: Тест | t.test\n",
                "<img src=\"a.png\"><a href=\"quorvel://Тест\">t</a>", "no 'charset=utf-8'"},
        BadBook{"page: Страница | p.html | files: a.png | start\n", kPage, "names no page or test"},
        BadBook{"page: Страница | p.html | files: a.png | start\ntest: Другой | t.test\n"
                "test: Тест | t.test\n",
                kPage, "title differs"},
        BadBook{"page: Страница | p.html | files: a.png | start\n   test: Тест | t.test\n", kPage,
                "two blanks"},
        BadBook{"page: Страница | p.html | files: a.png | start\n  test: Тест | t.test\n", kPage,
                "only a section holds"},
        BadBook{"page: Страница | p.html | files: a.png\ntest: Тест | t.test\n", kPage,
                "no page is marked 'start'"},
        BadBook{"page: Страница | p.html | files: a.png | start\ntest: Тест | none.test\n", kPage,
                "cannot read"}),
    testnames::PrintedName());

}  // namespace
