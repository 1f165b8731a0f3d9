#pragma once
// A registry value as it was found, without the registry: the shape in which
// the testing module (appending a result) and the textbook viewer (listing and
// cutting the results) read a book's stored result values, so that both judge
// a missing or mistyped count alike.

#include "common/ByteCursor.h"

#include <cstdint>
#include <optional>
#include <string>

struct StoredValue {
    enum class Kind { Missing, Integer, Binary, Other };
    Kind Type = Kind::Missing;
    std::string Data;  // Integer: 4 bytes little-endian
};

// A usable count or length: an integer, not negative.
inline std::optional<int32_t> UsableCount(const StoredValue& v) {
    if (v.Type != StoredValue::Kind::Integer || v.Data.size() != 4)
        return std::nullopt;
    const int32_t n = le::I32(v.Data.data());
    if (n < 0)
        return std::nullopt;
    return n;
}
