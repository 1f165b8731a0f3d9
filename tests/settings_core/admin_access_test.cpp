#include "testing/core/AdminAccess.h"

#include "common/ByteCursor.h"
#include "common/comproc.h"
#include "common/comtypes.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string kNoFile = "\x01";  // a case marker: the file is not there

void PutCredential(const TempDir& dir, const char* name, const std::string& text) {
    if (text != kNoFile)
        WriteWholeFile(dir.File(name), CredentialFileBytes(text));
}

unsigned ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<ServerRecord> kServers = {{"Lab", "10.0.0.7", "", "500", "10"},
                                            {"Srv", "...", "srv.local", "8080", "00"}};

}  // namespace

// ---- the credential files -----------------------------------------------------

TEST(CredentialFile, IsOneStrOfTheTwentyTwoByteForm) {
    for (const std::string& text : {std::string(), std::string("admin"), Cp("Директор"),
                                    std::string("12345678901234567890")}) {
        const std::string bytes = CredentialFileBytes(text);
        ASSERT_EQ(bytes.size(), 26u) << text;
        EXPECT_EQ(le::I32(bytes.data()), 22);
        EXPECT_EQ(DescrambleCredential(bytes.substr(4)), text);
        EXPECT_EQ(CredentialFromBytes(bytes), text);
    }
}

TEST(CredentialFile, CutFileIsRefusedNotReadAsAName) {
    const std::string bytes = CredentialFileBytes("admin");
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_THROW(CredentialFromBytes(std::string_view(bytes).substr(0, n)), ByteFormatError)
            << "cut at " << n;
}

// ---- the login ------------------------------------------------------------------

struct LoginCase {
    const char* name;
    std::string storedUser, storedPassword;
    std::string typedUser, typedPassword;
    bool accepted;
};

void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

class Login : public ::testing::TestWithParam<LoginCase> {};

TEST_P(Login, ComparesTheTrimmedEntriesWithTheStoredTexts) {
    const LoginCase& c = GetParam();
    TempDir dir;
    PutCredential(dir, kAdminUserFile, c.storedUser);
    PutCredential(dir, kAdminPasswordFile, c.storedPassword);
    EXPECT_EQ(LoginAccepted(ReadAdminCredentials(dir.Path()), c.typedUser, c.typedPassword),
              c.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Login,
    ::testing::Values(
        LoginCase{"exact", "admin", "secret", "admin", "secret", true},
        LoginCase{"blanks around the entries", "admin", "secret", "  admin ", "\tsecret  ", true},
        LoginCase{"name in other case", "admin", "secret", "Admin", "secret", false},
        LoginCase{"password in other case", "admin", "secret", "admin", "Secret", false},
        LoginCase{"wrong password", "admin", "secret", "admin", "wrong", false},
        LoginCase{"empty entries", "admin", "secret", "", "", false},
        LoginCase{"stored name with a leading blank", " admin", "secret", " admin", "secret", false},
        LoginCase{"cyrillic", Cp("Учитель"), Cp("пароль"), Cp(" Учитель"), Cp("пароль"), true},
        LoginCase{"only a password stored", "", "secret", "", "secret", true},
        LoginCase{"only a password stored, a name typed", "", "secret", "x", "secret", false},
        LoginCase{"only a name stored", "admin", "", "admin", "", true},
        LoginCase{"empty administrator stored", "", "", "anyone", "anything", true},
        LoginCase{"no files", kNoFile, kNoFile, "anyone", "anything", true},
        LoginCase{"no user.cfg", kNoFile, "secret", "x", "y", true},
        LoginCase{"no pass.cfg", "admin", kNoFile, "x", "y", true}),
    testnames::PrintedName());

TEST(Login, MismatchMessage) {
    EXPECT_STREQ(kLoginMismatchMessage, "Имя пользователя или пароль введены неправильно.");
}

TEST(Login, DamagedFileCountsAsNoAdministrator) {
    TempDir dir;
    PutCredential(dir, kAdminUserFile, "admin");
    WriteWholeFile(dir.File(kAdminPasswordFile), CredentialFileBytes("secret").substr(0, 10));
    const AdminCredentials c = ReadAdminCredentials(dir.Path());
    EXPECT_EQ(c.User, "");
    EXPECT_EQ(c.Password, "");
    // The settings dialog still shows the name it could read.
    EXPECT_EQ(ReadCredentialsForEditing(dir.Path()).User, "admin");
    EXPECT_EQ(ReadCredentialsForEditing(dir.Path()).Password, "");
}

// ---- the settings dialog's check and save -------------------------------------------

TEST(AdminEntry, NamedAdministratorNeedsThePasswordTwiceAlike) {
    const struct {
        const char* user;
        const char* password;
        const char* confirmation;
        bool refused;
    } cases[] = {
        {"", "first", "second", false},  // no name: the first field is what is stored
        {"admin", "a", "b", true},        {"admin", "a", "A", true},
        {"admin", "", "x", true},         {"admin", "a", "a", false},
        {"", "", "", false},
    };
    for (const auto& c : cases) {
        const auto verdict = CheckAdminEntry(c.user, c.password, c.confirmation);
        EXPECT_EQ(verdict.has_value(), c.refused) << c.user << "/" << c.password << "/" << c.confirmation;
        if (verdict) {
            EXPECT_EQ(*verdict, "Поля заполнены неправильно.");
        }
    }
}

TEST(SettingsSave, WritesAllThreeFiles) {
    TempDir dir;
    SaveSettings(dir.Path(), "admin", "secret", kServers);
    EXPECT_EQ(ReadCredentialFile(dir.File("user.cfg")), "admin");
    EXPECT_EQ(ReadCredentialFile(dir.File("pass.cfg")), "secret");
    EXPECT_EQ(ReadServerList(dir.File("tcpip.cf2")), kServers);
    EXPECT_EQ(ReadWholeFile(dir.File("user.cfg")).size(), 26u);
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"pass.cfg", "tcpip.cf2", "user.cfg"}));
    // Empty fields are written too, and leave no administrator.
    SaveSettings(dir.Path(), "", "", {});
    EXPECT_EQ(ReadWholeFile(dir.File("user.cfg")).size(), 26u);
    EXPECT_EQ(ReadWholeFile(dir.File("tcpip.cf2")), "");
    EXPECT_FALSE(AdminProtected(dir.Path()));
}

TEST(SettingsSave, CredentialFilesAreReadableByTheirOwnerOnly) {
    TempDir dir;
    // Earlier files open to everyone, and a temp file left by an earlier run.
    for (const char* name : {"user.cfg", "pass.cfg"}) {
        std::ofstream(dir.File(name)) << "old";
        ::chmod(dir.File(name).c_str(), 0666);
        const std::string stale = dir.File(name) + ".tmp-" + std::to_string(getpid());
        std::ofstream(stale) << "stale";
        ::chmod(stale.c_str(), 0666);
    }
    SaveSettings(dir.Path(), "admin", "secret", kServers);
    EXPECT_EQ(ModeOf(dir.File("user.cfg")), 0600u);
    EXPECT_EQ(ModeOf(dir.File("pass.cfg")), 0600u);
    EXPECT_EQ(ReadCredentialFile(dir.File("pass.cfg")), "secret");
}

struct BlockedCase {
    const char* file;  // the one that cannot be written
};

void PrintTo(const BlockedCase& c, std::ostream* os) { *os << c.file; }

class SettingsSaveFailure : public ::testing::TestWithParam<BlockedCase> {};

TEST_P(SettingsSaveFailure, LeavesEveryEarlierFileAsItWas) {
    TempDir dir;
    SaveSettings(dir.Path(), "old", "oldpass", {kServers[0]});
    const std::string blocked = GetParam().file;
    // A folder in the file's place: the new file cannot be renamed over it.
    std::filesystem::remove(dir.File(blocked));
    std::filesystem::create_directories(dir.File(blocked) + "/inside");
    try {
        SaveSettings(dir.Path(), "boss", "newpass", kServers);
        FAIL() << "the save should have failed";
    } catch (const SettingsSaveError& e) {
        EXPECT_EQ(e.File(), blocked);
    }
    if (blocked != "user.cfg") {
        EXPECT_EQ(ReadCredentialFile(dir.File("user.cfg")), "old");
    }
    if (blocked != "pass.cfg") {
        EXPECT_EQ(ReadCredentialFile(dir.File("pass.cfg")), "oldpass");
    }
    if (blocked != "tcpip.cf2") {
        EXPECT_EQ(ReadServerList(dir.File("tcpip.cf2")), std::vector<ServerRecord>{kServers[0]});
    }
    // No temp file is left behind.
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"pass.cfg", "tcpip.cf2", "user.cfg"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsSaveFailure,
                         ::testing::Values(BlockedCase{"user.cfg"}, BlockedCase{"pass.cfg"},
                                           BlockedCase{"tcpip.cf2"}),
                         testnames::PrintedName());

TEST(SettingsSave, FailureWithNoEarlierFilesLeavesNone) {
    TempDir dir;
    std::filesystem::create_directories(dir.File("tcpip.cf2") + "/inside");
    EXPECT_THROW(SaveSettings(dir.Path(), "boss", "pw", kServers), SettingsSaveError);
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"tcpip.cf2"});
    EXPECT_FALSE(AdminProtected(dir.Path()));
}

TEST(SettingsSave, FolderThatIsNotThereFailsOnTheFirstFile) {
    TempDir dir;
    try {
        SaveSettings(dir.File("gone"), "a", "b", {});
        FAIL() << "the save should have failed";
    } catch (const SettingsSaveError& e) {
        EXPECT_EQ(e.File(), "user.cfg");
    }
}
