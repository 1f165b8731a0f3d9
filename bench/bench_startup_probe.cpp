// One program start for the start-up benchmark, ending as soon as its window
// shows what the user waits for:
//   bench_startup_probe bare [RRGGBB]
//       an 846x600 window with one label, shown maximised as the testing
//       window is; ends at the label's first paint in the maximised window.
//       With a colour the label is painted on it and the window stays until
//       it is killed: the benchmark sees the paint on the screen.
//   bench_startup_probe veskor TESTFILE PROGRAMFOLDER
//       the testing window with TESTFILE embedded as its only test (and the
//       textbook's empty settings block); ends at the first paint of the
//       question text once it holds the first question.
// Exit 0 when reached, 1 on bad arguments or a window that ends first. On
// reaching it the probe writes its peak memory for the benchmark
// (bench/ProbePeak.h) and leaves with _exit so that tearing the window down
// is not timed; an alarm ends a start that never gets there (a modal box, say).

#include "bench/ProbePeak.h"
#include "common/comtypes.h"
#include "common/ui/RichView.h"
#include "platform/MappedFile.h"
#include "testing/ui/Main.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

// Notes the first paint of a widget, and only once `ready` says its content is
// the one that counts.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* target, std::function<bool()> ready)
        : ready_(std::move(ready)) {
        target->installEventFilter(this);
    }
    bool Painted() const { return painted_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && ready_())
            painted_ = true;
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool()> ready_;
    bool painted_ = false;
};

[[noreturn]] void WaitFor(const PaintWatch& watch, const QWidget& window) {
    while (!watch.Painted()) {
        if (!window.isVisible())
            _exit(1);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    procbench::WritePeakMemory();
    _exit(0);
}

int Bare(int argc, char** argv, const char* colour) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(846, 600);
    auto* label = new QLabel(QStringLiteral("Вопрос 1"), &window);
    label->move(20, 20);
    if (colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, QColor(QStringLiteral("#") + QLatin1String(colour)));
        label->setPalette(palette);
        label->setAutoFillBackground(true);
        window.showMaximized();
        return app.exec();
    }
    // The testing window is maximised as it is shown: so is this one, and its
    // paint counts once it is.
    PaintWatch watch(label, [&window] { return window.isMaximized(); });
    window.showMaximized();
    WaitFor(watch, window);
}

int Veskor(int argc, char** argv, const std::string& testFile, const std::string& folder) {
    QApplication app(argc, argv);
    TmfEnvironment env;
    env.ProgramFolder = folder;
    if (!std::filesystem::is_regular_file(testFile))
        return 1;
    // Read at each call, as the program reads its resources from its own file.
    env.ReadResource = [testFile](const std::string& name) -> std::optional<std::string> {
        if (name == "TEST1")
            return ReadWholeFile(testFile);
        if (name == "BOOKCFG")
            return std::string(29, '\0');
        return std::nullopt;
    };
    env.ReadResourceHead = [testFile, whole = env.ReadResource](
                               const std::string& name,
                               size_t maxBytes) -> std::optional<std::string> {
        if (name != "TEST1")
            return whole(name);
        std::ifstream in(testFile, std::ios::binary);
        std::string head(maxBytes, '\0');
        in.read(head.data(), static_cast<std::streamsize>(maxBytes));
        head.resize(static_cast<size_t>(in.gcount()));
        return head;
    };
    // The program maps its own file and reads a test where it lies: so does this.
    env.MapResource = [testFile](const std::string& name) -> std::optional<SharedBytes> {
        if (name != "TEST1")
            return std::nullopt;
        return MapFileBytes(testFile.c_str(), 0, std::filesystem::file_size(testFile));
    };
    auto form = std::make_unique<Tmf>(std::move(env));
    RichView* ro = form->ro;
    PaintWatch watch(ro->viewport(), [ro] { return ro->isVisible() && !ro->PlainText().isEmpty(); });
    form->show();
    WaitFor(watch, *form);
}

}  // namespace

int main(int argc, char** argv) {
    alarm(120);
    if ((argc == 2 || argc == 3) && std::strcmp(argv[1], "bare") == 0)
        return Bare(argc, argv, argc == 3 ? argv[2] : nullptr);
    if (argc == 4 && std::strcmp(argv[1], "veskor") == 0)
        return Veskor(argc, argv, argv[2], argv[3]);
    return 1;
}
