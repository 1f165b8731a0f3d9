#include "tests/textbook_core/BookFixture.h"
#include "textbook/core/BookSearch.h"

using container::Page;
using container::Section;

namespace {

std::unique_ptr<LoadedBook> Sample() {
    return LoadNodes({Page("Intro", "<p>Hello world</p>"),
                      Section("Part", {Section("Chapter", {Page("Deep", "<b>needle in depth</b> tail")})}),
                      Page("Attr", "<img alt=\"needle\" src=x>"),
                      Page("Long", "needle " + std::string(300, 'z'))});
}

TEST(Search, Cases) {
    auto l = Sample();
    BookTree t = BuildBookTree(l->Book(), TreeView::Contents, false, nullptr);
    struct Case {
        std::string query;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"needle", {"Deep", "Attr", "Long"}},
        {"Hello", {"Intro"}},
        {"hello", {}},  // case-sensitive
        {"missing", {}},
        {"", {}},
        {"<p>", {"Intro"}},  // markup is searched too
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (const SearchHit& h : SearchBook(t, c.query))
            names.push_back(h.Name);
        EXPECT_EQ(names, c.names) << c.query;
    }
}

TEST(Search, SnippetsAndPaths) {
    auto l = Sample();
    BookTree t = BuildBookTree(l->Book(), TreeView::Contents, false, nullptr);
    const auto hits = SearchBook(t, "needle");
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].Path, (std::vector<std::string>{"Part", "Chapter"}));
    EXPECT_EQ(hits[0].Snippet, "needle in depth");
    // Inside an attribute: cut at the closing quote.
    EXPECT_EQ(hits[1].Snippet, "needle");
    EXPECT_TRUE(hits[1].Path.empty());
    EXPECT_EQ(hits[2].Snippet.size(), 200u);
    const std::string page = SearchPage("Book", hits);
    EXPECT_NE(page.find("<b>Part&nbsp;&#8212;&nbsp;Chapter&nbsp;&#8212;&nbsp;Deep:</b>&nbsp;&nbsp;"
                        "<a href=\"quorvel://Deep/\">needle in depth</a>"),
              std::string::npos);
    EXPECT_NE(page.find("<ol>"), std::string::npos);
}

TEST(Search, TheTestsViewHasNoPagesToSearch) {
    auto l = Sample();
    BookTree t = BuildBookTree(l->Book(), TreeView::Tests, false, nullptr);
    EXPECT_TRUE(SearchBook(t, "needle").empty());
}

TEST(Search, NoMatchPageSaysSoWithoutAList) {
    const std::string page = SearchPage("Book", {});
    EXPECT_NE(page.find("\xD4\xF0\xE0\xE7\xE0 \xE8\xEB\xE8 \xF1\xEB\xEE\xE2\xEE \xED\xE5 "
                        "\xED\xE0\xE9\xE4\xE5\xED\xFB."),
              std::string::npos);
    EXPECT_EQ(page.find("<ol>"), std::string::npos);
}

}  // namespace
