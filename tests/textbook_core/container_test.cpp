/*
 * Tests the book container reader. Each case writes bytes with the test container writer,
 * sometimes altered or cut, loads them through LoadBook into a Loaded record, and checks which
 * header fields and nodes come back. Further groups cover the file-list parser, the check on names
 * of files written out of a page, the names of generated page files, the extraction of page files
 * into a folder, and the log lines the reader leaves for input it drops.
 */
#include "common/Cp1251.h"
#include "common/Log.h"
#include "tests/support/ContainerWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"
#include "textbook/core/BookReader.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// ok holds LoadBook's result; Book() is null when no book was added.
struct Loaded {
    bool ok = false;
    TDocsBook books;
    BookHeader header;
    TBook* Book() const { return books.CurrentBook(); }
};

// Loads through a memory stream, so the book owns its own copy of the bytes.
std::unique_ptr<Loaded> Load(const std::string& bytes) {
    auto l = std::make_unique<Loaded>();
    TMemoryStream s(bytes);
    l->ok = LoadBook(l->books, s, l->header);
    return l;
}

// Gives every header field a distinct value, so a version test can tell which fields the reader
// took; the two nodes check the tree after the header.
container::Book FullHeader(int32_t version) {
    container::Book b;
    b.Version = version;
    b.Title = "Title";
    b.Authors = "Authors";
    b.Organisation = "Org";
    b.Email = "a@b";
    b.OrganisationNote = "Note";
    b.Phone = "123";
    b.BookVersion = "v2";
    b.Description = "Desc";
    b.NoCopy = 1;
    b.ColorScheme = 2;
    b.UpdateDate = 40000.5;
    b.Nodes = {container::Page("P1", "<p>one</p>"), container::Section("S", {container::Page("P2", "x")})};
    return b;
}

// hasStrings means Email and Description are read, and hasOptions means NoCopy and ColorScheme are
// read.
struct VersionCase {
    int32_t version;
    bool hasStrings;
    bool hasOptions;
};

// Prints a case as its version in gtest's output.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << "version " << c.version; }

class ContainerVersions : public ::testing::TestWithParam<VersionCase> {};

// Title, Authors, Organisation and UpdateDate are expected at every version, while the later
// fields come back empty or zero where the version lacks them.
TEST_P(ContainerVersions, ReadsTheFieldsOfItsVersion) {
    const VersionCase c = GetParam();
    auto l = Load(container::WriteBook(FullHeader(c.version)));
    ASSERT_TRUE(l->ok);
    const TBook& b = *l->Book();
    EXPECT_EQ(b.Title, "Title");
    EXPECT_EQ(l->header.Authors, "Authors");
    EXPECT_EQ(l->header.Organisation, "Org");
    EXPECT_EQ(l->header.UpdateDate, 40000.5);
    EXPECT_EQ(b.Email, c.hasStrings ? "a@b" : "");
    EXPECT_EQ(b.Description, c.hasStrings ? "Desc" : "");
    EXPECT_EQ(b.NoCopy, c.hasOptions ? 1 : 0);
    EXPECT_EQ(b.ColorScheme, c.hasOptions ? 2 : 0);
    ASSERT_EQ(b.Count(), 2u);
    EXPECT_EQ(b.Items(0)->Name, "P1");
    EXPECT_EQ(b.Items(0)->Html.Data(), "<p>one</p>");
    ASSERT_EQ(b.Items(1)->Children.size(), 1u);
    EXPECT_EQ(b.Items(1)->Children[0]->Name, "P2");
}

// Versions 0 and 1 have neither group, version 2 adds the strings, and version 3 adds the options.
INSTANTIATE_TEST_SUITE_P(All, ContainerVersions,
                         ::testing::Values(VersionCase{0, false, false}, VersionCase{1, false, false},
                                           VersionCase{2, true, false}, VersionCase{3, true, true}),
    testnames::PrintedName());

// A version above 3 is refused as a whole, and no book is added.
TEST(Container, VersionAboveThreeLoadsNoBook) {
    container::Book b = FullHeader(3);
    b.Version = 4;
    auto l = Load(container::WriteBook(b));
    EXPECT_FALSE(l->ok);
    EXPECT_EQ(l->books.Count(), 0u);
    EXPECT_EQ(l->Book(), nullptr);
}

TEST(Container, NegativeVersionIsReadAsOld) {
    container::Book b = FullHeader(1);
    std::string bytes = container::WriteBook(b);
    // Overwrites the leading four bytes, where the version field sits, and the load then still
    // reads both nodes.
    bytes[0] = bytes[1] = bytes[2] = bytes[3] = '\xFF';  // -1: signed, so not above 3
    auto l = Load(bytes);
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->Book()->Count(), 2u);
}

// At version 1 a test node's Extra stream is not read and comes back empty; from version 2 on it
// is read.
TEST(Container, OnlyTheVersionOneExtraBlobIsMissing) {
    container::Book b = FullHeader(1);
    b.Nodes = {container::TestNode("T", "stream")};
    auto l = Load(container::WriteBook(b));
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->Book()->Items(0)->Extra.Size(), 0);

    b.Version = 2;
    auto l2 = Load(container::WriteBook(b));
    ASSERT_TRUE(l2->ok);
    EXPECT_EQ(l2->Book()->Items(0)->Extra.Data(), "stream");
}

TEST(Container, TrailingBytesAreIgnored) {
    container::Book b = FullHeader(3);
    // Extra bytes after the last node are left unread and do not change the node count.
    b.Trailing = std::string("\x07\x00\x00\x00garbage-tree-state", 22);
    auto l = Load(container::WriteBook(b));
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->Book()->Count(), 2u);
}

TEST(Container, StringsAreCutAtTheirFirstZeroByte) {
    container::Book b = FullHeader(3);
    // Header and node-name strings end at the first zero byte, so "Tit\0le" reads as "Tit".
    b.Title = std::string("Tit\0le", 6);
    b.Nodes = {container::Page(std::string("Na\0me", 5), std::string("h\0tml", 5))};
    auto l = Load(container::WriteBook(b));
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->Book()->Title, "Tit");
    EXPECT_EQ(l->Book()->Items(0)->Name, "Na");
    // A blob is bytes, not a str: kept whole.
    EXPECT_EQ(l->Book()->Items(0)->Html.Data(), std::string("h\0tml", 5));
}

TEST(Container, TruncatedHeaderLoadsNoBook) {
    const std::string bytes = container::WriteBook(FullHeader(3));
    // Each cut ends before the header does, so every load fails and adds no book.
    for (const size_t cut : {size_t{0}, size_t{3}, size_t{21}, size_t{30}, size_t{60}}) {
        auto l = Load(bytes.substr(0, cut));
        EXPECT_FALSE(l->ok) << cut;
        EXPECT_EQ(l->books.Count(), 0u) << cut;
    }
}

// A node cut short ends the reading, but the load still succeeds. The nodes read before it stay,
// and the cut node keeps its name.
TEST(Container, NodeFailingMidwayKeepsWhatWasRead) {
    container::Book b = FullHeader(3);
    b.Nodes = {container::Page("First", "a"),
               container::Section("Broken", {container::Page("Kid", "k"), container::Page("Lost", "l")})};
    std::string bytes = container::WriteBook(b);
    // Cut inside the second child of the section: its Html blob is incomplete.
    bytes.resize(bytes.size() - 13);
    auto l = Load(bytes);
    ASSERT_TRUE(l->ok);
    const TBook& book = *l->Book();
    ASSERT_EQ(book.Count(), 2u);
    EXPECT_EQ(book.Items(0)->Name, "First");
    const THTMLDoc& broken = *book.Items(1);
    EXPECT_EQ(broken.Name, "Broken");
    ASSERT_EQ(broken.Children.size(), 2u);
    EXPECT_EQ(broken.Children[0]->Html.Data(), "k");
    EXPECT_EQ(broken.Children[1]->Name, "Lost");
    // Lost's name was read in full before the cut, so only its Html is lost.
    EXPECT_EQ(broken.Children[1]->Html.Size(), 0);
}

// Counts far beyond the bytes present do not fail the load. Reading stops when the bytes run out,
// which leaves one node with no children.
TEST(Container, HugeCountsEndAtTheEndOfTheBytes) {
    container::Book b = FullHeader(3);
    // The claimed number of top-level nodes is far above the one node written.
    b.NodeCountOverride = 0x7FFFFFFF;
    b.Nodes = {container::Page("Only", "x")};
    b.Nodes[0].ChildCountOverride = 0x7FFFFFFF;
    auto l = Load(container::WriteBook(b));
    ASSERT_TRUE(l->ok);
    ASSERT_EQ(l->Book()->Count(), 1u);
    EXPECT_TRUE(l->Book()->Items(0)->Children.empty());
}

TEST(Container, NestingIsBounded) {
    container::Node deepest = container::Page("leaf", "x");
    // Wraps the leaf in kMaxNodeDepth + 10 sections, one per level.
    for (int i = 0; i < kMaxNodeDepth + 10; ++i)
        deepest = container::Section("s" + std::to_string(i), {deepest});
    container::Book b = FullHeader(3);
    b.Nodes = {deepest};
    auto l = Load(container::WriteBook(b));
    ASSERT_TRUE(l->ok);
    int depth = 0;
    // Follows the first child down and counts levels. Nodes below kMaxNodeDepth are not kept, so
    // the count stops at the limit.
    for (const THTMLDoc* n = l->Book()->Items(0); !n->Children.empty(); n = n->Children[0].get())
        ++depth;
    EXPECT_EQ(depth, kMaxNodeDepth);
}

// Nodes below the deepest allowed, one after another: each is cut short, and
// the reading says so in one line with their count.
TEST(Container, NodesCutShortAreLoggedOnceWithTheirCount) {
    // Enough refused claims to show that the log line is not repeated for each node.
    const int tooDeep = 3000;
    // Each claims a child one level too deep; the claim is refused before the
    // child is read, so the next node is read in its place.
    container::Node claims = container::Section("c");
    claims.ChildCountOverride = 1;
    container::Node node =
        container::Section("bottom", std::vector<container::Node>(tooDeep, claims));
    // Wraps bottom in kMaxNodeDepth - 1 sections, which puts each claimed child just past the
    // limit.
    for (int depth = kMaxNodeDepth - 2; depth >= 0; --depth)
        node = container::Section("s", {node});
    container::Book b = FullHeader(3);
    b.Nodes = {node};
    b.Trailing = std::string(4, '\0');  // so that the last claim is not at the end
    ScopedLogCapture log;
    auto l = Load(container::WriteBook(b));
    ASSERT_TRUE(l->ok);
    // Only lines logged from ReadNode count, and the single line must carry the count 3000.
    const std::vector<std::string> lines = log.From("ReadNode");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(std::to_string(tooDeep) + " times"), std::string::npos) << lines[0];
}

// Entry names end at their first zero byte, like other strings, and a list cut by one byte drops
// only its last entry.
TEST(FileList, ReadsEntriesUpToTheEnd) {
    const std::string blob =
        container::WriteFileList({{"a.gif", "AAA"}, {std::string("b\0x.png", 7), "BB"}});
    const auto files = ParseFileList(BookBlob(blob));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].FileName, "a.gif");
    EXPECT_EQ(files[1].FileName, "b");
    EXPECT_EQ(files[1].FileData.Data(), "BB");
    // A cut entry ends the list; the entries before it stay.
    EXPECT_EQ(ParseFileList(BookBlob(blob.substr(0, blob.size() - 1))).size(), 1u);
}

// SafeTempFileName returns the name to use, or an empty string when it refuses the name. It
// refuses an empty name, dot names, any forward or back slash, a drive prefix and a newline. A
// name merely starting with two dots is allowed.
TEST(SafeName, RejectsNamesThatLeaveTheFolder) {
    struct Case {
        std::string name;
        bool ok;
    };
    const Case cases[] = {
        {"pic.gif", true},        {"", false},           {".", false},
        {"..", false},            {"../evil", false},    {"..\\evil", false},
        {"/etc/passwd", false},   {"sub/pic.gif", false}, {"C:pic.gif", false},
        {"a\nb", false},          {"..hidden", true},    {"\xEA\xE0\xF0\xF2.jpg", true},
        {"veskor.exe.gif", true},
        // A book's own files named like the viewer's pages once were.
        {"tmp5.htm", true},       {"TMP12.HTM", true},   {"tmp0.htm", true},
        {"tmp01.htm", true},      {"tmpx.htm", true},    {"tmp5.html", true},
        {"tmp-1.htm", true},      {"tmp.htm.gif", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!SafeTempFileName(c.name).empty(), c.ok) << c.name;
    // An accepted name is returned in a converted form rather than byte for byte.
    EXPECT_EQ(SafeTempFileName("\xEA\xE0\xF0\xF2.jpg"), "карт.jpg");
}

namespace {

// A file a page of a book lists, and whether the page's files take it.
struct BookFileCase {
    const char* name;
    bool written;
};
void PrintTo(const BookFileCase& c, std::ostream* os) {
    *os << c.name << (c.written ? " written" : " refused");
}

class BookFileNameTest : public ::testing::TestWithParam<BookFileCase> {};

}  // namespace

// The pages folder is shared only with the viewer's own state and generated
// page: a book's file of any other name, one the programs beside the viewer
// use included, is written like any other.
TEST_P(BookFileNameTest, OnlyTheViewersOwnFilesAreRefused) {
    // Each case writes one file, named as given, into a fresh folder, then checks both the noted
    // paths and the file on disk.
    TempDir dir;
    THTMLDoc page;
    page.Kind = kNodePage;
    page.Files = BookBlob(container::WriteFileList({{GetParam().name, "the book's"}}));
    std::vector<std::string> noted;
    // noted receives the path of each file that ExtractPageFiles attempts to write.
    ExtractPageFiles(page, dir.Path(), noted);
    const std::string target = dir.Path() + "/" + GetParam().name;
    EXPECT_EQ(noted, GetParam().written ? std::vector<std::string>{target}
                                        : std::vector<std::string>{});
    EXPECT_EQ(std::filesystem::exists(target), GetParam().written);
    if (GetParam().written) {
        EXPECT_EQ(ReadWholeFile(target), "the book's");
    }
}

// tree.cfg and seektmp.htm are refused in any letter case; every other name is accepted, including
// the similar names and a .bak of tree.cfg.
INSTANTIATE_TEST_SUITE_P(
    Cases, BookFileNameTest,
    ::testing::Values(BookFileCase{"tree.cfg", false}, BookFileCase{"TREE.CFG", false},
                      BookFileCase{"seektmp.htm", false}, BookFileCase{"SeekTmp.HTM", false},
                      BookFileCase{"tmp.htm", true}, BookFileCase{"Tmp.HTM", true},
                      BookFileCase{"linktmp.htm", true}, BookFileCase{"about.dll", true},
                      BookFileCase{"users21.dat", true}, BookFileCase{"veskor.exe", true},
                      BookFileCase{"lumbra.dll", true}, BookFileCase{"libbz2.dll", true},
                      BookFileCase{"veskor.dt3", true}, BookFileCase{"spr.cf2", true},
                      BookFileCase{"rcfg.cf2", true}, BookFileCase{"oneres.bin", true},
                      BookFileCase{"result.bin", true}, BookFileCase{"questions.dat", true},
                      BookFileCase{"groups.dat", true}, BookFileCase{"tree.cfg.bak", true}),
    testnames::PrintedName());

// A book's file never takes the place of a page the viewer writes for an item.
TEST(PageFiles, NoBookFileCanHaveAPageFilesName) {
    // The names PageFileName makes, in either letter case, are refused by SafeTempFileName, so a
    // book file cannot overwrite a generated page. Accepted names such as tmp5.htm never map back
    // to an item.
    for (const int item : {0, 1, 5, 12, 123456789}) {
        EXPECT_EQ(SafeTempFileName(PageFileName(item)), "") << item;
        EXPECT_EQ(SafeTempFileName(AnsiUpperCase(PageFileName(item))), "") << item;
    }
    for (const char* name : {"tmp5.htm", "TMP12.HTM", "tmp0.htm"})
        EXPECT_EQ(PageFileItem(SafeTempFileName(name)), -1) << name;
}

TEST(PageFiles, EachItemHasAFileOfItsOwnThatNamesItBack) {
    for (const int item : {0, 1, 7, 10, 123456789}) {
        EXPECT_EQ(PageFileItem(PageFileName(item)), item) << item;
        EXPECT_EQ(PageFileItem(AnsiUpperCase(PageFileName(item))), item) << item;
    }
    EXPECT_NE(PageFileName(1), PageFileName(11));
    // Names close to PageFileName's form are refused: a missing colon, a sign, a leading zero, no
    // digits, a non-digit, a ten-digit number, or extra text before or after.
    for (const char* other : {"tmp.htm", "linktmp.htm", "seektmp.htm", "tmp:1234567890.htm",
                              "tmp:+1.htm", "xtmp:1.htm", "tmp:1.htmx", "tmp1.htm", "tmp:01.htm",
                              "tmp:-1.htm", "tmp:.htm", "tmp:x.htm"})
        EXPECT_EQ(PageFileItem(other), -1) << other;
}

// Both the Files and the Extra lists are extracted and unsafe names are skipped. A repeated name
// is written again and noted twice, and the later data wins.
TEST(ExtractPageFiles, WritesSafeFilesAndNotesThem) {
    TempDir dir;
    const std::string tempFolder = dir.Path() + "/tmp";
    std::filesystem::create_directory(tempFolder);
    THTMLDoc page;
    page.Kind = kNodePage;
    page.Files = BookBlob(container::WriteFileList(
        {{"a.gif", "first"}, {"../escape.txt", "bad"}, {"/abs.txt", "bad"}, {"a.gif", "second"}}));
    page.Extra = BookBlob(container::WriteFileList({{"b.css", "css"}}));
    std::vector<std::string> noted;
    ExtractPageFiles(page, tempFolder, noted);
    EXPECT_EQ(noted, (std::vector<std::string>{tempFolder + "/a.gif", tempFolder + "/a.gif",
                                               tempFolder + "/b.css"}));
    EXPECT_EQ(ReadWholeFile(tempFolder + "/a.gif"), "second");
    EXPECT_EQ(ReadWholeFile(tempFolder + "/b.css"), "css");
    // The refused files reached neither the parent folder nor the root.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/escape.txt"));
    EXPECT_FALSE(std::filesystem::exists("/abs.txt"));
}

TEST(ExtractPageFiles, AFailedWriteIsStillNoted) {
    TempDir dir;
    THTMLDoc page;
    page.Files = BookBlob(container::WriteFileList({{"x.gif", "x"}}));
    std::vector<std::string> noted;
    // The path is noted even though its folder does not exist and nothing is written.
    ExtractPageFiles(page, dir.Path() + "/missing-folder", noted);
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(noted[0]));
}

// A file list of zeros is an entry with an empty name every eight bytes: each
// is skipped, and one line says how many.
TEST(ExtractPageFiles, RefusedNamesOfAZeroFilledListAreLoggedOnceWithTheirCount) {
    TempDir dir;
    const size_t entries = 100000;
    THTMLDoc page;
    page.Files = BookBlob(std::string(8 * entries, '\0'));
    std::vector<std::string> noted;
    ScopedLogCapture log;
    ExtractPageFiles(page, dir.Path(), noted);
    EXPECT_TRUE(noted.empty());
    const std::vector<std::string> lines = log.From("ExtractPageFiles");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(std::to_string(entries) + " times"), std::string::npos) << lines[0];
}

// A function-local static, so the plain function CollectLog can reach it; each case clears it
// before running.
std::vector<std::string>& LogLines() {
    static std::vector<std::string> lines;
    return lines;
}

// A log sink that stores the place and the message joined together, so cases can search the lines
// for a text.
void CollectLog(LogLevel, std::string_view where, std::string_view message) {
    LogLines().push_back(std::string(where) + ": " + std::string(message));
}

// What the reader drops on the way (a refused container, a page file that
// cannot be written) leaves a log line naming it.
TEST(BookReaderLog, DroppedInputIsLogged) {
    TempDir dir;
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string expected;
    };
    const Case cases[] = {
        {"refused container", [] { Load(std::string("\x01\x02", 2)); }, "LoadBook"},
        {"page file in a missing folder",
         [&dir] {
             THTMLDoc page;
             page.Files = BookBlob(container::WriteFileList({{"x.gif", "x"}}));
             std::vector<std::string> noted;
             ExtractPageFiles(page, dir.Path() + "/missing-folder", noted);
         },
         "/missing-folder/x.gif"},
    };
    // Keeps the previous sink, which is restored after the cases.
    const LogSink before = SetLogSink(&CollectLog);
    for (const Case& c : cases) {
        LogLines().clear();
        c.run();
        bool found = false;
        for (const std::string& l : LogLines())
            found = found || l.find(c.expected) != std::string::npos;
        EXPECT_TRUE(found) << c.what;
    }
    SetLogSink(before);
}

}  // namespace
