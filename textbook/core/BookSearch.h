#pragma once
// Full-text search over the pages of the tree as currently built: an exact,
// case-sensitive substring of each page's raw HTML, markup included.

#include "textbook/core/BookTree.h"

#include <string>
#include <string_view>
#include <vector>

struct SearchHit {
    int Item = 0;                    // absolute index of the page's item
    std::vector<std::string> Path;   // ancestors' names, outermost first, root excluded
    std::string Name;
    std::string Snippet;             // from the match on, cut at the first markup character
};

// Pages from absolute index 1 on, in order; an empty query finds nothing.
std::vector<SearchHit> SearchBook(const BookTree& tree, std::string_view query);

// The search results page for the book title.
std::string SearchPage(std::string_view bookTitle, const std::vector<SearchHit>& hits);
