#pragma once
// Whole program starts measured as a user meets them: each run is a fresh
// process, timed from fork to its exit (the probes exit at the moment that
// counts), our side and its reference alternated run by run so that both see
// the same machine load, reported as medians with their spread.
//
// The number of pairs is QUORVEL_BENCH_RUNS (default 15). One run of each side
// goes first and is not counted: it brings the files into the page cache. The
// probes' output is dropped unless QUORVEL_BENCH_VERBOSE is set.

#include "bench/ProbePeak.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace procbench {

// One program start: the wall time to its exit and its peak resident memory,
// as the probe wrote it (VmHWM of /proc/self/status, in kB; 0 when unknown).
struct Run {
    bool ok = false;
    double seconds = 0;
    double peakKb = 0;
};

inline double ReadPeak(const std::string& file) {
    std::ifstream in(file);
    double kb = 0;
    in >> kb;
    return kb;
}

// Fresh settings, temp, runtime and home folders for one start, gone with it.
class FreshFolders {
public:
    FreshFolders() {
        for (const auto& d : {Config(), Temp(), Runtime()})
            std::filesystem::create_directories(d);
        // Qt wants the runtime folder private to its owner.
        std::filesystem::permissions(Runtime(), std::filesystem::perms::owner_all);
    }
    std::string Config() const { return dir_.File("config"); }
    std::string Temp() const { return dir_.File("tmp"); }
    std::string Runtime() const { return dir_.File("run"); }
    const std::string& Path() const { return dir_.Path(); }

    // The programs' environment with these folders: on the X display when
    // one is named, else offscreen.
    std::vector<std::pair<std::string, std::string>> Env(const std::string& display = {}) const {
        std::vector<std::pair<std::string, std::string>> env{
            {"QT_QPA_PLATFORM", display.empty() ? "offscreen" : "xcb"},
            {"XDG_CONFIG_HOME", Config()},
            {"TMPDIR", Temp()},
            {"XDG_RUNTIME_DIR", Runtime()}};
        if (!display.empty())
            env.emplace_back("DISPLAY", display);
        return env;
    }

private:
    TempDir dir_;
};

// Starts argv[0] with argv in cwd (this process's when empty) with env added;
// its output goes nowhere unless QUORVEL_BENCH_VERBOSE is set (the web
// engine's start lines would bury the table). -1 when it cannot be started.
inline pid_t Spawn(const std::vector<std::string>& args,
                   const std::vector<std::pair<std::string, std::string>>& env,
                   const std::string& cwd = {}) {
    std::vector<std::string> store = args;
    std::vector<char*> argv;
    for (auto& a : store)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // Every start makes a run folder of its own.
    unsetenv("QUORVEL_RUN_FOLDER");
    for (const auto& [name, value] : env)
        setenv(name.c_str(), value.c_str(), 1);
    if (!std::getenv("QUORVEL_BENCH_VERBOSE")) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
    }
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0)
        _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
}

// Starts argv[0] with argv and the extra environment; waits for its exit.
// ok only when it exits with 0.
inline Run Start(const std::vector<std::string>& args,
                 const std::vector<std::pair<std::string, std::string>>& env,
                 const std::string& peakFile) {
    std::remove(peakFile.c_str());
    auto all = env;
    all.emplace_back(kPeakFileVar, peakFile);
    Run r;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Spawn(args, all);
    if (pid < 0)
        return r;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.peakKb = ReadPeak(peakFile);
    return r;
}

struct Spread {
    double min = 0, q1 = 0, median = 0, q3 = 0, max = 0;
};

// Quartiles by linear interpolation between the sorted samples.
inline Spread SpreadOf(std::vector<double> v) {
    Spread s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    const auto at = [&v](double q) {
        const double pos = q * double(v.size() - 1);
        const size_t lo = size_t(pos);
        const size_t hi = std::min(lo + 1, v.size() - 1);
        return v[lo] + (v[hi] - v[lo]) * (pos - double(lo));
    };
    s.min = v.front();
    s.q1 = at(0.25);
    s.median = at(0.5);
    s.q3 = at(0.75);
    s.max = v.back();
    return s;
}

inline int Pairs() {
    const char* text = std::getenv("QUORVEL_BENCH_RUNS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 15;
}

// Runs ours and reference alternately (after one uncounted run of each) and
// puts the medians, the spread and the ratios into the benchmark's counters;
// the benchmark's own time is our median. The goal, when given, is shown
// beside the time ratio.
inline void Compare(benchmark::State& state, const std::function<Run()>& ours,
                    const std::function<Run()>& reference, double goal = 0) {
    std::vector<double> oursT, refT, oursM, refM;
    for (auto _ : state) {
        if (!ours().ok || !reference().ok) {
            state.SkipWithError("a probe did not reach its goal");
            return;
        }
        const int n = Pairs();
        for (int i = 0; i < n; ++i) {
            const Run a = ours();
            const Run b = reference();
            if (!a.ok || !b.ok) {
                state.SkipWithError("a probe did not reach its goal");
                return;
            }
            oursT.push_back(a.seconds * 1000);
            refT.push_back(b.seconds * 1000);
            oursM.push_back(a.peakKb / 1024);
            refM.push_back(b.peakKb / 1024);
        }
        const Spread o = SpreadOf(oursT);
        state.SetIterationTime(o.median / 1000);
    }
    const Spread o = SpreadOf(oursT), r = SpreadOf(refT);
    const Spread om = SpreadOf(oursM), rm = SpreadOf(refM);
    state.counters["ours_min"] = o.min;
    state.counters["ours_q1"] = o.q1;
    state.counters["ours_med"] = o.median;
    state.counters["ours_q3"] = o.q3;
    state.counters["ours_max"] = o.max;
    state.counters["ref_min"] = r.min;
    state.counters["ref_q1"] = r.q1;
    state.counters["ref_med"] = r.median;
    state.counters["ref_q3"] = r.q3;
    state.counters["ref_max"] = r.max;
    state.counters["ratio"] = r.median > 0 ? o.median / r.median : 0;
    if (goal > 0)
        state.counters["goal"] = goal;
    state.counters["ours_MB"] = om.median;
    state.counters["ref_MB"] = rm.median;
    state.counters["pairs"] = double(oursT.size());
}

}  // namespace procbench
