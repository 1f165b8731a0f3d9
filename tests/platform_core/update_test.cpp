/*
 * Checks UpdateExeResource and UpdateExeResources against copies of a packed helper program that
 * prints a named resource of its own file. Each test copies the helper into a TempDir and changes
 * it. It then looks at the result through the helper's own output and through ResourceFile.
 * Besides the resource contents, the tests check that the program bytes before the bundle and the
 * file's permission bits survive, and that no extra file is left in the directory. Failed, killed
 * and concurrent updates must leave either the old file or the new one whole.
 */
#include "common/ResBundle.h"
#include "common/comtypes.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// exitCode stays -1 when popen fails or when the child did not exit normally.
struct RunResult {
    int exitCode = -1;
    std::string out;
};

// Runs a program with arguments (no quotes in them) and stdin from /dev/null.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
    // Single quotes stop the shell from splitting or expanding paths. Taking stdin from /dev/null
    // means a --wait run sees end of file at once instead of reading the test's own input.
    std::string cmd = "'" + program + "'";
    for (const auto& a : args)
        cmd += " '" + a + "'";
    cmd += " </dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    RunResult r;
    if (!p)
        return r;
    char buf[65536];
    size_t n;
    // Reads until end of stream before pclose, so output longer than the buffer is kept whole.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int st = pclose(p);
    r.exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Tests change only this copy, never the built helper. The default name is the one
// NoTempLeftBeside is told to keep.
std::string CopyHelper(const TempDir& dir, const std::string& name = "veskor.exe") {
    const std::string path = dir.File(name);
    fs::copy_file(RES_ECHO_PATH, path);
    return path;
}

// Keeps the permission, setuid, setgid and sticky bits. If stat fails, the zeroed struct gives 0
// and the mode checks fail.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// True only when every name in the directory equals keep, so any temporary file left beside the
// program fails the check.
bool NoTempLeftBeside(const TempDir& dir, const std::string& keep) {
    for (const auto& e : fs::directory_iterator(dir.Path()))
        if (e.path().filename() != keep)
            return false;
    return true;
}

}  // namespace

TEST(ExeResource, PackedProgramPrintsItsBuildTimeResource) {
    // The helper as built carries its own source as SOURCE and has no TEST1, so asking for TEST1
    // exits with 3.
    const RunResult r = RunProgram(RES_ECHO_PATH, {"SOURCE"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, ReadWholeFile(RES_ECHO_SOURCE));
    EXPECT_EQ(RunProgram(RES_ECHO_PATH, {"TEST1"}).exitCode, 3);
}

TEST(ExeResource, HeadOfAResourceIsItsFirstBytesOrAllOfIt) {
    const std::string source = ReadWholeFile(RES_ECHO_SOURCE);
    EXPECT_EQ(RunProgram(RES_ECHO_PATH, {"--head", "10", "SOURCE"}).out, source.substr(0, 10));
    EXPECT_EQ(RunProgram(RES_ECHO_PATH, {"--head", "0", "SOURCE"}).out, "");
    // A limit larger than the resource gives the whole resource, and zero gives nothing.
    EXPECT_EQ(RunProgram(RES_ECHO_PATH, {"--head", "100000000", "SOURCE"}).out, source);
    EXPECT_EQ(RunProgram(RES_ECHO_PATH, {"--head", "10", "TEST1"}).exitCode, 3);
}

TEST(ExeResource, UpdateReplacesOneAndAddsAnotherKeepingTheRest) {
    TempDir dir;
    const std::string exe = CopyHelper(dir);
    ::chmod(exe.c_str(), 0750);
    // The program bytes up to programSize are captured before any update so they can be compared
    // afterwards. The 0750 mode set just above is checked at the end.
    const std::string programBefore = [&] {
        ResourceFile f(exe);
        std::string bytes(f.Directory().programSize, '\0');
        f.ReadAt(0, bytes.data(), bytes.size());
        return bytes;
    }();

    const std::string test(300000, 't');
    // test1 adds a new entry under the normalized name TEST1. Source then replaces the helper's
    // SOURCE, so the file ends with three entries: SOURCE, LOGO and TEST1.
    ASSERT_TRUE(UpdateExeResource(exe, test.data(), test.size(), "test1"));
    ASSERT_TRUE(UpdateExeResource(exe, "new source", 10, "Source"));

    EXPECT_EQ(RunProgram(exe, {"TEST1"}).out, test);
    EXPECT_EQ(RunProgram(exe, {"SOURCE"}).out, "new source");
    EXPECT_EQ(RunProgram(exe, {"--bitmap", "LOGO"}).exitCode, 0);

    ResourceFile f(exe);
    ASSERT_EQ(f.Entries().size(), 3u);
    // LOGO was never written, so it still holds what the helper was built with: the CMakeLists.txt
    // next to its source.
    EXPECT_EQ(f.Read(RT_BITMAP_TYPE, "LOGO"), ReadWholeFile(fs::path(RES_ECHO_SOURCE)
                                                                .parent_path()
                                                                .append("CMakeLists.txt")));
    std::string program(f.Directory().programSize, '\0');
    f.ReadAt(0, program.data(), program.size());
    // Rewriting the bundle must keep the program part byte for byte.
    EXPECT_EQ(program, programBefore);
    EXPECT_EQ(ModeOf(exe), 0750u);
    EXPECT_TRUE(NoTempLeftBeside(dir, "veskor.exe"));
}

// Several resources written in one go against the same written one by one.
struct BatchCase {
    const char* name;
    // Written one by one first, as an earlier hand-off left the file.
    std::vector<std::pair<std::string, std::string>> before;
    // Applied to one.exe by single calls in this order, and to all.exe as one batch.
    std::vector<std::pair<std::string, std::string>> changes;
};
// Lets gtest show each case by its name.
void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

class BatchUpdate : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchUpdate, OneRewriteGivesTheFileOfTheSingleUpdatesInOrder) {
    const BatchCase& c = GetParam();
    TempDir dir;
    const std::string one = CopyHelper(dir, "one.exe");
    const std::string all = CopyHelper(dir, "all.exe");
    ::chmod(one.c_str(), 0750);
    ::chmod(all.c_str(), 0750);
    // Both copies start from the same before state, so any difference afterwards comes only from
    // the two update paths.
    for (const std::string& exe : {one, all})
        for (const auto& [name, data] : c.before)
            ASSERT_TRUE(UpdateExeResource(exe, data.data(), data.size(), name));

    std::vector<ResourceChange> changes;
    for (const auto& [name, data] : c.changes) {
        ASSERT_TRUE(UpdateExeResource(one, data.data(), data.size(), name));
        changes.push_back({RT_RCDATA_TYPE, name, data});
    }
    ASSERT_TRUE(UpdateExeResources(all, changes, Durability::Temporary));

    // Equality of the whole files means the batch gives exactly the bytes of the single updates
    // applied in sequence.
    EXPECT_EQ(ReadWholeFile(all), ReadWholeFile(one));
    EXPECT_EQ(ModeOf(all), 0750u);
    EXPECT_EQ(RunProgram(all, {"SOURCE"}).exitCode, 0);
    // Only the two copies may remain. A temporary file left by either path fails here.
    for (const auto& e : fs::directory_iterator(dir.Path()))
        EXPECT_TRUE(e.path().filename() == "one.exe" || e.path().filename() == "all.exe")
            << e.path();
}

// Cases: a fresh helper; a file that already holds the same names; lower- and mixed-case names
// that replace the helper's own SOURCE; one name given twice, where the later ccc must win; and an
// empty batch, after which all.exe must still match one.exe.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchUpdate,
    ::testing::Values(
        BatchCase{"hand_off_into_a_fresh_program",
                  {},
                  {{"TEST1", std::string(300000, 't')},
                   {"BOOKNAME", std::string("\x07\0\0\0Uchebnik", 11)},
                   {"BOOKCFG", std::string(29, '\0')},
                   {"BOOKUSER", "users"}}},
        BatchCase{"hand_off_over_an_earlier_one",
                  {{"TEST1", std::string(5000, 'o')},
                   {"BOOKNAME", "old"},
                   {"BOOKCFG", std::string(29, '\0')},
                   {"BOOKUSER", "old users"}},
                  {{"TEST1", std::string(70000, 'n')},
                   {"BOOKNAME", "new name"},
                   {"BOOKCFG", std::string(29, '\0')}}},
        BatchCase{"a_resource_of_the_program_replaced_in_its_place",
                  {},
                  {{"test1", "first"}, {"Source", "new source"}, {"BOOKUSER", ""}}},
        BatchCase{"one_name_twice_the_last_wins",
                  {},
                  {{"TEST1", "a"}, {"BOOKNAME", "b"}, {"test1", "ccc"}}},
        BatchCase{"nothing_to_change", {{"TEST1", "kept"}}, {}}),
    testnames::PrintedName());

TEST(ExeResource, EmptyDataGivesEmptyResource) {
    TempDir dir;
    const std::string exe = CopyHelper(dir);
    // A null pointer with zero length is accepted and stores an empty resource, which the helper
    // prints as nothing with exit 0.
    ASSERT_TRUE(UpdateExeResource(exe, nullptr, 0, "BOOKUSER"));
    const RunResult r = RunProgram(exe, {"BOOKUSER"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
}

TEST(ExeResource, FilesThatAreNoProgramAreRefusedAndLeftAlone) {
    TempDir dir;
    const struct {
        const char* what;
        const char* content;  // nullptr: no file
    } cases[] = {{"missing", nullptr}, {"empty", ""}, {"text", "just some text"}};
    // A missing file, an empty file and plain text all throw ResourceError. Files that exist must
    // stay byte for byte as they were.
    for (const auto& c : cases) {
        const std::string path = dir.File(c.what);
        if (c.content)
            WriteWholeFile(path, c.content);
        EXPECT_THROW(UpdateExeResource(path, "x", 1, "TEST1"), ResourceError) << c.what;
        if (c.content) {
            EXPECT_EQ(ReadWholeFile(path), c.content) << c.what;
        }
    }
    const std::string exe = CopyHelper(dir);
    // Even a real program is refused when the resource name is empty.
    EXPECT_THROW(UpdateExeResource(exe, "x", 1, ""), ResourceError);
}

TEST(ExeResource, FailedWriteReturnsFalseAndKeepsTheOldFile) {
    TempDir dir;
    const std::string exe = CopyHelper(dir);
    const std::string before = ReadWholeFile(exe);
    // The update runs in a child so that the file-size limit never applies to the test process.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A file-size limit makes the new file's writing fail half-way.
        signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // child. The limit is only 1000 bytes above the current size, too small for a 100000-byte
        // resource.
        struct rlimit lim {};
        lim.rlim_cur = lim.rlim_max = before.size() + 1000;
        setrlimit(RLIMIT_FSIZE, &lim);
        const std::string big(100000, 'b');
        // Exit codes: 0 when the update returned false, 1 when it claimed success, 2 when it
        // threw. Only 0 passes.
        bool ok = true;
        try {
            ok = UpdateExeResource(exe, big.data(), big.size(), "TEST1");
        } catch (...) {
            _exit(2);
        }
        _exit(ok ? 1 : 0);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    // The old file must be untouched, with no partial new file beside it.
    EXPECT_EQ(ReadWholeFile(exe), before);
    EXPECT_TRUE(NoTempLeftBeside(dir, "veskor.exe"));
}

TEST(ExeResource, KilledUpdateLeavesTheOldOrTheNewFileWhole) {
    TempDir dir;
    const std::string exe = CopyHelper(dir);
    // a is 1 MiB and b is 3 << 19 = 1572864 bytes, so the two images differ in size.
    const std::string a(1 << 20, 'a');
    const std::string b(3 << 19, 'b');
    ASSERT_TRUE(UpdateExeResource(exe, a.data(), a.size(), "TEST1"));
    // Recorded after the first update so every round can check that it stays the same.
    const uint64_t programSize = ResourceFile(exe).Directory().programSize;

    // A fixed seed makes the kill delays the same from run to run.
    std::mt19937 rng(12345);
    int sawB = 0;
    for (int round = 0; round < 30; ++round) {
        int done[2];
        ASSERT_EQ(pipe(done), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(done[0]);
            // The child writes b, a, b, ... forever (i = 0 writes b) and sends one byte after each
            // update returns, until it is killed.
            for (int i = 0;; ++i) {
                const std::string& d = i % 2 ? a : b;
                UpdateExeResource(exe, d.data(), d.size(), "TEST1");
                if (write(done[1], "u", 1) != 1)
                    _exit(1);
            }
        }
        close(done[1]);
        // Wait for one whole update first: on a loaded machine a fixed delay
        // alone may kill every child before it finishes anything.
        char c;
        // Blocks until the child's first update, the one writing b, has finished.
        ASSERT_EQ(read(done[0], &c, 1), 1);
        // Then kills the child 0 to 149 ms later, which can land in the middle of any later
        // update.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 150000));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(done[0]);

        ResourceFile f(exe);
        // Three entries: the helper's SOURCE and LOGO plus TEST1, whichever image survived the
        // kill.
        ASSERT_EQ(f.Entries().size(), 3u) << round;
        EXPECT_EQ(f.Directory().programSize, programSize);
        const auto data = f.Read(RT_RCDATA_TYPE, "TEST1");
        ASSERT_TRUE(data);
        ASSERT_TRUE(*data == a || *data == b) << round;
        // Counts the rounds that ended on b.
        sawB += *data == b;
    }
    // The child must have got through whole updates, or the test proves nothing.
    EXPECT_GT(sawB, 0);
    // The owner execute bit must survive the repeated rewrites, and the file must still run and
    // print its original SOURCE.
    EXPECT_EQ(ModeOf(exe) & 0100, 0100u);
    EXPECT_EQ(RunProgram(exe, {"SOURCE"}).out, ReadWholeFile(RES_ECHO_SOURCE));
}

TEST(ExeResource, RunningProgramCanBeUpdatedAndKeepsItsOwnImage) {
    TempDir dir;
    const std::string exe = CopyHelper(dir);
    // TEST1 holds old before the child starts.
    ASSERT_TRUE(UpdateExeResource(exe, "old", 3, "TEST1"));

    int toChild[2], fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child's stdin reads from toChild and its stdout writes to fromChild. The unused ends
        // are closed so that end of file can arrive.
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
        // --wait makes the helper read its resource directory, block on one line of stdin, then
        // print TEST1. _exit(127) runs only if exec fails.
        execl(exe.c_str(), exe.c_str(), "--wait", "TEST1", (char*)nullptr);
        _exit(127);
    }
    // The parent closes its copies of the child's ends, so reading fromChild ends once the child
    // exits.
    close(toChild[0]);
    close(fromChild[1]);
    // Give the child time to start from the old file; the update must succeed
    // whether it has or not, and the result below shows which image it ran.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(UpdateExeResource(exe, "new", 3, "TEST1"));

    // The newline releases the child after the update. The child must still print old while a
    // fresh run prints new, so the update may not change the bytes the running child reads.
    ASSERT_EQ(write(toChild[1], "\n", 1), 1);
    close(toChild[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fromChild[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fromChild[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    EXPECT_EQ(out, "old");
    EXPECT_EQ(RunProgram(exe, {"TEST1"}).out, "new");
}
