#include "common/ByteCursor.h"
#include "tests/common/AllocationWatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b)
        s.push_back(static_cast<char>(v));
    return s;
}

std::string Int32(int32_t v) {
    std::string s;
    ByteWriter(s).Int(v);
    return s;
}

TEST(ByteWriter, WritesLittleEndianLayouts) {
    struct Case {
        const char* name;
        void (*write)(ByteWriter&);
        std::string bytes;
    };
    const Case cases[] = {
        {"byte", [](ByteWriter& w) { w.Byte(0xAB); }, Bytes({0xAB})},
        {"u16", [](ByteWriter& w) { w.Word(0xBEEF); }, Bytes({0xEF, 0xBE})},
        {"int32", [](ByteWriter& w) { w.Int(0x01020304); }, Bytes({4, 3, 2, 1})},
        {"negative int32", [](ByteWriter& w) { w.Int(-2); }, Bytes({0xFE, 0xFF, 0xFF, 0xFF})},
        {"uint32", [](ByteWriter& w) { w.UInt(0xCBF43926u); }, Bytes({0x26, 0x39, 0xF4, 0xCB})},
        {"u64", [](ByteWriter& w) { w.U64(0x0102030405060708ull); }, Bytes({8, 7, 6, 5, 4, 3, 2, 1})},
        {"f64", [](ByteWriter& w) { w.Double(1.0); }, Bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {"empty str", [](ByteWriter& w) { w.Str(""); }, Bytes({0, 0, 0, 0})},
        {"str", [](ByteWriter& w) { w.Str("ab"); }, Bytes({2, 0, 0, 0, 'a', 'b'})},
        {"blob with zero", [](ByteWriter& w) { w.Blob(std::string("\0x", 2)); },
         Bytes({2, 0, 0, 0, 0, 'x'})},
    };
    for (const Case& c : cases) {
        std::string out = "pre";
        ByteWriter w(out);
        c.write(w);
        EXPECT_EQ(out, "pre" + c.bytes) << c.name;
    }
}

TEST(ByteCursor, EveryTypedValueRoundTrips) {
    const int32_t ints[] = {0, 1, -1, std::numeric_limits<int32_t>::min(),
                            std::numeric_limits<int32_t>::max(), 0x12345678};
    const uint16_t words[] = {0, 1, 0x8000, 0xFFFF};
    const uint32_t uints[] = {0, 0x80000000u, 0xFFFFFFFFu};
    const uint64_t u64s[] = {0, 0x8000000000000001ull, ~0ull};
    const double doubles[] = {0.0, -0.0, 45000.5, -1e-310, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::max()};
    const std::string strs[] = {"", "x", std::string("\xC0\0\xFF", 3), std::string(300, 'q')};

    std::string out;
    ByteWriter w(out);
    for (int b = 0; b < 256; ++b)
        w.Byte(static_cast<uint8_t>(b));
    for (auto v : words)
        w.Word(v);
    for (auto v : ints)
        w.Int(v);
    for (auto v : uints)
        w.UInt(v);
    for (auto v : u64s)
        w.U64(v);
    for (auto v : doubles)
        w.Double(v);
    w.Double(std::nan(""));
    for (const auto& s : strs) {
        w.Str(s);
        w.Blob(s);
    }

    ByteCursor r(out);
    for (int b = 0; b < 256; ++b)
        ASSERT_EQ(r.Byte("byte"), b);
    for (auto v : words)
        EXPECT_EQ(r.Word("word"), v);
    for (auto v : ints)
        EXPECT_EQ(r.Int("int"), v);
    for (auto v : uints)
        EXPECT_EQ(r.UInt("uint"), v);
    for (auto v : u64s)
        EXPECT_EQ(r.U64("u64"), v);
    for (auto v : doubles) {
        const double d = r.Double("double");
        EXPECT_EQ(d, v);
        EXPECT_EQ(std::signbit(d), std::signbit(v));
    }
    EXPECT_TRUE(std::isnan(r.Double("nan")));
    for (const auto& s : strs) {
        EXPECT_EQ(r.Str("str"), s);
        EXPECT_EQ(r.Blob("blob"), s);
    }
    EXPECT_TRUE(r.AtEnd());
}

TEST(ByteCursor, TextEndsAtTheFirstZeroByte) {
    const struct {
        std::string stored, text;
    } cases[] = {{"", ""}, {"abc", "abc"}, {std::string("ab\0cd", 5), "ab"}, {std::string("\0x", 2), ""}};
    for (const auto& c : cases) {
        std::string out;
        ByteWriter(out).Str(c.stored);
        out += "Z";
        ByteCursor r(out);
        EXPECT_EQ(r.Text("title"), c.text) << c.stored;
        // The whole stored length is stepped over, not just the text.
        EXPECT_EQ(r.Byte("next"), 'Z');
        EXPECT_EQ(CutAtZero(c.stored), c.text);
    }
}

// A read that does not fit names its field, where it starts and what was missing,
// and leaves the cursor at the end.
TEST(ByteCursor, AShortReadNamesTheFieldAndTheOffset) {
    struct Case {
        std::string bytes;
        size_t skip;
        void (*read)(ByteCursor&);
        std::string message;
        ByteFormatError::Kind kind;
    };
    using K = ByteFormatError::Kind;
    const Case cases[] = {
        {std::string(14, '\0'), 12, [](ByteCursor& c) { c.Int("ResultCnt"); },
         "ResultCnt at offset 12: 4 bytes wanted, 2 left", K::Short},
        {"", 0, [](ByteCursor& c) { c.Byte("flag"); }, "flag at offset 0: 1 bytes wanted, 0 left", K::Short},
        {std::string(5, '\0'), 0, [](ByteCursor& c) { c.Double("Date"); },
         "Date at offset 0: 8 bytes wanted, 5 left", K::Short},
        {std::string(3, '\0'), 2, [](ByteCursor& c) { c.Word("AnsweredCount"); },
         "AnsweredCount at offset 2: 2 bytes wanted, 1 left", K::Short},
        {Int32(10) + "abc", 0, [](ByteCursor& c) { c.Str("ExamineeName"); },
         "ExamineeName at offset 4: 10 bytes wanted, 3 left", K::Short},
        {"xx" + Int32(-5), 2, [](ByteCursor& c) { c.Blob("Body"); },
         "Body at offset 2: negative length -5", K::NegativeLength},
        {Int32(3) + "12345678", 0, [](ByteCursor& c) { c.Count("entries", 4); },
         "entries at offset 0: 3 items of at least 4 bytes wanted, 8 left", K::CountPastEnd},
        {"abcd", 1, [](ByteCursor& c) { c.FitCount(-1, "QuestionCount", 4); },
         "QuestionCount at offset 1: negative count -1", K::NegativeLength},
        {"abcd", 0, [](ByteCursor& c) { c.Skip(5, "notice"); }, "notice at offset 0: 5 bytes wanted, 4 left",
         K::Short},
    };
    for (const Case& c : cases) {
        ByteCursor r(c.bytes, c.skip);
        try {
            c.read(r);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const ByteFormatError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.GetKind(), c.kind) << c.message;
            EXPECT_EQ(e.Offset(), std::stoul(c.message.substr(c.message.find("offset ") + 7)));
            EXPECT_TRUE(r.AtEnd()) << c.message;
        }
    }
}

// Lengths and counts that no input of this size can hold are refused before anything
// is allocated for them; a negative str length is the empty string.
TEST(ByteCursor, HostileLengthsNeverAllocatePastWhatIsThere) {
    const std::string tail(64, 'x');
    struct Case {
        const char* name;
        int32_t length;
        bool refused;
    };
    const Case cases[] = {
        {"2^31-1", std::numeric_limits<int32_t>::max(), true},
        {"one past the bytes", 65, true},
        {"int32 minimum", std::numeric_limits<int32_t>::min(), false},
        {"minus one", -1, false},
    };
    for (const Case& c : cases) {
        const std::string bytes = Int32(c.length) + tail;
        AllocationWatch watch;
        bool threw = false;
        std::string s;
        size_t pos = 0;
        try {
            ByteCursor r(bytes);
            s = r.Str("name");
            pos = r.Pos();
        } catch (const ByteFormatError&) {
            threw = true;
        }
        const size_t largest = watch.Largest();
        EXPECT_EQ(threw, c.refused) << c.name;
        if (!c.refused) {
            EXPECT_EQ(s, "") << c.name;
            EXPECT_EQ(pos, 4u) << c.name;
        }
        // The error message itself is allocated; nothing near the stated length.
        EXPECT_LT(largest, 1024u) << c.name;

        ByteCursor b(bytes);
        if (c.length < 0) {
            EXPECT_THROW(b.Blob("blob"), ByteFormatError) << c.name;
        }
        ByteCursor n(bytes);
        if (c.length > 0) {
            EXPECT_THROW(n.Count("count", 1), ByteFormatError) << c.name;
        } else {
            EXPECT_EQ(n.Count("count", 1), 0u) << c.name;
        }
    }
}

TEST(ByteCursor, ZeroFillingModeReadsCutValuesAsZeroAndKeepsGoing) {
    const std::string bytes = Bytes({7, 1, 2});
    ByteCursor r = ByteCursor::ZeroFilling(bytes);
    EXPECT_EQ(r.Byte("first"), 7);
    EXPECT_FALSE(r.RanShort());
    EXPECT_EQ(r.Int("cut"), 0);
    EXPECT_TRUE(r.RanShort());
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(r.Byte("after"), 0);
    EXPECT_EQ(r.Double("after"), 0.0);

    const std::string str = Int32(5) + "ab";
    ByteCursor s = ByteCursor::ZeroFilling(str);
    EXPECT_EQ(s.Str("cut str"), "");
    EXPECT_TRUE(s.RanShort());

    const std::string neg = Int32(-1) + "abcd";
    ByteCursor b = ByteCursor::ZeroFilling(neg);
    EXPECT_EQ(b.Blob("negative blob"), "");
    EXPECT_TRUE(b.RanShort());
    EXPECT_TRUE(b.AtEnd());
}

TEST(ByteWriter, ALengthBeyondInt32IsRefusedBeforeAnythingIsWritten) {
    std::string out = "keep";
    ByteWriter w(out);
    EXPECT_THROW(w.Length(size_t(std::numeric_limits<int32_t>::max()) + 1, "text"), ByteFormatError);
    EXPECT_EQ(w.Length(size_t(std::numeric_limits<int32_t>::max()), "text"),
              std::numeric_limits<int32_t>::max());
    // A view that claims more than int32 bytes is never touched.
    const char one = 'x';
    EXPECT_THROW(w.Str(std::string_view(&one, size_t(1) << 31)), ByteFormatError);
    EXPECT_EQ(out, "keep");
    w.Int(0);
    w.IntAt(4, 0x01020304);
    EXPECT_EQ(out, "keep" + Bytes({4, 3, 2, 1}));
    EXPECT_THROW(w.IntAt(5, 1), std::out_of_range);
}

}  // namespace
