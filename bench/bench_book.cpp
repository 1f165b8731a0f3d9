// A 50 MB textbook (2,000 pages with a picture each) from its file to the
// first page shown in the window, against the floor: reading the same file
// into memory and showing one local page in a bare web view.
#include "common/comtypes.h"
#include "tests/support/ContainerWriter.h"
#include "tests/support/TempDir.h"
#include "textbook/ui/BookPage.h"
#include "textbook/ui/MainForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

TempDir* gDir = nullptr;
std::string gContainer;  // the container's path
std::string gPage;       // the first page's HTML

constexpr int kPages = 2000;
constexpr size_t kPicture = 24 * 1024;

bool WaitLoaded(QWebEnginePage* page, const QUrl& url) {
    QElapsedTimer t;
    t.start();
    while (page->isLoading() || page->url() != url) {
        if (t.elapsed() > 60000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void MakeBook() {
    std::mt19937 rng(7);
    container::Book b;
    b.Title = "Bench";
    std::vector<container::Node> sections;
    for (int s = 0; s < 20; ++s) {
        container::Node section = container::Section("Section " + std::to_string(s));
        for (int p = 0; p < kPages / 20; ++p) {
            const std::string name = "Page " + std::to_string(s) + "." + std::to_string(p);
            std::string html = "<html><body><h1>" + name + "</h1>";
            for (int i = 0; i < 20; ++i)
                html += "<p>Some words of the page about mechanics and motion.</p>";
            html += "<img src='pic" + std::to_string(s * 1000 + p) + ".png'></body></html>";
            container::Node page = container::Page(name, html);
            std::string picture(kPicture, '\0');
            for (char& c : picture)
                c = char(rng());
            page.Files = {{"pic" + std::to_string(s * 1000 + p) + ".png", picture}};
            section.Children.push_back(page);
        }
        sections.push_back(section);
    }
    sections[0].Children[0].Start = 1;
    gPage = sections[0].Children[0].Html;
    b.Nodes = sections;
    gContainer = gDir->File("bench.book");
    WriteWholeFile(gContainer, container::WriteBook(b));
}

void BM_BookToFirstPage(benchmark::State& state) {
    double window = 0;  // reading and the window's creation, without the page's load
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto form = std::make_unique<TMainForm>(ReadWholeFile(gContainer));
        window += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!WaitLoaded(form->Page, QUrl::fromLocalFile(form->LastNavigation()))) {
            state.SkipWithError("page did not load");
            break;
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        form.reset();
        QApplication::processEvents();
    }
    state.counters["MB"] = double(std::filesystem::file_size(gContainer)) / 1e6;
    state.counters["window_ms"] = 1000 * window / double(state.iterations());
}

void BM_ReadFileAndBareView(benchmark::State& state) {
    const std::string page = gDir->File("bare.htm");
    WriteWholeFile(page, gPage);
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(page));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::string bytes = ReadWholeFile(gContainer);
        benchmark::DoNotOptimize(bytes.data());
        auto profile = std::make_unique<QWebEngineProfile>();
        auto view = std::make_unique<QWebEngineView>();
        auto* p = new QWebEnginePage(profile.get(), view.get());
        view->setPage(p);
        view->load(url);
        if (!WaitLoaded(p, url)) {
            state.SkipWithError("page did not load");
            break;
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        view.reset();
        profile.reset();
        QApplication::processEvents();
    }
}

// The share of the container reader: the file read and the book model filled.
void BM_ReadFileAndLoadBook(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TMemoryStream stream(ReadWholeFile(gContainer));
        TDocsBook books;
        BookHeader header;
        if (!LoadBook(books, stream, header)) {
            state.SkipWithError("book not loaded");
            break;
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

BENCHMARK(BM_ReadFileAndLoadBook)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BookToFirstPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadFileAndBareView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    RegisterBookSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempDir dir;
    gDir = &dir;
    const std::string config = dir.File("config"), temp = dir.File("tmp");
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(temp);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("TMPDIR", temp.c_str(), 1);
    MakeBook();
    {
        // The web engine starts once per process; neither side pays for it.
        QWebEngineView warm;
        warm.setHtml("<p>warm</p>");
        QElapsedTimer t;
        t.start();
        while (warm.page()->isLoading() && t.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
