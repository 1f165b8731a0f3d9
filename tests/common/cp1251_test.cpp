#include "common/Cp1251.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <string>

namespace {

// The system's converter is the reference for the table.
std::string IconvFrom1251(const std::string& in) {
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return "<no iconv>";
    std::string out(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1))
        return "<iconv failed>";
    out.resize(out.size() - dstLeft);
    return out;
}

char32_t DecodeOne(const std::string& u) {
    const auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<uint8_t>(u[i])); };
    if (u.size() == 1)
        return b(0);
    if (u.size() == 2)
        return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
}

}  // namespace

TEST(Cp1251, EveryByteMatchesTheSystemConverter) {
    for (int b = 0; b < 256; ++b) {
        if (b == 0x98)
            continue;
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(Cp1251ToUtf8(one), IconvFrom1251(one)) << std::hex << b;
    }
}

TEST(Cp1251, EveryByteRoundTripsExceptTheUnassignedOne) {
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        if (b == 0x98) {
            EXPECT_EQ(Cp1251ToUtf8(one), "\xEF\xBF\xBD");
            EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(one)), "?");
        } else {
            EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(one)), one) << std::hex << b;
        }
    }
}

TEST(Cp1251, RussianWords) {
    const struct {
        std::string cp, utf8;
    } cases[] = {
        {"\xD2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5", "Тестирование"},
        {"\xA8\xEB\xEA\xE0 \xB8\xE6", "Ёлка ёж"},
        {"\xB9 5, \xAB\xF6\xE8\xF2\xE0\xF2\xE0\xBB \x97 \x88", "№ 5, «цитата» — €"},
        {"Mixed \xCB\xE0\xF2\xE8\xED\xE8\xF6\xE0", "Mixed Латиница"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp1251ToUtf8(c.cp), c.utf8);
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp);
    }
}

TEST(Cp1251, UnmappableAndMalformedUtf8BecomeQuestionMarks) {
    const struct {
        std::string utf8, cp;
    } cases[] = {
        {"\xE4\xB8\xAD", "?"},              // CJK, not in 1251
        {"a\xF0\x9F\x98\x80z", "a?z"},      // emoji
        {"\xEF\xBF\xBD", "?"},              // U+FFFD itself
        {"\xC3", "?"},                      // cut at the end
        {"\xE2\x82" "A", "?A"},             // cut in the middle
        {"\x80\xBF", "??"},                 // stray continuation bytes
        {"\xC0\xAF", "??"},                 // overlong '/'
        {"\xED\xA0\x80", "???"},            // surrogate
        {"\xF5\x80\x80\x80", "????"},       // past U+10FFFF
        {"\xFF" "b", "?b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp) << c.utf8;
}

TEST(Cp1251, CaseFollowsUnicodeForEveryByte) {
    locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    ASSERT_NE(loc, static_cast<locale_t>(0));
    for (int b = 0; b < 256; ++b) {
        if (b == 0x98)
            continue;
        const char c = static_cast<char>(b);
        const char32_t cp = DecodeOne(Cp1251ToUtf8(std::string(1, c)));
        auto back = [](char32_t x) {
            std::string u;
            if (x < 0x80) {
                u.push_back(static_cast<char>(x));
            } else if (x < 0x800) {
                u.push_back(static_cast<char>(0xC0 | (x >> 6)));
                u.push_back(static_cast<char>(0x80 | (x & 0x3F)));
            } else {
                u.push_back(static_cast<char>(0xE0 | (x >> 12)));
                u.push_back(static_cast<char>(0x80 | ((x >> 6) & 0x3F)));
                u.push_back(static_cast<char>(0x80 | (x & 0x3F)));
            }
            return Utf8ToCp1251(u);
        };
        const std::string lower = back(static_cast<char32_t>(towlower_l(cp, loc)));
        const std::string upper = back(static_cast<char32_t>(towupper_l(cp, loc)));
        // A case partner outside the code page leaves the byte as it is.
        EXPECT_EQ(AnsiLowerChar(c), lower == "?" ? c : lower[0]) << std::hex << b;
        EXPECT_EQ(AnsiUpperChar(c), upper == "?" ? c : upper[0]) << std::hex << b;
    }
    freelocale(loc);
}

TEST(Cp1251, CaseOfKnownLetters) {
    const struct {
        unsigned char upper, lower;
    } pairs[] = {
        {'A', 'a'}, {'Z', 'z'}, {0xC0, 0xE0}, {0xDF, 0xFF}, {0xA8, 0xB8}, {0xA1, 0xA2},
        {0x80, 0x90}, {0x81, 0x83}, {0xA5, 0xB4}, {0xB2, 0xB3}, {0xAF, 0xBF}, {0xA3, 0xBC},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(AnsiLowerChar(static_cast<char>(p.upper)), static_cast<char>(p.lower));
        EXPECT_EQ(AnsiUpperChar(static_cast<char>(p.lower)), static_cast<char>(p.upper));
    }
    for (int same : {0x31, 0x20, 0x5B, 0xB5, 0xB9, 0x98, 0xA0})
        EXPECT_EQ(AnsiLowerChar(static_cast<char>(same)), static_cast<char>(same));
    EXPECT_EQ(AnsiLowerCase("\xA8\xCB\xCA\xC0 Tree"), "\xB8\xEB\xEA\xE0 tree");
    EXPECT_EQ(AnsiUpperCase("\xB8\xEB\xEA\xE0 tree"), "\xA8\xCB\xCA\xC0 TREE");
    EXPECT_EQ(AnsiLowerCase(""), "");
}
