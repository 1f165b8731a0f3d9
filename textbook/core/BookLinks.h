#pragma once
// The link commands inside the generated pages: "quorvel://" opens a page or
// starts a test by name, "rbook://" deletes a bookmark, "rrest://" deletes a
// stored result. Everything else navigates normally.

#include <string>
#include <string_view>

enum class LinkKind { None, Open, DeleteBookmark, DeleteResult };

struct LinkCommand {
    LinkKind Kind = LinkKind::None;
    std::string Target;  // decoded, code page 1251
};

// How the URL text reaches the dispatcher: with the page's own bytes
// (code page 1251), or as a browser that percent-encodes non-ASCII characters
// as UTF-8 reports it.
enum class LinkEncoding { Cp1251, Utf8 };

// Parses the URL's raw text, as it stands in the page or as the browser reports
// it (it must not have been normalised: "rbook://1" stays that). The scheme
// names are compared case-sensitively at the start; the target is the rest
// after "://", without the closing "/" that browsers add, decoded by UrlDecode.
LinkCommand ParseLink(std::string_view url, LinkEncoding encoding = LinkEncoding::Cp1251);

// Escapes a name for an href of a generated page so that ParseLink gives the
// name back: "%", "+", the quote and the characters a browser would take as
// markup, query or fragment are percent-encoded; all other bytes stay.
std::string LinkEscape(std::string_view name);
// Escapes text shown in a generated page (& < > ").
std::string HtmlEscape(std::string_view text);
