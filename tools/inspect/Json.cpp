/*
 * Formats the two JsonWriter values that need more than a stream insertion: doubles, written in
 * shortest round-trip form or as null when not finite, and strings, quoted with JSON escapes.
 */
#include "tools/inspect/Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

JsonWriter& JsonWriter::Double(double v) {
    Prefix();
    if (!std::isfinite(v)) {
        out_ << "null";
        return *this;
    }
    // Shortest form that reads back to the same double ("100", "0.3", "1e+20").
    char buf[40];
    // One byte is held back so the terminator always fits after the digits.
    const auto res = std::to_chars(buf, buf + sizeof buf - 1, v);
    *res.ptr = '\0';
    out_ << buf;
    return *this;
}

void JsonWriter::WriteString(std::string_view s) {
    out_ << '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"': out_ << "\\\""; break;
        case '\\': out_ << "\\\\"; break;
        case '\n': out_ << "\\n"; break;
        case '\r': out_ << "\\r"; break;
        case '\t': out_ << "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out_ << buf;
            } else {
                out_ << static_cast<char>(c);
            }
        }
    }
    out_ << '"';
}
