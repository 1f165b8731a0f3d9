/*
 * Builds server tree files in memory, writes them into a TempDir and runs the inspect tool's
 * remote-tree command on each, checking its JSON output. Item and Group make the leaf records that
 * WriteNodeBlock lays out. WriteTreeText gives each line a level and a caption, and PackServerFile
 * wraps the whole tree file. A loadable file must exit 0 and list the expected nodes; a damaged
 * one must exit 1 with an error field.
 */
#include "common/comtypes.h"
#include "testing/core/RemoteTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace {

struct ToolRun {
    int status = -1;
    std::string out;
};

// status is -1 when popen fails or the tool did not exit normally. out holds the tool's stdout
// only.
ToolRun Inspect(const std::string& file) {
    ToolRun r;
    const std::string cmd = std::string(VESKOR_BUILD_DIR) + "/tools/inspect/inspect remote-tree '" + file + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Every item gets the same id, counts and size, so the expected JSON differs only in title, type,
// mode and expired.
TLeaf Item(const std::string& title, uint8_t type, uint8_t mode, uint8_t expired = 0) {
    TLeaf l;
    l.ItemId = 70;
    l.Title = title;
    l.FullName = title + " full";
    l.ItemType = type;
    l.Mode = mode;
    l.Expired = expired;
    l.QuestionCount = 3;
    l.TotalMinutes = 15;
    l.SizeBytes = 2048;
    return l;
}

// Kind 1 makes a group node, which the tool prints with item null.
TLeaf Group() {
    TLeaf l;
    l.Kind = 1;
    return l;
}

}  // namespace

TEST(InspectRemoteTree, PrintsTheChoosersNodesOfAServerFile) {
    TempDir dir;
    // "Физика" and "Тест" in code page 1251.
    const std::string physics = "\xD4\xE8\xE7\xE8\xEA\xE0";
    TLeaf test = Item("\xD2\xE5\xF1\xF2", kRemoteItemTest, kRemoteModeCheck);
    test.SectionNames = "a\r\nb";
    test.SectionQuestionCounts = "1\r\n2";
    // Five lines at levels 0, 1, 1, 0, 1 pair in order with the five records in the block, groups
    // included.
    const std::string text = WriteTreeText({{0, physics}, {1, "t"}, {1, "b"}, {0, "x"}, {1, "e"}});
    const std::string block =
        WriteNodeBlock({Group(), test, Item("Book", kRemoteItemTextbook, 0), Group(),
                        Item("Old", kRemoteItemTest, kRemoteModeCredit, 1)});
    const std::string packed = PackServerFile(WriteTreeFile(text, block), "0123456789");
    WriteWholeFile(dir.File("tree.bin"), packed);

    // The tool reports the checksum of the file after RestorePackedHead, but the size of the
    // packed file as written.
    std::string restored = packed;
    RestorePackedHead(restored);
    const ToolRun r = Inspect(dir.File("tree.bin"));
    EXPECT_EQ(r.status, 0) << r.out;
    // Ordinals 0, 1, 2 count only the items and skip the groups. The expected images are 2 for
    // both groups, and 4, 6 and 3 for the three items as built above.
    for (const std::string& part :
         {"\"size\":" + std::to_string(packed.size()) + ",",
          "\"checksum\":" + std::to_string(PackedChecksum(restored)) + ",",
          std::string("{\"caption\":\"Физика\",\"level\":0,\"image\":2,\"item\":null}"),
          std::string("{\"caption\":\"Тест\",\"level\":1,\"image\":4,\"item\":{\"ordinal\":0,\"itemId\":70,"
                      "\"itemType\":1,\"title\":\"Тест\",\"fullName\":\"Тест full\",\"mode\":1,\"expired\":0,"
                      "\"questionCount\":3,\"totalMinutes\":15,\"sizeBytes\":2048,\"sectionNames\":\"a\\r\\nb\","
                      "\"sectionQuestionCounts\":\"1\\r\\n2\"}}"),
          std::string("{\"caption\":\"Book\",\"level\":1,\"image\":6,\"item\":{\"ordinal\":1,"),
          std::string("{\"caption\":\"x\",\"level\":0,\"image\":2,\"item\":null}"),
          std::string("{\"caption\":\"Old\",\"level\":1,\"image\":3,\"item\":{\"ordinal\":2,")})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
}

TEST(InspectRemoteTree, RefusesWhatTheClientCannotLoad) {
    TempDir dir;
    const std::string good = WriteTreeFile("a\r\n", WriteNodeBlock({Item("a", 1, 0)}));
    const std::string packed = PackServerFile(good);
    // Refused: a packed file cut by 5 bytes; an unpacked tree file; two records for one tree line;
    // a line at level 2 under a level-0 line, with an empty block; and a tree file one byte short
    // before packing.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"cut.bin", packed.substr(0, packed.size() - 5)},
        {"plain.bin", good},
        {"past.bin", PackServerFile(WriteTreeFile("a\r\n", WriteNodeBlock({Item("a", 1, 0), Group()})))},
        {"level.bin", PackServerFile(WriteTreeFile("a\r\n\t\tb\r\n", WriteNodeBlock({})))},
        {"short.bin", PackServerFile(good.substr(0, good.size() - 1))},
    };
    for (const auto& [name, bytes] : cases) {
        WriteWholeFile(dir.File(name), bytes);
        const ToolRun r = Inspect(dir.File(name));
        EXPECT_EQ(r.status, 1) << name << "\n" << r.out;
        EXPECT_NE(r.out.find("\"error\""), std::string::npos) << name << "\n" << r.out;
    }
    // A file that does not exist also gives exit 1.
    EXPECT_EQ(Inspect(dir.File("missing.bin")).status, 1);
}
