#include "testing/core/HttpHead.h"

#include <utility>
#include <vector>

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (Blank(s.front()) || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (Blank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// A log line shows at most this much of what it quotes from the server.
std::string Quoted(std::string_view s) { return std::string(s.substr(0, 80)); }

// "Content-Length": decimal digits only; more than 18 of them is no size.
int64_t ContentLength(std::string_view value) {
    if (value.empty() || value.size() > 18)
        throw HttpHeadError("bad Content-Length: " + Quoted(value));
    int64_t n = 0;
    for (const char c : value) {
        if (!Digit(c))
            throw HttpHeadError("bad Content-Length: " + Quoted(value));
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

bool HttpHead::HasBody() const {
    return !(status < 200 || status == 204 || status == 304);
}

bool HttpHead::IsInterim() const { return status >= 100 && status < 200 && status != 101; }

size_t HttpHeadLength(std::string_view bytes) {
    // The first line feed that an empty line follows.
    for (size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
        if (at + 1 < bytes.size() && bytes[at + 1] == '\n')
            return at + 2;
        if (at + 2 < bytes.size() && bytes[at + 1] == '\r' && bytes[at + 2] == '\n')
            return at + 3;
    }
    return std::string_view::npos;
}

HttpHead ParseHttpHead(std::string_view head) {
    std::vector<std::string_view> lines;
    for (size_t at = 0; at <= head.size();) {
        size_t end = head.find('\n', at);
        if (end == std::string_view::npos)
            end = head.size();
        lines.push_back(head.substr(at, end - at));
        at = end + 1;
    }
    // "HTTP/1.x 200 Reason": three digits, then a blank or the end ("2000" is no status).
    const std::string_view statusLine = Trimmed(lines.front());
    const size_t sp = statusLine.find(' ');
    const bool ok = statusLine.substr(0, 5) == "HTTP/" && sp != std::string_view::npos &&
                    statusLine.size() >= sp + 4 && Digit(statusLine[sp + 1]) &&
                    Digit(statusLine[sp + 2]) && Digit(statusLine[sp + 3]) &&
                    statusLine[sp + 1] != '0' &&
                    (statusLine.size() == sp + 4 || statusLine[sp + 4] == ' ');
    if (!ok)
        throw HttpHeadError("not an HTTP status line: " + Quoted(statusLine));
    HttpHead h;
    h.status = (statusLine[sp + 1] - '0') * 100 + (statusLine[sp + 2] - '0') * 10 +
               (statusLine[sp + 3] - '0');
    h.reason = std::string(Trimmed(statusLine.substr(sp + 4)));

    // Header lines with their folded continuations joined.
    std::vector<std::pair<std::string, std::string>> headers;  // name in lower case, value
    bool skipped = false;  // the line above had no colon
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (Trimmed(line).empty())
            continue;  // the blank line that ends the head
        if (Blank(line.front())) {
            if (headers.empty() && !skipped)
                throw HttpHeadError("a folded line right after the status line");
            if (!skipped)
                headers.back().second += ' ' + std::string(Trimmed(line));
            continue;
        }
        const size_t colon = line.find(':');
        skipped = colon == 0 || colon == std::string_view::npos;
        if (skipped)
            continue;
        headers.emplace_back(Lower(Trimmed(line.substr(0, colon))),
                             std::string(Trimmed(line.substr(colon + 1))));
    }
    for (const auto& [name, joined] : headers) {
        const std::string_view value = Trimmed(joined);
        if (name == "content-length") {
            const int64_t n = ContentLength(value);
            if (h.contentLength >= 0 && h.contentLength != n)
                throw HttpHeadError("two Content-Length values: " + std::to_string(h.contentLength) +
                                    " and " + std::to_string(n));
            h.contentLength = n;
        } else if (name == "transfer-encoding") {
            h.chunked = Lower(value) != "identity";
        } else if (name == "location") {
            h.location = std::string(value);
        }
    }
    return h;
}
