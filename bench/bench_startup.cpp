// Start-up time of the testing window: from the program's start to the first
// question painted, for tests of 100, 2,000 and 20,000 questions in 20 groups
// that name them, and of 20,000 in one group that takes them at random by
// percent (shape 1; the second argument), against a bare window of the same size showing one label. Both are whole program
// starts, each in a fresh process with fresh settings and temp folders,
// alternated run by run; the counters give both sides' medians and spread,
// their ratio and the peak memory (bench/ProcessBench.h).
//
// BM_StartupFirstQuestion starts the probe (bench_startup_probe), which
// builds the testing window itself and stops at the paint in its own process,
// offscreen (QUORVEL_BENCH_DISPLAY=:N: on that X display).
// BM_StartupOnScreen starts the program itself, `veskor` with the test in its
// resources as the textbook hands it over, on an X display, and stops when
// the first question is on the screen (bench/ScreenBench.h); the bare window
// is timed the same way.

#include "bench/ProcessBench.h"
#include "bench/ScreenBench.h"
#include "bench/StartupTest.h"
#include "common/HandOff.h"
#include "common/comtypes.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The test files, one per size, written once.
class Fixture {
public:
    Fixture() { std::filesystem::create_directories(dir_.File("prog")); }
    std::string Test(int questions, startuptest::Shape shape) {
        const std::string name = "test" + std::to_string(questions) + "-" +
                                 std::to_string(int(shape));
        auto it = tests_.find(name);
        if (it == tests_.end()) {
            const std::string path = dir_.File(name + ".bin");
            WriteWholeFile(path, startuptest::LargeTest(questions, shape));
            it = tests_.emplace(name, path).first;
        }
        return it->second;
    }
    std::string ProgramFolder() const { return dir_.File("prog") + "/"; }
    // The testing module carrying the test as the textbook leaves it.
    std::string Program(int questions, startuptest::Shape shape) {
        const std::string name = "bin" + std::to_string(questions) + "-" +
                                 std::to_string(int(shape));
        auto it = programs_.find(name);
        if (it == programs_.end()) {
            const std::string folder = dir_.File(name);
            std::filesystem::create_directories(folder);
            const std::string path = folder + "/" + handoff::kTestingModuleFile;
            startuptest::WriteHandedProgram(VESKOR_PROGRAM,
                                            ReadWholeFile(Test(questions, shape)), path);
            it = programs_.emplace(name, path).first;
        }
        return it->second;
    }
    std::string PeakFile() const { return dir_.File("peak"); }

private:
    TempDir dir_;
    std::map<std::string, std::string> tests_;
    std::map<std::string, std::string> programs_;
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

// Runs the probe with args in fresh folders: offscreen unless
// QUORVEL_BENCH_DISPLAY names an X display (a virtual X server, say), on which
// both sides then start.
procbench::Run RunProbe(const std::vector<std::string>& args) {
    procbench::FreshFolders home;
    std::vector<std::string> argv{STARTUP_PROBE};
    argv.insert(argv.end(), args.begin(), args.end());
    const char* display = std::getenv("QUORVEL_BENCH_DISPLAY");
    return procbench::Start(argv, home.Env(display ? display : ""), Shared().PeakFile());
}

startuptest::Shape ShapeOf(const benchmark::State& state) {
    return state.range(1) == 1 ? startuptest::Shape::RandomGroup : startuptest::Shape::NamedGroups;
}

// One row: the testing window with range(0) questions of shape range(1)
// against the bare window.
void BM_StartupFirstQuestion(benchmark::State& state) {
    const int questions = int(state.range(0));
    const std::string test = Shared().Test(questions, ShapeOf(state));
    procbench::Compare(
        state, [&] { return RunProbe({"veskor", test, Shared().ProgramFolder()}); },
        [] { return RunProbe({"bare"}); }, 1.5);
    state.counters["questions"] = questions;
}
BENCHMARK(BM_StartupFirstQuestion)
    ->ArgNames({"questions", "shape"})
    ->Args({100, 0})
    ->Args({2000, 0})
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One row: `veskor` with range(0) questions of shape range(1) in its
// resources against the bare window, both until they are on the screen.
void BM_StartupOnScreen(benchmark::State& state) {
    if (!screenbench::Shared().Ok()) {
        state.SkipWithError("no X display (Xvfb) to show the programs on");
        return;
    }
    const int questions = int(state.range(0));
    const std::string program = Shared().Program(questions, ShapeOf(state));
    char colour[8];
    std::snprintf(colour, sizeof colour, "%06X", unsigned(startuptest::kQuestionColour));
    procbench::Compare(
        state,
        [&] { return screenbench::StartUntilShown({program}, startuptest::kQuestionColour); },
        [&] {
            return screenbench::StartUntilShown({STARTUP_PROBE, "bare", colour},
                                                startuptest::kQuestionColour);
        },
        1.5);
    state.counters["questions"] = questions;
}
BENCHMARK(BM_StartupOnScreen)
    ->ArgNames({"questions", "shape"})
    ->Args({2000, 0})
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
