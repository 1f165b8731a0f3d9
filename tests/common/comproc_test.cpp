#include "common/comproc.h"

#include "common/RandomGen.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

std::string Bytes(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<char>(seed >> 16);
    }
    return s;
}

uint8_t U(char c) { return static_cast<uint8_t>(c); }

// Builds a form by hand, byte by byte from the published layout, so the
// descrambler is checked against the format rather than against the scrambler.
std::string HandForm(const std::string& text, uint8_t r, uint8_t storedLength) {
    std::string f(22, '\0');
    f[4] = static_cast<char>(~r);
    f[12] = static_cast<char>(storedLength ^ r);
    const size_t positions[20] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    for (size_t i = 0; i < 20; ++i) {
        uint8_t b = U(kCredentialKey[i]) ^ r;
        if (i < text.size())
            b ^= U(text[i]);
        f[positions[i]] = static_cast<char>(b);
    }
    return f;
}

}  // namespace

TEST(Credential, KeyIsTwentyPrintableCharacters) {
    ASSERT_EQ(std::string(kCredentialKey).size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(kCredentialKey[i] > 0x20 && kCredentialKey[i] < 0x7F) << i;
}

TEST(Credential, RoundTrips) {
    const struct {
        std::string text, expected;
    } cases[] = {
        {"", ""},
        {"a", "a"},
        {"admin", "admin"},
        {"\xCF\xE0\xF0\xEE\xEB\xFC", "\xCF\xE0\xF0\xEE\xEB\xFC"},  // Пароль
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"12345678901234567890", "12345678901234567890"},
        {"123456789012345678901", "12345678901234567890"},
        {std::string(300, 'x'), std::string(20, 'x')},
    };
    for (const auto& c : cases) {
        const std::string form = ScrambleCredential(c.text);
        ASSERT_EQ(form.size(), 22u) << c.text;
        const uint8_t r = static_cast<uint8_t>(~U(form[4]));
        EXPECT_GE(r, 158);
        EXPECT_LE(r, 182);
        EXPECT_EQ(U(form[12]) ^ r, c.expected.size());
        EXPECT_EQ(DescrambleCredential(form), c.expected) << c.text;
    }
}

TEST(Credential, ScramblerFollowsTheLayout) {
    // With the random byte read back from the form, the whole form is fixed.
    for (const std::string text : {"", "ab", "12345678901234567890"}) {
        const std::string form = ScrambleCredential(text);
        const uint8_t r = static_cast<uint8_t>(~U(form[4]));
        EXPECT_EQ(form, HandForm(text, r, static_cast<uint8_t>(text.size()))) << text;
    }
}

TEST(Credential, DescramblesHandMadeForms) {
    EXPECT_EQ(DescrambleCredential(HandForm("ab", 160, 2)), "ab");
    EXPECT_EQ(DescrambleCredential(HandForm("12345678901234567890", 182, 20)),
              "12345678901234567890");
    // Bytes past the 22nd are ignored.
    EXPECT_EQ(DescrambleCredential(HandForm("Zed", 170, 3) + "tail"), "Zed");
    // A stored length over 20 gives at most the 20 slots there are.
    EXPECT_EQ(DescrambleCredential(HandForm("12345678901234567890", 170, 200)),
              "12345678901234567890");
    // A short form is outside the format.
    EXPECT_EQ(DescrambleCredential(HandForm("ab", 160, 2).substr(0, 21)), "");
    EXPECT_EQ(DescrambleCredential(""), "");
}

TEST(Credential, TwoScramblesUsuallyDifferAndBothDescramble) {
    RandomGen::Instance().Unseed();
    std::set<std::string> forms;
    for (int i = 0; i < 40; ++i) {
        const std::string form = ScrambleCredential("teacher");
        EXPECT_EQ(DescrambleCredential(form), "teacher");
        forms.insert(form);
    }
    EXPECT_GT(forms.size(), 1u);
}

TEST(Credential, SeededGeneratorRepeatsTheForm) {
    RandomGen::Instance().Seed(7);
    const std::string a = ScrambleCredential("teacher");
    RandomGen::Instance().Seed(7);
    const std::string b = ScrambleCredential("teacher");
    RandomGen::Instance().Unseed();
    EXPECT_EQ(a, b);
}

namespace {

void WriteStr(const std::string& path, const std::string& s) {
    TMyStream f(path, FileMode::Create);
    f.WriteString(s);
}

}  // namespace

TEST(AdminProtected, ReadsBothCredentialFiles) {
    const std::string none = "\x01";  // marker: no file
    const std::string garbage = "xyz";
    const struct {
        const char* name;
        std::string user, pass;
        bool expected;
    } cases[] = {
        {"no files", none, none, false},
        {"both empty", ScrambleCredential(""), ScrambleCredential(""), false},
        {"name set", ScrambleCredential("admin"), ScrambleCredential(""), true},
        {"password set", ScrambleCredential(""), ScrambleCredential("secret"), true},
        {"both set", ScrambleCredential("admin"), ScrambleCredential("secret"), true},
        {"no user.cfg", none, ScrambleCredential("secret"), false},
        {"no pass.cfg", ScrambleCredential("admin"), none, false},
        {"short form", garbage, ScrambleCredential(""), false},
        {"long str", ScrambleCredential("admin") + std::string(400, 'q'),
         ScrambleCredential(""), true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        if (c.user != none)
            WriteStr(dir.File("user.cfg"), c.user);
        if (c.pass != none)
            WriteStr(dir.File("pass.cfg"), c.pass);
        EXPECT_EQ(AdminProtected(dir.Path()), c.expected) << c.name;
    }
}

TEST(AdminProtected, EmptyFileReadsAsNoCredential) {
    TempDir dir;
    WriteWholeFile(dir.File("user.cfg"), "");
    WriteStr(dir.File("pass.cfg"), ScrambleCredential(""));
    EXPECT_FALSE(AdminProtected(dir.Path()));
}

TEST(DecodeStream, XorsWithKeyAndFirstByte) {
    for (size_t size : {size_t(0), size_t(1), size_t(2), size_t(107), size_t(108), size_t(215),
                        size_t(1000), size_t(60000)}) {
        const std::string in = Bytes(size, static_cast<uint32_t>(size));
        TMemoryStream src(in), dst;
        DecodeStream(src, dst);
        const std::string& out = dst.Data();
        ASSERT_EQ(out.size(), size == 0 ? 0 : size - 1) << size;
        for (size_t k = 0; k < out.size(); ++k)
            ASSERT_EQ(U(out[k]), U(in[k + 1]) ^ kTestDataKey[k % 107] ^ U(in[0]))
                << size << " at " << k;
    }
}

TEST(DecodeStream, KeyWrapsAfter107Bytes) {
    // A block of equal bytes shows the key itself; byte 108 starts it again.
    const std::string in(215, '\x5A');
    TMemoryStream src(in), dst;
    DecodeStream(src, dst);
    ASSERT_EQ(dst.Data().size(), 214u);
    EXPECT_EQ(U(dst.Data()[0]), kTestDataKey[0]);
    EXPECT_EQ(U(dst.Data()[106]), kTestDataKey[106]);
    EXPECT_EQ(U(dst.Data()[107]), kTestDataKey[0]);
}

TEST(DecodeStream, StartsAtPositionAndAppendsAtDestination) {
    const std::string payload = Bytes(500, 3);
    TMemoryStream plain(payload), scrambled;
    scrambled.WriteBytes("HEAD");
    EncodeStream(plain, scrambled, 0xA7);
    EXPECT_EQ(scrambled.Size(), 4 + 1 + 500);
    scrambled.Seek(4);
    TMemoryStream out;
    out.WriteBytes("pre");
    DecodeStream(scrambled, out);
    EXPECT_EQ(out.Data(), "pre" + payload);
}

TEST(DecodeStream, ReadsFromFiles) {
    TempDir dir;
    const std::string payload = Bytes(100000, 9);
    {
        TMemoryStream plain(payload);
        TFileStream f(dir.File("enc.bin"), FileMode::Create);
        EncodeStream(plain, f, 0x11);
    }
    TFileStream f(dir.File("enc.bin"), FileMode::Read);
    TMemoryStream out;
    DecodeStream(f, out);
    EXPECT_EQ(out.Data(), payload);
}

TEST(UnscrambleTestPackage, MasksTheHeadAndCopiesTheRest) {
    for (size_t size : {size_t(0), size_t(1), size_t(2), size_t(5001), size_t(5002),
                        size_t(200000)}) {
        const std::string in = Bytes(size, static_cast<uint32_t>(size) + 1);
        TMemoryStream src(in), dst;
        src.Seek(src.Size());  // the routine rewinds by itself
        UnscrambleTestPackage(src, dst);
        const std::string& out = dst.Data();
        ASSERT_EQ(out.size(), size == 0 ? 0 : size - 1) << size;
        for (size_t k = 0; k < out.size(); ++k) {
            const uint8_t expected =
                k < 5000 ? U(in[k + 1]) ^ U(in[0]) ^ kPackageMask : U(in[k + 1]);
            ASSERT_EQ(U(out[k]), expected) << size << " at " << k;
        }
    }
}
