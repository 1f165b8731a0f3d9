/*
 * Tests the link helpers. UrlDecode and HexPairToByte do percent decoding, ParseLink turns a
 * clicked URL into a command by its scheme, LinkEscape is checked by round trips through
 * ParseLink, and HtmlEscape escapes markup.
 */
#include "textbook/core/BookLinks.h"
#include "textbook/core/BookSav.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlDecode, Cases) {
    struct Case {
        std::string in, out;
    };
    // A bad hex pair decodes to a zero byte. A % with fewer than two characters after it gives a
    // zero byte and ends the output. + becomes a space, decoding stops at a zero byte in the
    // input, and high bytes pass through unchanged.
    const Case cases[] = {
        {"", ""},
        {"%41", "A"},
        {"%e9", "\xE9"},
        {"%4g", std::string(1, '\0')},
        {"%G1", std::string(1, '\0')},
        {"a+b", "a b"},
        {"ab%", std::string("ab\0", 3)},
        {"ab%4", std::string("ab\0", 3)},
        {"ab%4x%41", std::string("ab\0", 3) + "A"},
        {std::string("ab\0cd", 5), "ab"},
        {"%25%2B", "%+"},
        {"\xC3\xEB\xE0\xE2\xE0", "\xC3\xEB\xE0\xE2\xE0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UrlDecode(c.in), c.out) << c.in;
}

TEST(HexPairToByte, Cases) {
    EXPECT_EQ(HexPairToByte('4', '1'), 0x41);
    EXPECT_EQ(HexPairToByte('F', 'f'), 0xFF);
    EXPECT_EQ(HexPairToByte('0', '0'), 0);
    // A non-hex character anywhere in the pair gives 0, the same as a real "00".
    EXPECT_EQ(HexPairToByte('g', '1'), 0);
    EXPECT_EQ(HexPairToByte('1', '\xE9'), 0);
}

TEST(ParseLink, Schemes) {
    struct Case {
        std::string url;
        LinkKind kind;
        std::string target;
    };
    // The scheme must match exactly, in lower case and at the very start. The target is decoded,
    // and one trailing slash is dropped, so Name// keeps one slash.
    const Case cases[] = {
        {"rbook://1", LinkKind::DeleteBookmark, "1"},
        {"rbook://1/", LinkKind::DeleteBookmark, "1"},
        {"rrest://12/", LinkKind::DeleteResult, "12"},
        {"quorvel://Page%20One/", LinkKind::Open, "Page One"},
        {"quorvel://A+B", LinkKind::Open, "A B"},
        {"quorvel://C%2B%2B/", LinkKind::Open, "C++"},
        {"quorvel://Name//", LinkKind::Open, "Name/"},
        {"Quorvel://x/", LinkKind::None, ""},
        {"file:///tmp/tmp.htm", LinkKind::None, ""},
        {"http://quorvel://x", LinkKind::None, ""},
    };
    for (const Case& c : cases) {
        const LinkCommand cmd = ParseLink(c.url);
        EXPECT_EQ(cmd.Kind, c.kind) << c.url;
        EXPECT_EQ(cmd.Target, c.target) << c.url;
    }
}

TEST(ParseLink, Utf8EncodedTargetsBecomeCp1251) {
    // "Глава" percent-encoded as UTF-8, as a browser reports it.
    const LinkCommand cmd = ParseLink("quorvel://%D0%93%D0%BB%D0%B0%D0%B2%D0%B0/", LinkEncoding::Utf8);
    EXPECT_EQ(cmd.Target, "\xC3\xEB\xE0\xE2\xE0");
}

TEST(LinkEscape, RoundTripsThroughTheDispatcher) {
    // No escaped name may contain characters that would end or split the URL or be read back as a
    // space.
    for (const std::string name : {"Plain", "C++ & \"quotes\"", "100% <sure>", "a#b?c", "\xC3\xEB \xE0"}) {
        const std::string escaped = LinkEscape(name);
        EXPECT_EQ(escaped.find_first_of("\"<>#?+&"), std::string::npos) << escaped;
        EXPECT_EQ(ParseLink("quorvel://" + escaped + "/").Target, name);
    }
}

TEST(HtmlEscape, EscapesMarkup) {
    // All five markup characters shown are replaced by entities, and the ampersand is not escaped
    // twice.
    EXPECT_EQ(HtmlEscape("<b>\"A&B\"</b>"), "&lt;b&gt;&quot;A&amp;B&quot;&lt;/b&gt;");
}

}  // namespace
