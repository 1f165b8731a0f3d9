// The remote client's chooser on a server tree of 10,000 nodes: from the
// downloaded "tree.bin" in hand to the chooser built, filled and shown (its
// tree painted and, on an X display, the paint taken in by the X server),
// against reading and unpacking the same file and showing a bare window of
// the chooser's size to its first frame, waited for in the same way: the
// first frame of any new window is part of the user's wait, and the reference
// holds it too. Both sides run in this process, alternated round by round; the
// chooser is built anew each round, as the client builds it for every pass.
// The heap is left as the program has it.
//
// The chooser is shown on an X display as the program runs: the one
// QUORVEL_BENCH_DISPLAY names, else a virtual X server of this benchmark's
// own. QT_QPA_PLATFORM=offscreen measures it offscreen instead.

#include "bench/ProcessBench.h"
#include "bench/QtBench.h"
#include "bench/VirtualScreen.h"
#include "common/Cp1251.h"
#include "common/comtypes.h"
#include "testing/core/RemoteTree.h"
#include "testing/ui/LoadTest.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QEvent>
#include <QSize>
#include <QWidget>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kTopGroups = 10;
constexpr int kSubGroups = 10;
constexpr int kNodes = 10000;

TLeaf GroupRecord(const std::string& title) {
    TLeaf g;
    g.Kind = 1;
    g.Title = title;
    g.FullName = title;
    return g;
}

// Tests of the three modes (every 17th expired, every 3rd with sections), and
// every 10th item a textbook, in 10 groups of 10 subgroups.
std::string ServerTreeFile() {
    std::vector<TreeLine> lines;
    std::vector<TLeaf> records;
    const int items = kNodes - kTopGroups - kTopGroups * kSubGroups;
    int item = 0;
    for (int g = 0; g < kTopGroups; ++g) {
        const std::string gt = Utf8ToCp1251("Кафедра " + std::to_string(g + 1));
        lines.push_back({0, gt});
        records.push_back(GroupRecord(gt));
        for (int s = 0; s < kSubGroups; ++s) {
            const std::string st = Utf8ToCp1251("Дисциплина " + std::to_string(s + 1));
            lines.push_back({1, st});
            records.push_back(GroupRecord(st));
            const int slot = g * kSubGroups + s;
            const int here = items / (kTopGroups * kSubGroups) +
                             (slot < items % (kTopGroups * kSubGroups) ? 1 : 0);
            for (int i = 0; i < here; ++i, ++item) {
                TLeaf t;
                t.ItemId = 1000 + item;
                if (item % 10 == 9) {
                    t.ItemType = kRemoteItemTextbook;
                    t.Title = Utf8ToCp1251("Учебник " + std::to_string(item) + ".qbk");
                    t.FullName = Utf8ToCp1251("Учебник по предмету " + std::to_string(item) +
                                              "\r\nс пояснением для учащихся");
                } else {
                    t.ItemType = kRemoteItemTest;
                    t.Mode = uint8_t(item % 3);
                    t.Expired = item % 17 == 0 ? 1 : 0;
                    t.Title = Utf8ToCp1251("Тест " + std::to_string(item) + ".qtk");
                    t.FullName = Utf8ToCp1251("Полное наименование теста номер " +
                                              std::to_string(item));
                    t.QuestionCount = 20 + item % 40;
                    t.TotalMinutes = 30 + item % 60;
                    t.SizeBytes = 40000 + item * 13;
                    if (item % 3 == 0) {
                        t.SectionNames = Utf8ToCp1251("Введение\r\nОсновы\r\nПрактика");
                        t.SectionQuestionCounts = "5\r\n10\r\n5";
                    }
                }
                lines.push_back({2, t.Title});
                records.push_back(t);
            }
        }
    }
    return PackServerFile(WriteTreeFile(WriteTreeText(lines), WriteNodeBlock(records)),
                          std::string(10, '\0'));
}

// Notes the first paint of a widget.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* target) { target->installEventFilter(this); }
    bool Painted() const { return painted_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted_ = true;
        return QObject::eventFilter(watched, event);
    }

private:
    bool painted_ = false;
};

// On an X display: returns once the X server has handled every request sent
// so far, the window's painted image among them.
void WaitForTheServer() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Until the watched widget is painted and, on an X display, the server has
// taken the frame; false when that does not come within a minute.
bool WaitForTheFirstFrame(const PaintWatch& painted) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!painted.Painted() && std::chrono::steady_clock::now() < limit)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    WaitForTheServer();
    return painted.Painted();
}

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_ChooserShown(benchmark::State& state) {
    TempDir dir;
    const std::string folder = dir.Path() + "/";
    const std::string treeFile = folder + "tree.bin";
    WriteWholeFile(treeFile, ServerTreeFile());

    // The chooser's size as shown; the reference window takes it. Our side
    // runs first in every pair, so it is known before the reference needs it.
    QSize chooserSize;
    auto ours = [&] {
        procbench::Run run;
        const auto t0 = std::chrono::steady_clock::now();
        {
            ReceivedTree got = ReadReceivedTree(ReadWholeFile(treeFile));
            TLoadTestForm chooser(folder);
            chooser.Prepare(std::make_shared<const RemoteTree>(std::move(got.Tree)));
            PaintWatch painted(chooser.tv->viewport());
            chooser.show();
            run.ok = WaitForTheFirstFrame(painted) && chooser.isVisible() &&
                     chooser.NodeCount() == kNodes;
            run.seconds = Seconds(t0);
            chooserSize = chooser.size();
        }
        // The closing of the window is not the user's wait.
        QCoreApplication::processEvents();
        return run;
    };
    auto reference = [&] {
        procbench::Run run;
        const auto t0 = std::chrono::steady_clock::now();
        {
            const UnpackedFile file = UnpackServerFile(ReadWholeFile(treeFile));
            QWidget bare;
            bare.resize(chooserSize);
            PaintWatch painted(&bare);
            bare.show();
            run.ok = WaitForTheFirstFrame(painted) && !file.Content.empty() &&
                     bare.size() == chooserSize;
            run.seconds = Seconds(t0);
        }
        QCoreApplication::processEvents();
        return run;
    };
    procbench::Compare(state, ours, reference, 1.3);
}
BENCHMARK(BM_ChooserShown)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // On a display unless offscreen is asked for; the screen lives as long as
    // the benchmark.
    std::unique_ptr<screenbench::VirtualScreen> screen;
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen") {
        screen = std::make_unique<screenbench::VirtualScreen>();
        if (screen->Display().empty()) {
            std::fprintf(stderr, "bench_chooser: no X display (Xvfb) to show the chooser on\n");
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", QByteArray::fromStdString(screen->Display()));
    }
    QApplication app(argc, argv);
    return RunWindowBenchmarks(argc, argv);
}
