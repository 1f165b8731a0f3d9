#include "textbook/core/BookMarks.h"

#include "textbook/core/BookLinks.h"
#include "textbook/core/PageText.h"

using pagetext::Cp;
using pagetext::Lines;

namespace {
constexpr int kMaxBookmarks = 10;

std::string MarkKey(int n) { return "BookMark" + std::to_string(n); }
std::string CommKey(int n) { return "BookMarkComm" + std::to_string(n); }
}  // namespace

std::vector<Bookmark> ListBookmarks(BookmarkStore& store) {
    std::vector<Bookmark> marks;
    for (int n = 1; n <= kMaxBookmarks; ++n) {
        std::optional<std::string> name = store.ReadString(MarkKey(n));
        if (!name)
            continue;
        marks.push_back({n, std::move(*name), store.ReadString(CommKey(n)).value_or("")});
    }
    return marks;
}

AddBookmarkResult AddBookmark(BookmarkStore& store, std::string_view pageName,
                              std::string_view comment) {
    AddBookmarkResult r;
    int n = 1;
    // The scan stops at the first hole: only bookmarks before it are checked.
    for (; n < 12; ++n) {
        const std::optional<std::string> v = store.ReadString(MarkKey(n));
        if (!v)
            break;
        if (*v == pageName)
            r.Duplicate = true;
    }
    if (r.Duplicate)
        return r;
    if (n > kMaxBookmarks) {
        for (int k = kMaxBookmarks - 1; k >= 1; --k) {
            store.WriteString(MarkKey(k + 1), store.ReadString(MarkKey(k)).value_or(""));
            store.WriteString(CommKey(k + 1), store.ReadString(CommKey(k)).value_or(""));
        }
        n = 1;
    }
    store.WriteString(MarkKey(n), std::string(pageName));
    store.WriteString(CommKey(n), std::string(comment));
    r.Number = n;
    return r;
}

bool DeleteBookmark(BookmarkStore& store, std::string_view number) {
    // Only a plain number names a bookmark; any other text could name some
    // other value of the key.
    if (number.empty() || number.size() > 2 || number.front() == '0')
        return false;
    int n = 0;
    for (const char c : number) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > kMaxBookmarks || !store.ReadString(MarkKey(n)))
        return false;
    store.DeleteValue(MarkKey(n));
    store.DeleteValue(CommKey(n));
    return true;
}

int FindBookmark(BookmarkStore& store, std::string_view pageName) {
    for (int n = 1; n <= kMaxBookmarks; ++n) {
        const std::optional<std::string> v = store.ReadString(MarkKey(n));
        if (v && *v == pageName)
            return n;
    }
    return 0;
}

void ApplyBookmarkImages(BookTree& tree, const std::vector<Bookmark>& marks) {
    for (int i = 1; i < tree.Count(); ++i) {
        TreeItem& item = tree.Items[static_cast<size_t>(i)];
        if (!item.Node || item.Node->Kind != kNodePage)
            continue;
        item.ImageIndex = kImagePage;
        for (const Bookmark& m : marks)
            if (item.Text == m.Name)
                item.ImageIndex = kImageBookmarked;
    }
}

std::string StripAmpersands(std::string_view caption) {
    std::string out;
    for (const char c : caption)
        if (c != '&')
            out.push_back(c);
    return out;
}

std::string BookmarksPage(std::string_view bookTitle, const std::vector<Bookmark>& marks) {
    Lines l;
    l << "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"
      << "<html>"
      << "<head>"
      << "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
      << "<title>" + Cp("Закладки учебника") + "</title>"
      << "</head>"
      << "<body>"
      << "<font face=\"Tahoma,Arial\" size=\"2\">" + Cp("Закладки учебника ") + "\"" +
             HtmlEscape(bookTitle) + "\":"
      << "<ol>";
    for (const Bookmark& m : marks) {
        l << "<li><p><a href=\"quorvel://" + LinkEscape(m.Name) + "/\">" + HtmlEscape(m.Name) +
                 "</a><br>"
          << "<font size=\"1\">" + HtmlEscape(m.Comment) + "&nbsp;&nbsp;&nbsp;<a href=\"rbook://" +
                 std::to_string(m.Number) + "/\">" + Cp("удалить закладку") + "</a></font></p></li>";
    }
    l << "</ol>"
      << "</font>"
      << "</body>"
      << "</html>";
    return l.Text();
}
