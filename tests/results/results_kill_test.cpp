#include "testing/core/ResultsWriter.h"
#include "tests/results/ResultsFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace results_fixture;

namespace {

void RunOnce(const std::string& program, const std::string& temp, int salt) {
    TestOptions options;
    options.TestVersion = 20068;
    FinishTestContext ctx;
    ctx.ProgramFolder = program;
    ctx.TempFolder = temp;
    SlowDisk disk;
    ctx.Disk = &disk;
    RecordingSink sink;
    TestSession s = MakeSession(0, 300, 7, "text " + std::to_string(salt));
    FinishTestCore(s, options, ctx, sink);
}

}  // namespace

// A run killed at any moment leaves a base that reads back whole: the old records, or
// the old ones and the new one, every text and section they name present.
TEST(FinishTestKilled, NeverLeavesATornBase) {
    TempDir dir;
    const std::string program = dir.File("prog"), temp = dir.File("tmp");
    std::filesystem::create_directory(program);
    std::filesystem::create_directory(temp);
    RunOnce(program, temp, -1);

    const auto start = std::chrono::steady_clock::now();
    RunOnce(program, temp, -2);
    const auto runMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<long> delay(0, std::max<long>(1, runMicros * 3 / 2));

    size_t records = ReadResultBase(ReadWholeFile(program + "/veskor.dt3")).Records.size();
    int completed = 0;
    for (int i = 0; i < 60; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RunOnce(program, temp, i % 5);
            _exit(0);
        }
        usleep(static_cast<useconds_t>(delay(rng)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFEXITED(status))
            ++completed;

        const std::string recordFile = ReadWholeFile(program + "/veskor.dt3");
        const ResultBase base = ReadResultBase(recordFile);
        if (base.Scan.TornTail) {
            // The record goes at the end of the file: a run killed while writing
            // it leaves the start of that one record after the whole ones, which
            // the next run writes over. Nothing else may follow them.
            const std::string tail = recordFile.substr(base.Scan.ValidEnd);
            ASSERT_GE(tail.size(), 4u) << "run " << i;
            int32_t size = 0;
            std::memcpy(&size, tail.data(), 4);
            EXPECT_GT(static_cast<size_t>(size), tail.size() - 4) << "run " << i;
        }
        ASSERT_TRUE(base.Records.size() == records || base.Records.size() == records + 1)
            << "run " << i << ": " << base.Records.size() << " after " << records;
        records = base.Records.size();
        const int32_t texts = ScanQuestionsBase(ReadWholeFile(program + "/questions.dat")).Count;
        const int32_t names = ScanGroupsBase(ReadWholeFile(program + "/groups.dat")).Count;
        for (const FullResultRecord& r : base.Records)
            for (const QuestionResultEntry& e : r.Entries) {
                ASSERT_GE(e.TextIndex, 1);
                ASSERT_LE(e.TextIndex, texts);
                ASSERT_GE(e.SectionIndex, 1);
                ASSERT_LE(e.SectionIndex, names);
            }
        if (std::filesystem::exists(temp + "/oneres.bin")) {
            EXPECT_NO_THROW(ReadPersonalResultFile(ReadWholeFile(temp + "/oneres.bin")));
        }
    }
    // A later run after all the interrupted ones still stores its record, after
    // the whole ones, and leaves the base whole.
    RunOnce(program, temp, 99);
    const ResultBase last = ReadResultBase(ReadWholeFile(program + "/veskor.dt3"));
    EXPECT_EQ(last.Records.size(), records + 1);
    EXPECT_FALSE(last.Scan.TornTail);
    RecordProperty("completed", completed);
    // ...and clears the temp files that the killed runs left behind.
    for (const std::string& folder : {program, temp})
        for (const auto& e : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos)
                << e.path();
}
