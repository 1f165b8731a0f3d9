/*
 * Checks the writer and reader of the resource bundle that follows a program image. Bundles built
 * from resource lists must parse back to the same entries. RawBundle lays a bundle out byte by
 * byte: data, then a directory of entries, then a trailer holding the magic, bundle start,
 * directory offset and size, entry count, directory CRC and version, all little-endian. A damaged
 * bundle must give no entries and a programSize equal to the whole input, as a plain program does.
 */
#include "common/CRCUnit.h"
#include "common/ResBundle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The program part is the four ELF magic bytes plus 200 filler bytes, 204 bytes in all, and every
// bundle here begins at that offset.
const std::string kProgram = std::string("\x7f" "ELF", 4) + std::string(200, 'p');

// One directory record as Image() writes it: type, name length, the absolute offset and the size
// of the data, then the name bytes with no terminator, so 24 bytes plus the name.
struct RawEntry {
    uint32_t type;
    std::string name;
    uint64_t offset;
    uint64_t size;
    // Any value other than UINT32_MAX is written as it stands, so the recorded length can disagree
    // with the name bytes that follow.
    uint32_t nameLen = UINT32_MAX;  // the name's length unless set
};

// Appends v low byte first, so 0x0A0B0C0D becomes the bytes 0D 0C 0B 0A.
void U32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(char(v >> (8 * i)));
}
// The low 32 bits go first, then the high ones, so the 8 bytes are little-endian as a whole.
void U64(std::string& s, uint64_t v) {
    U32(s, uint32_t(v));
    U32(s, uint32_t(v >> 32));
}

// Lays out a bundle by hand so that each field can be made wrong on its own.
struct RawBundle {
    std::string data;  // bytes between program and directory
    std::vector<RawEntry> entries;
    uint64_t bundleStart = kProgram.size();
    // Image() adds each delta to the value it would write for a correct trailer and XORs crcXor
    // into the true CRC, so with all of them at zero the bundle parses.
    int64_t dirOffsetDelta = 0;
    int64_t dirSizeDelta = 0;
    int64_t countDelta = 0;
    uint32_t crcXor = 0;
    uint32_t version = 1;
    std::string magic = "QRVLRES1";

    // Produces program + data + directory + a 40-byte trailer (8 magic bytes, two u64, four u32).
    // The directory offset is program size plus data size, so it points just past the data unless
    // dirOffsetDelta moves it.
    std::string Image() const {
        std::string dir;
        for (const auto& e : entries) {
            U32(dir, e.type);
            U32(dir, e.nameLen == UINT32_MAX ? uint32_t(e.name.size()) : e.nameLen);
            U64(dir, e.offset);
            U64(dir, e.size);
            dir += e.name;
        }
        std::string img = kProgram + data + dir + magic;
        U64(img, bundleStart);
        U64(img, uint64_t(int64_t(kProgram.size() + data.size()) + dirOffsetDelta));
        U32(img, uint32_t(int64_t(dir.size()) + dirSizeDelta));
        U32(img, uint32_t(int64_t(entries.size()) + countDelta));
        // The CRC covers only the directory bytes, not the data or the trailer.
        U32(img, Crc32(dir.data(), dir.size()) ^ crcXor);
        U32(img, version);
        return img;
    }
};

// Puts 10 data bytes after the 204-byte program. TEST1 (type 10) covers 204..207 with AAAA and
// LOGO (type 2) covers 208..213 with BBBBBB, ending exactly where the directory starts, at 214.
RawBundle TwoEntries() {
    RawBundle b;
    b.data = "AAAABBBBBB";
    const uint64_t p = kProgram.size();
    b.entries = {{10, "TEST1", p, 4}, {2, "LOGO", p + 4, 6}};
    return b;
}

}  // namespace

TEST(ResBundle, RoundTripKeepsEveryResourceAndTheProgram) {
    // Three lists: none, one, and four that include empty data, zero bytes inside the data, and
    // one name under two types, which must stay two separate entries.
    const std::vector<std::vector<ResourceData>> cases = {
        {},
        {{RT_RCDATA_TYPE, "TEST1", "stream"}},
        {{RT_RCDATA_TYPE, "BookName", std::string("\x05\0\0\0\xca\xed\xe8\xe3\xe0", 9)},
         {RT_RCDATA_TYPE, "BOOKCFG", std::string(29, '\0')},
         {RT_RCDATA_TYPE, "EMPTY", ""},
         {RT_BITMAP_TYPE, "BOOKCFG", "a bitmap of the same name"}},
    };
    for (const auto& resources : cases) {
        // The bundle is built for a start of kProgram.size() and appended there, so entry offsets
        // are absolute positions in image.
        const std::string image = kProgram + BuildResourceBundle(kProgram.size(), resources);
        const ResourceDirectory dir = ParseResourceDirectory(image);
        EXPECT_EQ(dir.programSize, kProgram.size());
        ASSERT_EQ(dir.entries.size(), resources.size());
        for (const auto& r : resources) {
            const ResourceEntry* e = dir.Find(r.type, r.name);
            ASSERT_NE(e, nullptr) << r.name;
            // The stored name is the normalized form, not the spelling that was passed in.
            EXPECT_EQ(e->name, NormalizeResourceName(r.name));
            EXPECT_EQ(image.substr(e->offset, e->size), r.data) << r.name;
        }
    }
}

TEST(ResBundle, NamesAreFoundWithoutRegardToCaseButTypesMatter) {
    const std::string image =
        kProgram + BuildResourceBundle(kProgram.size(), {{RT_RCDATA_TYPE, "BookName", "x"}});
    const ResourceDirectory dir = ParseResourceDirectory(image);
    ASSERT_EQ(dir.entries.size(), 1u);
    // Names are stored upper-cased. Find accepts any case but needs the same type and the whole
    // name.
    EXPECT_EQ(dir.entries[0].name, "BOOKNAME");
    EXPECT_NE(dir.Find(RT_RCDATA_TYPE, "bookname"), nullptr);
    EXPECT_EQ(dir.Find(RT_BITMAP_TYPE, "BOOKNAME"), nullptr);
    EXPECT_EQ(dir.Find(RT_RCDATA_TYPE, "BOOKNAM"), nullptr);
}

TEST(ResBundle, PlainProgramHasNoResources) {
    const ResourceDirectory dir = ParseResourceDirectory(kProgram);
    EXPECT_TRUE(dir.entries.empty());
    EXPECT_EQ(dir.programSize, kProgram.size());
}

TEST(ResBundle, WellFormedHandMadeBundleIsRead) {
    // Guards the damaged cases below: each differs from this one in one field.
    const std::string image = TwoEntries().Image();
    const ResourceDirectory dir = ParseResourceDirectory(image);
    ASSERT_EQ(dir.entries.size(), 2u);
    EXPECT_EQ(image.substr(dir.Find(2, "logo")->offset, 6), "BBBBBB");
}

TEST(ResBundle, DamagedBundleGivesNoResources) {
    struct Case {
        const char* what;
        void (*damage)(RawBundle&);
    };
    // Each case changes one thing in TwoEntries. Data past directory makes LOGO cover 208..214,
    // one byte into the directory at 214. Overlap moves LOGO to 207..211, onto the last byte of
    // TEST1. Size wraps makes 208 plus the size overflow 64 bits. Duplicate name gives two type-10
    // entries that both normalize to TEST1.
    const Case cases[] = {
        {"magic", [](RawBundle& b) { b.magic = "QRVLRES2"; }},
        {"version", [](RawBundle& b) { b.version = 7; }},
        {"crc", [](RawBundle& b) { b.crcXor = 1; }},
        {"directory offset past its end", [](RawBundle& b) { b.dirOffsetDelta = 1; }},
        {"directory offset before", [](RawBundle& b) { b.dirOffsetDelta = -1; }},
        {"directory offset huge", [](RawBundle& b) { b.dirOffsetDelta = INT64_MAX / 2; }},
        {"directory size", [](RawBundle& b) { b.dirSizeDelta = 3; }},
        {"huge count", [](RawBundle& b) { b.countDelta = 0x7fffffff; }},
        {"count one more", [](RawBundle& b) { b.countDelta = 1; }},
        {"count one less", [](RawBundle& b) { b.countDelta = -1; }},
        {"bundle start after directory", [](RawBundle& b) { b.bundleStart = 1u << 30; }},
        {"data before bundle start", [](RawBundle& b) { b.bundleStart += 1; }},
        {"data past directory",
         [](RawBundle& b) { b.entries[1].size = 7; }},
        {"size wraps", [](RawBundle& b) { b.entries[1].size = UINT64_MAX - 2; }},
        {"overlap", [](RawBundle& b) { b.entries[1].offset -= 1; b.entries[1].size = 5; }},
        {"empty name", [](RawBundle& b) { b.entries[0].name = ""; }},
        {"name length past directory", [](RawBundle& b) { b.entries[1].nameLen = 1000; }},
        {"duplicate name", [](RawBundle& b) { b.entries[1].name = "test1"; b.entries[1].type = 10; }},
    };
    for (const auto& c : cases) {
        RawBundle b = TwoEntries();
        c.damage(b);
        const std::string image = b.Image();
        const ResourceDirectory dir = ParseResourceDirectory(image);
        EXPECT_TRUE(dir.entries.empty()) << c.what;
        // A rejected bundle counts as part of the program, so programSize is the whole image
        // length, not 204.
        EXPECT_EQ(dir.programSize, image.size()) << c.what;
    }
}

TEST(ResBundle, TruncatedBundleGivesNoResources) {
    const std::string image = TwoEntries().Image();
    // Cuts from 1 up to the bundle length minus one bytes off the end. The program and at least
    // one bundle byte always remain, and every cut must lose all entries.
    for (size_t cut = 1; cut < image.size() - kProgram.size(); ++cut) {
        const ResourceDirectory dir = ParseResourceDirectory(image.substr(0, image.size() - cut));
        EXPECT_TRUE(dir.entries.empty()) << cut;
    }
}

TEST(ResBundle, TypeNames) {
    EXPECT_EQ(ResourceTypeName(RT_RCDATA_TYPE), "RCDATA");
    EXPECT_EQ(ResourceTypeName(RT_BITMAP_TYPE), "BITMAP");
    // A type without a name prints and parses as decimal. An unknown word, empty text, or a number
    // above the 32-bit range gives nullopt.
    EXPECT_EQ(ResourceTypeName(23), "23");
    EXPECT_EQ(ParseResourceType("rcdata"), RT_RCDATA_TYPE);
    EXPECT_EQ(ParseResourceType("Bitmap"), RT_BITMAP_TYPE);
    EXPECT_EQ(ParseResourceType("23"), 23u);
    EXPECT_EQ(ParseResourceType("ICON"), std::nullopt);
    EXPECT_EQ(ParseResourceType(""), std::nullopt);
    EXPECT_EQ(ParseResourceType("99999999999"), std::nullopt);
}

TEST(ResBundle, EmptyNameIsRefused) {
    // The builder refuses an empty name, the same thing the parser rejects in the damaged-bundle
    // cases.
    EXPECT_THROW(BuildResourceBundle(0, {{RT_RCDATA_TYPE, "", "x"}}), ResourceError);
}

TEST(ResBundle, RandomDamageNeverPointsOutsideTheFile) {
    const std::string good = kProgram + BuildResourceBundle(kProgram.size(),
                                                            {{RT_RCDATA_TYPE, "TEST1", "abcd"},
                                                             {RT_RCDATA_TYPE, "BOOKNAME", "ef"},
                                                             {RT_BITMAP_TYPE, "LOGOM", "ghi"}});
    // A fixed seed and a linear congruential step make all 20000 rounds the same on every run, so
    // a failing round number can be replayed.
    uint32_t seed = 1;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 20000; ++round) {
        std::string image = good;
        const int flips = 1 + int(next() % 4);
        for (int i = 0; i < flips; ++i) {
            // Only bundle bytes are changed, 1 to 4 of them per round, so the program part stays
            // intact.
            const size_t at = kProgram.size() + next() % (image.size() - kProgram.size());
            image[at] = char(next() >> 16);
        }
        const ResourceDirectory dir = ParseResourceDirectory(image);
        for (const auto& e : dir.entries) {
            // Whatever the parser accepts from damaged bytes, every entry must lie between
            // programSize and the end of the file.
            ASSERT_GE(e.offset, dir.programSize) << round;
            ASSERT_LE(e.offset + e.size, image.size()) << round;
        }
        ASSERT_LE(dir.programSize, image.size());
    }
}
