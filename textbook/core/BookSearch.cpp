#include "textbook/core/BookSearch.h"

#include "textbook/core/BookLinks.h"
#include "textbook/core/PageText.h"

using pagetext::Cp;
using pagetext::Lines;

namespace {
constexpr size_t kSnippetLength = 200;

void CutBefore(std::string_view& s, char c) {
    const size_t p = s.find(c);
    if (p != std::string_view::npos)
        s = s.substr(0, p);
}
}  // namespace

std::vector<SearchHit> SearchBook(const BookTree& tree, std::string_view query) {
    std::vector<SearchHit> hits;
    if (query.empty())
        return hits;
    for (int i = 1; i < tree.Count(); ++i) {
        const THTMLDoc* node = tree.Items[static_cast<size_t>(i)].Node;
        if (!node || node->Kind != kNodePage)
            continue;
        const std::string_view html = node->Html.Data();
        const size_t p = html.find(query);
        if (p == std::string_view::npos)
            continue;
        std::string_view snippet = html.substr(p, kSnippetLength);
        CutBefore(snippet, '<');
        CutBefore(snippet, '>');
        CutBefore(snippet, '"');
        hits.push_back({i, tree.AncestorNames(i), node->Name, std::string(snippet)});
    }
    return hits;
}

std::string SearchPage(std::string_view bookTitle, const std::vector<SearchHit>& hits) {
    Lines l;
    l << "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"
      << "<html>"
      << "<head>"
      << "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
      << "<title>" + Cp("Результаты поиска") + "</title>"
      << "</head>"
      << "<body>"
      << "<font face=\"Tahoma,Arial\" size=\"2\">" + Cp("Результаты поиска (") +
             HtmlEscape(bookTitle) + "):";
    if (hits.empty()) {
        l << Cp("Фраза или слово не найдены.");
    } else {
        l << "<ol>";
        for (const SearchHit& h : hits) {
            std::string path;
            for (const std::string& a : h.Path)
                path += HtmlEscape(a) + "&nbsp;&#8212;&nbsp;";
            // The snippet is the page's own HTML text, cut before any markup.
            l << "<li><p><b>" + path + HtmlEscape(h.Name) + ":</b>&nbsp;&nbsp;<a href=\"quorvel://" +
                     LinkEscape(h.Name) + "/\">" + h.Snippet + "</a></p></li>";
        }
        l << "</ol>";
    }
    l << "</font>"
      << "</body>"
      << "</html>";
    return l.Text();
}
