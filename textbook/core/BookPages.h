#pragma once
// The pages the viewer generates: each function returns the whole document as
// code-page-1251 bytes with CR LF line ends; the window saves it as
// temp folder + "seektmp.htm" and shows it. Names and texts from the book and
// the registry are escaped for HTML; link targets are escaped so that
// ParseLink gives them back, and every command link ends with "/".

#include "textbook/core/BookResults.h"
#include "textbook/core/BookSav.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The tests of the book (section = null, the root item selected) or of one
// section (only the tests placed directly under it), as links.
std::string ShowTestsPage(const TBook& book, const THTMLDoc* section);

// The results page. results = null when the book's key or "ResultCnt" is
// missing; a table only when ResultCnt > 0. Dates in the short date format.
std::string ResultsPage(const StoredResults* results, uint8_t colorScheme);

// The About page; logos "logomovie.gif" and "logo.gif" are expected beside it.
struct AboutInfo {
    std::string Caption;  // the window caption: the book title
    std::string BookVersion;
    std::string Authors;
    std::string Organisation;
    std::string OrganisationNote;
    std::string Email;
    std::string Phone;
    std::string Description;
    double UpdateDate = 0;
    std::string MakerAddress;  // the maker's web page (a setting)
};
std::string AboutPage(const AboutInfo& info);

// The frame of the tests, results and About pages.
std::string PageFrameBegin(std::string_view title);
std::string PageFrameEnd();
