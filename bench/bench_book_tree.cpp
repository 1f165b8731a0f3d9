// The viewer's contents tree on a book of 10,000 items (420 sections, a test
// in each chapter). BM_ContentsBackFromTests: the reader left the contents
// with half of the sections open, switched to the tests view and now back;
// the way back (the contents rebuilt and restored) against the build of the
// same contents tree at the book's start (every section closed, the start
// page chosen), both from the tests view. `there_med` is the way to the tests
// view, not counted in the time. BM_ContentsExpandAll: "*" on the book's
// title, which opens every section, against the same build.
//
// Both sides run in one window in this process, alternated round by round,
// each until the tree has done its layout and painted; the counters give the
// medians and spread of both and their ratio (bench/ProcessBench.h).
//
// Offscreen unless QT_QPA_PLATFORM names another platform.

#include "bench/ProcessBench.h"
#include "bench/QtBench.h"
#include "common/comtypes.h"
#include "platform/TempFiles.h"
#include "tests/support/ContainerWriter.h"
#include "textbook/ui/BookPage.h"
#include "textbook/ui/MainForm.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kChapters = 20;
constexpr int kSectionsPerChapter = 20;
constexpr int kItems = 10000;  // the root included

// Chapters of sections of pages; every chapter also holds a test, which has
// no item in the contents but makes the tests view. The first page is the
// start page.
container::Book BigBook() {
    const int sections = kChapters * kSectionsPerChapter;
    const int pages = kItems - 1 - kChapters - sections;
    container::Book b;
    b.Title = "Bench";
    int section = 0;
    for (int c = 0; c < kChapters; ++c) {
        container::Node chapter = container::Section("Chapter " + std::to_string(c + 1));
        for (int s = 0; s < kSectionsPerChapter; ++s, ++section) {
            container::Node sec = container::Section("Section " + std::to_string(section + 1));
            const int here = pages / sections + (section < pages % sections ? 1 : 0);
            for (int p = 0; p < here; ++p) {
                const std::string name =
                    "Page " + std::to_string(section + 1) + "." + std::to_string(p + 1);
                sec.Children.push_back(
                    container::Page(name, "<html><body><p>" + name + "</p></body></html>"));
            }
            chapter.Children.push_back(std::move(sec));
        }
        chapter.Children.push_back(
            container::TestNode("Test " + std::to_string(c + 1), std::string(64, 'T')));
        b.Nodes.push_back(std::move(chapter));
    }
    b.Nodes[0].Children[0].Children[0].Start = 1;
    return b;
}

// The contents tree with every other section open, as "tree.cfg" keeps it.
BookTree HalfOpen(const BookTree& contents) {
    BookTree tree = contents;
    bool open = true;
    for (int i = 1; i < tree.Count(); ++i) {
        if (!tree.HasChildren(i))
            continue;
        tree.SetExpanded(i, open);
        open = !open;
    }
    return tree;
}

// The widget shows the window's sections as the window keeps them, and every
// section open in wanted is open (the selection's ancestors open besides).
bool ShowsOpen(const TMainForm& form, const BookTree& wanted) {
    const BookTree& tree = form.Tree();
    if (tree.Count() != kItems || wanted.Count() != kItems)
        return false;
    for (int i = 0; i < tree.Count(); ++i) {
        // "*" marks pages open too, which shows nothing and is not kept.
        if (!tree.HasChildren(i))
            continue;
        const bool shown = form.TreeItemAt(i)->isExpanded();
        const size_t at = size_t(i);
        if (shown != tree.Items[at].Expanded || (wanted.Items[at].Expanded && !shown)) {
            std::fprintf(stderr, "item %d: shown %s, kept %s, wanted %s\n", i,
                         shown ? "open" : "closed", tree.Items[at].Expanded ? "open" : "closed",
                         wanted.Items[at].Expanded ? "open" : "closed");
            return false;
        }
    }
    return true;
}

// Until the window answers again: what the change left for the event loop
// (the tree's layout, the column's width) is done and the tree is painted.
void Settle(TMainForm& form) {
    QCoreApplication::processEvents();
    form.ItemsTree->viewport()->repaint();
    QCoreApplication::processEvents();
}

double Since(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The window over the big book, shown, and the reference both rows share.
struct BigWindow {
    BigWindow() : bytes(container::WriteBook(BigBook())), form(BookBlob(bytes)) {
        form.resize(1280, 1000);
        form.show();
        Settle(form);
        closed = form.Tree();
        tests = form.TestList.size();
    }
    bool Made() const { return closed.Count() == kItems && tests > 0; }

    // To the tests view, as the reader switches; its time in ms.
    double ToTests() {
        const auto t0 = std::chrono::steady_clock::now();
        form.ComboBox1->setCurrentIndex(1);
        Settle(form);
        return Since(t0) * 1000;
    }

    // The contents tree built as at the book's start, from the small tests
    // tree, as the way back starts from it.
    procbench::Run BuildAtStart() {
        ToTests();
        {
            const QSignalBlocker quiet(form.ComboBox1);
            form.ComboBox1->setCurrentIndex(0);
        }
        form.TestList.clear();
        procbench::Run run;
        const auto t0 = std::chrono::steady_clock::now();
        form.FirstBuild = 1;
        form.BuildTree();
        form.FirstBuild = 0;
        Settle(form);
        run.seconds = Since(t0);
        run.ok = ShowsOpen(form, closed) && form.TestList.size() == tests;
        return run;
    }

    std::string bytes;  // the container, which the window reads
    TMainForm form;
    BookTree closed;    // the contents as the start leaves them
    size_t tests = 0;
};

// The window, or none when its tree is not the book's (the row is skipped).
std::unique_ptr<BigWindow> OpenBigWindow(benchmark::State& state) {
    auto w = std::make_unique<BigWindow>();
    if (w->Made())
        return w;
    state.SkipWithError("the book's tree is not what was made");
    return nullptr;
}

void BM_ContentsBackFromTests(benchmark::State& state) {
    const auto window = OpenBigWindow(state);
    if (!window)
        return;
    BigWindow& w = *window;
    TMainForm& form = w.form;
    const std::string cfg = form.TempFolderPath() + "tree.cfg";
    const BookTree open = HalfOpen(w.closed);
    std::vector<double> there;
    auto ours = [&] {
        // The reader left the contents with these sections open.
        SaveTreeStateFile(open, cfg);
        there.push_back(w.ToTests());
        procbench::Run run;
        const auto t0 = std::chrono::steady_clock::now();
        form.ComboBox1->setCurrentIndex(0);
        Settle(form);
        run.seconds = Since(t0);
        run.ok = ShowsOpen(form, open);
        return run;
    };
    procbench::Compare(state, ours, [&] { return w.BuildAtStart(); }, 1.0);
    // The uncounted first round is left out, as Compare leaves it out.
    if (!there.empty())
        there.erase(there.begin());
    const procbench::Spread t = procbench::SpreadOf(there);
    state.counters["there_q1"] = t.q1;
    state.counters["there_med"] = t.median;
    state.counters["there_q3"] = t.q3;
    int sections = 0;
    for (const TreeItem& item : open.Items)
        sections += item.Expanded ? 1 : 0;
    state.counters["open"] = sections;
}
BENCHMARK(BM_ContentsBackFromTests)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// "*" on the book's title: every section of the contents opens at once.
void BM_ContentsExpandAll(benchmark::State& state) {
    const auto window = OpenBigWindow(state);
    if (!window)
        return;
    BigWindow& w = *window;
    TMainForm& form = w.form;
    BookTree all = w.closed;
    for (int i = 0; i < all.Count(); ++i)
        all.SetExpanded(i, true);
    auto ours = [&] {
        procbench::Run run;
        form.SelectItem(0);
        form.ItemsTree->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Asterisk, Qt::NoModifier, QStringLiteral("*"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Asterisk, Qt::NoModifier,
                          QStringLiteral("*"));
        const auto t0 = std::chrono::steady_clock::now();
        QApplication::sendEvent(form.ItemsTree, &press);
        QApplication::sendEvent(form.ItemsTree, &release);
        Settle(form);
        run.seconds = Since(t0);
        run.ok = ShowsOpen(form, all);
        return run;
    };
    procbench::Compare(state, ours, [&] { return w.BuildAtStart(); }, 1.0);
}
BENCHMARK(BM_ContentsExpandAll)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings and temp files of a run of its own, gone with it.
    procbench::FreshFolders home;
    for (const auto& [name, value] : home.Env())
        if (name != "QT_QPA_PLATFORM")
            setenv(name.c_str(), value.c_str(), 1);
    PrepareViewerStart();
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RunWindowBenchmarks(argc, argv);
    }
    ReleaseRunFolder();
    return status;
}
