// The index of the local base's question texts: whatever state it is found in,
// the base files come out byte for byte as a run that reads the whole base makes
// them; and the record goes at the end of "veskor.dt3" instead of a new file.
#include "testing/core/ResultsBase.h"
#include "testing/core/ResultsWriter.h"
#include "tests/results/ResultsFixture.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace results_fixture;

namespace {

const char* const kBaseFiles[] = {"questions.dat", "groups.dat", "veskor.dt3"};

struct BaseFolder {
    std::string path;
    std::string previousIndex;  // the index as the run before the last left it
};

FinishOutcome RunInto(const std::string& program, const std::string& temp, TestSession& s) {
    FinishTestContext ctx;
    ctx.ProgramFolder = program;
    ctx.TempFolder = temp;
    ctx.BookName = "Book";
    ctx.Clock = [](double& d, double& t) {
        d = 46100;
        t = 0.5;
    };
    TestOptions options;
    options.TestVersion = 20068;
    RecordingSink sink;
    return FinishTestCore(s, options, ctx, sink);
}

void PutInt32At(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// The runs of the sequence, each a session built fresh for every folder.
std::vector<std::function<TestSession()>> Sessions() {
    return {
        [] { return MakeSession(0, 40, 4, "first"); },
        // The same texts again, and some new ones.
        [] {
            TestSession s = MakeSession(0, 60, 5, "first");
            for (int i = 40; i < 60; ++i)
                s.SelectedQuestions[size_t(i)]->Body += " more";
            for (auto& q : s.SelectedQuestions)
                q->BodyCrc = Crc32(q->Body);
            return s;
        },
        // A question whose stored CRC is stale: it names another text of the
        // same size, which is the record it is given; its own text is added.
        [] {
            TestSession s = MakeSession(0, 10, 2, "stale");
            const TestSession first = MakeSession(0, 40, 4, "first");
            Question& q = *s.SelectedQuestions[0];
            q.Body = first.SelectedQuestions[5]->Body;
            q.Body[0] = 'F';
            q.BodyCrc = first.SelectedQuestions[5]->BodyCrc;
            s.SelectedQuestions[1]->BodyCrc ^= 1;  // a CRC nothing has
            return s;
        },
        // Enough new texts to make the index grow, twice.
        [] { return MakeSession(0, 1500, 7, "many"); },
        [] { return MakeSession(0, 1500, 7, "lots"); },
        // Texts of every earlier run mixed.
        [] {
            TestSession s = MakeSession(0, 30, 3, "many");
            TestSession t = MakeSession(1, 30, 3, "first");
            for (auto& q : t.SelectedQuestions)
                s.SelectedQuestions.push_back(q);
            return s;
        },
        // A training run: only section names change.
        [] { return MakeSession(2, 5, 9, "training"); },
        [] { return MakeSession(0, 20, 2, "last"); },
    };
}

using Entry = QuestionIndexFile::Entry;

// n entries of distinct random keys, none of them in `taken`, numbered from first on.
std::vector<Entry> RandomEntries(std::mt19937& rng, size_t n, int32_t first,
                                 std::set<uint64_t>& taken) {
    std::uniform_int_distribution<uint32_t> size(1, 5000);
    std::vector<Entry> out;
    while (out.size() < n) {
        const Entry e{size(rng), static_cast<uint32_t>(rng()), first + int32_t(out.size())};
        if (taken.insert((uint64_t(e.Size) << 32) | e.Crc).second)
            out.push_back(e);
    }
    return out;
}

std::vector<QuestionIndexFile::Key> KeysOf(const std::vector<Entry>& entries) {
    std::vector<QuestionIndexFile::Key> keys;
    for (const Entry& e : entries)
        keys.push_back({e.Size, e.Crc});
    return keys;
}

// Which slots of an index file hold an entry.
std::vector<bool> TakenSlots(const std::string& index) {
    std::vector<bool> taken;
    for (size_t at = QuestionIndexFile::kHeadBytes;
         at + QuestionIndexFile::kSlotBytes <= index.size(); at += QuestionIndexFile::kSlotBytes)
        taken.push_back(index.compare(at + 8, 4, std::string(4, '\0')) != 0);
    return taken;
}

// An index file of `old` entries, and entries of other keys to add to it.
struct IndexToGrow {
    IndexToGrow(unsigned seed, size_t olds, size_t adds) : rng(seed) {
        old = RandomEntries(rng, olds, 1, taken);
        added = RandomEntries(rng, adds, int32_t(olds) + 1, taken);
        built = QuestionIndexFile::Build(path, old, 1000, int32_t(olds), 7);
    }
    std::vector<Entry> All() const {
        std::vector<Entry> all = old;
        all.insert(all.end(), added.begin(), added.end());
        return all;
    }
    TempDir dir;
    const std::string path = dir.File("questions.idx");
    std::mt19937 rng;
    std::set<uint64_t> taken;
    std::vector<Entry> old, added;
    bool built = false;
};

}  // namespace

// A table of more than one stretch, filled as full as it gets before it grows,
// so that runs of full slots cross the ends of stretches and the end of the
// table: entries added to it in place are found by lookups in one batch and
// one by one alike, and absent keys are not.
TEST(QuestionIndex, BatchedLookupsAndWritesAgreeWithSingleOnes) {
    IndexToGrow t(1, 16000, 6900);
    ASSERT_TRUE(t.built);
    const std::string& path = t.path;
    const std::vector<Entry>& old = t.old;
    const std::vector<Entry>& added = t.added;
    const std::vector<Entry> absent = RandomEntries(t.rng, 20000, 0, t.taken);
    const auto sizeBefore = std::filesystem::file_size(path);
    {
        QuestionIndexFile index(path);
        ASSERT_TRUE(index.Open());
        for (const Entry& e : added)
            index.Add(e);
        // A key the table has already keeps its first record.
        index.Add({old[5].Size, old[5].Crc, 99999});
        ASSERT_TRUE(index.Store(2000, 22900, 9));
    }
    // Written in place, not anew and larger.
    ASSERT_EQ(std::filesystem::file_size(path), sizeBefore);
    const std::vector<bool> slots = TakenSlots(ReadWholeFile(path));
    ASSERT_TRUE(slots.front() && slots.back()) << "no run of full slots over the table's end";

    const std::vector<Entry> all = t.All();
    std::vector<QuestionIndexFile::Key> keys = KeysOf(all);
    const std::vector<QuestionIndexFile::Key> absentKeys = KeysOf(absent);
    keys.insert(keys.end(), absentKeys.begin(), absentKeys.end());
    for (const bool batched : {true, false}) {
        SCOPED_TRACE(batched ? "in one batch" : "one by one");
        QuestionIndexFile index(path);
        ASSERT_TRUE(index.Open());
        EXPECT_EQ(index.FileHead().Count, 22900);
        EXPECT_EQ(index.FileHead().Used, 22900u);
        if (batched)
            index.FindAll(keys);
        for (const Entry& e : all)
            ASSERT_EQ(index.Find(e.Size, e.Crc), e.Number) << e.Size << "/" << e.Crc;
        for (const Entry& e : absent)
            ASSERT_EQ(index.Find(e.Size, e.Crc), 0) << e.Size << "/" << e.Crc;
    }
    // Linear probing fills the same slots whatever the order the entries come
    // in: added a hundred at a time, they take the slots they took at once.
    const std::string steps = t.dir.File("steps.idx");
    ASSERT_TRUE(QuestionIndexFile::Build(steps, old, 1000, 16000, 7));
    for (size_t at = 0; at < added.size(); at += 100) {
        QuestionIndexFile index(steps);
        ASSERT_TRUE(index.Open());
        for (size_t i = at; i < std::min(added.size(), at + 100); ++i)
            index.Add(added[i]);
        ASSERT_TRUE(index.Store(2000, 16000 + int32_t(at), 9));
    }
    EXPECT_EQ(TakenSlots(ReadWholeFile(steps)), slots);
}

namespace {

// What became of an update run in a traced child.
struct TracedRun {
    int Writes = 0;         // writes the child made
    bool Killed = false;    // killed as it was about to make one more
    bool Finished = false;  // ran to its end, and the update succeeded
};

// Runs `update` in a child that this process traces system call by system call,
// and kills the child as it is about to make its write number `killAt` (from 0),
// so that the kill lands between two given writes wherever they fall; a child
// that makes no more writes than that runs to its end.
::testing::AssertionResult RunTraced(const std::function<bool()>& update, int killAt,
                                     TracedRun& run) {
    const pid_t child = fork();
    if (child < 0)
        return ::testing::AssertionFailure() << "fork: " << std::strerror(errno);
    if (child == 0) {
        // Untraced, the stop below would never be ended.
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(2);
        raise(SIGSTOP);
        _exit(update() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return ::testing::AssertionFailure()
               << "the child did not stop to be traced (status " << status << ")";
    }
    // Should this process die, the child goes with it.
    ptrace(PTRACE_SETOPTIONS, child, nullptr,
           reinterpret_cast<void*>(uintptr_t{PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL}));
    int pass = 0;  // a signal of the child's own, handed on
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(uintptr_t(pass))) != 0 ||
            waitpid(child, &status, 0) != child)
            return ::testing::AssertionFailure() << "tracing failed: " << std::strerror(errno);
        pass = 0;
        if (WIFEXITED(status)) {
            run.Finished = WEXITSTATUS(status) == 0;
            if (run.Finished)
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "the update failed (exit code "
                                                 << WEXITSTATUS(status) << ")";
        }
        if (WIFSIGNALED(status))
            return ::testing::AssertionFailure() << "the child died of signal " << WTERMSIG(status);
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pass = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info call{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof call), &call) <= 0)
            return ::testing::AssertionFailure()
                   << "no system call of the child reads: " << std::strerror(errno);
        if (call.op != PTRACE_SYSCALL_INFO_ENTRY || call.entry.nr != SYS_pwrite64)
            continue;
        if (run.Writes == killAt) {
            // At the entry of a call, a kill ends the child before the call runs.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            run.Killed = true;
            return ::testing::AssertionSuccess();
        }
        ++run.Writes;
    }
}

}  // namespace

// An index update killed at any moment leaves either the old index, the new
// one, or one marked as being changed, which is not opened (the base is then
// indexed anew): never a whole head over slots half written. The update is
// killed before each of its writes in turn.
TEST(QuestionIndex, AKilledUpdateIsNeverTrusted) {
    const IndexToGrow t(5, 20000, 20000);
    ASSERT_TRUE(t.built);
    const std::string& path = t.path;
    const std::string pristine = ReadWholeFile(path);
    const auto size = std::filesystem::file_size(path);
    const auto update = [&] {
        QuestionIndexFile index(path);
        if (!index.Open())
            return false;
        for (const Entry& e : t.added)
            index.Add(e);
        return index.Store(2000, 40000, 9);
    };
    TracedRun whole;
    ASSERT_TRUE(RunTraced(update, -1, whole));
    // Updated in place, not written anew.
    ASSERT_EQ(std::filesystem::file_size(path), size);

    const std::vector<Entry> all = t.All();
    const std::vector<QuestionIndexFile::Key> keys = KeysOf(all);
    // Both must be seen, or the checks below may have checked nothing.
    int killedMidStore = 0, opened = 0;
    for (int killAt = 0; killAt <= whole.Writes; ++killAt) {
        SCOPED_TRACE("killed before write " + std::to_string(killAt) + " of " +
                     std::to_string(whole.Writes));
        WriteWholeFile(path, pristine, Durability::Temporary);
        TracedRun run;
        ASSERT_TRUE(RunTraced(update, killAt, run));
        ASSERT_EQ(run.Killed, killAt < whole.Writes);
        if (run.Killed && killAt > 0)
            ++killedMidStore;

        QuestionIndexFile index(path);
        if (!index.Open())
            continue;
        ++opened;
        const bool updated = index.FileHead().Count == 40000;
        if (!updated) {
            ASSERT_EQ(index.FileHead().Count, 20000);
        }
        index.FindAll(keys);
        for (const Entry& e : all)
            ASSERT_EQ(index.Find(e.Size, e.Crc), updated || e.Number <= 20000 ? e.Number : 0)
                << e.Size << "/" << e.Crc;
    }
    EXPECT_GT(killedMidStore, 0) << "no kill landed between two writes of the update";
    EXPECT_GT(opened, 0) << "the index never opened after an update";
}

// Before each run the index is put in one state; the base files must then come
// out as those of a folder whose index is removed before every run, so that the
// whole base is read as it always was.
TEST(QuestionIndex, AnyIndexStateGivesTheBaseAFullReadGives) {
    TempDir dir;
    const std::string temp = dir.File("tmp");
    std::filesystem::create_directory(temp);
    const std::string other = dir.File("other");
    std::filesystem::create_directory(other);
    {
        TestSession s = MakeSession(0, 80, 3, "other base");
        ASSERT_EQ(RunInto(other, temp, s), FinishOutcome::Closed);
    }
    const std::string otherIndex = ReadWholeFile(other + "/questions.idx");

    struct Case {
        const char* name;
        // Changes the index file of a folder (bytes; empty string removes it).
        std::function<void(std::string& index, const BaseFolder& f)> damage;
    };
    const Case cases[] = {
        {"kept", [](std::string&, const BaseFolder&) {}},
        {"removed", [](std::string& index, const BaseFolder&) { index.clear(); }},
        {"one run behind", [](std::string& index, const BaseFolder& f) { index = f.previousIndex; }},
        {"marked as being changed", [](std::string& index, const BaseFolder&) { index[32] = 1; }},
        {"no index magic", [](std::string& index, const BaseFolder&) { index[0] = 'X'; }},
        {"cut in half", [](std::string& index, const BaseFolder&) { index.resize(index.size() / 2); }},
        {"only a head", [](std::string& index, const BaseFolder&) { index.resize(64); }},
        {"tail CRC of other bytes",
         [](std::string& index, const BaseFolder&) { PutInt32At(index, 20, 0x12345678); }},
        {"covering more than the file",
         [](std::string& index, const BaseFolder&) { PutInt32At(index, 12, 1); }},
        {"of another base", [&](std::string& index, const BaseFolder&) { index = otherIndex; }},
    };
    std::vector<BaseFolder> folders;
    for (const Case& c : cases) {
        folders.push_back({dir.File(testnames::CaseName(c.name)), ""});
        std::filesystem::create_directory(folders.back().path);
    }
    const auto sessions = Sessions();
    for (size_t run = 0; run < sessions.size(); ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            BaseFolder& f = folders[i];
            const std::string indexFile = f.path + "/questions.idx";
            const std::string before =
                std::filesystem::exists(indexFile) ? ReadWholeFile(indexFile) : "";
            if (!before.empty()) {
                std::string index = before;
                cases[i].damage(index, f);
                if (index.empty())
                    std::filesystem::remove(indexFile);
                else
                    WriteWholeFile(indexFile, index);
            }
            f.previousIndex = before;
            TestSession s = sessions[run]();
            ASSERT_EQ(RunInto(f.path, temp, s), FinishOutcome::Closed);
        }
        // The folder whose index is removed before every run is the measure.
        const BaseFolder& reference = folders[1];
        for (size_t i = 0; i < std::size(cases); ++i)
            for (const char* file : kBaseFiles)
                EXPECT_EQ(ReadWholeFile(folders[i].path + "/" + file),
                          ReadWholeFile(reference.path + "/" + file))
                    << cases[i].name << ": " << file;
    }
    // The records name the texts a full read finds: the stale CRC found the
    // record of the text it names.
    const ResultBase base = ReadResultBase(ReadWholeFile(folders[0].path + "/veskor.dt3"));
    ASSERT_EQ(base.Records.size(), 7u);
    EXPECT_EQ(base.Records[2].Entries[0].TextIndex, 6);
    EXPECT_EQ(base.Records[2].Entries[1].TextIndex, 61);
}

// An index whose slots were lost while its head stayed whole is a fault the head
// cannot show: lookups then miss and texts are added again, but no record is
// ever given the number of another text.
TEST(QuestionIndex, AZeroedTableNeverGivesAWrongNumber) {
    TempDir dir;
    const std::string program = dir.File("p"), temp = dir.File("t");
    std::filesystem::create_directory(program);
    std::filesystem::create_directory(temp);
    TestSession first = MakeSession(0, 20, 2, "z");
    ASSERT_EQ(RunInto(program, temp, first), FinishOutcome::Closed);
    std::string index = ReadWholeFile(program + "/questions.idx");
    std::fill(index.begin() + 64, index.end(), '\0');
    WriteWholeFile(program + "/questions.idx", index);
    TestSession again = MakeSession(0, 20, 2, "z");
    ASSERT_EQ(RunInto(program, temp, again), FinishOutcome::Closed);
    const std::string texts = ReadWholeFile(program + "/questions.dat");
    std::vector<std::string> bodies;
    ScanQuestionsBase(texts, [&](int32_t, uint32_t, std::string_view body) {
        bodies.emplace_back(body);
    });
    const ResultBase base = ReadResultBase(ReadWholeFile(program + "/veskor.dt3"));
    ASSERT_EQ(base.Records.size(), 2u);
    for (const FullResultRecord& r : base.Records)
        for (size_t i = 0; i < r.Entries.size(); ++i)
            EXPECT_EQ(bodies.at(size_t(r.Entries[i].TextIndex - 1)),
                      again.SelectedQuestions[i]->Body);
}

// The record goes at the end of the file that is there: the earlier records are
// not rewritten, and the file stays the same file.
TEST(QuestionIndex, TheRecordIsAppendedToTheFileInPlace) {
    TempDir dir;
    const std::string program = dir.File("p"), temp = dir.File("t");
    std::filesystem::create_directory(program);
    std::filesystem::create_directory(temp);
    TestSession first = MakeSession(0, 5);
    ASSERT_EQ(RunInto(program, temp, first), FinishOutcome::Closed);
    const std::string file = program + "/veskor.dt3";
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const std::string old = ReadWholeFile(file);
    TestSession second = MakeSession(0, 5, 3, "second");
    ASSERT_EQ(RunInto(program, temp, second), FinishOutcome::Closed);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    const std::string now = ReadWholeFile(file);
    ASSERT_GT(now.size(), old.size());
    EXPECT_EQ(now.substr(0, old.size()), old);
    EXPECT_EQ(ReadResultBase(now).Records.size(), 2u);
}
