#pragma once
// The head of an HTTP answer as the testing module's client reads it: where it
// ends, its status line, and the headers that decide what follows it (the
// body's length, a transfer coding, a redirect's target).

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// What no answer this client reads; the text is technical, for the log.
class HttpHeadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HttpHead {
    int status = 0;              // three digits, 100 to 999
    std::string reason;          // the reason phrase, without its blanks around
    int64_t contentLength = -1;  // -1: none announced
    bool chunked = false;        // a transfer coding other than "identity"
    std::string location;        // a redirect's target as sent; empty: none
    // A 1xx, 204 or 304 answer has no body, whatever its headers say: it ends
    // with its head.
    bool HasBody() const;
    // A 1xx other than 101: a word on the way ("100 Continue") that the
    // answer itself follows on the same connection.
    bool IsInterim() const;
};

// The length of the head at the start of bytes, with the blank line that ends
// it, or npos while that line has not arrived. A line ends with a line feed,
// with or without a carriage return before it: a careless server ends some
// lines one way and some the other ("\r\n\r\n", "\n\n", "\n\r\n").
size_t HttpHeadLength(std::string_view bytes);

// Reads a head (HttpHeadLength bytes; the blank line may be left off). A line
// that starts with a blank or a tab continues the header above it, joined with
// one blank, as senders folded long headers once; such a line right after the
// status line continues nothing and refuses the answer. Lines without a colon
// are skipped. Throws HttpHeadError for a status line that is none, a
// "Content-Length" that is no number or disagrees with another one.
HttpHead ParseHttpHead(std::string_view head);
