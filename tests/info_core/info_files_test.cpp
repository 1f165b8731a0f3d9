// The information index, the stored names of the information files, the size
// answers and the download decision.

#include "common/ByteCursor.h"
#include "testing/core/InfoFiles.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using le::Int32Bytes;

std::string IndexOf(const std::vector<std::string>& names) {
    std::string out;
    ByteWriter w(out);
    for (const std::string& n : names) {
        w.Int(static_cast<int32_t>(n.size()));
        out += n;
    }
    return out;
}

struct NameCase {
    std::string given;  // UTF-8 in the source, code page 1251 on the wire
    std::string stored; // "" = refused
};
// The symbols the cases turn on, as words, so that "../" and "a/b" get names.
std::string Symbols(const std::string& s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
        case '.': out += " dot "; break;
        case '/': out += " slash "; break;
        case '\\': out += " bslash "; break;
        case ':': out += " colon "; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                out += " ctl" + std::to_string(int(c)) + " ";
            else
                out += c;
        }
    }
    return out.empty() ? std::string("empty") : out;
}
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << Symbols(c.given) << " to " << (c.stored.empty() ? "refused" : "kept");
}

class PlainNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(PlainNames, StayInsideTheirFolder) {
    const NameCase& c = GetParam();
    EXPECT_EQ(PlainFileName(Cp(c.given)), Cp(c.stored));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainNames,
    ::testing::Values(NameCase{"a.jpg", "a.jpg"}, NameCase{"Отчёт.doc", "Отчёт.doc"},
                      NameCase{"C:\\x", "x"}, NameCase{"C:\\info\\pic.bmp", "pic.bmp"},
                      NameCase{"..\\..\\evil.exe", "evil.exe"}, NameCase{"disk:name", "name"},
                      NameCase{"readme", "readme"}, NameCase{"../x", ""},
                      NameCase{"../", ""}, NameCase{"a/b", ""}, NameCase{"/etc/passwd", ""},
                      NameCase{"..", ""}, NameCase{".", ""}, NameCase{"a..b", "a..b"},
                      NameCase{"Итоги..2024.doc", "Итоги..2024.doc"},
                      NameCase{"Внимание...jpg", "Внимание...jpg"}, NameCase{"...", "..."},
                      NameCase{"x\\..", ""}, NameCase{"..\\", ""},
                      NameCase{"dir\\", ""}, NameCase{"", ""}, NameCase{"C:", ""},
                      NameCase{"tab\there", ""}, NameCase{"line\nbreak", ""},
                      NameCase{std::string("nul\0x", 5), ""}, NameCase{"del\x7f", ""}),
    testnames::PrintedName());

TEST(InfoIndex, NamesToTheEndWithTheirNumbersAndStoredNames) {
    const auto entries =
        ReadInfoIndex(IndexOf({Cp("a.jpg"), "../up", Cp("C:\\Отчёт.doc"), ""}));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].index, 0);
    EXPECT_EQ(entries[0].fileName, "a.jpg");
    EXPECT_EQ(entries[1].index, 1);
    EXPECT_EQ(entries[1].name, "../up");
    EXPECT_EQ(entries[1].fileName, "");
    EXPECT_EQ(entries[2].index, 2);
    EXPECT_EQ(entries[2].fileName, Cp("Отчёт.doc"));
    EXPECT_EQ(entries[3].index, 3);
    EXPECT_EQ(entries[3].fileName, "");
    EXPECT_TRUE(ReadInfoIndex("").empty());
}

struct DamagedIndex {
    const char* what;
    std::string bytes;
};
void PrintTo(const DamagedIndex& c, std::ostream* os) { *os << c.what; }

class DamagedIndexes : public ::testing::TestWithParam<DamagedIndex> {};

TEST_P(DamagedIndexes, AreRefusedWhole) {
    EXPECT_THROW(ReadInfoIndex(GetParam().bytes), ByteFormatError);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedIndexes,
    ::testing::Values(
        DamagedIndex{"length past the end", IndexOf({"a.jpg"}) + Int32Bytes(1000) + "b.jpg"},
        DamagedIndex{"huge length", Int32Bytes(0x7fffffff) + "x"},
        DamagedIndex{"cut length", IndexOf({"a.jpg"}) + std::string("\x05\x00", 2)},
        DamagedIndex{"name cut short", IndexOf({"a.jpg"}).substr(0, 7)}),
    testnames::PrintedName());

TEST(InfoIndex, NegativeLengthIsAnEmptyNameThatIsRefused) {
    const auto entries = ReadInfoIndex(Int32Bytes(-5) + IndexOf({"b.xls"}));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].fileName, "");
    EXPECT_EQ(entries[1].index, 1);
    EXPECT_EQ(entries[1].fileName, "b.xls");
}

// A server that answers "/infotree" with zeros gives an empty name every four
// bytes: each is refused, and the reading says so in one line with their count.
TEST(InfoIndex, RefusedNamesOfAZeroFilledIndexAreLoggedOnceWithTheirCount) {
    const size_t names = 250000;
    ScopedLogCapture log;
    const auto entries = ReadInfoIndex(std::string(4 * names, '\0'));
    ASSERT_EQ(entries.size(), names);
    const std::vector<std::string> lines = log.From("ReadInfoIndex");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(std::to_string(names) + " times"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("number 0"), std::string::npos) << lines[0];
}

struct SizeCase {
    std::string bytes;
    int32_t size;
};
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.bytes.size() << " bytes gives " << c.size;
}

class SizeAnswers : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeAnswers, OnlyFourBytesCount) {
    EXPECT_EQ(ServerSizeFromBytes(GetParam().bytes), GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(Cases, SizeAnswers,
                         ::testing::Values(SizeCase{Int32Bytes(1000), 1000},
                                           SizeCase{"", 0},
                                           SizeCase{Int32Bytes(1000).substr(0, 3), 0},
                                           SizeCase{Int32Bytes(1000) + "x", 0},
                                           SizeCase{"<html>404</html>", 0}),
                         testnames::PrintedName());

struct NeedCase {
    int32_t server;
    int64_t local;
    bool forced;
    DownloadNeed need;
};
void PrintTo(const NeedCase& c, std::ostream* os) {
    *os << "server " << (c.server < 0 ? "minus " : "") << (c.server < 0 ? -c.server : c.server)
        << " local " << c.local << (c.forced ? " forced" : "");
}

class Decisions : public ::testing::TestWithParam<NeedCase> {};

TEST_P(Decisions, FollowTheSizes) {
    const NeedCase& c = GetParam();
    EXPECT_EQ(DecideDownload(c.server, c.local, c.forced), c.need);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Decisions,
    ::testing::Values(NeedCase{1000, 1000, true, DownloadNeed::Ask},
                      NeedCase{1000, 1000, false, DownloadNeed::Nothing},
                      NeedCase{1000, 999, false, DownloadNeed::Download},
                      NeedCase{1000, 0, false, DownloadNeed::Download},
                      NeedCase{1000, 5000, true, DownloadNeed::Download},
                      NeedCase{0, 0, true, DownloadNeed::Nothing},
                      NeedCase{0, 1000, true, DownloadNeed::Nothing},
                      NeedCase{0, 1000, false, DownloadNeed::Nothing},
                      NeedCase{-4, 0, true, DownloadNeed::Nothing},
                      NeedCase{1, 1, true, DownloadNeed::Ask}),
    testnames::PrintedName());

}  // namespace
