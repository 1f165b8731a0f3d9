// The test hand-off as a reader meets it: from the click on a test link in
// the textbook to the testing module's first question on the screen, for
// tests of 2,000 and 20,000 questions, against the testing module's own start
// with the test already in its resources (as the hand-off leaves it).
//
// Both sides are the real programs on an X display (bench/ScreenBench.h): a
// copy of the built `book` carrying a book of one page, which is the test's
// link, and one test; and the `veskor` that `book` carries. The viewer starts
// in fresh folders, its page is waited for on the screen, the link is clicked
// through the X test extension, and the clock runs from the press to the
// first question on the screen. Each start is a fresh process of each side,
// alternated (bench/ProcessBench.h). Besides the times and the testing
// module's peak memory the row gives what the viewer wrote for the click
// (/proc/PID/io), medians per start: `written_MB` handed to write calls,
// `stored_MB` of it sent towards the disk.

#include "bench/ProcessBench.h"
#include "bench/ScreenBench.h"
#include "bench/StartupTest.h"
#include "common/HandOff.h"
#include "common/ResBundle.h"
#include "common/comtypes.h"
#include "tests/support/ContainerWriter.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using screenbench::Clock;

// The page's link to the test is a block of this colour.
constexpr uint32_t kLinkColour = 0x5A12E4;
constexpr const char* kTestName = "Test";

// A book whose start page is one large link to its one test.
std::string LinkBook(const std::string& test) {
    container::Book b;
    b.Title = "Bench";
    container::Node page = container::Page(
        "Start",
        std::string("<html><body style='margin:0'><a href='quorvel://") + kTestName +
            "' style='display:block;width:700px;height:500px;background:#5A12E4'>" + kTestName +
            "</a></body></html>");
    page.Start = 1;
    b.Nodes.push_back(std::move(page));
    b.Nodes.push_back(container::TestNode(kTestName, test));
    return container::WriteBook(b);
}

// The programs of one test size, written once.
struct Programs {
    std::string viewer;  // `book` carrying the link book
    std::string module;  // `veskor` carrying the test
};

class Fixture {
public:
    const Programs& Of(int questions) {
        auto it = made_.find(questions);
        if (it != made_.end())
            return it->second;
        if (carried_.empty()) {
            // The testing module the viewer carries and writes out at its start.
            const auto bytes =
                ResourceFile(BOOK_PROGRAM).Read(RT_RCDATA_TYPE, handoff::kTestingModuleResource);
            carried_ = dir_.File("carried-veskor");
            WriteWholeFile(carried_, bytes.value_or(std::string()), Durability::Temporary);
            // As the viewer writes it out: a program.
            std::filesystem::permissions(carried_, std::filesystem::perms::owner_all);
        }
        const std::string test = startuptest::LargeTest(questions);
        const std::string folder = dir_.File(std::to_string(questions));
        std::filesystem::create_directories(folder + "/bin");
        Programs p;
        p.viewer = folder + "/book";
        WriteResources(BOOK_PROGRAM, p.viewer,
                       std::vector<ResourceData>{
                           {RT_RCDATA_TYPE, handoff::kBookResource, LinkBook(test)}});
        p.module = folder + "/bin/" + handoff::kTestingModuleFile;
        startuptest::WriteHandedProgram(carried_, test, p.module);
        return made_.emplace(questions, std::move(p)).first->second;
    }

private:
    TempDir dir_;
    std::string carried_;
    std::map<int, Programs> made_;
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

// One hand-off: the viewer started and its page on the screen, then the
// clock from the click on the link to the first question on the screen.
procbench::Run HandOff(const std::string& viewerProgram, screenbench::Written& written) {
    screenbench::Session& s = screenbench::Shared();
    procbench::Run run;
    procbench::FreshFolders home;
    s.reader.Forget();
    const pid_t viewer =
        procbench::Spawn({viewerProgram}, screenbench::Env(home, s.screen.Display()),
                           home.Temp());
    const auto alive = [viewer] { return screenbench::Running(viewer); };
    if (const auto page = s.reader.WaitDrawn(kLinkColour, std::chrono::seconds(120), alive)) {
        // A reader looks at the page, in the active window, before clicking:
        // the viewer's start is over by then.
        s.reader.Activate(page->where);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const screenbench::Written before = screenbench::WrittenBy(viewer);
        s.reader.Forget();
        const Clock::time_point clicked =
            s.reader.Click({page->where.x + 100, page->where.y + 100});
        if (const auto seen = s.reader.WaitDrawn(startuptest::kQuestionColour,
                                                 std::chrono::seconds(120), alive)) {
            run.ok = true;
            run.seconds = std::chrono::duration<double>(seen->at - clicked).count();
            const pid_t module = screenbench::ProcessRunningFrom(home.Path());
            run.peakKb = module > 0 ? screenbench::PeakKb(module) : 0;
            const screenbench::Written after = screenbench::WrittenBy(viewer);
            written.handed = after.handed - before.handed;
            written.stored = after.stored - before.stored;
        }
    }
    screenbench::KillStarted(s.screen.ServerPid());
    s.reader.WaitGone(kLinkColour, std::chrono::seconds(30));
    s.reader.WaitGone(startuptest::kQuestionColour, std::chrono::seconds(30));
    return run;
}

// One row: range(0) questions.
void BM_HandOff(benchmark::State& state) {
    if (!screenbench::Shared().Ok()) {
        state.SkipWithError("no X display (Xvfb) to show the programs on");
        return;
    }
    const int questions = int(state.range(0));
    const Programs& p = Shared().Of(questions);
    std::vector<double> handed, stored;
    procbench::Compare(
        state,
        [&] {
            screenbench::Written w;
            const procbench::Run r = HandOff(p.viewer, w);
            handed.push_back(w.handed / (1024.0 * 1024.0));
            stored.push_back(w.stored / (1024.0 * 1024.0));
            return r;
        },
        [&] { return screenbench::StartUntilShown({p.module}, startuptest::kQuestionColour); },
        1.3);
    state.counters["questions"] = questions;
    state.counters["written_MB"] = procbench::SpreadOf(handed).median;
    state.counters["stored_MB"] = procbench::SpreadOf(stored).median;
}
BENCHMARK(BM_HandOff)
    ->ArgName("questions")
    ->Arg(2000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
