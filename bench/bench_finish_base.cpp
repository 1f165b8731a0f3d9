// FinishTest's writing of a 2,000-question credit test into a local base that
// already holds 0, 10,000, 100,000 or 1,000,000 question texts (and their index,
// as the run before left it). Every iteration starts from the same base: the
// three base files are cut back and the index put back between iterations, so
// that each one adds the same 2,000 new texts. The goal: at a million texts no
// more than twice the time into an empty base.
#include "common/CRCUnit.h"
#include "common/ResultFiles.h"
#include "testing/core/ResultsBase.h"
#include "testing/core/ResultsWriter.h"
#include "tests/results/ResultsFixture.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

using namespace results_fixture;

namespace {

constexpr int kQuestions = 2000;
constexpr int kBaseRecords = 50;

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

void BM_FinishTest_Base(benchmark::State& state) {
    const int texts = static_cast<int>(state.range(0));
    TestOptions options;
    options.TestVersion = 20068;
    Base* base = texts > 0 ? &BaseOf(texts) : nullptr;
    for (auto _ : state) {
        state.PauseTiming();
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
        state.ResumeTiming();

        const FinishOutcome outcome = FinishTestCore(session, options, ctx, sink);
        benchmark::DoNotOptimize(outcome);

        state.PauseTiming();
        if (outcome != FinishOutcome::Closed)
            state.SkipWithError("FinishTest did not store its record");
        state.ResumeTiming();
    }
    state.counters["texts"] = texts;
}

}  // namespace

BENCHMARK(BM_FinishTest_Base)
    ->Arg(0)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(9)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) {
                            return *std::min_element(v.begin(), v.end());
                        })
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) {
                            return *std::max_element(v.begin(), v.end());
                        })
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
