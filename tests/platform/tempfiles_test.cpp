#include "platform/TempFiles.h"
#include "tests/support/CaseNames.h"
#include "tests/support/EndSignal.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class TempFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ReleaseRunFolder();
        const char* old = std::getenv("TMPDIR");
        had_ = old != nullptr;
        if (old)
            old_ = old;
        setenv("TMPDIR", dir_.Path().c_str(), 1);
    }
    void TearDown() override {
        ReleaseRunFolder();
        if (had_)
            setenv("TMPDIR", old_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    TempDir dir_;
    bool had_ = false;
    std::string old_;
};

// A second process of the platform, told through its input when to take the
// run folder ("late") and when to end (end of input); it says which folder it
// took.
class RunFolderUser {
public:
    // handedOver: it gets this process's run folder, as a started program does.
    RunFolderUser(bool handedOver, bool late) : late_(late) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            if (!handedOver)
                unsetenv(kRunFolderVariable);
            execl(PLATFORM_HELPER, PLATFORM_HELPER, "runfolder", late ? "late" : "now",
                  (char*)nullptr);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    ~RunFolderUser() { End(); }
    // The folder it took (asking for it first when it was started "late").
    std::string Folder() {
        if (!said_.empty())
            return said_;
        if (late_)
            (void)!write(in_, "go\n", 3);
        char c;
        while (read(out_, &c, 1) == 1 && c != '\n')
            said_ += c;
        return said_;
    }
    // Closes its input and waits until it has ended.
    void End() {
        if (pid_ <= 0)
            return;
        close(in_);
        close(out_);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    bool late_ = false;
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string said_;
};

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

}  // namespace

TEST_F(TempFilesTest, EachRunWorksInAPrivateFolderOfItsOwn) {
    EXPECT_EQ(SystemTempPath(), dir_.Path() + "/");
    const std::string mine = TempPath();
    ASSERT_FALSE(mine.empty());
    EXPECT_EQ(TempFolder(), mine);
    EXPECT_EQ(fs::path(mine).parent_path().parent_path(), fs::path(dir_.Path()));
    EXPECT_TRUE(S_ISDIR(ModeOf(mine)));
    EXPECT_EQ(ModeOf(mine) & 0777, 0700u);
    EXPECT_EQ(TempPath(), mine);

    // Two other runs at the same time: three folders.
    RunFolderUser first(false, false), second(false, false);
    const std::string a = first.Folder(), b = second.Folder();
    EXPECT_EQ(std::set<std::string>({mine, a, b}).size(), 3u) << mine << " " << a << " " << b;
    for (const std::string& f : {a, b}) {
        EXPECT_EQ(fs::path(f).parent_path().parent_path(), fs::path(dir_.Path())) << f;
        EXPECT_EQ(ModeOf(f) & 0777, 0700u) << f;
    }

    // A run that ends takes its folder and all in it along; the other stays.
    std::ofstream(a + "veskor.exe") << "x";
    first.End();
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    second.End();
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(fs::exists(mine));

    setenv("TMPDIR", (dir_.Path() + "/missing").c_str(), 1);
    EXPECT_EQ(SystemTempPath(), "/tmp/");
}

// A file that must outlive the run tries $TMPDIR first, then /tmp, so that a
// $TMPDIR that does not take it is not the end of it. A $TMPDIR that is a link
// of the user's is theirs to point anywhere.
TEST_F(TempFilesTest, TheUsersTempFoldersAreTMPDIRThenTmp) {
    struct Case {
        const char* name;
        std::optional<std::string> tmpdir;  // none: unset
        std::vector<std::string> folders;
    };
    fs::create_directory(dir_.File("own"));
    ASSERT_EQ(::symlink(dir_.File("own").c_str(), dir_.File("link").c_str()), 0);
    const Case cases[] = {
        {"a folder", dir_.Path(), {dir_.Path() + "/", "/tmp/"}},
        {"a link to a folder", dir_.File("link"), {dir_.File("link") + "/", "/tmp/"}},
        {"/tmp itself", "/tmp", {"/tmp/"}},
        {"missing", dir_.File("missing"), {"/tmp/"}},
        {"relative", "own", {"/tmp/"}},
        {"unset", std::nullopt, {"/tmp/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.tmpdir)
            setenv("TMPDIR", c.tmpdir->c_str(), 1);
        else
            unsetenv("TMPDIR");
        EXPECT_EQ(UserTempFolders(), c.folders);
        EXPECT_EQ(SystemTempPath(), c.folders.front());
    }
}

TEST_F(TempFilesTest, StartedProgramKeepsTheFolderUntilTheLastOneEnds) {
    const std::string mine = TempPath();
    ASSERT_FALSE(mine.empty());
    EXPECT_FALSE(RunFolderUsedByOthers());
    std::unique_ptr<RunFolderUser> started;
    {
        RunFolderHandOver handOver;
        // It takes the folder over only later, when the starter may be gone.
        started = std::make_unique<RunFolderUser>(true, true);
    }
    EXPECT_TRUE(RunFolderUsedByOthers());
    std::ofstream(mine + "oneres.bin") << "result";
    ReleaseRunFolder();
    ASSERT_TRUE(fs::exists(mine + "oneres.bin"));

    EXPECT_EQ(started->Folder(), mine);
    started->End();
    EXPECT_FALSE(fs::exists(mine));
}

TEST_F(TempFilesTest, AHandedOverFolderIsTakenOnlyWhenPrivateToThisUser) {
    const std::string base = dir_.Path() + "/";
    auto make = [&](const std::string& name, mode_t mode) {
        fs::create_directory(base + name);
        chmod((base + name).c_str(), mode);
        return base + name + "/";
    };
    const std::string good = make("quorvel-good", 0700);
    TempDir elsewhere;
    const std::string outside = elsewhere.Path() + "/quorvel-out/";
    fs::create_directory(outside);
    chmod(outside.c_str(), 0700);
    fs::create_directory_symlink(good, base + "quorvel-link");
    const struct {
        std::string folder;
        bool taken;
    } cases[] = {
        {good, true},
        {make("quorvel-open", 0755), false},
        {make("quorvel-groupw", 0770), false},
        {make("other-name", 0700), false},
        {base + "quorvel-link/", false},
        {outside, false},
        {base + "quorvel-missing/", false},
        {base + "quorvel-good/../quorvel-good/", false},
    };
    for (const auto& c : cases) {
        ReleaseRunFolder();
        setenv(kRunFolderVariable, c.folder.c_str(), 1);
        const std::string taken = TempPath();
        EXPECT_EQ(taken == c.folder, c.taken) << c.folder << " -> " << taken;
        EXPECT_FALSE(taken.empty()) << c.folder;
    }
    unsetenv(kRunFolderVariable);
}

TEST_F(TempFilesTest, TempFileNamesAreUniqueCreatedAndCarryTheExtension) {
    std::set<std::string> names;
    for (int i = 0; i < 200; ++i) {
        const std::string name = TempFileName(i % 2 ? ".doc" : ".qbx");
        EXPECT_TRUE(names.insert(name).second) << name;
        const fs::path p(name);
        EXPECT_EQ(p.parent_path() / "", fs::path(TempPath()));
        EXPECT_EQ(p.extension(), i % 2 ? ".doc" : ".qbx");
        EXPECT_EQ(p.filename().string()[0], '~');
        EXPECT_TRUE(fs::is_regular_file(p));
        EXPECT_EQ(fs::file_size(p), 0u);
    }
}

TEST_F(TempFilesTest, ExtensionCannotLeadOutOfTheTempFolder) {
    const struct {
        const char* ext;
        const char* tail;
    } cases[] = {{"", ""}, {".x/../../etc", ".x_.._.._etc"}, {"/", "_"}};
    for (const auto& c : cases) {
        for (const bool lasting : {false, true}) {
            const fs::path p(lasting ? LastingTempFileName(c.ext) : TempFileName(c.ext));
            EXPECT_EQ(p.parent_path() / "", fs::path(lasting ? SystemTempPath() : TempPath()))
                << c.ext;
            const std::string name = p.filename().string();
            EXPECT_EQ(name.substr(name.size() - std::strlen(c.tail)), c.tail) << c.ext;
            EXPECT_TRUE(fs::is_regular_file(p)) << c.ext;
            EXPECT_EQ(ModeOf(p.string()) & 077, 0u) << c.ext;
        }
    }
}

namespace {

// A program of the platform with its event loop (as veskor and book run
// theirs) ended by a signal of the session's end.
class RunEndedBySignal : public TempFilesTest, public ::testing::WithParamInterface<EndSignalCase> {};

TEST_P(RunEndedBySignal, TheProgramEndsNormallyAndItsRunFolderGoes) {
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], 1);
        unsetenv(kRunFolderVariable);
        execl(PLATFORM_HELPER, PLATFORM_HELPER, "endrun", "loop", (char*)nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string folder;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        folder += c;
    close(out[0]);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(fs::path(folder).parent_path().parent_path(), fs::path(dir_.Path()));
    // What the run downloaded lies in its folder.
    std::ofstream(folder + "shablon.arc") << "the examinees of the class";
    ASSERT_TRUE(fs::exists(folder + "shablon.arc"));

    ASSERT_EQ(kill(pid, GetParam().signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    EXPECT_FALSE(fs::exists(folder));
}

INSTANTIATE_TEST_SUITE_P(Cases, RunEndedBySignal, EndSignals(), testnames::PrintedName());

// Back-dates a folder's last change, as one left behind a while ago.
void MakeOld(const std::string& folder) {
    const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << folder;
}

}  // namespace

TEST_F(TempFilesTest, AtStartOnlyTheFoldersOfRunsThatAreGoneAreRemoved) {
    const std::string base = dir_.Path() + "/";
    auto make = [&](const std::string& name, mode_t mode) {
        const std::string folder = base + name;
        fs::create_directory(folder);
        chmod(folder.c_str(), mode);
        std::ofstream(folder + "/tree.bin") << "tree";
        MakeOld(folder);
        return folder;
    };
    const std::string stale = make("quorvel-Ab12Cd", 0700);
    fs::create_directory(stale + "/bin");
    std::ofstream(stale + "/bin/veskor.exe") << "x";
    MakeOld(stale);
    // A run that is still going: its program holds the folder's lock.
    RunFolderUser running(false, false);
    const std::string held = running.Folder();
    ASSERT_FALSE(held.empty());
    MakeOld(held);
    const std::string mine = TempPath();
    MakeOld(mine);
    const std::string fresh = base + "quorvel-Fresh1";  // made a moment ago, not locked yet
    fs::create_directory(fresh);
    chmod(fresh.c_str(), 0700);
    const std::string otherName = make("quorvel-Ab12Cd7", 0700);
    const std::string notOurs = make("veskor-Ab12Cd", 0700);
    const std::string openToAll = make("quorvel-Open12", 0755);
    const std::string foreign = make("quorvel-Forei1", 0700);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    TempDir elsewhere;
    const std::string target = elsewhere.Path() + "/quorvel-Outsid";
    fs::create_directory(target);
    chmod(target.c_str(), 0700);
    MakeOld(target);
    const std::string link = base + "quorvel-Link12";
    fs::create_directory_symlink(target, link);
    std::ofstream(base + "quorvel-File12") << "a file";

    EXPECT_EQ(RemoveStaleRunFolders(), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(stale)));
    for (const std::string& kept : {held, mine, fresh, otherName, notOurs, openToAll, foreign, target,
                                    link, base + "quorvel-File12"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(kept))) << kept;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(target + "/"));
    running.End();
    EXPECT_FALSE(fs::exists(held));
}
