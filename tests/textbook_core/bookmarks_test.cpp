/*
 * Tests bookmark storage over an in-memory name–value store, the marking of tree images, and the
 * generated bookmarks page. MapStore stands in for BookmarkStore so that tests can inspect each
 * key the bookmark functions write. Bookmarks take numbered slots from 1 to 10, each stored as a
 * name value and a comment value. The tests pin down how adding fills holes, detects duplicates
 * and shifts out the oldest mark, and which text deleting accepts.
 */
#include "tests/textbook_core/BookFixture.h"
#include "textbook/core/BookMarks.h"

#include <map>

using container::Page;
using container::Section;

namespace {

class MapStore : public BookmarkStore {
public:
    // Keys as the bookmark functions write them, for example BookMarkComm2 for the second mark's
    // comment.
    std::map<std::string, std::string> values;
    std::optional<std::string> ReadString(const std::string& name) override {
        const auto it = values.find(name);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    }
    void WriteString(const std::string& name, const std::string& value) override {
        values[name] = value;
    }
    void DeleteValue(const std::string& name) override { values.erase(name); }
};

// Renders each listed bookmark as number:name, so whole lists can be compared.
std::vector<std::string> Names(BookmarkStore& s) {
    std::vector<std::string> out;
    for (const Bookmark& b : ListBookmarks(s))
        out.push_back(std::to_string(b.Number) + ":" + b.Name);
    return out;
}

TEST(Bookmarks, AddFillsTheFirstFreeNumber) {
    MapStore s;
    EXPECT_EQ(AddBookmark(s, "P1", "c1").Number, 1);
    EXPECT_EQ(AddBookmark(s, "P2", "c2").Number, 2);
    EXPECT_EQ(s.values["BookMarkComm2"], "c2");
    const AddBookmarkResult dup = AddBookmark(s, "P2", "other");
    EXPECT_TRUE(dup.Duplicate);
    EXPECT_EQ(s.values["BookMarkComm2"], "c2");
    // Two bookmarks at two keys each; the refused duplicate wrote nothing.
    EXPECT_EQ(s.values.size(), 4u);
}

TEST(Bookmarks, TenthFitsAndEleventhShiftsOutTheOldest) {
    MapStore s;
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(AddBookmark(s, "P" + std::to_string(i), "c" + std::to_string(i)).Number, i);
    // With all ten slots taken, the new mark gets number 1 and the others move down one, so P10
    // falls off the end.
    EXPECT_EQ(AddBookmark(s, "New", "cn").Number, 1);
    const auto marks = ListBookmarks(s);
    ASSERT_EQ(marks.size(), 10u);
    EXPECT_EQ(marks[0].Name, "New");
    EXPECT_EQ(marks[0].Comment, "cn");
    EXPECT_EQ(marks[1].Name, "P1");
    EXPECT_EQ(marks[1].Comment, "c1");
    EXPECT_EQ(marks[9].Name, "P9");
    EXPECT_EQ(FindBookmark(s, "P10"), 0);
}

TEST(Bookmarks, HolesAreFilledAndHideLaterDuplicates) {
    MapStore s;
    for (int i = 1; i <= 5; ++i)
        AddBookmark(s, "P" + std::to_string(i), "");
    EXPECT_TRUE(DeleteBookmark(s, "3"));
    EXPECT_EQ(Names(s), (std::vector<std::string>{"1:P1", "2:P2", "4:P4", "5:P5"}));
    // New takes the hole at 3 rather than number 6.
    EXPECT_EQ(AddBookmark(s, "New", "").Number, 3);
    // The duplicate check stops at the first hole.
    EXPECT_TRUE(DeleteBookmark(s, "2"));
    const AddBookmarkResult again = AddBookmark(s, "P4", "");
    EXPECT_FALSE(again.Duplicate);
    // P4 sits at slot 4, past the new hole at 2, so it is added a second time into that hole.
    EXPECT_EQ(again.Number, 2);
}

TEST(Bookmarks, DeleteTakesOnlyAPlainNumber) {
    MapStore s;
    AddBookmark(s, "P1", "c");
    // Only the plain decimal text of an occupied slot matches. A key suffix, a leading zero,
    // numbers outside 1 to 10, empty text, an unused slot and trailing characters are all refused.
    for (const char* bad : {"Comm1", "01", "11", "0", "", "2", "1x"})
        EXPECT_FALSE(DeleteBookmark(s, bad)) << bad;
    EXPECT_EQ(s.values.size(), 2u);
    EXPECT_TRUE(DeleteBookmark(s, "1"));
    EXPECT_TRUE(s.values.empty());
}

TEST(Bookmarks, TreeImagesFollowTheMarks) {
    auto l = LoadNodes({Section("S", {Page("A", "a"), Page("B", "b")}), Page("A", "again")});
    BookTree t = BuildBookTree(l->Book(), TreeView::Contents, false, nullptr);
    // Items 1 to 4 are S, A, B and the top-level A. The mark put on B here must be cleared,
    // because B has no bookmark.
    t.Items[3].ImageIndex = kImageBookmarked;  // stale mark
    ApplyBookmarkImages(t, {{1, "A", ""}});
    EXPECT_EQ(t.Items[1].ImageIndex, kImageSectionClosed);
    EXPECT_EQ(t.Items[2].ImageIndex, kImageBookmarked);
    EXPECT_EQ(t.Items[3].ImageIndex, kImagePage);
    // Both pages named A get the image, so marks match by name, not by position.
    EXPECT_EQ(t.Items[4].ImageIndex, kImageBookmarked);
}

TEST(Bookmarks, MenuCaptionFindsItsPage) {
    auto l = LoadNodes({Page("Page", "x")});
    BookTree t = BuildBookTree(l->Book(), TreeView::Contents, false, nullptr);
    // Ampersands in a menu caption are removed before the search, so "&Pa&ge" finds item 1.
    EXPECT_EQ(t.FindText(StripAmpersands("&Pa&ge")), 1);
}

TEST(Bookmarks, PageListsLinksCommentsAndDeletes) {
    const std::string page = BookmarksPage("My <Book>", {{2, "Page+1", "note"}, {5, "P", ""}});
    EXPECT_NE(page.find("\"My &lt;Book&gt;\":"), std::string::npos);
    // The link target is escaped, with + becoming %2B, while the shown text is not.
    EXPECT_NE(page.find("<a href=\"quorvel://Page%2B1/\">Page+1</a>"), std::string::npos);
    // A comment is followed by three non-breaking spaces and a delete link that carries the mark's
    // number.
    EXPECT_NE(page.find("note&nbsp;&nbsp;&nbsp;<a href=\"rbook://2/\">"), std::string::npos);
    EXPECT_NE(page.find("rbook://5/"), std::string::npos);
    EXPECT_NE(page.find("charset=windows-1251"), std::string::npos);
}

}  // namespace
