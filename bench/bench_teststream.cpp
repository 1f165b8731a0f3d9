// Opening a 2,000-question test stream against its floor: the bzip2 decompression
// the opening cannot avoid (information and every explanation) plus one copy of
// the stream's bytes. Prints the ratio of the two and the opening's peak heap use
// relative to the stream size.

#include "common/RandomGen.h"
#include "common/Tbzip2.h"
#include "common/comtypes.h"
#include "testing/core/TestOpening.h"
#include "tests/support/TestStreamWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

// Heap accounting for the memory figure: every operator new of the program.
namespace {
std::atomic<size_t> gLive{0};
std::atomic<size_t> gPeak{0};

void Count(size_t n) {
    const size_t live = gLive.fetch_add(n) + n;
    size_t peak = gPeak.load();
    while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
    }
}
}  // namespace

// The replacement pair below frees what it allocated itself; GCC cannot see that
// through the inlined new expressions of the library and warns.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
    void* p = std::malloc(n + 16);
    if (!p)
        throw std::bad_alloc();
    *static_cast<size_t*>(p) = n;
    Count(n);
    return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
    if (!p)
        return;
    char* base = static_cast<char*>(p) - 16;
    gLive.fetch_sub(*reinterpret_cast<size_t*>(base));
    std::free(base);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void* operator new[](size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

namespace {

using namespace teststream;

constexpr int kQuestions = 2000;

// Words that make rich text compress about as well as real question texts.
std::string Prose(uint32_t seed, size_t words) {
    static const char* vocab[] = {"\xEE\xF2\xE2\xE5\xF2", "\xE2\xEE\xEF\xF0\xEE\xF1",
                                  "\xF1\xE8\xF1\xF2\xE5\xEC\xE0", "\xF4\xF3\xED\xEA\xF6\xE8\xFF",
                                  "\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5", "data", "model", "table",
                                  "\\b", "\\b0", "\\par", "\\i", "\\i0", "stream", "value"};
    std::string s;
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < words; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s += vocab[x % (sizeof vocab / sizeof *vocab)];
        s += ' ';
        if (x % 7 == 0)
            s += std::to_string(x % 1000) + ' ';
    }
    return s;
}

struct Fixture {
    std::string stream;
    std::vector<std::string> compressed;  // the blocks the opening must decompress
};

const Fixture& GetFixture() {
    static const Fixture f = [] {
        Fixture fx;
        TestSpec spec;
        spec.Mode = 2;
        spec.ShuffleVariants = 1;
        spec.Information = Bz(Rtf(Prose(1, 300)));
        fx.compressed.push_back(spec.Information);
        const int groups = 10;
        int32_t id = 1;
        for (int g = 0; g < groups; ++g) {
            GroupSpec gs;
            gs.SectionName = "Section " + std::to_string(g);
            gs.FixedSelection = 1;
            gs.GroupKind = g % 2 ? 316 : 312;
            for (int i = 0; i < kQuestions / groups; ++i, ++id) {
                QuestionSpec q;
                switch (id % 4) {
                case 0:
                    q = ChoiceQuestion(id, {{"one", 1}, {"two", 0}, {"three", 0}, {"four", 1},
                                            {"five", 0}}, 4);
                    break;
                case 1:
                    q = OrderingQuestion(id, {"first", "second", "third", "fourth", "fifth"});
                    break;
                case 2:
                    q = MatchingQuestion(id, {"a\r\nb\r\nc\r\nd\r\n", "1\r\n2\r\n3\r\n4\r\n5\r\n"},
                                         {{0, 1, 0}, {1, 0, 0}, {2, 3, 0}, {3, 2, 0}});
                    break;
                default:
                    q = TypedQuestion(id, "[](answer)\r\n[](second)\r\n");
                    break;
                }
                q.Body = Bz(Rtf(Prose(id, 150)));
                q.Explanation = Bz(Rtf(Prose(id + 100000, 80)));
                fx.compressed.push_back(q.Explanation);
                gs.Questions.push_back(q);
                gs.SelectionData.push_back('\1');
            }
            spec.Groups.push_back(gs);
        }
        fx.stream = WriteTestStream(spec);
        return fx;
    }();
    return f;
}

void OpenOnce(const Fixture& f) {
    TMemoryStream s(f.stream);
    TestSession session;
    TestOptions options;
    const auto r = OpenTestStream(s, session, options);
    benchmark::DoNotOptimize(r.Status);
    benchmark::DoNotOptimize(session.SelectedQuestions.data());
}

void FloorOnce(const Fixture& f) {
    std::string copy = f.stream;
    benchmark::DoNotOptimize(copy.data());
    for (const auto& c : f.compressed) {
        std::string plain = Tbzip2::Decompress(c);
        benchmark::DoNotOptimize(plain.data());
    }
}

template <typename F>
double ThreadSeconds(F&& f) {
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    f();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    return static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_OpenTestStream(benchmark::State& state) {
    const Fixture& f = GetFixture();
    RandomGen::Instance().Seed(1);
    for (auto _ : state) {
        TMemoryStream s(f.stream);
        TestSession session;
        TestOptions options;
        const auto r = OpenTestStream(s, session, options);
        if (!r.Ok())
            state.SkipWithError(r.Detail.c_str());
        benchmark::DoNotOptimize(session.SelectedQuestions.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.stream.size()));
}

void BM_Floor(benchmark::State& state) {
    const Fixture& f = GetFixture();
    for (auto _ : state) {
        std::string copy = f.stream;
        benchmark::DoNotOptimize(copy.data());
        for (const auto& c : f.compressed) {
            std::string plain = Tbzip2::Decompress(c);
            benchmark::DoNotOptimize(plain.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.stream.size()));
}

BENCHMARK(BM_OpenTestStream)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the per-iteration times so that the ratio can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const Fixture& f = GetFixture();

    // Peak heap of one opening, above what was live before it.
    size_t peakAbove = 0;
    {
        RandomGen::Instance().Seed(1);
        TMemoryStream s(f.stream);
        const size_t base = gLive.load();
        gPeak.store(base);
        TestSession session;
        TestOptions options;
        const auto r = OpenTestStream(s, session, options);
        peakAbove = gPeak.load() - base;
        std::printf("stream %zu bytes, %d questions, opened: %s, %zu taken\n", f.stream.size(),
                    kQuestions, r.Ok() ? "yes" : r.Detail.c_str(),
                    session.SelectedQuestions.size());
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double open = reporter.times["BM_OpenTestStream/min_time:2.000"];
    const double floor = reporter.times["BM_Floor/min_time:2.000"];
    if (open > 0 && floor > 0)
        std::printf("open / floor = %.3f (goal <= 1.3)\n", open / floor);

    // On a busy machine the two runs above see different loads; rounds that
    // alternate the two, timed in thread CPU time, compare them under the same one.
    std::vector<double> openTimes, floorTimes;
    for (int round = 0; round < 21; ++round) {
        floorTimes.push_back(ThreadSeconds([&] { FloorOnce(f); }));
        openTimes.push_back(ThreadSeconds([&] { OpenOnce(f); }));
    }
    std::printf("alternating rounds, median thread CPU time: open %.1f ms, floor %.1f ms, "
                "open / floor = %.3f\n",
                Median(openTimes) * 1e3, Median(floorTimes) * 1e3,
                Median(openTimes) / Median(floorTimes));
    std::printf("peak heap of one opening = %.2f x stream size (goal <= 10), "
                "plus libbz2's own state of about 0.5 MB while a block decompresses\n",
                static_cast<double>(peakAbove) / static_cast<double>(f.stream.size()));
    benchmark::Shutdown();
    return 0;
}
