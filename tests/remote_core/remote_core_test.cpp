/*
 * Tests the remote chooser's file formats against hand-built bytes. It covers the size-information
 * record, packed server files with their ten-byte head and checksum, tab-indented tree text, the
 * node block of item records, template files, test packages and the size limits applied while
 * reading. ReadTreeFile reads the tree text into nodes with LoadTreeText, then walks the node
 * block. Each record that takes a node attaches to the next node in order and may replace its
 * caption and image. The damage and limit tests pin which error kind and byte offset a broken or
 * oversized file is refused with.
 */
#include "testing/core/RemoteTree.h"

#include "common/ByteCursor.h"
#include "common/Tbzip2.h"
#include "common/comproc.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// One four-byte integer field. The hostile-file offsets below depend on it: Str("a") is five
// bytes, so the field after it starts at offset 5.
std::string Int(int32_t v) { return le::Int32Bytes(v); }
// A length-prefixed string field; the prefix counts every byte, including zero bytes, as the
// template test relies on with "u\0s".
std::string Str(const std::string& s) { return Int(static_cast<int32_t>(s.size())) + s; }

// Sixteen bytes whose four words differ in every byte.
const std::string kSixteen = Int(0x01020304) + Int(0x10203040) + Int(210) + Int(-5);

// "Раздел" in code page 1251.
const std::string kSection = "\xD0\xE0\xE7\xE4\xE5\xEB";

// An item record (kind 0) with fixed counts, so tests only vary the title, mode and expired byte.
// Mode 0 gives the credit image, 1 check, 2 training.
TLeaf TestItem(const std::string& title, uint8_t mode, uint8_t expired = 0) {
    TLeaf l;
    l.Kind = 0;
    l.ItemId = 100;
    l.Title = title;
    l.FullName = title + " (full)";
    l.ItemType = kRemoteItemTest;
    l.Mode = mode;
    l.Expired = expired;
    l.QuestionCount = 12;
    l.TotalMinutes = 30;
    l.SizeBytes = 4096;
    return l;
}

// A mode-0 item whose item type is textbook, which gets the textbook image whatever its mode.
TLeaf Book(const std::string& title) {
    TLeaf l = TestItem(title, 0);
    l.ItemType = kRemoteItemTextbook;
    return l;
}

// A kind-1 record with only a title; all other fields stay default, and the layout test shows them
// written as zeros.
TLeaf Group(const std::string& title) {
    TLeaf l;
    l.Kind = 1;
    l.Title = title;
    return l;
}

// A record of any other kind; in the block it is its kind byte alone and it takes no node.
TLeaf OtherKind(uint8_t kind) {
    TLeaf l;
    l.Kind = kind;
    return l;
}

// A whole tree file: the tree text followed by the written node block.
std::string FileOf(const std::string& text, const std::vector<TLeaf>& records) {
    return WriteTreeFile(text, WriteNodeBlock(records));
}

// Yields nodes lines "n0", "n1", ..., all at level 0, so every node is a top node and record i
// meets node i unless a record takes no node.
std::string FlatText(int nodes) {
    std::vector<TreeLine> lines;
    for (int i = 0; i < nodes; ++i)
        lines.push_back({0, "n" + std::to_string(i)});
    return WriteTreeText(lines);
}

}  // namespace

// ---- size information --------------------------------------------------------

struct SizeCase {
    size_t length;
    TreeSizeInfo expected;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << "length " << c.length; }

class TreeSizeInfoLength : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TreeSizeInfoLength, ReadsOnlyWholeFieldsAndKeepsTheTemplateChecksumWhenShort) {
    const SizeCase& c = GetParam();
    // "tail" lets the 20-byte case show that bytes past the sixteenth are ignored.
    const std::string bytes = (kSixteen + "tail").substr(0, c.length);
    // 77 is the template checksum. The table shows the first three fields fall back to 0 but the
    // fourth keeps 77 until all sixteen bytes exist, e.g. length 15 gives {..., 210, 77}.
    EXPECT_EQ(ReadTreeSizeInfo(bytes, 77), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TreeSizeInfoLength,
    ::testing::Values(SizeCase{0, {0, 0, 0, 77}}, SizeCase{3, {0, 0, 0, 77}},
                      SizeCase{4, {0x01020304, 0, 0, 77}}, SizeCase{7, {0x01020304, 0, 0, 77}},
                      SizeCase{8, {0x01020304, 0x10203040, 0, 77}},
                      SizeCase{12, {0x01020304, 0x10203040, 210, 77}},
                      SizeCase{15, {0x01020304, 0x10203040, 210, 77}},
                      SizeCase{16, {0x01020304, 0x10203040, 210, -5}},
                      SizeCase{20, {0x01020304, 0x10203040, 210, -5}}),
    testnames::PrintedName());

TEST(TreeSizeInfoFile, WriterGivesTheSixteenBytesTheReaderTakes) {
    // The expected bytes below show kRemoteServerVersion written as 210.
    const TreeSizeInfo info{1234, -99, kRemoteServerVersion, 0x7ABCDEF0};
    const std::string bytes = WriteTreeSizeInfo(info);
    EXPECT_EQ(bytes, Int(1234) + Int(-99) + Int(210) + Int(0x7ABCDEF0));
    // With all sixteen bytes present the template checksum 5 plays no part.
    EXPECT_EQ(ReadTreeSizeInfo(bytes, 5), info);
}

// ---- packed files ------------------------------------------------------------

struct ChecksumCase {
    size_t length;
    uint32_t expected;
};
void PrintTo(const ChecksumCase& c, std::ostream* os) { *os << "length " << c.length; }

class PackedChecksumLength : public ::testing::TestWithParam<ChecksumCase> {};

TEST_P(PackedChecksumLength, LeavesOutTheWordEndingAtTheEnd) {
    const ChecksumCase& c = GetParam();
    // Words combine by XOR: 0x11111111 ^ 0x02020202 = 0x13131313, and ^ 0x00300000 gives
    // 0x13231313, where a sum would give 0x13431313.
    const std::string bytes = (Int(0x11111111) + Int(0x02020202) + Int(0x00300000) + "\x40\x40\x40\x40")
                                  .substr(0, c.length);
    // A word counts only if at least one byte follows it. So length 8 keeps just the first word,
    // and at 16 the fourth word, ending at the end, is left out.
    EXPECT_EQ(static_cast<uint32_t>(PackedChecksum(bytes)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PackedChecksumLength,
                         ::testing::Values(ChecksumCase{0, 0}, ChecksumCase{3, 0}, ChecksumCase{4, 0},
                                           ChecksumCase{5, 0x11111111}, ChecksumCase{8, 0x11111111},
                                           ChecksumCase{9, 0x13131313}, ChecksumCase{12, 0x13131313},
                                           ChecksumCase{13, 0x13231313}, ChecksumCase{16, 0x13231313}),
                         testnames::PrintedName());

struct HeadCase {
    std::string name;
    std::string head;
};
void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.name; }

class PackedHead : public ::testing::TestWithParam<HeadCase> {};

TEST_P(PackedHead, ClientOverwriteRestoresAnyHeadTheServerSent) {
    // Three nodes and three records, so the content is a readable tree file, not just arbitrary
    // bytes.
    const std::string content = FileOf(FlatText(3), {TestItem("a", 0), Group("g"), Book("b")});
    const std::string sent = PackServerFile(content, GetParam().head);
    const std::string plain = PackServerFile(content);
    ASSERT_EQ(sent.size(), plain.size());
    // Only the first ten bytes depend on the head given to the packer.
    EXPECT_EQ(sent.substr(10), plain.substr(10));
    // A short head is padded with zero bytes and a long one is cut at ten, e.g. "abc" becomes
    // "abc" plus seven zeros.
    std::string padded = GetParam().head.substr(0, 10);
    padded.resize(10, '\0');
    EXPECT_EQ(sent.substr(0, 10), padded);

    // Unpacking restores the standard head before decompressing, so any sent head unpacks. The
    // checksum is that of the restored bytes, while Size is the length as received.
    const UnpackedFile got = UnpackServerFile(sent);
    EXPECT_EQ(got.Content, content);
    EXPECT_EQ(got.Size, static_cast<int32_t>(sent.size()));
    EXPECT_EQ(got.Checksum, PackedChecksum(plain));
}

INSTANTIATE_TEST_SUITE_P(Cases, PackedHead,
                         ::testing::Values(HeadCase{"bzip2 head", std::string(kPackedHead)},
                                           HeadCase{"zeros", std::string(10, '\0')},
                                           HeadCase{"ones", std::string(10, '\xFF')},
                                           HeadCase{"digits", "0123456789"},
                                           HeadCase{"short head", "abc"},
                                           HeadCase{"long head", "0123456789abcdef"}),
                         testnames::PrintedName());

TEST(PackedFile, AFileShorterThanTheHeadGrowsToItAndDoesNotUnpack) {
    std::string bytes = "abc";
    // Three bytes grow to the full head, overwritten by it; with no compressed data after it,
    // unpacking still fails.
    RestorePackedHead(bytes);
    EXPECT_EQ(bytes, std::string(kPackedHead));
    EXPECT_THROW(UnpackServerFile("abc"), Bzip2Error);
}

TEST(PackedFile, CutOrForeignBytesAreRefused) {
    const std::string packed = PackServerFile(FileOf(FlatText(2), {TestItem("a", 0), TestItem("b", 1)}));
    // Every proper prefix, the empty one included, must fail rather than yield partial content.
    for (size_t n = 0; n < packed.size(); ++n)
        EXPECT_THROW(UnpackServerFile(packed.substr(0, n)), Bzip2Error) << "cut at " << n;
    // Head restoration alone does not make foreign bytes unpack.
    EXPECT_THROW(UnpackServerFile(std::string(200, 'x')), Bzip2Error);
}

TEST(PackedFile, EmptyContentIsRefusedByTheWriter) {
    EXPECT_THROW(PackServerFile(""), Bzip2Error);
}

// ---- tree text -----------------------------------------------------------------

struct TextCase {
    std::string text;
    // Level and caption of each expected node; parents hold node indices, -1 for a top node.
    std::vector<std::pair<int, std::string>> nodes;  // level, caption
    std::vector<int> parents;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << testnames::Spelled(c.text); }

class TreeTextLoad : public ::testing::TestWithParam<TextCase> {};

TEST_P(TreeTextLoad, LevelsParentsAndCaptions) {
    const TextCase& c = GetParam();
    const std::vector<RemoteNode> nodes = LoadTreeText(c.text);
    ASSERT_EQ(nodes.size(), c.nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].Level, c.nodes[i].first) << i;
        EXPECT_EQ(nodes[i].Caption, c.nodes[i].second) << i;
        EXPECT_EQ(nodes[i].Parent, c.parents[i]) << i;
        // Text alone never sets an image; only node-block records change it.
        EXPECT_EQ(nodes[i].Image, kImageAsLoaded) << i;
    }
}

// Each leading tab or space adds one level and is stripped from the caption, so "\t c" is level 2
// with caption "c". A node's parent is the nearest earlier node one level up.
INSTANTIATE_TEST_SUITE_P(
    Cases, TreeTextLoad,
    ::testing::Values(
        TextCase{"", {}, {}},
        TextCase{"a\r\n\tb\r\n\t c\r\n\t\td\r\nx\r\n", {{0, "a"}, {1, "b"}, {2, "c"}, {2, "d"}, {0, "x"}},
                 {-1, 0, 1, 1, -1}},
        // Back up two levels at once, then down again.
        TextCase{"a\n b\n  c\n d\n  e", {{0, "a"}, {1, "b"}, {2, "c"}, {1, "d"}, {2, "e"}}, {-1, 0, 1, 0, 3}},
        // CR alone breaks a line too; a final break adds no line.
        TextCase{"a\r\tb\rc\r", {{0, "a"}, {1, "b"}, {0, "c"}}, {-1, 0, -1}},
        // The first line is a top node however far it is indented.
        TextCase{"\t\t\ttop\r\n\tchild", {{0, "top"}, {1, "child"}}, {-1, 0}},
        // An empty line is a top node with an empty caption; trailing blanks stay.
        TextCase{"a\r\n\r\nb  ", {{0, "a"}, {0, ""}, {0, "b  "}}, {-1, -1, -1}},
        // The text ends at its first zero byte.
        TextCase{std::string("a\r\nb\0\r\nc", 8), {{0, "a"}, {0, "b"}}, {-1, -1}}),
    testnames::PrintedName());

struct BadLevelCase {
    std::string text;
    int line;
};
void PrintTo(const BadLevelCase& c, std::ostream* os) { *os << testnames::Spelled(c.text); }

class TreeTextBadLevel : public ::testing::TestWithParam<BadLevelCase> {};

TEST_P(TreeTextBadLevel, ALineTwoLevelsDeeperRefusesTheWholeText) {
    try {
        LoadTreeText(GetParam().text);
        // Reaching here means the text loaded though it skips a level.
        FAIL() << "loaded";
    } catch (const RemoteTreeError& e) {
        EXPECT_EQ(e.GetKind(), RemoteTreeError::Kind::InvalidLevel);
        // The index is the zero-based line that skips a level.
        EXPECT_EQ(e.Index(), GetParam().line);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TreeTextBadLevel,
                         ::testing::Values(BadLevelCase{"a\r\n\t\tb", 1}, BadLevelCase{"a\r\n\tb\r\n\t\t\tc", 2},
                                           BadLevelCase{"\t\ttop\r\n\t\tsame", 1},
                                           BadLevelCase{"a\r\n\tb\r\nc\r\n  d", 3}),
                         testnames::PrintedName());

TEST(TreeTextWriter, IndentsByTabsAndRefusesWhatWouldChangeTheTree) {
    EXPECT_EQ(WriteTreeText({{0, "a"}, {1, "b"}, {2, "c"}, {0, "d"}}), "a\r\n\tb\r\n\t\tc\r\nd\r\n");
    // The writer refuses a first node below level 0, a jump of two levels, a caption with a
    // leading blank (which would read back as indentation), and line breaks or zero bytes (which
    // would split or end the text).
    EXPECT_THROW(WriteTreeText({{1, "a"}}), std::invalid_argument);
    EXPECT_THROW(WriteTreeText({{0, "a"}, {2, "b"}}), std::invalid_argument);
    EXPECT_THROW(WriteTreeText({{0, " a"}}), std::invalid_argument);
    EXPECT_THROW(WriteTreeText({{0, "a\r\nb"}}), std::invalid_argument);
    EXPECT_THROW(WriteTreeText({{0, std::string("a\0b", 3)}}), std::invalid_argument);
}

// ---- node block ----------------------------------------------------------------

TEST(NodeBlock, ItemRecordHasTheStoredLayout) {
    TLeaf t = TestItem("T", kRemoteModeCheck, 1);
    t.ItemId = 9;
    t.SectionNames = "s1\r\ns2";
    t.SectionQuestionCounts = "3\r\n4";
    // The block starts with the record count. An item record is then its kind byte, id, three
    // strings, two bytes, a word, two more bytes and three counts. A word that is 1 here is
    // followed by the section-name and section-count strings.
    std::string expected = Int(3);
    expected += '\0' + Int(9) + Str("T") + Str("") + Str("T (full)") + '\x01' + Int(0) + '\x01' + '\x01' +
                Int(12) + Int(30) + Int(4096) + Int(1) + Str("s1\r\ns2") + Str("3\r\n4");
    // A group record keeps the item layout with zeros in every unset field; its final word 0 means
    // no section strings follow.
    expected += '\x01' + Int(0) + Str("G") + Str("") + Str("") + '\0' + Int(0) + std::string(18, '\0');
    // Kind 7 is written as its kind byte alone.
    expected += '\x07';
    EXPECT_EQ(WriteNodeBlock({t, Group("G"), OtherKind(7)}), expected);
}

struct ImageCase {
    std::string name;
    TLeaf record;
    int image;
    bool attached;
};
void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class NodeImage : public ::testing::TestWithParam<ImageCase> {};

TEST_P(NodeImage, AsTheChooserSetsIt) {
    const ImageCase& c = GetParam();
    const RemoteTree tree = ReadTreeFile(FileOf("node\r\n", {c.record}));
    ASSERT_EQ(tree.Nodes.size(), 1u);
    EXPECT_EQ(tree.Nodes[0].Image, c.image);
    EXPECT_EQ(tree.LeafOf(0) != nullptr, c.attached);
    // An attached item replaces the text's caption with its title; a record left unattached leaves
    // the text's caption.
    EXPECT_EQ(tree.Nodes[0].Caption, c.attached ? c.record.Title : std::string("node"));
}

TLeaf Typed(uint8_t type) {
    TLeaf l = TestItem("typed", 0);
    l.ItemType = type;
    return l;
}

// Only mode 0 to 2 pick a test image, and only expired byte 1 overrides them. An item whose type
// is neither test nor textbook is not attached and shows as a collapsed group.
INSTANTIATE_TEST_SUITE_P(Cases, NodeImage,
                         ::testing::Values(ImageCase{"credit", TestItem("c", 0), kImageCreditTest, true},
                                           ImageCase{"check", TestItem("c", 1), kImageCheckTest, true},
                                           ImageCase{"training", TestItem("t", 2), kImageTrainingTest, true},
                                           ImageCase{"mode 3 keeps the image", TestItem("m", 3), kImageAsLoaded, true},
                                           ImageCase{"expired check", TestItem("e", 1, 1), kImageExpiredTest, true},
                                           ImageCase{"expired credit", TestItem("e", 0, 1), kImageExpiredTest, true},
                                           ImageCase{"expired 2 is not expired", TestItem("e", 2, 2), kImageTrainingTest,
                                                     true},
                                           ImageCase{"textbook", Book("b"), kImageTextbook, true},
                                           ImageCase{"item type 0", Typed(0), kImageGroupCollapsed, false},
                                           ImageCase{"item type 5", Typed(5), kImageGroupCollapsed, false},
                                           ImageCase{"group", Group("g"), kImageGroupCollapsed, false}),
                         testnames::PrintedName());

TEST(NodeBlock, OtherKindsTakeNoNodeAndOnlyTheirKindByte) {
    // Hand-made so that the writer cannot hide a wrong length: kind 7, then an item.
    std::string block = Int(3);
    // Kinds 7 and 2 are one byte each and take no node. The item is therefore read from the right
    // offset and attaches to node 0, leaving node 1 without a record.
    block += '\x07';
    block += '\x02';
    // A final word of 0 means no section strings follow, so the block ends right after it.
    block += '\0' + Int(5) + Str("second") + Str("x") + Str("full") + '\x01' + Int(0) + '\x02' + '\0' + Int(1) +
             Int(2) + Int(3) + Int(0);
    const RemoteTree tree = ReadTreeFile(WriteTreeFile("first\r\nsecond-line\r\n", block));
    ASSERT_EQ(tree.Nodes.size(), 2u);
    ASSERT_NE(tree.LeafOf(0), nullptr);
    EXPECT_EQ(tree.LeafOf(1), nullptr);
    const TLeaf& leaf = *tree.LeafOf(0);
    EXPECT_EQ(leaf.ItemId, 5);
    EXPECT_EQ(leaf.Title, "second");
    EXPECT_EQ(leaf.FullName, "full");
    EXPECT_EQ(leaf.Mode, kRemoteModeTraining);
    EXPECT_EQ(leaf.QuestionCount, 1);
    EXPECT_EQ(leaf.TotalMinutes, 2);
    EXPECT_EQ(leaf.SizeBytes, 3);
    EXPECT_EQ(tree.Nodes[0].Image, kImageTrainingTest);
    EXPECT_EQ(tree.Nodes[1].Image, kImageAsLoaded);
}

TEST(NodeBlock, OrdinalsCountOpenableItemsOnly) {
    const RemoteTree tree =
        ReadTreeFile(FileOf(FlatText(7), {Group("g"), TestItem("t0", 0), Typed(0), OtherKind(9), Book("b1"),
                                          Group("g2"), Typed(3), TestItem("t2", 1)}));
    // OtherKind(9) takes no node, so eight records fill seven nodes.
    ASSERT_EQ(tree.Nodes.size(), 7u);
    // Only test and textbook items count as openable; Typed(0) and Typed(3) are items but not
    // openable.
    EXPECT_EQ(tree.OpenableCount, 3);
    // Nodes 1, 3 and 6 hold the openable items; the third of them has ordinal 2.
    const std::vector<int> expected{-1, 0, -1, 1, -1, -1, 2};
    for (int n = 0; n < 7; ++n) {
        const TLeaf* leaf = tree.LeafOf(n);
        EXPECT_EQ(leaf ? leaf->Ordinal : -1, expected[static_cast<size_t>(n)]) << n;
    }
    EXPECT_EQ(tree.LeafOf(6)->Title, "t2");
    // Every item record is kept, attached or not.
    ASSERT_EQ(tree.Leaves.size(), 5u);
    EXPECT_EQ(tree.Leaves[1].Ordinal, -1);
}

TEST(NodeBlock, SectionTextsComeBackAsRows) {
    TLeaf t = TestItem("t", 0);
    t.SectionNames = kSection + " 1\r\n" + kSection + " 2\r\n" + kSection + " 3";
    t.SectionQuestionCounts = "5\r\n7";
    const RemoteTree tree = ReadTreeFile(FileOf("t", {t}));
    ASSERT_NE(tree.LeafOf(0), nullptr);
    EXPECT_EQ(tree.LeafOf(0)->SectionNames, t.SectionNames);
    const auto rows = SectionRows(*tree.LeafOf(0));
    const std::vector<std::pair<std::string, std::string>> expected{
        {kSection + " 1", "5"}, {kSection + " 2", "7"}, {kSection + " 3", ""}};
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(SectionRows(TestItem("none", 0)).empty());
}

TEST(NodeBlock, StringsEndAtTheirFirstZeroByte) {
    TLeaf t = TestItem(std::string("ab\0cd", 5), 0);
    t.FullName = std::string("full\0junk", 9);
    const RemoteTree tree = ReadTreeFile(FileOf("x", {t}));
    // The length prefix covers "ab\0cd", but the reader keeps only the bytes before the zero.
    EXPECT_EQ(tree.Nodes[0].Caption, "ab");
    EXPECT_EQ(tree.LeafOf(0)->FullName, "full");
}

TEST(NodeBlock, ARecordPastTheTextsNodesStopsAtThatRecord) {
    try {
        ReadTreeFile(FileOf(FlatText(2), {TestItem("a", 0), OtherKind(4), Group("g"), TestItem("c", 0)}));
        FAIL() << "read";
    } catch (const RemoteTreeError& e) {
        EXPECT_EQ(e.GetKind(), RemoteTreeError::Kind::InvalidIndex);
        // The index counts records in the block, not nodes. Record 3 would need node 2 of a
        // two-line text because the kind-4 record took no node.
        EXPECT_EQ(e.Index(), 3);
    }
    // Fewer records than nodes is fine: the rest keep the loaded image.
    const RemoteTree tree = ReadTreeFile(FileOf(FlatText(3), {TestItem("a", 0)}));
    // Records run out after node 0, so nodes 1 and 2 keep the loaded image.
    EXPECT_EQ(tree.Nodes[2].Image, kImageAsLoaded);
}

TEST(NodeBlock, RoundTripKeepsEveryItemField) {
    TLeaf a = TestItem("a", kRemoteModeCheck, 1);
    a.ItemId = -3;
    a.SectionNames = "x\r\ny";
    a.SectionQuestionCounts = "1\r\n2";
    TLeaf b = Book("b");
    b.ItemId = 42;
    b.SizeBytes = 1 << 30;
    const std::string text = WriteTreeText({{0, "g"}, {1, "a"}, {1, "b"}});
    const RemoteTree tree = ReadTreeFile(FileOf(text, {Group("g"), a, b}));
    // The reader assigns ordinals in openable order, so the expected records need them set before
    // comparing.
    a.Ordinal = 0;
    b.Ordinal = 1;
    ASSERT_EQ(tree.Leaves.size(), 2u);
    EXPECT_EQ(tree.Leaves[0], a);
    EXPECT_EQ(tree.Leaves[1], b);
    EXPECT_EQ(tree.Nodes[1].Parent, 0);
    // The group record attaches to node 0 but is not kept among Leaves.
    EXPECT_EQ(tree.Nodes[2].Parent, 0);
}

// ---- damaged files -------------------------------------------------------------

TEST(TreeFileDamage, EveryCutIsRefused) {
    TLeaf t = TestItem("t", 0);
    t.SectionNames = "s";
    t.SectionQuestionCounts = "1";
    const std::string file = FileOf(FlatText(3), {t, Group("g"), OtherKind(8), Book("b")});
    for (size_t n = 0; n < file.size(); ++n)
        EXPECT_THROW(ReadTreeFile(file.substr(0, n)), ByteFormatError) << "cut at " << n;
    EXPECT_NO_THROW(ReadTreeFile(file));
}

TEST(TreeFileDamage, RecordsCutInsideAWholeBlockAreRefused) {
    // The block length matches the cut block, so only the records run short.
    const std::string block = WriteNodeBlock({TestItem("t", 0), Group("g"), Book("b")});
    // Starting at 4 keeps the record count whole. WriteTreeFile writes the cut block's own length,
    // so the failure comes from records running short inside the block.
    for (size_t n = 4; n < block.size(); ++n)
        EXPECT_THROW(ReadTreeFile(WriteTreeFile(FlatText(3), block.substr(0, n))), ByteFormatError) << n;
}

struct HostileCase {
    std::string name;
    std::string file;
    ByteFormatError::Kind kind;
    size_t offset;
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class TreeFileHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(TreeFileHostile, RefusedAtTheField) {
    try {
        ReadTreeFile(GetParam().file);
        FAIL() << "read";
    } catch (const ByteFormatError& e) {
        EXPECT_EQ(e.GetKind(), GetParam().kind) << e.what();
        EXPECT_EQ(e.Offset(), GetParam().offset) << e.what();
    }
}

// Offsets point at the missing bytes after a length that overruns, or at the length or count word
// itself when it is negative or exceeds the bytes left. The count is checked against the block's
// end, not the file's end, as the last case shows. In "huge title" the block data starts at 9, so
// count, kind and id end at 17, the title length sits at 18 and its bytes would begin at 22.
INSTANTIATE_TEST_SUITE_P(
    Cases, TreeFileHostile,
    ::testing::Values(
        HostileCase{"huge text length", Int(0x7FFFFFFF) + "abc", ByteFormatError::Kind::Short, 4},
        HostileCase{"negative text length", Int(-1) + Int(0), ByteFormatError::Kind::NegativeLength, 0},
        HostileCase{"huge block length", Str("a") + Int(0x7FFFFFF0) + Int(0), ByteFormatError::Kind::Short, 9},
        HostileCase{"negative block length", Str("a") + Int(-8), ByteFormatError::Kind::NegativeLength, 5},
        HostileCase{"huge record count", Str("a") + Str(Int(0x7FFFFFFF) + "\x07\x07"),
                    ByteFormatError::Kind::CountPastEnd, 9},
        HostileCase{"huge title", Str("a") + Str(Int(1) + '\0' + Int(1) + Int(0x40000000) + "ab"),
                    ByteFormatError::Kind::Short, 22},
        HostileCase{"record count beyond block", Str("a") + Str(Int(2) + "\x07") + "\x07\x07\x07",
                    ByteFormatError::Kind::CountPastEnd, 9}),
    testnames::PrintedName());

// ---- template ------------------------------------------------------------------

TEST(RemoteTemplateFile, RoundTripAndLayout) {
    // Five strings, written in order as length-prefixed fields. Unlike node-block strings, a zero
    // byte inside one is kept.
    const RemoteTemplate t{"layout", "", "list2", std::string("u\0s", 3), "l4"};
    const std::string bytes = WriteRemoteTemplate(t);
    EXPECT_EQ(bytes, Str("layout") + Int(0) + Str("list2") + Str(std::string("u\0s", 3)) + Str("l4"));
    EXPECT_EQ(ReadRemoteTemplate(bytes), t);
    // Bytes after the fifth string are ignored.
    EXPECT_EQ(ReadRemoteTemplate(bytes + "trailing"), t);
    // A template also survives packing with an arbitrary head.
    EXPECT_EQ(ReadRemoteTemplate(UnpackServerFile(PackServerFile(bytes, "----------")).Content), t);
}

TEST(RemoteTemplateFile, CutsAndHostileLengthsAreRefused) {
    const std::string bytes = WriteRemoteTemplate({"a", "bb", "ccc", "dddd", "e"});
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_THROW(ReadRemoteTemplate(bytes.substr(0, n)), ByteFormatError) << "cut at " << n;
    EXPECT_THROW(ReadRemoteTemplate(Int(0x7FFFFFFF) + "x"), ByteFormatError);
    // A negative second length must be refused even though the following fields are whole.
    EXPECT_THROW(ReadRemoteTemplate(Int(0) + Int(-4) + Int(0) + Int(0) + Int(0)), ByteFormatError);
}

// ---- packages ------------------------------------------------------------------

struct PackageCase {
    size_t length;
    uint8_t k;
};
void PrintTo(const PackageCase& c, std::ostream* os) { *os << "length " << c.length << " k " << int(c.k); }

class PackageScramble : public ::testing::TestWithParam<PackageCase> {};

TEST_P(PackageScramble, UnscrambleGivesTheContentBack) {
    std::string content(GetParam().length, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + 3);
    const std::string package = ScrambleTestPackage(content, GetParam().k);
    // The package is the k byte followed by exactly as many bytes as the content.
    ASSERT_EQ(package.size(), content.size() + 1);
    EXPECT_EQ(static_cast<uint8_t>(package[0]), GetParam().k);
    // Past the scrambled head the bytes travel as they are.
    if (content.size() > 5000) {
        // Only the first 5000 content bytes are scrambled; lengths 4999, 5000 and 5001 test that
        // boundary.
        EXPECT_EQ(package.substr(5001), content.substr(5000));
    }
    TMemoryStream source(package);
    TMemoryStream back;
    UnscrambleTestPackage(source, back);
    EXPECT_EQ(back.Data(), content);
}

INSTANTIATE_TEST_SUITE_P(Cases, PackageScramble,
                         ::testing::Values(PackageCase{0, 9}, PackageCase{1, 0}, PackageCase{4999, 200},
                                           PackageCase{5000, 17}, PackageCase{5001, 255},
                                           PackageCase{12000, 0x5A}),
                         testnames::PrintedName());

// ---- limits --------------------------------------------------------------------

TEST(RemoteLimits, ATreeTextOfMoreLinesThanTheLimitIsRefused) {
    // Each '\n' ends one empty top-level line and a final break adds no line, so this is exactly
    // kMaxTreeNodes nodes.
    const std::string lines(kMaxTreeNodes, '\n');
    EXPECT_EQ(LoadTreeText(lines).size(), kMaxTreeNodes);
    try {
        // One more line, "x", passes the limit.
        LoadTreeText(lines + "x");
        FAIL() << "loaded";
    } catch (const RemoteTreeError& e) {
        EXPECT_EQ(e.GetKind(), RemoteTreeError::Kind::TooManyNodes);
    }
}

TEST(RemoteLimits, SectionRowsStopAtTheLimit) {
    TLeaf t = TestItem("t", 0);
    t.SectionNames = std::string(kMaxSectionRows + 100, '\n');
    t.SectionQuestionCounts = "1\r\n2";
    const auto rows = SectionRows(t);
    ASSERT_EQ(rows.size(), kMaxSectionRows);
    // Counts still pair with the first rows in order, and rows past the counts get empty counts.
    EXPECT_EQ(rows[1].second, "2");
    EXPECT_EQ(rows[2].second, "");
}

TEST(RemoteLimits, SectionRowsLogCutLinesOnceAPieceOfEachKind) {
    // A cut line a byte over the limit is still cut; many cut lines give one
    // line in the log, and a list of too many rows one more.
    const std::string atLimit(kMaxCaptionLength, 'a');
    const std::string over = atLimit + "b";
    struct Case {
        const char* name;
        std::string names, counts;
        std::vector<std::string> log;
    };
    // One message counts every cut name and count. For "three names and a count" it reports 4,
    // three names and one count over the limit.
    const std::string cutLine = "SectionRows: 1 captions or names longer than their limit cut there";
    const std::string tooMany = "SectionRows: only the first " + std::to_string(kMaxSectionRows) +
                                " sections of \"t\" are shown";
    std::string manyLong;
    for (int i = 0; i < 3; ++i)
        manyLong += over + "\r\n";
    const Case cases[] = {
        {"at the limit", atLimit, atLimit, {}},
        {"a name over it", over, "1", {cutLine}},
        {"a count over it", "n", over, {cutLine}},
        {"three names and a count",
         manyLong,
         over,
         {"SectionRows: 4 captions or names longer than their limit cut there"}},
        {"a count past the rows", "n", "1\r\n" + over, {}},
        {"too many rows, one cut",
         over + std::string(kMaxSectionRows + 5, '\n'),
         "",
         {tooMany, cutLine}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLeaf t = TestItem("t", 0);
        t.SectionNames = c.names;
        t.SectionQuestionCounts = c.counts;
        ScopedLogCapture log;
        const auto rows = SectionRows(t);
        ASSERT_FALSE(rows.empty());
        EXPECT_LE(rows[0].first.size(), kMaxCaptionLength);
        EXPECT_LE(rows[0].second.size(), kMaxCaptionLength);
        // With too many rows, the row-limit message comes before the cut count.
        EXPECT_EQ(log.Lines(), c.log);
    }
}

TEST(RemoteLimits, APackedFileInflatingPastTheLimitIsRefused) {
    const std::string huge(kServerFileLimit + 1, '\0');
    // Twenty megabytes of zeros pack small, so the limit must be applied while inflating.
    EXPECT_THROW(UnpackServerFile(PackServerFile(huge)), Bzip2Error);
}

TEST(RemoteLimits, CaptionsAreCutToTheirLimit) {
    // A caption of 20 MB in a few hundred packed bytes kept the chooser busy
    // laying it out.
    const std::string huge(20 << 20, 'x');
    const std::string atLimit(kMaxCaptionLength, 'k');
    const std::string text = "top\r\n\t" + huge + "\r\n\t" + atLimit;
    const std::vector<RemoteNode> lines = LoadTreeText(text);
    ASSERT_EQ(lines.size(), 3u);
    // A caption over the limit is cut to exactly kMaxCaptionLength; one at the limit is kept
    // whole.
    EXPECT_EQ(lines[1].Caption, std::string(kMaxCaptionLength, 'x'));
    EXPECT_EQ(lines[2].Caption, atLimit);

    TLeaf titled = TestItem("t", 0);
    titled.Title = std::string(20 << 20, 'y');
    const RemoteTree tree =
        ReadTreeFile(WriteTreeFile(text, WriteNodeBlock({Group("g"), titled, Group("g")})));
    ASSERT_EQ(tree.Nodes.size(), 3u);
    EXPECT_EQ(tree.Nodes[0].Caption, "top");
    EXPECT_EQ(tree.Nodes[1].Caption, std::string(kMaxCaptionLength, 'y'));
    ASSERT_EQ(tree.Leaves.size(), 1u);
    EXPECT_EQ(tree.Leaves[0].Title, std::string(kMaxCaptionLength, 'y'));
    EXPECT_EQ(tree.Nodes[2].Caption, atLimit);
}

TEST(RemoteLimits, FullNamesAndSectionLinesAreCutToTheirLimits) {
    // The chooser shows them in labels and its section list, which lay out
    // all they are given.
    TLeaf item = TestItem("t", 0);
    item.FullName = std::string(20 << 20, 'f');
    // Each section line is cut on its own, so the second line, already at the limit, survives
    // whole.
    item.SectionNames = std::string(20 << 20, 's') + "\r\n" + std::string(kMaxCaptionLength, 'n');
    item.SectionQuestionCounts = std::string(20 << 20, '7') + "\r\n3";
    const RemoteTree tree =
        ReadTreeFile(WriteTreeFile("t", WriteNodeBlock({item})));
    ASSERT_EQ(tree.Leaves.size(), 1u);
    // Full names have their own limit, kMaxFullNameLength, separate from captions.
    EXPECT_EQ(tree.Leaves[0].FullName, std::string(kMaxFullNameLength, 'f'));
    const auto rows = SectionRows(tree.Leaves[0]);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, std::string(kMaxCaptionLength, 's'));
    EXPECT_EQ(rows[0].second, std::string(kMaxCaptionLength, '7'));
    EXPECT_EQ(rows[1].first, std::string(kMaxCaptionLength, 'n'));
    EXPECT_EQ(rows[1].second, "3");
}
