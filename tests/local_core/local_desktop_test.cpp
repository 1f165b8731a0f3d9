// The desktop's reading of local test files and its list of them.

#include "testing/core/LocalDesktop.h"

#include "common/ByteCursor.h"
#include "common/comtypes.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/TestStreamWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

using namespace teststream;

namespace {

std::string TestFile(int32_t version, const std::string& title, int32_t mode) {
    TestSpec t;
    t.Version = version;
    t.Title = title;
    t.Mode = mode;
    return WriteTestStream(t);
}

// ---- Header --------------------------------------------------------------------

struct HeaderCase {
    const char* name;
    int32_t version;
    int32_t mode;
    bool refused;
};
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class LocalHeader : public ::testing::TestWithParam<HeaderCase> {};

// The title goes through Cp in both the writer and the comparison, so the header must hand the
// title back byte for byte. Versions 2005 and 0 must fail with the OldVersion kind; 2006 and 20068
// must read with their own mode.
TEST_P(LocalHeader, VersionDecidesAndTheModeFollowsTheTitle) {
    const HeaderCase& c = GetParam();
    const std::string bytes = TestFile(c.version, Cp("Физика, 9 класс"), c.mode);
    if (c.refused) {
        try {
            ReadLocalTestHeader(bytes);
            // Getting here means a refused version was read; FAIL records the failure and leaves
            // the test.
            FAIL() << "version " << c.version << " was read";
        } catch (const LocalTestError& e) {
            EXPECT_EQ(e.GetKind(), LocalTestError::Kind::OldVersion);
        }
        // A refused header has no fields to check.
        return;
    }
    const LocalTestHeader h = ReadLocalTestHeader(bytes);
    EXPECT_EQ(h.Version, c.version);
    EXPECT_EQ(h.Title, Cp("Физика, 9 класс"));
    EXPECT_EQ(h.Mode, c.mode);
}

INSTANTIATE_TEST_SUITE_P(Cases, LocalHeader,
                         ::testing::Values(HeaderCase{"version 2005 refused", 2005, 2, true},
                                           HeaderCase{"version 0 refused", 0, 2, true},
                                           HeaderCase{"version 2006 credit", 2006, 0, false},
                                           HeaderCase{"version 20068 check", 20068, 1, false},
                                           HeaderCase{"version 20068 training", 20068, 2, false}),
                         testnames::PrintedName());

TEST(LocalHeaderBytes, TitleIsCutAtItsFirstZeroByte) {
    // The six-byte title has a zero at index 3. The length still covers all six bytes, so the mode
    // after them is found while the title keeps only "Tit".
    const LocalTestHeader h =
        ReadLocalTestHeader(TestFile(20068, std::string("Tit\0le", 6), 1));
    EXPECT_EQ(h.Title, "Tit");
    EXPECT_EQ(h.Mode, 1);
}

// Every cut of a valid header is refused as damaged, never read past its end.
TEST(LocalHeaderBytes, EveryCutOfTheHeaderIsDamaged) {
    const std::string whole = TestFile(20068, Cp("Химия"), 2);
    // Version, an 18-byte block, the title length, the title, then two 4-byte numbers. For the
    // five-letter title in code page 1251 this is 4+18+4+5+8 = 39 bytes.
    const size_t headerEnd = 4 + 18 + 4 + Cp("Химия").size() + 4 + 4;
    // The exact 39-byte prefix still reads, so nothing past the header is needed and the loop
    // below tests each shorter prefix from 0 to 38 bytes.
    ASSERT_EQ(ReadLocalTestHeader(whole.substr(0, headerEnd)).Mode, 2);
    for (size_t n = 0; n < headerEnd; ++n) {
        try {
            ReadLocalTestHeader(std::string_view(whole).substr(0, n));
            ADD_FAILURE() << "a header cut at " << n << " bytes was read";
        } catch (const LocalTestError& e) {
            EXPECT_EQ(e.GetKind(), LocalTestError::Kind::Damaged) << "cut at " << n;
        }
    }
}

TEST(LocalHeaderBytes, HostileTitleLengthsAreDamaged) {
    // Two lengths point past the three title bytes that follow. A negative length is taken as no
    // title at all.
    for (const int32_t length : {0x7FFFFFFF, 1000, -1}) {
        std::string bytes;
        ByteWriter w(bytes);
        w.Int(20068);
        w.Bytes(std::string(18, '\0'));
        w.Int(length);
        w.Bytes("abc");
        // The 11 bytes after the length ("abc" and two ints) are enough for the two numbers. Only
        // the empty title is checked, not which bytes became the mode.
        if (length < 0) {
            // No title at all, then the two numbers: read as an empty title.
            w.Int(0);
            w.Int(1);
            EXPECT_EQ(ReadLocalTestHeader(bytes).Title, "");
            continue;
        }
        // Only the error type is checked here, not its kind.
        EXPECT_THROW(ReadLocalTestHeader(bytes), LocalTestError) << "length " << length;
    }
}

// The size the desktop reads is exactly what the header takes: no byte
// less (every cut is damaged, above), and a hostile length asks for no more
// than its own value.
TEST(LocalHeaderBytes, HeaderSizeIsWhatTheReaderTakes) {
    // The 5000 trailing bytes show that the size comes from the probe alone, not from how much
    // data follows.
    const std::string whole = TestFile(20068, Cp("Химия"), 1) + std::string(5000, 'x');
    const size_t size = LocalTestHeaderSize(std::string_view(whole).substr(0, kLocalHeaderProbe));
    // The probe plus the title bytes plus the two 4-byte numbers. Reading exactly that many bytes
    // works, and one byte less throws.
    EXPECT_EQ(size, kLocalHeaderProbe + Cp("Химия").size() + 8);
    EXPECT_EQ(ReadLocalTestHeader(whole.substr(0, size)).Mode, 1);
    EXPECT_THROW(ReadLocalTestHeader(whole.substr(0, size - 1)), LocalTestError);

    // A length of all 0xFF bytes is negative and adds no title, giving probe+8. The 0x7FFFFFFF
    // length asks for exactly its own value plus 8. A probe shorter than kLocalHeaderProbe still
    // reports the probe size.
    const std::pair<std::string, size_t> probes[] = {
        {std::string("\x6C\x4E\x00\x00", 4) + std::string(18, '\0') + "\xFF\xFF\xFF\xFF",
         kLocalHeaderProbe + 8},
        {std::string("\x6C\x4E\x00\x00", 4) + std::string(18, '\0') + "\xFF\xFF\xFF\x7F",
         kLocalHeaderProbe + 0x7FFFFFFFu + 8},
        {"ab", kLocalHeaderProbe},
    };
    for (const auto& [probe, expected] : probes)
        EXPECT_EQ(LocalTestHeaderSize(probe), expected) << probe.size();
}

// ---- Title ---------------------------------------------------------------------

struct TitleCase {
    size_t length;
    bool tooLong;
};
void PrintTo(const TitleCase& c, std::ostream* os) { *os << "title of " << c.length; }

class DesktopTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(DesktopTitle, OnlyOverFiftyIsShortenedToFortyNineAndDots) {
    const TitleCase& c = GetParam();
    std::string title;
    // Cycling through a to z gives a title whose cut point shows in the compared text.
    for (size_t i = 0; i < c.length; ++i)
        title += static_cast<char>('a' + i % 26);
    // Fifty is the limit: 50 characters is not too long, 51 is.
    EXPECT_EQ(TitleTooLong(title), c.tooLong);
    const std::string shortened = ShortenedTitle(title);
    // ShortenedTitle appends "..." even for 49 or 50 characters, so whether to shorten is decided
    // only by TitleTooLong.
    EXPECT_EQ(shortened, title.substr(0, 49) + "...");
}

INSTANTIATE_TEST_SUITE_P(Cases, DesktopTitle,
                         ::testing::Values(TitleCase{49, false}, TitleCase{50, false},
                                           TitleCase{51, true}, TitleCase{200, true}),
                         testnames::PrintedName());

TEST(DesktopTitleText, CyrillicTitleCountsCharacters) {
    // Code page 1251: one byte a letter, so 51 letters are 51 characters.
    std::string title;
    for (int i = 0; i < 51; ++i)
        title += Cp("ж");
    ASSERT_TRUE(TitleTooLong(title));
    // 49 one-byte letters plus three dots make 52 bytes.
    EXPECT_EQ(ShortenedTitle(title).size(), 52u);
}

TEST(DesktopImage, ModesGiveTheirPicturesAndStrangeOnesNoLauncher) {
    // Modes 0, 1 and 2 give images 3, 4 and 5. The negatives tried give 3, and 7 gives 5.
    const std::pair<int32_t, int> cases[] = {{0, 3}, {1, 4}, {2, 5}, {-3, 3}, {-1, 3}, {7, 5}};
    for (const auto& [mode, image] : cases)
        EXPECT_EQ(DesktopImageForMode(mode), image) << "mode " << mode;
}

// ---- "Desktop.dat" ---------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> Records(const std::string& file) {
    // Flattens each record to a path and caption pair so whole lists compare with one EXPECT_EQ.
    std::vector<std::pair<std::string, std::string>> out;
    for (const DesktopRecord& r : ReadDesktopRecords(ReadWholeFile(file)))
        out.emplace_back(r.TestPath, r.TestCaption);
    return out;
}

// Each test gets a fresh TempDir, so the desktop file starts out absent.
class DesktopFile : public ::testing::Test {
protected:
    std::string File() const { return dir_.File(kLocalDesktopFile); }
    TempDir dir_;
};

TEST_F(DesktopFile, AppendCreatesTheFileThenAddsAtItsEnd) {
    // No file exists yet, so this first append must create it.
    AppendDesktopRecord(File(), {"/t/a.lts", Cp("Первый")});
    AppendDesktopRecord(File(), {"/t/b.lts", Cp("Второй")});
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(Records(File()), (std::vector<P>{{"/t/a.lts", Cp("Первый")},
                                               {"/t/b.lts", Cp("Второй")}}));
    // The exact bytes: str path, str caption, no header.
    std::string expected;
    ByteWriter w(expected);
    w.Str("/t/a.lts");
    w.Str(Cp("Первый"));
    w.Str("/t/b.lts");
    w.Str(Cp("Второй"));
    // The file holds nothing but the records laid end to end.
    EXPECT_EQ(ReadWholeFile(File()), expected);
}

TEST_F(DesktopFile, AppendKeepsADamagedTailAsItStands) {
    // Three bytes that do not form a whole record.
    WriteWholeFile(File(), std::string("\x05\x00\x00", 3));
    AppendDesktopRecord(File(), {"/t/a.lts", "A"});
    // Appending does not check or rewrite what is already there; the new record goes after the
    // damaged bytes.
    EXPECT_EQ(ReadWholeFile(File()).substr(0, 3), std::string("\x05\x00\x00", 3));
}

struct RemoveCase {
    const char* name;
    std::vector<std::string> before;
    std::string removed;
    std::vector<std::string> after;
};
void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.name; }

class DesktopRemove : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(DesktopRemove, KeepsEveryOtherPathInItsOrder) {
    const RemoveCase& c = GetParam();
    TempDir dir;
    const std::string file = dir.File(kLocalDesktopFile);
    std::vector<DesktopRecord> records;
    for (const std::string& p : c.before)
        records.push_back({p, "caption of " + p});
    WriteWholeFile(file, WriteDesktopRecords(records));
    RemoveDesktopRecords(file, c.removed);
    std::vector<std::string> paths;
    for (const auto& [path, caption] : Records(file)) {
        EXPECT_EQ(caption, "caption of " + path);
        paths.push_back(path);
    }
    EXPECT_EQ(paths, c.after);
}

// Matching is on the whole path and is case-sensitive. Every copy of the path is removed, and an
// absent path leaves the list untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopRemove,
    ::testing::Values(
        RemoveCase{"path twice removes both", {"/a.lts", "/b.lts", "/a.lts"}, "/a.lts", {"/b.lts"}},
        RemoveCase{"only record", {"/a.lts"}, "/a.lts", {}},
        RemoveCase{"other case is another path", {"/A.lts", "/a.lts"}, "/a.lts", {"/A.lts"}},
        RemoveCase{"absent path keeps all", {"/a.lts", "/b.lts"}, "/c.lts", {"/a.lts", "/b.lts"}},
        RemoveCase{"prefix is another path", {"/a.lts.bak", "/a.lts"}, "/a.lts", {"/a.lts.bak"}}),
    testnames::PrintedName());

TEST_F(DesktopFile, RemoveFromAMissingOrDamagedFileThrowsAndChangesNothing) {
    // A missing list is an error, and stat failing afterwards proves the call did not create the
    // file.
    EXPECT_ANY_THROW(RemoveDesktopRecords(File(), "/a.lts"));
    struct stat st {};
    EXPECT_NE(::stat(File().c_str(), &st), 0) << "a missing list was created";

    std::string bytes = WriteDesktopRecords({{"/a.lts", "A"}, {"/b.lts", "B"}});
    // Dropping the last byte cuts the final caption, so parsing fails in that field.
    const std::string damaged = bytes.substr(0, bytes.size() - 1);
    WriteWholeFile(File(), damaged);
    try {
        RemoveDesktopRecords(File(), "/a.lts");
        ADD_FAILURE() << "a damaged list was rewritten";
    } catch (const ByteFormatError& e) {
        EXPECT_EQ(e.Field(), "TestCaption");
    }
    // The failed removal left the damaged bytes exactly as they were.
    EXPECT_EQ(ReadWholeFile(File()), damaged);
}

TEST_F(DesktopFile, EmptyingMakesBothFilesEmpty) {
    AppendDesktopRecord(File(), {"/t/a.lts", "A"});
    WriteWholeFile(dir_.File(kRemoteDesktopFile), "servers");
    // Both the local and the remote desktop files in the folder are cut to zero length, whatever
    // they held.
    EmptyDesktopFiles(dir_.Path());
    EXPECT_EQ(ReadWholeFile(File()), "");
    EXPECT_EQ(ReadWholeFile(dir_.File(kRemoteDesktopFile)), "");
}

TEST_F(DesktopFile, EmptyingIntoAMissingFolderThrows) {
    // The folder is not created when it is missing; the call throws instead.
    EXPECT_ANY_THROW(EmptyDesktopFiles(dir_.File("no such folder")));
}

}  // namespace
