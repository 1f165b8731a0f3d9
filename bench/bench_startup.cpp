// Start-up time of the testing window: from the program's start to the first of
// 2,000 embedded questions painted, against a bare window of the same size
// showing one label. Both are whole program starts (bench_startup_probe), timed
// from fork to exit, on the offscreen platform. The pair benchmark alternates the
// two so that both see the same machine load and reports their ratio.

#include "common/Cp1251.h"
#include "common/comtypes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestStreamWriter.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace teststream;

namespace {

constexpr int kGroups = 20;
constexpr int kPerGroup = 100;

std::string Cp(const std::string& utf8) { return Utf8ToCp1251(utf8); }

// A training test (no sign-in) of 2,000 choice questions with a paragraph of
// body text each, every question taken.
std::string LargeTest() {
    TestSpec t;
    t.Title = Cp("Проверка запуска");
    t.Mode = 2;
    t.FinishRule = 1;
    int id = 1;
    for (int g = 0; g < kGroups; ++g) {
        GroupSpec group;
        group.GroupTitle = group.SectionName = Cp("Раздел " + std::to_string(g + 1));
        group.FixedSelection = 1;
        for (int i = 0; i < kPerGroup; ++i, ++id) {
            QuestionSpec q = ChoiceQuestion(id, {{Cp("Первый вариант ответа"), 1},
                                                 {Cp("Второй вариант ответа"), 0},
                                                 {Cp("Третий вариант ответа"), 0},
                                                 {Cp("Четвёртый вариант ответа"), 0}});
            q.Caption = Cp("Вопрос " + std::to_string(id));
            std::string body = Cp("Вопрос " + std::to_string(id) + ". ");
            for (int k = 0; k < 6; ++k)
                body += Cp("Какое из утверждений о рассматриваемом явлении верно? ");
            q.Body = Bz(Rtf(body));
            group.Questions.push_back(std::move(q));
        }
        group.SelectionData = std::string(kPerGroup, '\x01');
        t.Groups.push_back(std::move(group));
    }
    return WriteTestStream(t);
}

class Fixture {
public:
    Fixture() {
        test_ = dir_.File("test.bin");
        WriteWholeFile(test_, LargeTest());
        std::filesystem::create_directories(dir_.File("prog"));
    }
    std::string Test() const { return test_; }
    std::string ProgramFolder() const { return dir_.File("prog") + "/"; }

private:
    TempDir dir_;
    std::string test_;
};

const Fixture& Shared() {
    static const Fixture f;
    return f;
}

// Runs the probe with args in a fresh settings/temp/runtime folder; seconds from
// fork to its exit, or a negative value when it did not reach its goal.
double RunProbe(const std::vector<std::string>& args) {
    TempDir home;
    const std::string config = home.File("config"), tmp = home.File("tmp"), run = home.File("run");
    for (const auto& d : {config, tmp, run})
        std::filesystem::create_directories(d);
    // Qt wants the runtime folder private to its owner.
    std::filesystem::permissions(run, std::filesystem::perms::owner_all);
    std::vector<std::string> argvStore{STARTUP_PROBE};
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("TMPDIR", tmp.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

std::vector<std::string> BareArgs() { return {"bare"}; }
std::vector<std::string> VeskorArgs() {
    return {"veskor", Shared().Test(), Shared().ProgramFolder()};
}

void Timed(benchmark::State& state, const std::vector<std::string>& args) {
    for (auto _ : state) {
        const double s = RunProbe(args);
        if (s < 0) {
            state.SkipWithError("the probe did not reach its window");
            return;
        }
        state.SetIterationTime(s);
    }
}

void BM_BareWindowFirstPaint(benchmark::State& state) { Timed(state, BareArgs()); }
BENCHMARK(BM_BareWindowFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_VeskorFirstQuestion2000(benchmark::State& state) {
    Shared();
    Timed(state, VeskorArgs());
}
BENCHMARK(BM_VeskorFirstQuestion2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

// Both in turn; the time is the testing window's, the counters give both means
// and their ratio (the goal is at most 1.5).
void BM_VeskorOverBare(benchmark::State& state) {
    Shared();
    double bare = 0, veskor = 0;
    for (auto _ : state) {
        const double b = RunProbe(BareArgs());
        const double v = RunProbe(VeskorArgs());
        if (b < 0 || v < 0) {
            state.SkipWithError("the probe did not reach its window");
            return;
        }
        bare += b;
        veskor += v;
        state.SetIterationTime(v);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bare_ms"] = 1000 * bare / n;
    state.counters["veskor_ms"] = 1000 * veskor / n;
    state.counters["ratio"] = veskor / bare;
}
BENCHMARK(BM_VeskorOverBare)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
