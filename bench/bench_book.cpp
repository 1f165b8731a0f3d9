// The textbook from the program's start to its first page shown, for books of
// 5, 50 and 200 MB (pages of a picture each), against the floor: a fresh
// process that reads the same number of bytes from a file and shows one local
// page in a bare web view. Both sides are whole program starts
// (bench_book_probe), alternated run by run; the counters give the medians
// and spread of both, their ratio and the peak memory (bench/ProcessBench.h).
//
// Our side is a copy of the probe that carries the book as its BOOK resource,
// as `book` carries its textbook; the "carried" row also carries the testing
// module, the report library and the compression library taken from the built
// `book`, which the window writes out at every start.
//
// BM_BookOnScreen measures the program itself as a reader meets it: a copy of
// the built `book` carrying the book, with everything `book` does at its start
// (the programs it writes out, its run folder, its settings), on an X display
// (bench/ScreenBench.h), until the start page is on the screen; the floor's
// bare web view is timed to the same page on the same screen.
//
// BM_LoadBook is the share of the container reader alone, in this process.
#include "bench/ProcessBench.h"
#ifdef BOOK_ON_SCREEN
#include "bench/ScreenBench.h"
#endif
#include "common/HandOff.h"
#include "common/ResBundle.h"
#include "common/comtypes.h"
#include "tests/support/ContainerWriter.h"
#include "tests/support/TempDir.h"
#include "textbook/core/BookReader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>

namespace {

constexpr size_t kPicture = 24 * 1024;
// The start page opens with a block of this colour, which no window of ours
// paints: on the screen the clock stops at its first pixel.
constexpr uint32_t kPageColour = 0xE4125A;

struct Books {
    std::string container;  // the container's file
    std::string page;       // the first page, with its picture beside it
    std::string program;    // a probe carrying the container
    std::string carrying;   // the same, with the carried programs too
    std::string viewer;     // `book` itself carrying the container
};

TempDir& Dir() {
    static TempDir dir;
    return dir;
}

// A container of about mb megabytes: pages of 20 paragraphs and one picture
// of random bytes, in 20 sections; the first page is the start page.
container::Book MakeBook(int mb, std::string& firstPage, container::File& firstPicture) {
    std::mt19937 rng(7);
    const int pages = std::max(20, int(double(mb) * 1e6 / double(kPicture + 1300)));
    container::Book b;
    b.Title = "Bench";
    for (int s = 0; s < 20; ++s) {
        container::Node section = container::Section("Section " + std::to_string(s));
        for (int p = 0; p < pages / 20; ++p) {
            const std::string name = "Page " + std::to_string(s) + "." + std::to_string(p);
            const std::string pic = "pic" + std::to_string(s * 100000 + p) + ".png";
            std::string html = "<html><body><div style='width:400px;height:200px;"
                               "background:#E4125A'></div><h1>" +
                               name + "</h1>";
            for (int i = 0; i < 20; ++i)
                html += "<p>Some words of the page about mechanics and motion.</p>";
            html += "<img src='" + pic + "'></body></html>";
            container::Node page = container::Page(name, html);
            std::string picture(kPicture, '\0');
            for (char& c : picture)
                c = char(rng());
            page.Files = {{pic, picture}};
            section.Children.push_back(std::move(page));
        }
        b.Nodes.push_back(std::move(section));
    }
    b.Nodes[0].Children[0].Start = 1;
    firstPage = b.Nodes[0].Children[0].Html;
    firstPicture = b.Nodes[0].Children[0].Files[0];
    return b;
}

// The programs the real viewer carries, from the built `book`.
std::vector<ResourceData> CarriedPrograms() {
    std::vector<ResourceData> out;
    ResourceFile book(BOOK_PROGRAM);
    for (const char* name : {handoff::kTestingModuleResource, handoff::kReportLibraryResource,
                             handoff::kBzip2LibraryResource})
        if (auto bytes = book.Read(RT_RCDATA_TYPE, name))
            out.push_back({RT_RCDATA_TYPE, name, std::move(*bytes)});
    return out;
}

const Books& BooksOf(int mb) {
    static std::map<int, Books> made;
    auto it = made.find(mb);
    if (it != made.end())
        return it->second;
    const std::string folder = Dir().File(std::to_string(mb) + "mb");
    std::filesystem::create_directories(folder);
    Books b;
    std::string html;
    container::File picture;
    std::vector<ResourceData> book{{RT_RCDATA_TYPE, handoff::kBookResource,
                                    container::WriteBook(MakeBook(mb, html, picture))}};
    b.container = folder + "/bench.book";
    WriteWholeFile(b.container, book[0].data, Durability::Temporary);
    b.page = folder + "/page.htm";
    WriteWholeFile(b.page, html, Durability::Temporary);
    WriteWholeFile(folder + "/" + picture.Name, picture.Data, Durability::Temporary);
    b.program = folder + "/book_probe";
    WriteResources(BOOK_PROBE, b.program, book);
    b.carrying = folder + "/book_probe_carrying";
    for (ResourceData& r : CarriedPrograms())
        book.push_back(std::move(r));
    WriteResources(BOOK_PROBE, b.carrying, book);
    b.viewer = folder + "/book";
    WriteResources(BOOK_PROGRAM, b.viewer, std::vector<ResourceData>{book[0]});
    return made.emplace(mb, std::move(b)).first->second;
}

// Runs a probe with fresh settings, temp and runtime folders, offscreen.
procbench::Run RunProbe(const std::vector<std::string>& argv) {
    procbench::FreshFolders home;
    return procbench::Start(argv, home.Env(), Dir().File("peak"));
}

// One row: range(0) MB; range(1) 1 when the programs are carried too.
void BM_BookFirstPage(benchmark::State& state) {
    const int mb = int(state.range(0));
    const Books& b = BooksOf(mb);
    const std::string& program = state.range(1) ? b.carrying : b.program;
    procbench::Compare(
        state, [&] { return RunProbe({program, "book"}); },
        [&] { return RunProbe({BOOK_PROBE, "reference", b.container, b.page}); }, 1.2);
    const double fileMb = double(std::filesystem::file_size(b.container)) / (1024.0 * 1024.0);
    state.counters["file_MB"] = fileMb;
    // Peak memory against the floor's, which holds the file once.
    state.counters["mem_ratio"] =
        state.counters["ref_MB"] > 0 ? state.counters["ours_MB"] / state.counters["ref_MB"] : 0;
}
BENCHMARK(BM_BookFirstPage)
    ->ArgNames({"MB", "carried"})
    ->Args({5, 0})
    ->Args({50, 0})
    ->Args({200, 0})
    ->Args({50, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

#ifdef BOOK_ON_SCREEN
// One row: range(0) MB, `book` against the bare web view, both on the screen.
void BM_BookOnScreen(benchmark::State& state) {
    if (!screenbench::Shared().Ok()) {
        state.SkipWithError("no X display (Xvfb) to show the programs on");
        return;
    }
    const Books& b = BooksOf(int(state.range(0)));
    procbench::Compare(
        state, [&] { return screenbench::StartUntilShown({b.viewer}, kPageColour); },
        [&] {
            return screenbench::StartUntilShown({BOOK_PROBE, "shown", b.container, b.page},
                                                kPageColour);
        },
        1.2);
    state.counters["file_MB"] =
        double(std::filesystem::file_size(b.container)) / (1024.0 * 1024.0);
    state.counters["mem_ratio"] =
        state.counters["ref_MB"] > 0 ? state.counters["ours_MB"] / state.counters["ref_MB"] : 0;
}
BENCHMARK(BM_BookOnScreen)
    ->ArgName("MB")
    ->Arg(5)
    ->Arg(50)
    ->Arg(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
#endif

// The container reader's share: the file read and the book model filled.
void BM_LoadBook(benchmark::State& state) {
    const Books& b = BooksOf(int(state.range(0)));
    for (auto _ : state) {
        TFileStream stream(b.container, FileMode::Read);
        TDocsBook books;
        BookHeader header;
        if (!LoadBook(books, stream, header)) {
            state.SkipWithError("book not loaded");
            break;
        }
    }
}
BENCHMARK(BM_LoadBook)->ArgName("MB")->Arg(5)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
