// FinishTest's writing of a 2,000-question credit test into a local base that
// already holds 10,000, 100,000 or 1,000,000 question texts (and their index,
// as the run before left it), against the same run into an empty base. Every
// run into a full base starts from the same base: the three base files are cut
// back and the index put back before it, so that each one adds the same 2,000
// new texts. The goal: at a million texts no more than twice the time into an
// empty base.
//
// The two sides alternate in this one process (bench/ProcessBench.h: one
// uncounted run of each, then QUORVEL_BENCH_RUNS pairs), and every base is
// built before the first timed run, so that both sides find the heap and the
// page cache alike; a side measured alone first would meet a fresh heap and
// pay its page faults. The row gives each side's median and quartiles and the
// ratio of the medians.
#include "bench/ProcessBench.h"
#include "common/CRCUnit.h"
#include "common/ResultFiles.h"
#include "testing/core/ResultsBase.h"
#include "testing/core/ResultsWriter.h"
#include "tests/results/ResultsFixture.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

using namespace results_fixture;

namespace {

constexpr int kQuestions = 2000;
constexpr int kBaseRecords = 50;
constexpr int kBaseSizes[] = {10000, 100000, 1000000};

std::string BodyText(const std::string& prefix, int i) {
    // Compressed bodies are opaque to the writer; their size is what matters.
    return prefix + std::to_string(i) + std::string(static_cast<size_t>(250 + i % 100), 'q');
}

TestSession BenchSession() {
    TestSession s = MakeSession(0, kQuestions, 40);
    for (int i = 0; i < kQuestions; ++i) {
        Question& q = *s.SelectedQuestions[static_cast<size_t>(i)];
        q.Body = BodyText("new ", i);
        q.BodyCrc = Crc32(q.Body);
    }
    return s;
}

// A base of n texts with its index, built once per process and size.
struct Base {
    TempDir dir;
    std::map<std::string, uintmax_t> sizes;  // of the three base files
    std::string index;
};

Base& BaseOf(int n) {
    static std::map<int, std::unique_ptr<Base>> bases;
    auto& slot = bases[n];
    if (slot)
        return *slot;
    slot = std::make_unique<Base>();
    Base& b = *slot;
    {
        std::ofstream texts(b.dir.File("questions.dat"), std::ios::binary);
        for (int i = 0; i < n; ++i)
            texts << QuestionTextRecordBytes(BodyText("old ", i));
    }
    std::string names, records = ResultBaseHeaderBytes();
    for (int i = 0; i < 60; ++i)
        names += SectionNameRecordBytes("Old section " + std::to_string(i));
    FullResultRecord r;
    r.ExamineeName = "Someone";
    for (int i = 0; i < kQuestions; ++i) {
        QuestionResultEntry e;
        e.TextIndex = 1 + i % std::max(n, 1);
        e.SectionIndex = 1 + i % 60;
        e.Answer = "answer";
        r.Entries.push_back(e);
    }
    const std::string rec = ResultBaseRecordBytes(r);
    for (int i = 0; i < kBaseRecords; ++i)
        records += rec;
    WriteWholeFile(b.dir.File("groups.dat"), names);
    WriteWholeFile(b.dir.File("veskor.dt3"), records);
    {
        // The index, as a run over this base leaves it.
        ResultsBase base(b.dir.Path());
        base.Commit(nullptr);
    }
    for (const char* f : {"questions.dat", "groups.dat", "veskor.dt3"})
        b.sizes[f] = std::filesystem::file_size(b.dir.File(f));
    b.index = ReadWholeFile(b.dir.File("questions.idx"));
    return b;
}

void Restore(Base& b) {
    for (const auto& [f, size] : b.sizes)
        std::filesystem::resize_file(b.dir.File(f), size);
    WriteWholeFile(b.dir.File("questions.idx"), b.index);
}

// One FinishTest run, into base (null: an empty base in a folder of its own);
// only the run itself is timed.
procbench::Run FinishInto(Base* base) {
    TestOptions options;
    options.TestVersion = 20068;
    TestSession session = BenchSession();
    TempDir dir;
    const std::string temp = dir.File("tmp");
    std::filesystem::create_directory(temp);
    std::string program = dir.File("prog");
    if (base) {
        Restore(*base);
        program = base->dir.Path();
    } else {
        std::filesystem::create_directory(program);
    }
    FinishTestContext ctx;
    ctx.ProgramFolder = program;
    ctx.TempFolder = temp;
    RecordingSink sink;
    const auto start = std::chrono::steady_clock::now();
    const FinishOutcome outcome = FinishTestCore(session, options, ctx, sink);
    procbench::Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = outcome == FinishOutcome::Closed;
    return run;
}

// One row: range(0) texts in the base, against an empty base.
void BM_FinishTest_Base(benchmark::State& state) {
    const int texts = static_cast<int>(state.range(0));
    for (const int n : kBaseSizes)
        BaseOf(n);
    Base& base = BaseOf(texts);
    procbench::Compare(
        state, [&] { return FinishInto(&base); }, [] { return FinishInto(nullptr); }, 2.0);
    // Nothing here is a program of its own: no peak memory to give.
    state.counters.erase("ours_MB");
    state.counters.erase("ref_MB");
    state.counters["texts"] = texts;
}

}  // namespace

BENCHMARK(BM_FinishTest_Base)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
