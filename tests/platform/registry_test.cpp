/*
 * Tests the Registry front end and the RegistryHive text format it stores, with every test pointed
 * at fresh temporary folders through the XDG variables. A Registry opens a key, reads and writes
 * typed values, and persists them to the hive file that Registry::HiveFile names. A later Registry
 * reads that file back. Update runs a callback on the hive and commits only when the callback
 * returns true. A hive file that does not parse is refused as a whole: it is renamed to a
 * .damaged-N copy, one warning is shown through the message layer, and an empty hive replaces it.
 * AppendsFromTwoProcessesAllLand drives platform_helper in two processes to check that concurrent
 * updates all land.
 */
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives each test its own user and machine configuration folders, so hives never leak between
// tests or reach the real ones.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The third argument overwrites any value already set, so a surrounding environment cannot
        // redirect the hives.
        setenv("XDG_CONFIG_HOME", home_.Path().c_str(), 1);
        setenv("XDG_CONFIG_DIRS", machine_.Path().c_str(), 1);
    }
    void TearDown() override {
        // Unset after each test so no later test inherits a folder that its TempDir has already
        // removed.
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_CONFIG_DIRS");
    }
    // The folder under the user configuration home where the user hive, its lock and any
    // kept-aside copies live, as NamesNeverBecomeFiles lists.
    std::string StoreFolder() const { return home_.Path() + "/quorvel-registry"; }

    TempDir home_;
    TempDir machine_;
};

// "Книга" in code page 1251, as a book title arrives.
const std::string kTitle = "\xCA\xED\xE8\xE3\xE0";
// The other spelling of kTitle that the case-insensitive paths below must also match.
const std::string kTitleLower = "\xEA\xED\xE8\xE3\xE0";

// Reads a little-endian 32-bit integer at the given offset. The top byte is widened to uint32_t
// before its shift, so 80 00 00 00 never shifts into the sign of an int. Bytes 2A 00 00 00 give
// 42, and FF FF FF FF give -1. The caller must ensure four bytes remain.
int32_t ReadInt(const std::string& data, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
    return int32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

TEST_F(RegistryTest, ValuesOfEveryTypeSurviveInAnotherInstance) {
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Quorvel\\RemoteModule", true));
        reg.WriteInteger("SplitterPos", -249);
        reg.WriteBool("FullScreen", true);
        reg.WriteString("Server", kTitle);
        reg.WriteBinaryData("ResultBuffer", std::string("\0\x01\xFF", 3));
        reg.WriteBinaryData("Empty", "");
    }
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvel\\RemoteModule", false));
    EXPECT_EQ(reg.ReadInteger("SplitterPos"), -249);
    EXPECT_TRUE(reg.ReadBool("FullScreen"));
    EXPECT_EQ(reg.ReadString("Server"), kTitle);
    EXPECT_EQ(reg.ReadBinaryData("ResultBuffer"), std::string("\0\x01\xFF", 3));
    // GetDataSize separates an empty value (0) from a missing one (-1).
    EXPECT_EQ(reg.GetDataSize("ResultBuffer"), 3);
    EXPECT_EQ(reg.GetDataSize("Empty"), 0);
    EXPECT_EQ(reg.GetDataSize("Missing"), -1);
    reg.WriteBool("FullScreen", false);
    EXPECT_FALSE(reg.ReadBool("FullScreen"));
}

// Reads are strict: the wrong type or a missing value throws rather than returning a default. A
// Registry with no open key throws on write and reports no value as existing.
TEST_F(RegistryTest, MissingValueOrOtherTypeThrows) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvel\\RemoteModule", true));
    reg.WriteString("Port", "80");
    EXPECT_THROW(reg.ReadInteger("Port"), RegistryError);
    EXPECT_THROW(reg.ReadBinaryData("Port"), RegistryError);
    EXPECT_THROW(reg.ReadString("Server"), RegistryError);
    EXPECT_THROW(reg.ReadBool("FullScreen"), RegistryError);
    Registry closed;
    EXPECT_THROW(closed.WriteInteger("x", 1), RegistryError);
    EXPECT_FALSE(closed.ValueExists("Port"));
}

// The key is created with a leading backslash, then found under a trailing backslash, a doubled
// backslash and other letter case. Value names are matched regardless of case too.
TEST_F(RegistryTest, KeyPathsAreCaseInsensitiveAndBackslashTolerant) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quorvel\\EBook\\" + kTitle, true));
    reg.WriteInteger("ResultCnt", 3);
    const std::string spellings[] = {
        "Software\\Quorvel\\EBook\\" + kTitle,
        "\\software\\QUORVEL\\ebook\\" + kTitleLower + "\\",
        "Software\\\\Quorvel\\EBook\\" + kTitle,
    };
    for (const auto& path : spellings) {
        Registry r;
        ASSERT_TRUE(r.OpenKey(path, false)) << path;
        EXPECT_TRUE(r.ValueExists("resultcnt")) << path;
        EXPECT_EQ(r.ReadInteger("RESULTCNT"), 3) << path;
    }
    Registry r;
    EXPECT_TRUE(r.KeyExists("software\\quorvel"));
    ASSERT_TRUE(r.OpenKey("Software\\Quorvel\\EBook", false));
    // GetKeyNames returns the spelling the key was created with, not the folded one.
    EXPECT_EQ(r.GetKeyNames(), std::vector<std::string>{kTitle});
}

// Opening without create must not even bring the hive file into being.
TEST_F(RegistryTest, OpeningWithoutCreatingLeavesNothing) {
    Registry reg;
    EXPECT_FALSE(reg.OpenKey("Software\\Quorvel\\RemoteModule", false));
    EXPECT_FALSE(reg.KeyExists("Software"));
    EXPECT_FALSE(fs::exists(Registry::HiveFile(RootKey::CurrentUser)));
}

TEST_F(RegistryTest, DeleteValueAndKeyTakeOnlyWhatTheyName) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\A\\Child", true));
    reg.WriteInteger("v", 1);
    ASSERT_TRUE(reg.OpenKey("Software\\AB", true));
    reg.WriteInteger("v", 2);
    reg.WriteInteger("w", 3);

    // Value names fold, so "V" deletes "v", and a second delete of the same value reports false.
    EXPECT_TRUE(reg.DeleteValue("V"));
    EXPECT_FALSE(reg.DeleteValue("v"));
    EXPECT_FALSE(reg.ValueExists("v"));
    EXPECT_EQ(reg.ReadInteger("w"), 3);

    // Deleting "software\\a" takes its Child with it but leaves the sibling AB, whose name starts
    // with the same letter.
    EXPECT_TRUE(reg.DeleteKey("software\\a"));
    EXPECT_FALSE(reg.KeyExists("Software\\A\\Child"));
    EXPECT_FALSE(reg.KeyExists("Software\\A"));
    EXPECT_TRUE(reg.KeyExists("Software\\AB"));
    EXPECT_FALSE(reg.DeleteKey("Software\\A"));
}

// Dots, slashes and an embedded NUL in key and value names stay inside the hive. The user folder
// afterwards holds only the store folder, the hive and its lock.
TEST_F(RegistryTest, NamesNeverBecomeFiles) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("..\\..\\..\\etc/passwd\\" + std::string("a\0b", 3), true));
    reg.WriteString("../../x", "y");
    ASSERT_TRUE(reg.OpenKey("..\\..\\..\\etc/passwd\\" + std::string("a\0b", 3), false));
    EXPECT_EQ(reg.ReadString("../../x"), "y");
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(home_.Path()))
        files.insert(fs::relative(e.path(), home_.Path()).string());
    EXPECT_EQ(files, (std::set<std::string>{"quorvel-registry",
                                            "quorvel-registry/HKEY_CURRENT_USER.hive",
                                            "quorvel-registry/HKEY_CURRENT_USER.hive.lock"}));
}

// Reads the whole file in binary mode; a missing file gives an empty string.
std::string FileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file's contents with exactly these bytes.
void PutFileBytes(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The hive text of one book's stored results and a bookmark, as the programs
// write it; each damaged case below changes one line of it by hand.
const char* const kGoodHive =
    "QUORVEL REGISTRY 1\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Quorvel\\EBook\\Книга]\n"
    "\"ResultCnt\"=dword:00000003\n"
    "\"ResultBuffer\"=hex:72,72,72,\\\n"
    "  72,72\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Quorvel\\EBook\\Книга\\Bookmarks]\n"
    "\"1\"=\"page\"\n";

std::string ReplaceLine(const std::string& text, int line, const std::string& with) {
    size_t at = 0;
    for (int n = 1; n < line; ++n)
        at = text.find('\n', at) + 1;
    return text.substr(0, at) + with + text.substr(text.find('\n', at));
}

// A hive changed by hand into something that does not read is never read in
// part: the first program that meets it keeps the file under a new name, tells
// the user where and on which line it went wrong, and starts an empty hive.
TEST_F(RegistryTest, DamagedLineRefusesTheWholeHiveAndIsKeptAside) {
    // The first block proves that the intact text reads, so each failure below is caused by its
    // one changed line.
    const std::string file = Registry::HiveFile(RootKey::CurrentUser);
    {
        fs::create_directories(StoreFolder());
        PutFileBytes(file, kGoodHive);
        Registry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Quorvel\\EBook\\" + kTitle, false));
        ASSERT_EQ(reg.ReadInteger("ResultCnt"), 3);
        ASSERT_EQ(reg.ReadBinaryData("ResultBuffer"), "rrrrr");
    }
    struct Case {
        const char* name;
        std::string text;
        int line;
    };
    const std::string good = kGoodHive;
    const Case cases[] = {
        {"unclosed quote", ReplaceLine(good, 9, "\"1\"=\"page"), 9},
        {"unclosed quote in a name", ReplaceLine(good, 4, "\"ResultCnt=dword:00000003"), 4},
        {"bad dword", ReplaceLine(good, 4, "\"ResultCnt\"=dword:0000000g"), 4},
        {"dword of nine digits", ReplaceLine(good, 4, "\"ResultCnt\"=dword:000000003"), 4},
        {"empty dword", ReplaceLine(good, 4, "\"ResultCnt\"=dword:"), 4},
        {"odd hex", ReplaceLine(good, 5, "\"ResultBuffer\"=hex:72,7,72,\\"), 5},
        {"odd hex on the continued line", ReplaceLine(good, 6, "  72,722"), 6},
        {"hex ending in a comma", ReplaceLine(good, 6, "  72,72,"), 6},
        {"hex continued past the end", good.substr(0, good.find("  72,72")), 5},
        {"value before any key", ReplaceLine(good, 2, "\"Lost\"=\"x\""), 2},
        {"unknown type", ReplaceLine(good, 4, "\"ResultCnt\"=qword:0000000000000003"), 4},
        {"deletion mark", ReplaceLine(good, 4, "\"ResultCnt\"=-"), 4},
        {"text after the string", ReplaceLine(good, 9, "\"1\"=\"page\" x"), 9},
        {"unknown escape", ReplaceLine(good, 9, "\"1\"=\"pa\\qge\""), 9},
        {"unclosed bracket", ReplaceLine(good, 8, "[HKEY_CURRENT_USER\\Software"), 8},
        {"key of another root", ReplaceLine(good, 8, "[HKEY_LOCAL_MACHINE\\Software]"), 8},
        {"bad escape in a key", ReplaceLine(good, 8, "[HKEY_CURRENT_USER\\100%]"), 8},
        {"character outside 1251", ReplaceLine(good, 9, "\"1\"=\"\xE2\x82\xBF\""), 9},
        {"bytes that are no UTF-8", ReplaceLine(good, 9, "\"1\"=\"\xCA\xED\""), 9},
        {"line of nothing known", ReplaceLine(good, 7, "ResultCnt=3"), 7},
        {"no header", ReplaceLine(good, 1, "REGEDIT4"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases' kept copies are removed, so each case's copy is numbered .damaged-1
        // again.
        for (const auto& e : fs::directory_iterator(StoreFolder()))
            if (e.path().string().find(".damaged-") != std::string::npos)
                fs::remove(e.path());
        // Parse alone also refuses: it returns false, reports the line and a reason, and leaves no
        // keys, not even those above the bad line.
        RegistryHive parsed;
        HiveTextError error;
        EXPECT_FALSE(parsed.Parse(c.text, RootKey::CurrentUser, &error));
        EXPECT_EQ(error.line, c.line) << error.what;
        EXPECT_FALSE(error.what.empty());
        EXPECT_TRUE(parsed.keys.empty());

        PutFileBytes(file, c.text);
        MessageScript script;
        {
            Registry reg;
            // Nothing of the damaged hive is read, not even the keys before
            // the damaged line.
            EXPECT_FALSE(reg.OpenKey("Software\\Quorvel\\EBook\\" + kTitle, false));
            EXPECT_FALSE(reg.KeyExists("Software"));
            // The first program that reads the hive keeps it aside at once.
            ASSERT_TRUE(fs::exists(file + ".damaged-1"));
            EXPECT_EQ(FileBytes(file + ".damaged-1"), c.text);
            ASSERT_TRUE(reg.OpenKey("Software\\Quorvel\\EBook\\Other", true));
            reg.WriteInteger("ContentWidth", 300);
        }
        // Exactly one warning per damaged hive. It names the kept file and the line as "строка
        // N:".
        ASSERT_EQ(script.Shown().size(), 1u);
        EXPECT_EQ(script.Shown()[0].icon, QMessageBox::Warning);
        const QString text = script.Shown()[0].text;
        EXPECT_TRUE(text.contains(QString::fromStdString(file + ".damaged-1")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8("строка %1:").arg(c.line)))
            << text.toStdString();

        // The replacement hive holds only what was written after the damage and parses as a whole.
        Registry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Quorvel\\EBook\\Other", false));
        EXPECT_EQ(reg.ReadInteger("ContentWidth"), 300);
        EXPECT_FALSE(reg.KeyExists("Software\\Quorvel\\EBook\\" + kTitle));
        EXPECT_TRUE(RegistryHive().Parse(FileBytes(file)));
        // The new hive is whole: a second write keeps nothing more aside.
        reg.WriteInteger("again", 1);
        EXPECT_FALSE(fs::exists(file + ".damaged-2"));
        EXPECT_EQ(script.Shown().size(), 1u);
    }
}

// A hive file of the earlier binary layout is no text hive: it is kept aside
// like any damaged one, and the programs go on with an empty hive.
TEST_F(RegistryTest, BinaryHiveOfTheEarlierLayoutIsKeptAside) {
    const std::string file = Registry::HiveFile(RootKey::CurrentUser);
    fs::create_directories(StoreFolder());
    const std::string binary = std::string("QRVLREG1\x01\0\0\0\x08\0\0\0Software\0\0\0\0", 24) +
                               std::string("\x12\x34\x56\x78", 4);
    PutFileBytes(file, binary);
    MessageScript script;
    Registry reg;
    EXPECT_FALSE(reg.KeyExists("Software"));
    EXPECT_EQ(FileBytes(file + ".damaged-1"), binary);
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_TRUE(script.Shown()[0].text.contains(QString::fromUtf8("строка 1:")));
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvel", true));
    reg.WriteInteger("x", 2);
    // After the first write, the file starts with the text header, and the kept copy still holds
    // the old bytes unchanged.
    EXPECT_EQ(FileBytes(file).rfind("QUORVEL REGISTRY 1\n", 0), 0u);
    EXPECT_EQ(FileBytes(file + ".damaged-1"), binary);
}

// A hive file whose size is absurd (a sparse file claiming 64 GB) is not read
// into memory whole: it is refused like any damaged hive, and kept.
TEST_F(RegistryTest, HiveOfAbsurdSizeIsRefusedAndKept) {
    const std::string file = Registry::HiveFile(RootKey::CurrentUser);
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Quorvel", true));
        reg.WriteInteger("x", 1);
    }
    // 64 shifted left by 30 is 68719476736 bytes. truncate extends the file sparsely, so no disk
    // space is used.
    const off_t huge = off_t(64) << 30;
    ASSERT_EQ(truncate(file.c_str(), huge), 0);
    MessageScript script;
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvel", true));
    reg.WriteInteger("x", 2);
    EXPECT_EQ(reg.ReadInteger("x"), 2);
    // The kept copy keeps the full claimed size; the hive was renamed, not read and rewritten.
    EXPECT_EQ(fs::file_size(file + ".damaged-1"), uintmax_t(huge));
    EXPECT_EQ(script.Shown().size(), 1u);
}

// An empty hive file holds nothing to lose: it is simply written.
TEST_F(RegistryTest, EmptyHiveFileIsWrittenWithoutKeepingIt) {
    // Empty text is taken as an empty hive: no warning and no kept copy.
    const std::string file = Registry::HiveFile(RootKey::CurrentUser);
    fs::create_directories(StoreFolder());
    PutFileBytes(file, "");
    MessageScript script;
    Registry reg;
    EXPECT_FALSE(reg.KeyExists("Software\\Quorvel"));
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvel", true));
    reg.WriteInteger("x", 2);
    EXPECT_EQ(reg.ReadInteger("x"), 2);
    EXPECT_FALSE(fs::exists(file + ".damaged-1"));
    EXPECT_TRUE(script.Shown().empty());
}

// A hive that cannot be read at all is never overwritten: writes fail.
TEST_F(RegistryTest, UnreadableHiveIsNeverReplaced) {
    const std::string file = Registry::HiveFile(RootKey::CurrentUser);
    // A directory in place of the hive file can be neither read nor replaced.
    fs::create_directories(file + "/inside");
    Registry reg;
    EXPECT_FALSE(reg.OpenKey("Software\\Quorvel", true));
    // The root key opens even here, but the write through it must throw, and the directory stays.
    ASSERT_TRUE(reg.OpenKey("", true));
    EXPECT_THROW(reg.WriteInteger("x", 1), RegistryError);
    EXPECT_TRUE(fs::is_directory(file + "/inside"));
}

// The machine hive comes from the XDG_CONFIG_DIRS folder and uses Windows line ends. A user
// Registry does not see its keys.
TEST_F(RegistryTest, MachineHiveIsReadFromTheSystemFolder) {
    // Written by hand, as the administrator's set-up would.
    fs::create_directories(machine_.Path() + "/quorvel-registry");
    PutFileBytes(machine_.Path() + "/quorvel-registry/HKEY_LOCAL_MACHINE.hive",
                 "QUORVEL REGISTRY 1\r\n"
                 "[HKEY_LOCAL_MACHINE\\Software\\Quorvel\\RemoteModule]\r\n"
                 "\"Server\"=\"10.0.0.1\"\r\n");

    Registry machine(RootKey::LocalMachine);
    ASSERT_TRUE(machine.OpenKey("Software\\Quorvel\\RemoteModule", false));
    EXPECT_EQ(machine.ReadString("Server"), "10.0.0.1");
    Registry user;
    EXPECT_FALSE(user.OpenKey("Software\\Quorvel\\RemoteModule", false));
    // The machine's blocks are named by its root.
    machine.WriteInteger("Port", 80);
    const std::string text =
        FileBytes(machine_.Path() + "/quorvel-registry/HKEY_LOCAL_MACHINE.hive");
    // After the write, the file is rewritten with '\n' line ends and its blocks named by the
    // machine root.
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Quorvel\\RemoteModule]\n"),
              std::string::npos)
        << text;
}

TEST_F(RegistryTest, UpdateCommitsOnlyWhatTheCallbackAccepts) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("K", true));
    reg.WriteInteger("n", 1);
    // A callback that returns false discards its changes. One that throws passes the exception on
    // and also discards. Either way "n" stays 1.
    reg.Update([](RegistryHive& h) {
        h.CreateKey("K").values.clear();
        return false;
    });
    EXPECT_THROW(reg.Update([](RegistryHive& h) -> bool {
        h.CreateKey("K").values.clear();
        throw RegistryError("no");
    }),
                 RegistryError);
    EXPECT_EQ(reg.ReadInteger("n"), 1);
}

// Each helper process appends 60 records, each in its own Update, plus a ';'-ended text through
// AppendBinaryData. A lost update would show as a count below 120, a length that does not match,
// or a missing record.
TEST_F(RegistryTest, AppendsFromTwoProcessesAllLand) {
    constexpr int kPerProcess = 60;
    pid_t pids[2];
    const char* tags[2] = {"a", "b"};
    for (int i = 0; i < 2; ++i) {
        pids[i] = fork();
        ASSERT_GE(pids[i], 0);
        if (pids[i] == 0) {
            execl(PLATFORM_HELPER, PLATFORM_HELPER, "append", std::to_string(kPerProcess).c_str(),
                  tags[i], (char*)nullptr);
            // Reached only if execl fails. _exit keeps the child from going on to run the rest of
            // the test.
            _exit(127);
        }
    }
    for (pid_t pid : pids) {
        int st = 0;
        waitpid(pid, &st, 0);
        ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }

    Registry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quorvel\\EBook\\Book", false));
    const std::string buf = reg.ReadBinaryData("ResultBuffer");
    EXPECT_EQ(reg.ReadInteger("ResultCnt"), 2 * kPerProcess);
    EXPECT_EQ(reg.ReadInteger("ResultLength"), int32_t(buf.size()));
    std::set<std::string> records;
    std::vector<int> next(2, 0);
    // Records are a 4-byte length, then that many bytes. "a-0" is stored as 03 00 00 00 followed
    // by 'a' '-' '0', and pos advances by 7.
    for (size_t pos = 0; pos + 4 <= buf.size();) {
        const int32_t n = ReadInt(buf, pos);
        const std::string rec = buf.substr(pos + 4, size_t(n));
        pos += 4 + size_t(n);
        records.insert(rec);
        // Each process's records keep their order.
        const int who = rec[0] == 'a' ? 0 : 1;
        EXPECT_EQ(rec, std::string(tags[who]) + "-" + std::to_string(next[who]++));
    }
    EXPECT_EQ(records.size(), size_t(2 * kPerProcess));

    const std::string plain = reg.ReadBinaryData("Plain");
    int count = 0;
    for (char c : plain)
        count += c == ';';
    EXPECT_EQ(count, 2 * kPerProcess);
}

namespace {

// The 256 byte values 0 to 255, in order.
std::string AllBytes() {
    std::string s;
    for (int b = 0; b < 256; ++b)
        s.push_back(char(b));
    return s;
}

RegValue Value(const std::string& name, RegDataType type, const std::string& data) {
    return RegValue{name, type, data};
}

}  // namespace

// Every kind of value, and names and data of every byte, come back from the
// text byte for byte; writing what was read gives the same text again.
TEST_F(RegistryTest, TextRoundTripKeepsEveryValueAndName) {
    // Every byte except backslash, the path separator, and NUL, leaving 254 bytes. It serves as a
    // key name, a value name and value data.
    std::string allButBackslash;
    for (char c : AllBytes())
        if (c != '\\' && c != '\0')
            allButBackslash.push_back(c);
    const std::string dword42("\x2A\0\0\0", 4);
    RegistryHive h;
    // The empty path is the root key, and an empty value name is its default value.
    h.CreateKey("").values[""] = Value("", RegDataType::String, "по умолчанию");
    RegKey& k = h.CreateKey("Software\\Quorvel\\RemoteModule");
    const RegValue values[] = {
        Value("Empty", RegDataType::String, ""),
        Value("Quotes", RegDataType::String, "say \"hi\" \\ \\\\ \"\\"),
        Value(kTitle, RegDataType::String, "\xCF\xF0\xE8\xE2\xE5\xF2 \xB8\xA8"),  // Привет ёЁ
        Value("Bytes", RegDataType::String, AllBytes()),
        Value("Undefined", RegDataType::String, "\x98"),
        Value("Lines", RegDataType::String, "a\r\nb\tc\n"),
        Value("Answer", RegDataType::Integer, dword42),
        Value("Minus", RegDataType::Integer, std::string("\xFF\xFF\xFF\xFF", 4)),
        Value("Least", RegDataType::Integer, std::string("\0\0\0\x80", 4)),
        Value("NoBytes", RegDataType::Binary, ""),
        Value("OneByte", RegDataType::Binary, std::string(1, '\0')),
        Value("ManyBytes", RegDataType::Binary, AllBytes() + AllBytes() + "tail"),
        Value("\"@\" = [x] \\", RegDataType::Binary, "\x01\x02\xFF"),
        Value("@", RegDataType::Integer, dword42),
        Value(allButBackslash, RegDataType::String, allButBackslash),
    };
    for (const RegValue& v : values)
        k.values[RegistryHive::Fold(v.name)] = v;
    // Brackets, quotes and a percent sign in a key name must survive the bracketed block header.
    h.CreateKey("Software\\Quorvel\\EBook\\" + kTitle + "\\100% ]\"x\"[")
        .values["a"] = Value("a", RegDataType::String, "1");
    h.CreateKey("Software\\" + allButBackslash).values["b"] = Value("b", RegDataType::String, "2");
    // A literal % sequence in a name stays literal: the key ending in %41 exists, and the one
    // ending in A does not.
    h.CreateKey("Software\\" + std::string("a\0b", 3) + "\\%41");

    const std::string text = h.Serialize();
    RegistryHive back;
    HiveTextError error;
    ASSERT_TRUE(back.Parse(text, RootKey::CurrentUser, &error))
        << "line " << error.line << ": " << error.what << "\n" << text;
    ASSERT_EQ(back.keys.size(), h.keys.size());
    for (const auto& [folded, key] : h.keys) {
        SCOPED_TRACE(key.path);
        const auto it = back.keys.find(folded);
        ASSERT_NE(it, back.keys.end());
        EXPECT_EQ(it->second.path, key.path);
        ASSERT_EQ(it->second.values.size(), key.values.size());
        for (const auto& [vf, v] : key.values) {
            SCOPED_TRACE(v.name);
            const auto vit = it->second.values.find(vf);
            ASSERT_NE(vit, it->second.values.end());
            EXPECT_EQ(vit->second.name, v.name);
            EXPECT_EQ(vit->second.type, v.type);
            EXPECT_EQ(vit->second.data, v.data);
        }
    }
    // Serializing what was parsed gives the same text, so the form is canonical.
    EXPECT_EQ(back.Serialize(), text);
    // One line per value but for long hex: no raw control byte breaks a line.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\0'), std::string::npos);

    // The same through the files of two program runs.
    fs::create_directories(StoreFolder());
    PutFileBytes(Registry::HiveFile(RootKey::CurrentUser), text);
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvel\\RemoteModule", false));
    EXPECT_EQ(reg.ReadString("Bytes"), AllBytes());
    EXPECT_EQ(reg.ReadInteger("Answer"), 42);
    // Bytes 00 00 00 80 read as INT32_MIN.
    EXPECT_EQ(reg.ReadInteger("Least"), INT32_MIN);
    EXPECT_EQ(reg.ReadBinaryData("ManyBytes"), AllBytes() + AllBytes() + "tail");
    EXPECT_EQ(reg.ReadString(allButBackslash), allButBackslash);
    EXPECT_TRUE(reg.KeyExists("Software\\" + std::string("a\0b", 3) + "\\%41"));
    EXPECT_FALSE(reg.KeyExists("Software\\" + std::string("a\0b", 3) + "\\A"));
}

// The text is what an administrator reads: UTF-8 names, the usual value forms.
TEST_F(RegistryTest, HiveTextReadsLikeAnExportedRegistryFile) {
    // Each ancestor key gets its own block, with a blank line between blocks. Values follow the
    // order of their folded keys, and the default value is written as @. Strings are UTF-8 with
    // backslash and quote escaped, and a byte with no 1251 character, such as 0x98 here, becomes
    // \x98. Hex lines break after 22 bytes with ",\" and continue indented by two spaces. A dword
    // is eight lower-case hex digits.
    RegistryHive h;
    RegKey& k = h.CreateKey("Software\\Quorvel\\EBook\\" + kTitle);
    k.values["server"] = Value("Server", RegDataType::String, "C:\\\xCA\xED\xE8\xE3\xE8 \"1\"");
    k.values["n"] = Value("N", RegDataType::Integer, std::string("\x2A\0\0\0", 4));
    k.values["b"] = Value("B", RegDataType::Binary, "\x01\x02\xFF");
    k.values[""] = Value("", RegDataType::String, "\x98");
    k.values["long"] = Value("Long", RegDataType::Binary, std::string(30, '\xAB'));
    EXPECT_EQ(h.Serialize(),
              "QUORVEL REGISTRY 1\n"
              "\n"
              "[HKEY_CURRENT_USER]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Quorvel]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Quorvel\\EBook]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Quorvel\\EBook\\Книга]\n"
              "@=\"\\x98\"\n"
              "\"B\"=hex:01,02,ff\n"
              "\"Long\"=hex:ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,\\\n"
              "  ab,ab,ab,ab,ab,ab,ab,ab\n"
              "\"N\"=dword:0000002a\n"
              "\"Server\"=\"C:\\\\Книги \\\"1\\\"\"\n");
}

// What an administrator types with any editor reads: Windows line ends, a
// byte-order mark, comments, spaces, short dwords, capitals, a key given
// before its parents, the same key twice.
TEST_F(RegistryTest, HandEditedHiveReads) {
    // The text has a byte-order mark, CRLF, a ';' comment, spaces around '=', a two-digit DWORD,
    // hex with spaces and mixed case, an empty hex, a lower-case root, and the same key twice.
    fs::create_directories(StoreFolder());
    PutFileBytes(Registry::HiveFile(RootKey::CurrentUser),
                 "\xEF\xBB\xBF" "QUORVEL REGISTRY 1\r\n"
                 "; the examination room's server\r\n"
                 "[hkey_current_user\\Software\\Quorvel\\RemoteModule]\r\n"
                 "  \"Server\" = \"Класс 5\"  \r\n"
                 "\"Port\"=DWORD:50\r\n"
                 "\"Key\"=hex: 0A , Ff,\\\r\n"
                 "   00\r\n"
                 "\"Empty\"=hex:\r\n"
                 "[HKEY_CURRENT_USER\\Software\\Quorvel\\RemoteModule]\r\n"
                 "\"Port\"=dword:ffffffff\r\n");
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvel\\RemoteModule", false));
    EXPECT_EQ(reg.ReadString("Server"), "\xCA\xEB\xE0\xF1\xF1 5");
    // The second block for the same key overrides Port, so ffffffff reads as -1.
    EXPECT_EQ(reg.ReadInteger("Port"), -1);
    EXPECT_EQ(reg.ReadBinaryData("Key"), std::string("\x0A\xFF\x00", 3));
    EXPECT_EQ(reg.ReadBinaryData("Empty"), "");
    // The parent key exists though no block named it, and the hand-edited text is read without
    // being kept aside.
    EXPECT_TRUE(reg.KeyExists("Software\\Quorvel"));
    EXPECT_FALSE(fs::exists(Registry::HiveFile(RootKey::CurrentUser) + ".damaged-1"));
}
