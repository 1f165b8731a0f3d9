#include "common/ResultFiles.h"
#include "platform/Registry.h"
#include "testing/ui/FinishSink.h"
#include "tests/finish_ui/registry_kill_records.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The appender runs as its own program: this one has a QApplication, and a
// forked copy of it could inherit a lock another thread held.
struct Appender {
    pid_t pid = -1;
    int acks = -1;  // read end of its stdout
};

Appender StartAppender(int round) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const std::string arg = std::to_string(round);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execl(REGKILL_APPENDER, REGKILL_APPENDER, arg.c_str(), (char*)nullptr);
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return {};
    }
    return {pid, fds[0]};
}

// Bytes read before end of file, or -1 when nothing came within the time.
int ReadAcks(int fd, int max, int timeoutMs) {
    int got = 0;
    char buf[4096];
    while (got < max) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return -1;
        const ssize_t n = ::read(fd, buf, std::min<size_t>(sizeof buf, size_t(max - got)));
        if (n <= 0)
            break;
        got += int(n);
    }
    return got;
}

}  // namespace

// Each round starts an appender, lets at least one append finish, kills it at a
// random moment and reads the key back. The hive keeps every round's records, so
// later rounds also append to a buffer left behind by a killed writer.
TEST(RegistryKill, AKilledAppendLeavesTheBufferCountAndLengthInStep) {
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayUs(0, 15000);

    constexpr int kRounds = 30;
    std::vector<int> kept;  // records found per round
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Appender a = StartAppender(round);
        ASSERT_GT(a.pid, 0);
        int acked = ReadAcks(a.acks, 1, 10000);
        if (acked == 1)
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        ::kill(a.pid, SIGKILL);
        int status = 0;
        ::waitpid(a.pid, &status, 0);
        const int rest = ReadAcks(a.acks, INT32_MAX, 10000);
        ::close(a.acks);
        ASSERT_EQ(acked, 1) << "the appender never finished an append";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        acked += rest;

        Registry reg;
        ASSERT_TRUE(reg.OpenKey(registry_kill::kKey, false));
        const int32_t count = reg.ReadInteger("ResultCnt");
        const int32_t length = reg.ReadInteger("ResultLength");
        const std::string buffer = reg.ReadBinaryData("ResultBuffer");
        ASSERT_EQ(size_t(length), buffer.size());
        const ResultBufferWalk walk = WalkResultBuffer(buffer, count);
        ASSERT_FALSE(walk.Truncated);
        ASSERT_EQ(walk.Entries.size(), size_t(count));

        // Every append that reported back is kept, and at most the one in flight
        // besides; earlier rounds' records stay as they were.
        size_t earlier = 0;
        for (int k : kept)
            earlier += size_t(k);
        ASSERT_GE(walk.Entries.size(), earlier + size_t(acked));
        ASSERT_LE(walk.Entries.size(), earlier + size_t(acked) + 1);
        kept.push_back(int(walk.Entries.size() - earlier));

        size_t i = 0, end = 0;
        for (int r = 0; r <= round; ++r)
            for (int n = 0; n < kept[size_t(r)]; ++n, ++i) {
                const ResultBufferEntry& e = walk.Entries[i];
                ASSERT_EQ(e.Offset, end) << "record " << r << "-" << n;
                ASSERT_EQ(buffer.substr(e.Offset, e.Size), registry_kill::MakeEntry(r, n))
                    << "record " << r << "-" << n;
                ASSERT_EQ(e.Record, registry_kill::MakeRecord(r, n)) << "record " << r << "-" << n;
                end = e.Offset + e.Size;
            }
        ASSERT_EQ(end, buffer.size());
    }

    // The next writer clears what killed writers left beside the hive.
    Registry reg;
    AppendBookResultToRegistry(reg, registry_kill::kKey, registry_kill::MakeEntry(kRounds, 0));
    std::vector<std::string> files;
    for (const auto& f : std::filesystem::recursive_directory_iterator(dir.File("config")))
        if (f.is_regular_file())
            files.push_back(f.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"HKEY_CURRENT_USER.hive",
                                               "HKEY_CURRENT_USER.hive.lock"}));
}
