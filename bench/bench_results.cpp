// FinishTest's writing for a 2,000-question credit test: into an empty local base
// and into one that already holds 100,000 question texts (and the records of the
// 50 tests they came from). The lookups in the full base must not cost a pass over
// the base per question.

#include "common/CRCUnit.h"
#include "common/ResultFiles.h"
#include "testing/core/ResultsWriter.h"
#include "tests/results/ResultsFixture.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <filesystem>

using namespace results_fixture;

namespace {

constexpr int kQuestions = 2000;
constexpr int kBaseTexts = 100000;
constexpr int kBaseRecords = 50;

std::string BodyText(const std::string& prefix, int i) {
    // Compressed bodies are opaque to the writer; their size is what matters.
    return prefix + std::to_string(i) + std::string(static_cast<size_t>(250 + i % 100), 'q');
}

// A base folder built once per process.
const std::string& FullBaseFolder() {
    static TempDir dir;
    static bool built = false;
    if (!built) {
        std::string texts, names, records = ResultBaseHeaderBytes();
        for (int i = 0; i < kBaseTexts; ++i)
            texts += QuestionTextRecordBytes(BodyText("old ", i));
        for (int i = 0; i < 60; ++i)
            names += SectionNameRecordBytes("Old section " + std::to_string(i));
        FullResultRecord r;
        r.ExamineeName = "Someone";
        for (int i = 0; i < kQuestions; ++i) {
            QuestionResultEntry e;
            e.TextIndex = i + 1;
            e.SectionIndex = 1 + i % 60;
            e.Answer = "answer";
            r.Entries.push_back(e);
        }
        const std::string rec = ResultBaseRecordBytes(r);
        for (int i = 0; i < kBaseRecords; ++i)
            records += rec;
        WriteWholeFile(dir.File("questions.dat"), texts);
        WriteWholeFile(dir.File("groups.dat"), names);
        WriteWholeFile(dir.File("veskor.dt3"), records);
        built = true;
    }
    return dir.Path();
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

void RunFinish(benchmark::State& state, bool fullBase) {
    TestSession session = BenchSession();
    TestOptions options;
    options.TestVersion = 20068;
    for (auto _ : state) {
        state.PauseTiming();
        TempDir dir;
        const std::string program = dir.File("prog"), temp = dir.File("tmp");
        if (fullBase)
            std::filesystem::copy(FullBaseFolder(), program);
        else
            std::filesystem::create_directory(program);
        std::filesystem::create_directory(temp);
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
}

void BM_FinishTest_EmptyBase(benchmark::State& state) { RunFinish(state, false); }
void BM_FinishTest_FullBase(benchmark::State& state) { RunFinish(state, true); }

}  // namespace

BENCHMARK(BM_FinishTest_EmptyBase)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_FinishTest_FullBase)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

BENCHMARK_MAIN();
