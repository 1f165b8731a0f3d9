#pragma once
// Bookmarks: up to ten (page name, comment) pairs kept as the values
// "BookMark1".."BookMark10" and "BookMarkComm1".."BookMarkComm10" under the
// book's key. Numbers may have holes; nothing is cached.

#include "textbook/core/BookTree.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The string values of the book's key. The window's implementation sits on the
// registry; tests use a map.
class BookmarkStore {
public:
    virtual ~BookmarkStore() = default;
    virtual std::optional<std::string> ReadString(const std::string& name) = 0;
    virtual void WriteString(const std::string& name, const std::string& value) = 0;
    virtual void DeleteValue(const std::string& name) = 0;
};

struct Bookmark {
    int Number = 0;  // 1..10
    std::string Name;
    std::string Comment;
};

// The bookmarks present, in number order (the menus and the page list them so).
std::vector<Bookmark> ListBookmarks(BookmarkStore& store);

struct AddBookmarkResult {
    bool Duplicate = false;  // the page was already among the bookmarks before the first hole
    int Number = 0;          // where it was written (0 when a duplicate)
};

// Adds a bookmark for the page: at the first free number, or, with 1..10 all
// taken, as number 1 with the others moved up one and the old tenth lost.
// After it the page's item gets the bookmarked picture in every case.
AddBookmarkResult AddBookmark(BookmarkStore& store, std::string_view pageName,
                              std::string_view comment);

// Deletes bookmark number (decimal text 1..10) with its comment; false when
// there is no such bookmark (then nothing changes).
bool DeleteBookmark(BookmarkStore& store, std::string_view number);

// The number of the first bookmark (1..10) of the page, 0 when none.
int FindBookmark(BookmarkStore& store, std::string_view pageName);

// Page items get the page picture, those of bookmarked pages the bookmark one.
void ApplyBookmarkImages(BookTree& tree, const std::vector<Bookmark>& marks);

// A menu caption without its accelerator marks ("&").
std::string StripAmpersands(std::string_view caption);

// The bookmarks page (book title, an ordered list of links with comments and
// "удалить закладку" links).
std::string BookmarksPage(std::string_view bookTitle, const std::vector<Bookmark>& marks);
