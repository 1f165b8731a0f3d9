// The head of the test server's answers. Where a head ends, no earlier blank
// line ends it. A head that reads gives a three-digit status, a length of -1
// or more, and texts without a line break; written back in its plain form
// it reads the same, as it does with its line ends made bare or its target
// folded onto a second line. A head that does not read says so with
// HttpHeadError and nothing else.

#include "fuzz/FuzzSupport.h"
#include "testing/core/HttpHead.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using fuzz::Check;

std::optional<HttpHead> Read(std::string_view head) {
    try {
        return ParseHttpHead(head);
    } catch (const HttpHeadError&) {
        // A refused head is an outcome the checks below compare, not one
        // dropped: the other readings of the same bytes must refuse it too.
        return std::nullopt;
    }
}

bool Same(const HttpHead& a, const HttpHead& b) {
    return a.status == b.status && a.reason == b.reason && a.contentLength == b.contentLength &&
           a.chunked == b.chunked && a.location == b.location;
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Plain(const HttpHead& h, std::string_view locationLines) {
    std::string out = "HTTP/1.0 " + std::to_string(h.status) + " " + h.reason + "\r\n";
    if (h.contentLength >= 0)
        out += "Content-Length: " + std::to_string(h.contentLength) + "\r\n";
    if (h.chunked)
        out += "Transfer-Encoding: chunked\r\n";
    if (!locationLines.empty())
        out += "Location: " + std::string(locationLines) + "\r\n";
    return out + "\r\n";
}

std::string BareLineEnds(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n'))
            out.push_back(s[i]);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const size_t end = HttpHeadLength(bytes);
    if (end != std::string_view::npos) {
        Check(end >= 2 && end <= size && bytes[end - 1] == '\n');
        Check(HttpHeadLength(bytes.substr(0, end - 1)) == std::string_view::npos);
    }

    const std::optional<HttpHead> head = Read(bytes);
    const std::optional<HttpHead> bare = Read(BareLineEnds(bytes));
    Check(head.has_value() == bare.has_value());
    if (!head)
        return 0;
    const HttpHead& h = *head;
    Check(Same(h, *bare));
    Check(h.status >= 100 && h.status <= 999);
    Check(h.contentLength >= -1);
    Check(h.reason.find('\n') == std::string::npos);
    Check(h.location.find('\n') == std::string::npos);

    const std::optional<HttpHead> again = Read(Plain(h, h.location));
    Check(again && Same(h, *again));

    // The target folded at a blank inside it reads as one line.
    const size_t blank = h.location.find(' ');
    if (blank != std::string::npos && blank > 0 && blank + 1 < h.location.size() &&
        !Blank(h.location[blank - 1]) && !Blank(h.location[blank + 1])) {
        const std::string folded =
            h.location.substr(0, blank) + "\r\n\t" + h.location.substr(blank + 1);
        const std::optional<HttpHead> unfolded = Read(Plain(h, folded));
        Check(unfolded && Same(h, *unfolded));
    }
    return 0;
}
