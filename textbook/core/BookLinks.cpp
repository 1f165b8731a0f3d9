#include "textbook/core/BookLinks.h"

#include "common/Cp1251.h"
#include "textbook/core/BookSav.h"

#include <array>

namespace {

struct Scheme {
    std::string_view Name;
    LinkKind Kind;
};

// In the order in which they are tested.
constexpr std::array<Scheme, 3> kSchemes{{
    {"quorvel", LinkKind::Open},
    {"rbook", LinkKind::DeleteBookmark},
    {"rrest", LinkKind::DeleteResult},
}};

}  // namespace

LinkCommand ParseLink(std::string_view url, LinkEncoding encoding) {
    for (const Scheme& scheme : kSchemes) {
        if (url.substr(0, scheme.Name.size()) != scheme.Name)
            continue;
        std::string_view rest = url.substr(scheme.Name.size());
        // The scheme's "://" (or as much of it as there is).
        for (const char c : std::string_view("://")) {
            if (rest.empty() || rest.front() != c)
                break;
            rest.remove_prefix(1);
        }
        if (!rest.empty() && rest.back() == '/')
            rest.remove_suffix(1);
        LinkCommand cmd;
        cmd.Kind = scheme.Kind;
        cmd.Target = UrlDecode(rest);
        if (encoding == LinkEncoding::Utf8)
            cmd.Target = Utf8ToCp1251(cmd.Target);
        return cmd;
    }
    return {};
}

std::string LinkEscape(std::string_view name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '%' || c == '+' || c == '"' || c == '<' || c == '>' || c == '&' || c == '#' ||
            c == '?' || c == '\'' || c == '\\' || u < 0x20 || u == 0x7F) {
            out.push_back('%');
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 15]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}
