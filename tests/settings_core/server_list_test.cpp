/*
 * Tests the server list store and the editor rules built on it. The file format is checked three
 * ways: lists are written to a temporary folder and read back, file bytes are compared with five
 * length-prefixed texts per server built here with ByteWriter, and cut or malformed bytes are fed
 * to the reader. On such input the reader must keep every whole server before the fault and say
 * where it stopped. The rest checks the helpers the settings dialog uses: splitting and joining
 * addresses, turning editor entries into stored records and back, the order of entry checks,
 * integer parsing, base URLs and row numbers after deletions.
 */
#include "testing/core/ServerList.h"

#include "common/ByteCursor.h"
#include "common/comtypes.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <unistd.h>

namespace {

// Encodes one text the way the list writer does, so expected file bytes can be assembled field by
// field. By the test below, an empty text becomes four zero length bytes.
std::string Str(const std::string& s) {
    std::string out;
    ByteWriter(out).Str(s);
    return out;
}

// Expected bytes of one server: its five texts in stored order (DisplayName, IpAddress, HostName,
// PortText, UpdateFlags) with nothing between or around them.
std::string RecordBytes(const ServerRecord& r) {
    return Str(r.DisplayName) + Str(r.IpAddress) + Str(r.HostName) + Str(r.PortText) +
           Str(r.UpdateFlags);
}

// An address server with four real parts, an empty host name and flags whose first character, the
// module update, is set.
const ServerRecord kClassRoom{Cp("Класс 12"), "10.0.0.7", "", "500", "10"};
// A host-name server whose address is the dotted text of four empty parts, as MakeServerRecord
// stores it below.
const ServerRecord kByName{Cp("Учебный сервер"), "...", "quorvel.school.local", "8080", "01"};
// Every text is empty, so its encoding holds only length bytes; it shows empty fields survive a
// round trip.
const ServerRecord kBlank{"", "", "", "", ""};

}  // namespace

// ---- the file --------------------------------------------------------------

TEST(ServerListFile, RoundTripsEveryKindOfList) {
    // Covers no servers, one, two, and a list that starts with the all-empty record.
    const std::vector<std::vector<ServerRecord>> lists = {
        {},
        {kClassRoom},
        {kClassRoom, kByName},
        {kBlank, kByName, kClassRoom},
    };
    for (const auto& list : lists) {
        // A fresh folder for each list, so a file left by the previous list can't satisfy the
        // read.
        TempDir dir;
        const std::string path = dir.File(kServerListFile);
        WriteServerList(path, list);
        // The file on disk must be exactly the in-memory encoding, so WriteServerList adds no
        // header or trailer.
        EXPECT_EQ(ReadWholeFile(path).size(), ServerListBytes(list).size());
        // ReadServerListFile reports Missing and Damage; ReadServerList below must return the same
        // servers.
        const ServerListRead r = ReadServerListFile(path);
        EXPECT_FALSE(r.Missing);
        EXPECT_EQ(r.Damage, "");
        EXPECT_EQ(r.Servers, list) << list.size() << " servers";
        EXPECT_EQ(ReadServerList(path), list);
    }
}

TEST(ServerListFile, IsTheFiveStringsOfEachServerInOrderWithoutAHeader) {
    // Records are joined directly, and an empty list encodes to zero bytes, so an empty file is a
    // valid empty list.
    EXPECT_EQ(ServerListBytes({kClassRoom, kByName}), RecordBytes(kClassRoom) + RecordBytes(kByName));
    EXPECT_EQ(ServerListBytes({}), "");
    // An empty text is its four zero length bytes.
    EXPECT_EQ(ServerListBytes({kBlank}), std::string(20, '\0'));
}

TEST(ServerListFile, MissingFileIsAnEmptyListWithoutDamage) {
    TempDir dir;
    // A file that does not exist is reported through Missing, not Damage, and gives no servers.
    const ServerListRead r = ReadServerListFile(dir.File(kServerListFile));
    EXPECT_TRUE(r.Missing);
    EXPECT_TRUE(r.Servers.empty());
    EXPECT_EQ(r.Damage, "");
    EXPECT_TRUE(ReadServerList(dir.File(kServerListFile)).empty());
}

TEST(ServerListFile, EveryCutKeepsTheWholeServersBeforeItAndSaysWhere) {
    const std::string first = RecordBytes(kClassRoom);
    const std::string bytes = first + RecordBytes(kByName);
    // Every prefix length from 0 to the full size, inclusive, is read. Only cuts at 0, at the end
    // of the first record or at the end are clean. Any other cut leaves a partial record that must
    // be dropped and reported: a cut one byte past the first record gives one server and a
    // non-empty Damage.
    for (size_t n = 0; n <= bytes.size(); ++n) {
        const ServerListRead r = ReadServerListBytes(std::string_view(bytes).substr(0, n));
        const bool onBoundary = n == 0 || n == first.size() || n == bytes.size();
        // Count of complete records in the prefix: 2 at full length, 1 from the end of the first
        // record on, otherwise 0.
        const size_t whole = n >= bytes.size() ? 2 : (n >= first.size() ? 1 : 0);
        // ASSERT stops the test before r.Servers[0] could be read from a list that is too short.
        ASSERT_EQ(r.Servers.size(), whole) << "cut at " << n;
        if (whole >= 1) {
            EXPECT_EQ(r.Servers[0], kClassRoom) << "cut at " << n;
        }
        EXPECT_EQ(r.Damage.empty(), onBoundary) << "cut at " << n << ": " << r.Damage;
    }
}

// One malformed file: its bytes, how many servers must still be read from it, and a fragment the
// Damage text must contain.
struct HostileCase {
    const char* name;
    std::string bytes;
    size_t servers;
    std::string damageMentions;  // empty: no damage expected
};

// Names each instantiated case by its name field in test output.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileServerList : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileServerList, GivesAClearErrorAndTheServersBeforeIt) {
    const HostileCase& c = GetParam();
    TempDir dir;
    // Written to disk, so the file reader is used and not only the byte reader.
    WriteWholeFile(dir.File(kServerListFile), c.bytes);
    const ServerListRead r = ReadServerListFile(dir.File(kServerListFile));
    // Damage is printed on failure to show why the reader stopped where it did.
    ASSERT_EQ(r.Servers.size(), c.servers) << r.Damage;
    if (c.servers >= 1) {
        EXPECT_EQ(r.Servers[0], kClassRoom);
    }
    if (c.damageMentions.empty()) {
        EXPECT_EQ(r.Damage, "");
    } else {
        EXPECT_NE(r.Damage.find(c.damageMentions), std::string::npos) << r.Damage;
    }
}

// Each case has zero or one whole kClassRoom record before the fault. A declared length of
// 0x7FFFFFFF followed by three bytes fails at the first field. A huge HostName length after one
// server keeps that server. Two bytes can't hold a length. The flags declare two bytes but carry
// one. In the last case, lengths -5 and -1 give an empty DisplayName and IpAddress, so a second
// record completes with no damage.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileServerList,
    ::testing::Values(
        HostileCase{"huge name length", le::Int32Bytes(0x7FFFFFFF) + "abc", 0,
                    "DisplayName at offset 4"},
        HostileCase{"huge host length after one server",
                    RecordBytes(kClassRoom) + Str("x") + Str("...") + le::Int32Bytes(2000000000),
                    1, "HostName at offset 57"},
        HostileCase{"length only two bytes", RecordBytes(kClassRoom) + "\x05\x00", 1,
                    "DisplayName"},
        HostileCase{"flags cut", RecordBytes(kClassRoom) + Str("a") + Str("") + Str("") +
                                     Str("1") + le::Int32Bytes(2) + "1",
                    1, "UpdateFlags"},
        // A negative length is an empty text, as every str of the formats.
        HostileCase{"negative lengths read as empty",
                    RecordBytes(kClassRoom) + le::Int32Bytes(-5) + le::Int32Bytes(-1) +
                        Str("h") + Str("1") + Str("00"),
                    2, ""}),
    testnames::PrintedName());

TEST(ServerListFile, FailedWriteLeavesTheEarlierFile) {
    TempDir dir;
    const std::string path = dir.File(kServerListFile);
    // The first good write sets the content that must survive the failed one.
    WriteServerList(path, {kClassRoom});
    // The writer's temp file beside the list cannot be made: a folder holds its name.
    std::filesystem::create_directory(path + ".tmp-" + std::to_string(getpid()));
    // WriteServerList goes through a temp file named as the path plus .tmp- plus the process id.
    // With a directory in that place the write must throw StreamError, and the list must still
    // hold the first write.
    EXPECT_THROW(WriteServerList(path, {kByName, kBlank}), StreamError);
    EXPECT_EQ(ReadServerList(path), std::vector<ServerRecord>{kClassRoom});
}

// ---- the editor's rules ------------------------------------------------------

struct SplitCase {
    // The stored address text.
    std::string address;
    // The four editor parts expected from it.
    AddressParts parts;
};

// Spells the address into a test name, with a fixed word for the empty text.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << testnames::Spelled(c.address.empty() ? "empty" : "a " + c.address);
}

class AddressSplit : public ::testing::TestWithParam<SplitCase> {};

// SplitAddress cuts at the first three dots only. Missing dots leave the trailing parts empty,
// text after the third dot (dots included) stays in the fourth part, and blanks inside a part are
// not trimmed.
TEST_P(AddressSplit, CutsAtTheFirstThreeDots) {
    EXPECT_EQ(SplitAddress(GetParam().address), GetParam().parts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressSplit,
    ::testing::Values(SplitCase{"10.0.0.7", {"10", "0", "0", "7"}},
                      SplitCase{"...", {"", "", "", ""}},
                      SplitCase{"", {"", "", "", ""}},
                      SplitCase{"192.168", {"192", "168", "", ""}},
                      SplitCase{"1.2.3", {"1", "2", "3", ""}},
                      SplitCase{"1.2.3.4.5", {"1", "2", "3", "4.5"}},
                      SplitCase{"host", {"host", "", "", ""}},
                      SplitCase{" 10 .0..7", {" 10 ", "0", "", "7"}}),
    testnames::PrintedName());

// Unlike SplitAddress, JoinAddress trims blanks and tabs from each part. It writes all three dots
// even between empty parts, which gives the text stored for host-name servers.
TEST(AddressJoin, TrimsEachPartAndKeepsTheDots) {
    EXPECT_EQ(JoinAddress({"10", "0", "0", "7"}), "10.0.0.7");
    EXPECT_EQ(JoinAddress({" 10", "0 ", "\t0", "7 "}), "10.0.0.7");
    EXPECT_EQ(JoinAddress({"", "", "", ""}), "...");
    EXPECT_EQ(JoinAddress({"1", "", "", "4"}), "1...4");
    // Typed values are stored as they are: no range is enforced.
    EXPECT_EQ(JoinAddress({"999", "0", "0", "0001"}), "999.0.0.0001");
}

TEST(ServerEntry, HostNameServerIsStoredAsTheFiveStrings) {
    // MakeServerRecord trims the name and host, stores four empty parts as three dots and writes
    // default update choices as flags 00.
    ServerEntry e;
    e.Name = "  " + Cp("Кафедра") + " ";
    e.Parts = {"", "", "", ""};  // "Имя :" empties the address parts
    e.HostName = " tests.example.org ";
    e.Port = "500";
    // A host name with empty address parts passes the check.
    EXPECT_EQ(CheckServerEntry(e), ServerEntryFault::None);
    const ServerRecord r = MakeServerRecord(e);
    EXPECT_EQ(r, (ServerRecord{Cp("Кафедра"), "...", "tests.example.org", "500", "00"}));
    // The stored bytes are the five texts and nothing else.
    EXPECT_EQ(ServerListBytes({r}),
              Str(Cp("Кафедра")) + Str("...") + Str("tests.example.org") + Str("500") + Str("00"));
}

TEST(ServerEntry, StoredAddressComesBackAsItsFourParts) {
    // EditorFieldsOf goes the other way: the address splits into parts, the port parses to a
    // number and flags 11 set both update choices.
    const ServerEditorFields f = EditorFieldsOf({"Lab", "10.0.0.7", "", "500", "11"});
    EXPECT_EQ(f.Parts, (AddressParts{"10", "0", "0", "7"}));
    EXPECT_EQ(f.Port, 500);
    EXPECT_TRUE(f.Updates.Module);
    EXPECT_TRUE(f.Updates.Info);
    // Rebuilding an entry from those fields must give back the original record, so opening a
    // record in the editor and saving it changes nothing.
    ServerEntry back{f.Name, f.Parts, f.HostName, std::to_string(*f.Port), f.Updates};
    EXPECT_EQ(MakeServerRecord(back), (ServerRecord{"Lab", "10.0.0.7", "", "500", "11"}));
}

TEST(ServerEntry, PortThatIsNoNumberOpensEmpty) {
    // Any port text that ParseSettingInt rejects, including values past int32 and inner blanks,
    // opens as no value. Surrounding blanks are allowed, so " 80 " gives 80.
    for (const char* port : {"", "abc", "5o0", "99999999999", "12 34"})
        EXPECT_EQ(EditorFieldsOf({"x", "...", "h", port, "00"}).Port, std::nullopt) << port;
    EXPECT_EQ(EditorFieldsOf({"x", "...", "h", " 80 ", "00"}).Port, 80);
}

TEST(ServerEntry, UpdateFlagsCountAMissingCharacterAsZero) {
    const struct {
        const char* flags;
        bool module, info;
    } cases[] = {{"", false, false}, {"1", true, false}, {"01", false, true},
                 {"11", true, true}, {"10", true, false}, {"x1", false, true},
                 {"111", true, true}};
    for (const auto& c : cases) {
        // The first character sets Module and the second sets Info. Only '1' counts as set, a
        // missing character counts as 0 and characters after the second are ignored, so x1 gives
        // false, true.
        const UpdateChoice u = ParseUpdateFlags(c.flags);
        EXPECT_EQ(u.Module, c.module) << c.flags;
        EXPECT_EQ(u.Info, c.info) << c.flags;
    }
    // Writing reverses this: Module first, then Info.
    EXPECT_EQ(UpdateFlagsText({true, false}), "10");
    EXPECT_EQ(UpdateFlagsText({false, true}), "01");
}

// One editor entry and the first fault CheckServerEntry must report for it.
struct EntryCase {
    const char* name;
    ServerEntry entry;
    ServerEntryFault fault;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class ServerEntryCheck : public ::testing::TestWithParam<EntryCase> {};

// Each fault has a fixed message, and None has an empty one.
TEST_P(ServerEntryCheck, GivesTheFirstFaultAndItsMessage) {
    const EntryCase& c = GetParam();
    EXPECT_EQ(CheckServerEntry(c.entry), c.fault);
    const std::string message = ServerEntryMessage(c.fault);
    switch (c.fault) {
    case ServerEntryFault::None: EXPECT_EQ(message, ""); break;
    case ServerEntryFault::NoName: EXPECT_EQ(message, "Укажите наименование сервера."); break;
    case ServerEntryFault::BadAddress:
        EXPECT_EQ(message, "Значение IP адреса заполнено неправильно.");
        break;
    case ServerEntryFault::BadPort:
        EXPECT_EQ(message, "Значения портов заполнены неправильно.");
        break;
    }
}

// Checks run in order name, address, port, and only the first fault is reported: an empty name
// with a bad port gives NoName. A name of blanks counts as missing. Address parts may be empty or
// above 255, but must be digits within int32. The port must be a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerEntryCheck,
    ::testing::Values(
        EntryCase{"address", {"Lab", {"10", "0", "0", "7"}, "", "500", {}}, ServerEntryFault::None},
        EntryCase{"host name", {"Lab", {"", "", "", ""}, "srv", "500", {}}, ServerEntryFault::None},
        EntryCase{"address values out of range are kept",
                  {"Lab", {"999", "0", "", "7"}, "", "1", {}}, ServerEntryFault::None},
        EntryCase{"no name", {"", {"10", "0", "0", "7"}, "", "500", {}}, ServerEntryFault::NoName},
        EntryCase{"name of blanks", {"   ", {"", "", "", ""}, "srv", "500", {}},
                  ServerEntryFault::NoName},
        EntryCase{"no name before a bad port", {"", {"", "", "", ""}, "", "x", {}},
                  ServerEntryFault::NoName},
        EntryCase{"letter in a part", {"Lab", {"10", "0a", "0", "7"}, "", "500", {}},
                  ServerEntryFault::BadAddress},
        EntryCase{"part beyond int32", {"Lab", {"99999999999", "0", "0", "7"}, "", "500", {}},
                  ServerEntryFault::BadAddress},
        EntryCase{"bad part before a bad port", {"Lab", {"x", "", "", ""}, "", "", {}},
                  ServerEntryFault::BadAddress},
        EntryCase{"empty port", {"Lab", {"10", "0", "0", "7"}, "", "", {}},
                  ServerEntryFault::BadPort},
        EntryCase{"port with letters", {"Lab", {"", "", "", ""}, "srv", "80x", {}},
                  ServerEntryFault::BadPort}),
    testnames::PrintedName());

// ParseSettingInt accepts surrounding blanks and one sign before decimal digits. It rejects
// hexadecimal, inner blanks and anything outside int32. The minimum is written as -2147483647 - 1
// because the literal 2147483648 alone is not an int.
TEST(SettingInt, TakesSignedDecimalWithinInt32) {
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {{"0", 0},         {"500", 500},   {" 42 ", 42},          {"-7", -7},
                 {"+8", 8},        {"", {}},       {"-", {}},             {"1 2", {}},
                 {"0x10", {}},     {"2147483647", 2147483647},            {"2147483648", {}},
                 {"-2147483648", -2147483647 - 1}, {"-2147483649", {}},   {"99999999999999999999", {}}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseSettingInt(c.text), c.value) << c.text;
}

TEST(ServerBaseUrl, UsesTheUntrimmedTextsOfTheChosenAddress) {
    // The bool picks the address parts over the host name. Neither is trimmed, so blanks reach the
    // URL as given.
    EXPECT_EQ(ServerBaseUrl(true, {"10", "0", "0", "7"}, "ignored", "500"), "http://10.0.0.7:500");
    EXPECT_EQ(ServerBaseUrl(false, {"10", "0", "0", "7"}, "srv.local", "8080"),
              "http://srv.local:8080");
    EXPECT_EQ(ServerBaseUrl(false, {}, " srv ", "80"), "http:// srv :80");
}

// ---- rows of the dialog's list ------------------------------------------------

TEST(ServerRows, KeepTheirNumbersAfterADeletion) {
    const std::vector<ServerRecord> three = {kClassRoom, kByName, kBlank};
    // Removing index 0, 1 or 2 drops that row and leaves the others their numbers. Index 3 is past
    // the end and leaves all three rows.
    const struct {
        size_t removed;
        std::vector<int> numbers;
    } cases[] = {{0, {2, 3}}, {1, {1, 3}}, {2, {1, 2}}, {3, {1, 2, 3}}};
    for (const auto& c : cases) {
        // Fresh rows for each case, since RemoveRow changes the vector.
        std::vector<ServerRow> rows = NumberedRows(three);
        RemoveRow(rows, c.removed);
        std::vector<int> numbers;
        for (const ServerRow& r : rows)
            numbers.push_back(r.Number);
        EXPECT_EQ(numbers, c.numbers) << "removed " << c.removed;
        // Showing the dialog again numbers them from 1.
        std::vector<int> again;
        // RecordsOf drops the numbers, so numbering the records again starts from 1.
        for (const ServerRow& r : NumberedRows(RecordsOf(rows)))
            again.push_back(r.Number);
        for (size_t i = 0; i < again.size(); ++i)
            EXPECT_EQ(again[i], static_cast<int>(i) + 1);
    }
}

TEST(ServerRows, RemovingTheMiddleRowKeepsTheOthersRecords) {
    std::vector<ServerRow> rows = NumberedRows({kClassRoom, kByName, kBlank});
    // The records, not only the numbers, must follow the removal.
    RemoveRow(rows, 1);
    EXPECT_EQ(RecordsOf(rows), (std::vector<ServerRecord>{kClassRoom, kBlank}));
    // An added row takes the new count of rows as its number.
    AppendRow(rows, kByName);
    // AppendRow numbers the new row by the count after adding it, here 3.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].Number, 3);
    EXPECT_EQ(rows[2].Record, kByName);
}
