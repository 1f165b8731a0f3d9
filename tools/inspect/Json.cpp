#include "tools/inspect/Json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

JsonWriter& JsonWriter::Double(double v) {
    Prefix();
    if (!std::isfinite(v)) {
        out_ << "null";
        return *this;
    }
    char buf[40];
    // Shortest form that reads back to the same double.
    for (int prec = 1; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, v);
        if (std::strtod(buf, nullptr) == v)
            break;
    }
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
