#include "platform/Messages.h"
#include "platform/SingleInstance.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Holder {
    pid_t pid = -1;
    std::string said;
};

// Starts the helper that takes the lock; what it says tells whether it got it.
Holder StartHolder(const std::string& name) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    Holder h;
    h.pid = fork();
    if (h.pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        execl(PLATFORM_HELPER, PLATFORM_HELPER, "hold", name.c_str(), (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    char buf[16];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) {
        h.said.append(buf, size_t(n));
        if (h.said.find('\n') != std::string::npos)
            break;
    }
    close(fds[0]);
    return h;
}

class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }
    TempDir runtime_;
};

}  // namespace

TEST_F(InstanceTest, SecondStartRefusedWhileFirstRunsAndAllowedAfterItIsKilled) {
    const std::string name = "Veskor BOOK";
    Holder first = StartHolder(name);
    ASSERT_EQ(first.said, "held\n");

    {
        MessageScript script;
        EXPECT_TRUE(CheckAlreadyRunning(name));
        ASSERT_EQ(script.Shown().size(), 1u);
        EXPECT_EQ(script.Shown()[0].text,
                  QString::fromUtf8("СТ \"Quorvel\" Тестирование уже запущено."));
        EXPECT_EQ(script.Shown()[0].icon, QMessageBox::NoIcon);
    }
    EXPECT_EQ(StartHolder(name).said, "busy\n");

    kill(first.pid, SIGKILL);
    waitpid(first.pid, nullptr, 0);

    MessageScript script;
    EXPECT_FALSE(CheckAlreadyRunning(name));
    EXPECT_TRUE(script.Shown().empty());
    // Now this process holds it.
    Holder third = StartHolder(name);
    EXPECT_EQ(third.said, "busy\n");
    waitpid(third.pid, nullptr, 0);
    ReleaseInstanceLock(name);
    Holder fourth = StartHolder(name);
    EXPECT_EQ(fourth.said, "held\n");
    kill(fourth.pid, SIGKILL);
    waitpid(fourth.pid, nullptr, 0);
}

TEST_F(InstanceTest, NamesAreIndependentAndStayInTheRuntimeFolder) {
    const std::string names[] = {"Veskor BOOK", "../../escape", "Veskor book"};
    for (const auto& n : names)
        EXPECT_TRUE(AcquireInstanceLock(n)) << n;
    for (const auto& n : names) {
        Holder h = StartHolder(n);
        EXPECT_EQ(h.said, "busy\n") << n;
        waitpid(h.pid, nullptr, 0);
        ReleaseInstanceLock(n);
    }
    int files = 0;
    for (const auto& n : {"quorvel-Veskor%20BOOK.lock", "quorvel-..%2F..%2Fescape.lock",
                          "quorvel-Veskor%20book.lock"})
        files += access((runtime_.Path() + "/" + n).c_str(), F_OK) == 0;
    EXPECT_EQ(files, 3);
}
