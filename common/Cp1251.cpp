#include "common/Cp1251.h"

#include <array>
#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Code points of the bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr char32_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    kReplacement, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

char32_t CodePoint(uint8_t b) {
    if (b < 0x80)
        return b;
    if (b >= 0xC0)
        return 0x0410 + (b - 0xC0);
    return kHigh[b - 0x80];
}

// Capital/small pairs outside A-Z and the contiguous А-Я block.
constexpr uint8_t kCasePairs[][2] = {
    {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D},
    {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4},
    {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
};

struct CaseTables {
    std::array<uint8_t, 256> lower{}, upper{};
    CaseTables() {
        for (int b = 0; b < 256; ++b)
            lower[b] = upper[b] = static_cast<uint8_t>(b);
        auto pair = [&](int cap, int small) {
            lower[cap] = static_cast<uint8_t>(small);
            upper[small] = static_cast<uint8_t>(cap);
        };
        for (int b = 'A'; b <= 'Z'; ++b)
            pair(b, b + 32);
        for (int b = 0xC0; b <= 0xDF; ++b)
            pair(b, b + 32);
        for (const auto& p : kCasePairs)
            pair(p[0], p[1]);
    }
};

const CaseTables& Cases() {
    static const CaseTables tables;
    return tables;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

char FromCodePoint(char32_t cp) {
    if (cp < 0x80)
        return static_cast<char>(cp);
    if (cp >= 0x0410 && cp <= 0x044F)
        return static_cast<char>(0xC0 + (cp - 0x0410));
    for (int i = 0; i < 64; ++i)
        if (kHigh[i] == cp && cp != kReplacement)
            return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view cp1251) {
    std::string out;
    out.reserve(cp1251.size() * 2);
    for (char c : cp1251)
        AppendUtf8(out, CodePoint(static_cast<uint8_t>(c)));
    return out;
}

std::string Utf8ToCp1251(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    const size_t n = utf8.size();
    auto at = [&](size_t k) { return static_cast<uint8_t>(utf8[k]); };
    while (i < n) {
        const uint8_t b = at(i);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        // Length and the allowed range of the second byte rule out overlong
        // forms, surrogates and code points past U+10FFFF.
        size_t len = 0;
        uint8_t lo = 0x80, hi = 0xBF;
        char32_t cp = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
            if (b == 0xE0)
                lo = 0xA0;
            if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
            if (b == 0xF0)
                lo = 0x90;
            if (b == 0xF4)
                hi = 0x8F;
        }
        if (len == 0) {
            out.push_back('?');
            ++i;
            continue;
        }
        size_t k = 1;
        for (; k < len && i + k < n; ++k) {
            const uint8_t c = at(i + k);
            if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF))
                break;
            cp = (cp << 6) | (c & 0x3F);
        }
        // A broken sequence becomes one '?' for the bytes that fitted it.
        out.push_back(k == len ? FromCodePoint(cp) : '?');
        i += k;
    }
    return out;
}

char32_t Cp1251CodePoint(unsigned char b) { return CodePoint(b); }

int Cp1251ByteOf(char32_t cp) {
    const char b = FromCodePoint(cp);
    return b == '?' && cp != U'?' ? -1 : static_cast<uint8_t>(b);
}

char AnsiLowerChar(char c) {
    return static_cast<char>(Cases().lower[static_cast<uint8_t>(c)]);
}

std::string AnsiLowerCase(std::string_view cp1251) {
    std::string out(cp1251);
    for (char& c : out)
        c = AnsiLowerChar(c);
    return out;
}

char AnsiUpperChar(char c) {
    return static_cast<char>(Cases().upper[static_cast<uint8_t>(c)]);
}

std::string AnsiUpperCase(std::string_view cp1251) {
    std::string out(cp1251);
    for (char& c : out)
        c = AnsiUpperChar(c);
    return out;
}
