// Start-up time of the testing window: from the program's start to the first
// question painted, for tests of 100, 2,000 and 20,000 questions, against a
// bare window of the same size showing one label. Both are whole program
// starts (bench_startup_probe), each in a fresh process with fresh settings
// and temp folders, alternated run by run; the counters give both sides'
// medians and spread, their ratio and the peak memory (bench/ProcessBench.h).
// QUORVEL_BENCH_DISPLAY=:N runs both sides on that X display instead of
// offscreen.

#include "bench/ProcessBench.h"
#include "common/Cp1251.h"
#include "common/comtypes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestStreamWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace teststream;

namespace {

constexpr int kGroups = 20;

std::string Cp(const std::string& utf8) { return Utf8ToCp1251(utf8); }

// A training test (no sign-in) of `questions` choice questions in 20 groups,
// with a paragraph of body text each, every question taken.
std::string LargeTest(int questions) {
    const int perGroup = questions / kGroups;
    TestSpec t;
    t.Title = Cp("Проверка запуска");
    t.Mode = 2;
    t.FinishRule = 1;
    int id = 1;
    for (int g = 0; g < kGroups; ++g) {
        GroupSpec group;
        group.GroupTitle = group.SectionName = Cp("Раздел " + std::to_string(g + 1));
        group.FixedSelection = 1;
        for (int i = 0; i < perGroup; ++i, ++id) {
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
        group.SelectionData = std::string(size_t(perGroup), '\x01');
        t.Groups.push_back(std::move(group));
    }
    return WriteTestStream(t);
}

// The test files, one per size, written once.
class Fixture {
public:
    Fixture() { std::filesystem::create_directories(dir_.File("prog")); }
    std::string Test(int questions) {
        auto it = tests_.find(questions);
        if (it == tests_.end()) {
            const std::string path = dir_.File("test" + std::to_string(questions) + ".bin");
            WriteWholeFile(path, LargeTest(questions));
            it = tests_.emplace(questions, path).first;
        }
        return it->second;
    }
    std::string ProgramFolder() const { return dir_.File("prog") + "/"; }
    std::string PeakFile() const { return dir_.File("peak"); }

private:
    TempDir dir_;
    std::map<int, std::string> tests_;
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

// Runs the probe with args in a fresh settings/temp/runtime folder.
procbench::Run RunProbe(const std::vector<std::string>& args) {
    TempDir home;
    const std::string config = home.File("config"), tmp = home.File("tmp"), run = home.File("run");
    for (const auto& d : {config, tmp, run})
        std::filesystem::create_directories(d);
    // Qt wants the runtime folder private to its owner.
    std::filesystem::permissions(run, std::filesystem::perms::owner_all);
    std::vector<std::string> argv{STARTUP_PROBE};
    argv.insert(argv.end(), args.begin(), args.end());
    // Offscreen unless QUORVEL_BENCH_DISPLAY names an X display (a virtual
    // X server, say): both sides then start on it.
    std::vector<std::pair<std::string, std::string>> env{
        {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_CONFIG_HOME", config}, {"TMPDIR", tmp},
        {"XDG_RUNTIME_DIR", run}};
    if (const char* display = std::getenv("QUORVEL_BENCH_DISPLAY"); display && *display) {
        env[0].second = "xcb";
        env.emplace_back("DISPLAY", display);
    }
    return procbench::Start(argv, env, Shared().PeakFile());
}

// One row: the testing window with range(0) questions against the bare window.
void BM_StartupFirstQuestion(benchmark::State& state) {
    const int questions = int(state.range(0));
    const std::string test = Shared().Test(questions);
    procbench::Compare(
        state, [&] { return RunProbe({"veskor", test, Shared().ProgramFolder()}); },
        [] { return RunProbe({"bare"}); }, 1.5);
    state.counters["questions"] = questions;
}
BENCHMARK(BM_StartupFirstQuestion)
    ->Arg(100)
    ->Arg(2000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
