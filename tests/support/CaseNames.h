#pragma once
// Names for the cases of value-parameterised suites, so that a test's name
// says its case ("Cases/DemoTake.GroupSelection/take_1_3") instead of the
// bytes of its parameter. The suite prints its case with a PrintTo next to
// the case's struct; CaseName turns that text into a test name: Latin letters
// and digits stay, Cyrillic letters are written in Latin ones, everything
// else becomes one "_". Two cases that print alike make GoogleTest stop with
// "Duplicate parameterized test name": the PrintTo then has to say more.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace testnames {

inline std::string CaseName(std::string_view text, size_t limit = 90) {
    // а..я, then ё.
    static const char* const kLatin[] = {
        "a", "b", "v", "g", "d", "e", "zh", "z", "i", "j", "k", "l", "m", "n", "o", "p", "r",
        "s", "t", "u", "f", "h", "c", "ch", "sh", "shch", "", "y", "", "e", "yu", "ya", "e"};
    std::string out;
    bool gap = false;
    auto put = [&](std::string_view piece, bool upper) {
        if (piece.empty())
            return;
        if (gap && !out.empty())
            out += '_';
        gap = false;
        out += upper ? static_cast<char>(piece[0] - 'a' + 'A') : piece[0];
        out.append(piece.substr(1));
    };
    for (size_t i = 0; i < text.size() && out.size() < limit;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            put(std::string_view(&text[i], 1), false);
            ++i;
            continue;
        }
        // Two-byte UTF-8 Cyrillic: А..я is U+0410..U+044F, Ё U+0401, ё U+0451.
        if ((c == 0xD0 || c == 0xD1) && i + 1 < text.size()) {
            const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            int letter = -1;
            bool upper = false;
            if (cp >= 0x410 && cp <= 0x42F) {
                letter = static_cast<int>(cp - 0x410);
                upper = true;
            } else if (cp >= 0x430 && cp <= 0x44F) {
                letter = static_cast<int>(cp - 0x430);
            } else if (cp == 0x401 || cp == 0x451) {
                letter = 32;
                upper = cp == 0x401;
            }
            if (letter >= 0) {
                put(kLatin[letter], upper);
                i += 2;
                continue;
            }
        }
        gap = true;
        ++i;
    }
    return out.empty() ? std::string("empty") : out;
}

// The text with the blanks and the few symbols a case may turn on written as
// words, for cases that differ only in them ("a  b" and "a b").
inline std::string Spelled(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case ' ': out += " sp "; break;
        case '\t': out += " tab "; break;
        case '\r': out += " cr "; break;
        case '\n': out += " lf "; break;
        case '*': out += " star "; break;
        case '!': out += " excl "; break;
        default: out += c;
        }
    }
    return out.empty() ? std::string("empty") : out;
}

// The name generator for INSTANTIATE_TEST_SUITE_P: the case as its PrintTo
// prints it.
struct PrintedName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        return CaseName(::testing::PrintToString(info.param));
    }
};

}  // namespace testnames
