#include "platform/Help.h"
#include "platform/Shell.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Waits for a file another process writes; the bound only keeps a broken
// start from hanging the run.
std::string WaitForFile(const std::string& path) {
    for (int i = 0; i < 500 && !fs::exists(path + ".done"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Shell, StartsAProgramWithoutRunBitInItsWorkFolder) {
    TempDir dir;
    TempDir work;
    const std::string script = dir.File("veskor.exe");
    {
        std::ofstream out(script);
        out << "#!/bin/sh\npwd > out.txt\necho \"$1\" >> out.txt\ntouch out.txt.done\n";
    }
    chmod(script.c_str(), 0644);
    ASSERT_TRUE(StartProgram(script, {"dropdata"}, work.Path()));
    EXPECT_EQ(WaitForFile(work.File("out.txt")), work.Path() + "\ndropdata\n");
    struct stat st {};
    stat(script.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST(Shell, AStartedProgramHasASessionOfItsOwnAndIsReapedWhenItEnds) {
    TempDir dir;
    const std::string script = dir.File("users.exe");
    {
        // Its process id and session, as the system lists them.
        std::ofstream out(script);
        out << "#!/bin/sh\nread -r pid comm state ppid pgrp sid rest < /proc/$$/stat\n"
               "echo \"$pid $sid\" > ids.txt\ntouch ids.txt.done\n";
    }
    ASSERT_TRUE(StartProgram(script, {}, dir.Path()));
    std::istringstream ids(WaitForFile(dir.File("ids.txt")));
    pid_t pid = 0, session = 0;
    ids >> pid >> session;
    ASSERT_GT(pid, 0);
    EXPECT_NE(session, ::getsid(0));

    // Ended, it leaves no zombie behind while this program runs on.
    const std::string entry = "/proc/" + std::to_string(pid);
    QElapsedTimer guard;
    guard.start();
    while (fs::exists(entry) && guard.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(fs::exists(entry));
}

TEST(Shell, MissingProgramIsReported) {
    TempDir dir;
    EXPECT_FALSE(StartProgram(dir.File("drovanet.exe"), {"dropdata"}, dir.Path()));
    EXPECT_FALSE(StartProgram("/bin/true", {}, dir.File("no-such-folder")));
}

TEST(Shell, ResponderSeesRequestsInsteadOfTheShell) {
    std::vector<ShellRequest> seen;
    auto old = SetShellResponder([&](const ShellRequest& r) {
        seen.push_back(r);
        return true;
    });
    TempDir dir;
    const std::string help = dir.File("VESKOR.HLP");
    std::ofstream(help) << "help";
    EXPECT_TRUE(StartProgram("/opt/x/veskor.exe"));
    EXPECT_TRUE(OpenDocument("/tmp/~1.doc"));
    EXPECT_TRUE(OpenHelpFile(help));
    EXPECT_FALSE(OpenHelpFile(dir.File("vorlend.chm")));
    SetShellResponder(old);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, ShellRequest::Program);
    EXPECT_EQ(seen[0].workDir, "/opt/x/");
    EXPECT_EQ(seen[1].kind, ShellRequest::Document);
    EXPECT_EQ(seen[1].path, "/tmp/~1.doc");
    EXPECT_EQ(seen[2].path, help);
}

TEST(Shell, LibraryLoadedByPathResolvesCSymbols) {
    SharedLibrary lib;
    ASSERT_TRUE(lib.Load(PLATFORM_TESTLIB)) << lib.ErrorString();
    auto fn = lib.ResolveAs<int (*)(int)>("TestlibAnswer");
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(20), 41);
    EXPECT_EQ(lib.Resolve("ExecutePersonal"), nullptr);
    lib.Unload();
    EXPECT_EQ(lib.Resolve("TestlibAnswer"), nullptr);

    SharedLibrary missing;
    EXPECT_FALSE(missing.Load("/nonexistent/lumbra.dll"));
    EXPECT_FALSE(missing.ErrorString().empty());
    // A plain name is looked for only beside the program, never on the search path.
    EXPECT_FALSE(missing.Load("libc.so.6"));
}

TEST(Shell, AddressesGoToTheDesktopAsAddressesNeverAsFiles) {
    struct Case {
        std::string url;
        bool passed;
    };
    const Case cases[] = {
        {"http://www.quorvel.ru/", true},
        {"mailto:avtor@quorvel.ru", true},
        {"https://example.org/a?b=c", true},
        {"www.quorvel.ru", false},  // no scheme: would be read as a file name
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (const Case& c : cases) {
        std::vector<ShellRequest> seen;
        auto old = SetShellResponder([&](const ShellRequest& r) {
            seen.push_back(r);
            return true;
        });
        EXPECT_EQ(OpenAddress(c.url), c.passed) << c.url;
        SetShellResponder(old);
        ASSERT_EQ(seen.size(), c.passed ? 1u : 0u) << c.url;
        if (c.passed) {
            EXPECT_EQ(seen[0].kind, ShellRequest::Address) << c.url;
            EXPECT_EQ(seen[0].path, c.url);
        }
    }
}
