// The book record's append at the end of a test, into a key that already holds n
// results: one locked change of the registry against the three separate writes the
// same update takes value by value.
#include "common/ResultFiles.h"
#include "platform/Registry.h"
#include "testing/core/ResultsWriter.h"
#include "testing/ui/FinishSink.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

const std::string kKey = BookResultKey("Bench");

// Builds one serialized book record through AppendBookResult. Scored cycles through 0 to 9 out of
// 10, so Entry(13) scores 3.
std::string Entry(int i) {
    BookResultRecord r;
    r.ExamineeName = "Examinee " + std::to_string(i);
    r.TestTitle = "A test of some length in its title";
    r.Scored = i % 10;
    r.Possible = 10;
    r.QuestionCount = 10;
    r.GradeText = "good";
    std::string e;
    AppendBookResult(e, r);
    return e;
}

struct Fixture {
    // Points XDG_CONFIG_HOME at a folder inside the fixture's own temp dir before any Registry is
    // made, overwriting any value already set (last argument 1).
    Fixture() { ::setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1); }
    void Fill(int n) {
        buffer.clear();
        for (int i = 0; i < n; ++i)
            buffer += Entry(i);
        count = n;
    }
    // Puts the count, length and buffer back to their filled state, so every timed append starts
    // from a key holding exactly n entries; without it the buffer would grow by one entry per
    // iteration.
    void Reset(Registry& reg) {
        reg.OpenKey(kKey, true);
        reg.WriteInteger("ResultCnt", count);
        reg.WriteInteger("ResultLength", int32_t(buffer.size()));
        reg.WriteBinaryData("ResultBuffer", buffer);
    }
    TempDir dir;
    std::string buffer;
    int32_t count = 0;
};

void BM_AppendOneChange(benchmark::State& state) {
    Fixture fx;
    fx.Fill(int(state.range(0)));
    Registry reg;
    const std::string entry = Entry(1);
    for (auto _ : state) {
        // The reset runs with the clock paused, so only the append itself is timed.
        state.PauseTiming();
        fx.Reset(reg);
        state.ResumeTiming();
        AppendBookResultToRegistry(reg, kKey, entry);
    }
}

void BM_AppendValueByValue(benchmark::State& state) {
    Fixture fx;
    fx.Fill(int(state.range(0)));
    Registry reg;
    const std::string entry = Entry(1);
    for (auto _ : state) {
        state.PauseTiming();
        fx.Reset(reg);
        state.ResumeTiming();
        reg.OpenKey(kKey, true);
        reg.WriteInteger("ResultCnt", reg.ReadInteger("ResultCnt") + 1);
        const int32_t length = reg.ReadInteger("ResultLength");
        // Reads the whole stored buffer, cuts it to the stored length, then appends. This path
        // makes three writes (count, buffer, length) against the single call above.
        std::string joined = reg.ReadBinaryData("ResultBuffer").substr(0, size_t(length)) + entry;
        reg.WriteBinaryData("ResultBuffer", joined);
        reg.WriteInteger("ResultLength", int32_t(joined.size()));
    }
}

// Each argument is the number of entries already in the key: 10, 1,000 or 10,000.
BENCHMARK(BM_AppendOneChange)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendValueByValue)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
