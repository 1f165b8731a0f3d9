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

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", home_.Path().c_str(), 1);
        setenv("XDG_CONFIG_DIRS", machine_.Path().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_CONFIG_DIRS");
    }
    std::string StoreFolder() const { return home_.Path() + "/quorvel-registry"; }

    TempDir home_;
    TempDir machine_;
};

// "Книга" in code page 1251, as a book title arrives.
const std::string kTitle = "\xCA\xED\xE8\xE3\xE0";
const std::string kTitleLower = "\xEA\xED\xE8\xE3\xE0";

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
    EXPECT_EQ(reg.GetDataSize("ResultBuffer"), 3);
    EXPECT_EQ(reg.GetDataSize("Empty"), 0);
    EXPECT_EQ(reg.GetDataSize("Missing"), -1);
    reg.WriteBool("FullScreen", false);
    EXPECT_FALSE(reg.ReadBool("FullScreen"));
}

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
    EXPECT_EQ(r.GetKeyNames(), std::vector<std::string>{kTitle});
}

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

    EXPECT_TRUE(reg.DeleteValue("V"));
    EXPECT_FALSE(reg.DeleteValue("v"));
    EXPECT_FALSE(reg.ValueExists("v"));
    EXPECT_EQ(reg.ReadInteger("w"), 3);

    EXPECT_TRUE(reg.DeleteKey("software\\a"));
    EXPECT_FALSE(reg.KeyExists("Software\\A\\Child"));
    EXPECT_FALSE(reg.KeyExists("Software\\A"));
    EXPECT_TRUE(reg.KeyExists("Software\\AB"));
    EXPECT_FALSE(reg.DeleteKey("Software\\A"));
}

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

std::string FileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void PutFileBytes(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A hive that does not read whole is never replaced by what little was read of
// it: the first write keeps the file under a new name, tells the user where,
// and carries over the values that can still be read.
TEST_F(RegistryTest, DamagedHiveIsKeptAsideAndWhatReadsIsCarriedOver) {
    const std::string file = Registry::HiveFile(RootKey::CurrentUser);
    const std::string results(40, 'r');
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Quorvel\\EBook\\" + kTitle, true));
        reg.WriteInteger("ResultCnt", 3);
        reg.WriteBinaryData("ResultBuffer", results);
        ASSERT_TRUE(reg.OpenKey("Software\\Quorvel\\EBook\\" + kTitle + "\\Bookmarks", true));
        reg.WriteString("1", "page");
    }
    const std::string good = FileBytes(file);
    const size_t inBuffer = good.find(results) + 7;
    ASSERT_NE(good.find(results), std::string::npos);

    struct Case {
        const char* name;
        std::string bytes;
        bool valuesKept;  // every value reads back after the damage
    };
    std::string flippedData = good;
    flippedData[inBuffer] = char(flippedData[inBuffer] ^ 0x10);
    std::string flippedSum = good;
    flippedSum[good.size() - 2] = char(flippedSum[good.size() - 2] ^ 0x01);
    std::string flippedLength = good;
    flippedLength[inBuffer - 7 - 2] = char(flippedLength[inBuffer - 7 - 2] ^ 0x40);
    const Case cases[] = {
        {"bit in a value", flippedData, true},
        {"bit in the checksum", flippedSum, true},
        {"bit in a length", flippedLength, false},
        {"cut in half", good.substr(0, good.size() / 2), false},
        {"no hive at all", std::string(good.size(), '\xFF'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(StoreFolder()))
            if (e.path().string().find(".damaged-") != std::string::npos)
                fs::remove(e.path());
        PutFileBytes(file, c.bytes);
        MessageScript script;
        {
            Registry reg;
            // The first program that reads the hive keeps it aside at once.
            const bool opened = reg.OpenKey("Software\\Quorvel\\EBook\\" + kTitle, false);
            if (c.valuesKept) {
                ASSERT_TRUE(opened);
                EXPECT_EQ(reg.ReadInteger("ResultCnt"), 3);
            }
            EXPECT_NE(FileBytes(file), c.bytes);
            ASSERT_TRUE(reg.OpenKey("Software\\Quorvel\\EBook\\Other", true));
            reg.WriteInteger("ContentWidth", 300);
        }
        ASSERT_TRUE(fs::exists(file + ".damaged-1"));
        EXPECT_EQ(FileBytes(file + ".damaged-1"), c.bytes);
        ASSERT_EQ(script.Shown().size(), 1u);
        EXPECT_EQ(script.Shown()[0].icon, QMessageBox::Warning);
        EXPECT_TRUE(script.Shown()[0].text.contains(QString::fromStdString(file + ".damaged-1")))
            << script.Shown()[0].text.toStdString();

        Registry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Quorvel\\EBook\\Other", false));
        EXPECT_EQ(reg.ReadInteger("ContentWidth"), 300);
        EXPECT_EQ(RegistryHive().Parse(FileBytes(file)), true);
        if (c.valuesKept) {
            ASSERT_TRUE(reg.OpenKey("Software\\Quorvel\\EBook\\" + kTitle, false));
            EXPECT_EQ(reg.ReadInteger("ResultCnt"), 3);
            EXPECT_EQ(reg.ReadBinaryData("ResultBuffer").size(), results.size());
            ASSERT_TRUE(reg.OpenKey("Software\\Quorvel\\EBook\\" + kTitle + "\\Bookmarks", false));
            EXPECT_EQ(reg.ReadString("1"), "page");
        }
        // The new hive is whole: a second write keeps nothing more aside.
        reg.WriteInteger("again", 1);
        EXPECT_FALSE(fs::exists(file + ".damaged-2"));
        EXPECT_EQ(script.Shown().size(), 1u);
    }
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
    const off_t huge = off_t(64) << 30;
    ASSERT_EQ(truncate(file.c_str(), huge), 0);
    MessageScript script;
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvel", true));
    reg.WriteInteger("x", 2);
    EXPECT_EQ(reg.ReadInteger("x"), 2);
    EXPECT_EQ(fs::file_size(file + ".damaged-1"), uintmax_t(huge));
    EXPECT_EQ(script.Shown().size(), 1u);
}

// An empty hive file holds nothing to lose: it is simply written.
TEST_F(RegistryTest, EmptyHiveFileIsWrittenWithoutKeepingIt) {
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
    fs::create_directories(file + "/inside");
    Registry reg;
    EXPECT_FALSE(reg.OpenKey("Software\\Quorvel", true));
    ASSERT_TRUE(reg.OpenKey("", true));
    EXPECT_THROW(reg.WriteInteger("x", 1), RegistryError);
    EXPECT_TRUE(fs::is_directory(file + "/inside"));
}

TEST_F(RegistryTest, HiveCountsThatOverrunTheFileAreRefused) {
    RegistryHive h;
    h.CreateKey("Software").values["v"] = {"v", RegDataType::Binary, "abc"};
    std::string bytes = h.Serialize();
    ASSERT_TRUE(RegistryHive().Parse(bytes));
    bytes[8] = '\xFF';  // key count
    bytes[9] = '\xFF';
    EXPECT_FALSE(RegistryHive().Parse(bytes));
}

TEST_F(RegistryTest, MachineHiveIsReadFromTheSystemFolder) {
    setenv("XDG_CONFIG_HOME", machine_.Path().c_str(), 1);
    {
        // Written here as the administrator's set-up would.
        Registry user;
        ASSERT_TRUE(user.OpenKey("Software\\Quorvel\\RemoteModule", true));
        user.WriteString("Server", "10.0.0.1");
    }
    fs::rename(machine_.Path() + "/quorvel-registry/HKEY_CURRENT_USER.hive",
               machine_.Path() + "/quorvel-registry/HKEY_LOCAL_MACHINE.hive");
    setenv("XDG_CONFIG_HOME", home_.Path().c_str(), 1);

    Registry machine(RootKey::LocalMachine);
    ASSERT_TRUE(machine.OpenKey("Software\\Quorvel\\RemoteModule", false));
    EXPECT_EQ(machine.ReadString("Server"), "10.0.0.1");
    Registry user;
    EXPECT_FALSE(user.OpenKey("Software\\Quorvel\\RemoteModule", false));
}

TEST_F(RegistryTest, UpdateCommitsOnlyWhatTheCallbackAccepts) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("K", true));
    reg.WriteInteger("n", 1);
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
