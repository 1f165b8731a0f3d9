// What becomes of an uploaded result: deleted once the server has it, kept in
// the folder of unsent results (and named in the message) when it has not.
#include "common/comtypes.h"
#include "testing/ui/RemoteClient.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"
#include "platform/Registry.h"
#include "platform/TempFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kBody = std::string("\x01\x00\x00\x00result record", 17) + std::string(1, '\0');

TUploadOutcome::Hooks Hooks(std::function<void(const QString&)> showError,
                            std::function<void()> showReport) {
    TUploadOutcome::Hooks h;
    h.ShowError = std::move(showError);
    h.ShowReport = std::move(showReport);
    return h;
}

struct UploadCase {
    const char* name;
    std::function<void(TUploadOutcome&)> events;
    bool kept;
    const char* messageStart;  // nullptr: no message
};
void PrintTo(const UploadCase& c, std::ostream* os) { *os << c.name; }

class UploadOutcome : public ::testing::TestWithParam<UploadCase> {};

TEST_P(UploadOutcome, TheResultIsDeletedOnlyWhenTheServerTookIt) {
    const UploadCase& c = GetParam();
    TempDir program, temp;
    const std::string uploadFile = temp.File("result.bin");
    WriteWholeFile(uploadFile, kBody);
    std::vector<QString> messages;
    int reports = 0;
    TUploadOutcome upload(program.Path() + "/", uploadFile, kBody,
                          Hooks([&](const QString& t) { messages.push_back(t); }, [&] { ++reports; }));
    c.events(upload);

    EXPECT_TRUE(upload.Finished());
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(fs::exists(uploadFile));
    const fs::path unsent = program.Path() + "/unsent";
    if (!c.kept) {
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(upload.KeptFile().empty());
        EXPECT_FALSE(fs::exists(unsent));
        return;
    }
    ASSERT_FALSE(upload.KeptFile().empty());
    EXPECT_EQ(fs::path(upload.KeptFile()).parent_path(), unsent);
    EXPECT_EQ(ReadWholeFile(upload.KeptFile()), kBody);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith(QString::fromUtf8(c.messageStart)))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QString::fromStdString(upload.KeptFile())));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UploadOutcome,
    ::testing::Values(
        UploadCase{"taken", [](TUploadOutcome& u) { u.SendEnd(); u.RequestDone(0, 200, "OK"); },
                   false, nullptr},
        UploadCase{"refused_500",
                   [](TUploadOutcome& u) {
                       u.SendEnd();
                       u.RequestDone(0, 500, "Internal Server Error");
                   },
                   true, "Ошибка 500 Internal Server Error"},
        UploadCase{"transfer_error",
                   [](TUploadOutcome& u) { u.SendEnd(); u.RequestDone(3, 0, ""); }, true,
                   "Ошибка 3 при передаче данных."},
        UploadCase{"cut_before_sent",
                   [](TUploadOutcome& u) {
                       u.SocketError("Connection reset");
                       u.RequestDone(2, 0, "");
                   },
                   true, "Ошибка при передаче данных"}),
    testnames::PrintedName());

TEST(KeepUnsentResult, TwoResultsGetTwoFiles) {
    TempDir program;
    const std::string folder = program.Path() + "/";
    const std::string a = KeepUnsentResult(folder, "first");
    const std::string b = KeepUnsentResult(folder, "second");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(ReadWholeFile(a), "first");
    EXPECT_EQ(ReadWholeFile(b), "second");
}

TEST(KeepUnsentResult, AKeptResultIsTheOwnersAloneWhateverTheUmask) {
    TempDir program;
    const mode_t oldMask = ::umask(0);
    const std::string kept = KeepUnsentResult(program.Path() + "/", "body");
    ::umask(oldMask);
    ASSERT_FALSE(kept.empty());
    struct stat st {};
    ASSERT_EQ(::lstat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(program.File("unsent").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(ReadWholeFile(kept), "body");
}

// Where the program folder takes no "unsent/" (a file of that name, an
// installed program's folder), the result goes to the kept-results folder of
// the user's data, which outlives every run; where that cannot be written
// either, to the user's temp folders ($TMPDIR, then /tmp), not to the run's own
// folder, which goes at close. The user's own folders may be links of theirs:
// the result goes where they point.
struct FallbackCase {
    const char* name;
    bool programTakesIt;  // "unsent/" can be made in the program folder
    // The user's data folder: "folder", "file", or "link" (its kept-results
    // folder is a link to a folder of the user's).
    const char* data;
    // The user's temp folders: "tmpdir" ($TMPDIR, a folder), "tmpdir link"
    // ($TMPDIR, a link to a folder), "file then folder" (the first one given
    // is a file, the next a folder) or "file" (the only one given is a file).
    const char* temp;
    const char* where;  // "unsent", "kept", "temp" or "" (nowhere)
};
void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class UnsentFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(UnsentFallback, TheResultLandsWhereItLastsOrTheMessageSaysItCouldNot) {
    const FallbackCase& c = GetParam();
    TempDir program, data, elsewhere, temp, userTemp;
    if (!c.programTakesIt)
        WriteWholeFile(program.File("unsent"), "a file where the folder would be");
    const std::string dataKind = c.data, tempKind = c.temp;
    if (dataKind == "file")
        WriteWholeFile(data.File("share"), "a file where the folder would be");
    if (dataKind == "link") {
        fs::create_directories(data.File("share/quorvel"));
        ASSERT_EQ(::symlink(elsewhere.Path().c_str(),
                            data.File("share/quorvel/kept-results").c_str()),
                  0);
    }
    ScopedEnv dataHome("XDG_DATA_HOME", data.File("share"));
    fs::create_directory(userTemp.File("own"));
    fs::permissions(userTemp.File("own"), fs::perms::owner_all);
    // Where a result kept in the user's temp folder is to be found.
    fs::path tempFolder = userTemp.Path();
    std::optional<ScopedEnv> tmpdir;
    std::optional<std::vector<std::string>> given;  // none: the program's own choice
    if (tempKind == "tmpdir") {
        tmpdir.emplace("TMPDIR", userTemp.Path());
    } else if (tempKind == "tmpdir link") {
        ASSERT_EQ(::symlink(userTemp.File("own").c_str(), userTemp.File("link").c_str()), 0);
        tmpdir.emplace("TMPDIR", userTemp.File("link"));
        tempFolder = userTemp.File("link");
    } else {
        // No $TMPDIR that cannot be written reaches the program: it falls back
        // to /tmp, which every user can write.
        WriteWholeFile(userTemp.File("tmp"), "a file where the folder would be");
        given.emplace(std::vector<std::string>{userTemp.File("tmp") + "/"});
        if (tempKind == "file then folder") {
            given->push_back(userTemp.File("own") + "/");
            tempFolder = userTemp.File("own");
        }
    }
    const std::string uploadFile = temp.File("result.bin");
    WriteWholeFile(uploadFile, kBody);
    std::vector<QString> messages;
    auto hooks = Hooks([&](const QString& t) { messages.push_back(t); }, [] {});
    std::optional<TUploadOutcome> upload;
    if (given)
        upload.emplace(program.Path() + "/", uploadFile, kBody, std::move(hooks), *given);
    else
        upload.emplace(program.Path() + "/", uploadFile, kBody, std::move(hooks));
    upload->SendEnd();
    upload->RequestDone(0, 503, "Service Unavailable");

    ASSERT_EQ(messages.size(), 1u);
    const std::string where = c.where;
    if (where.empty()) {
        EXPECT_EQ(upload->KeptFile(), "");
        EXPECT_EQ(messages[0].toStdString(),
                  "Ошибка 503 Service Unavailable\nРезультат не передан на сервер и не может "
                  "быть сохранён: записать файл не удалось ни в папку программы, ни в папку "
                  "сохранённых результатов, ни во временную папку.");
        return;
    }
    const fs::path folder = where == "unsent" ? fs::path(program.File("unsent"))
                            : where == "kept" ? fs::path(data.File("share/quorvel/kept-results"))
                                              : tempFolder;
    ASSERT_FALSE(upload->KeptFile().empty());
    EXPECT_EQ(fs::path(upload->KeptFile()).parent_path(), folder);
    EXPECT_EQ(ReadWholeFile(upload->KeptFile()), kBody);
    EXPECT_EQ(messages[0].toStdString(),
              "Ошибка 503 Service Unavailable\nРезультат не передан на сервер и сохранён в "
              "файле «" + upload->KeptFile() + "».");
    // The kept copy stands in for the one in the run folder.
    EXPECT_FALSE(fs::exists(uploadFile));
    struct stat st {};
    ASSERT_EQ(::lstat(upload->KeptFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    // Through a link, the file is in the folder the link points to.
    if (dataKind == "link") {
        EXPECT_TRUE(
            fs::exists(fs::path(elsewhere.Path()) / fs::path(upload->KeptFile()).filename()));
    }
    if (tempKind == "tmpdir link") {
        EXPECT_TRUE(fs::exists(fs::path(userTemp.File("own")) /
                               fs::path(upload->KeptFile()).filename()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnsentFallback,
    ::testing::Values(
        FallbackCase{"program_folder", true, "folder", "tmpdir", "unsent"},
        FallbackCase{"no_unsent_folder", false, "folder", "tmpdir", "kept"},
        FallbackCase{"data_folder_a_link", false, "link", "tmpdir", "kept"},
        FallbackCase{"no_folder_of_its_own", false, "file", "tmpdir", "temp"},
        FallbackCase{"tmpdir_a_link", false, "file", "tmpdir link", "temp"},
        FallbackCase{"first_temp_folder_refuses", false, "file", "file then folder", "temp"},
        FallbackCase{"nowhere", false, "file", "file", ""}),
    testnames::PrintedName());

TEST(KeepUnsentResult, AnUnsentFolderThatIsALinkIsNotWrittenThrough) {
    TempDir program, outside, data;
    ScopedEnv dataHome("XDG_DATA_HOME", data.Path());
    ASSERT_EQ(::symlink(outside.Path().c_str(), program.File("unsent").c_str()), 0);
    const std::string kept = KeepUnsentResult(program.Path() + "/", "body");
    EXPECT_EQ(fs::path(kept).parent_path(), fs::path(data.File("quorvel/kept-results")));
    EXPECT_EQ(ReadWholeFile(kept), "body");
    EXPECT_TRUE(fs::is_empty(outside.Path()));
    EXPECT_TRUE(fs::is_symlink(program.File("unsent")));
}

TEST(KeepUnsentResult, AProgramInsideTheRunFolderKeepsItWithTheUsersData) {
    TempDir tmp, data;
    ScopedEnv tmpdir("TMPDIR", tmp.Path());
    ScopedEnv dataHome("XDG_DATA_HOME", data.Path());
    ReleaseRunFolder();
    // The testing module a textbook carries runs from its run folder.
    const std::string carried = TempPath() + "bin/";
    fs::create_directories(carried);
    const std::string kept = KeepUnsentResult(carried, "body");
    ReleaseRunFolder();
    EXPECT_EQ(fs::path(kept).parent_path(), fs::path(data.File("quorvel/kept-results")));
    EXPECT_EQ(ReadWholeFile(kept), "body");
}

TEST(ServerRecordUrl, ADottedPlaceholderTakesTheHostName) {
    EXPECT_EQ(ServerRecordUrl("...", "  server.local ", "8080"), "http://server.local:8080");
    EXPECT_EQ(ServerRecordUrl("10.0.0.7", "ignored", "80"), "http://10.0.0.7:80");
}

struct RegistryCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> machine;  // nullptr: no key
    std::vector<std::pair<const char*, const char*>> user;
    bool machineKey, userKey;
    std::optional<std::string> url;
};
void PrintTo(const RegistryCase& c, std::ostream* os) { *os << c.name; }

class RegistryAddress : public ::testing::TestWithParam<RegistryCase> {};

TEST_P(RegistryAddress, MachineKeyFirstUserKeyOnlyWithoutIt) {
    const RegistryCase& c = GetParam();
    TempDir home, machine;
    ScopedEnv userHive("XDG_CONFIG_HOME", home.Path());
    ScopedEnv machineHive("XDG_CONFIG_DIRS", machine.Path());
    auto fill = [](RootKey root, bool make, const auto& values) {
        if (!make)
            return;
        Registry reg(root);
        ASSERT_TRUE(reg.OpenKey("Software\\Quorvel\\RemoteModule", true));
        for (const auto& [name, value] : values) {
            // "dword:N" stands for an integer value, as an administrator may write it.
            const std::string text = value;
            if (text.starts_with("dword:"))
                reg.WriteInteger(name, int32_t(std::stoul(text.substr(6), nullptr, 16)));
            else
                reg.WriteString(name, value);
        }
    };
    fill(RootKey::LocalMachine, c.machineKey, c.machine);
    fill(RootKey::CurrentUser, c.userKey, c.user);
    EXPECT_EQ(RegistryServerUrl(), c.url);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryAddress,
    ::testing::Values(
        RegistryCase{"server_and_port", {{"Server", " srv.local "}, {"Port", " 8081 "}}, {},
                     true, false, "http://srv.local:8081"},
        RegistryCase{"server_without_port", {{"Server", "10.1.2.3"}}, {}, true, false,
                     "http://10.1.2.3"},
        RegistryCase{"port_as_dword", {{"Server", "srv.local"}, {"Port", "dword:00000050"}}, {},
                     true, false, "http://srv.local:80"},
        RegistryCase{"user_port_as_dword", {}, {{"Server", "user.host"}, {"Port", "dword:1f90"}},
                     false, true, "http://user.host:8080"},
        RegistryCase{"machine_key_without_server", {{"Port", "80"}}, {{"Server", "user.host"}},
                     true, true, std::nullopt},
        RegistryCase{"user_key_without_machine_key", {}, {{"Server", "user.host"}}, false, true,
                     "http://user.host"},
        RegistryCase{"no_key", {}, {}, false, false, std::nullopt}),
    testnames::PrintedName());

}  // namespace
