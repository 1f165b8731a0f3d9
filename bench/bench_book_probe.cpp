// One program start for the textbook benchmark (bench_book), ending as soon
// as the first page is shown:
//   bench_book_probe book
//       the viewer's window over the book this program file carries as its
//       BOOK resource (bench_book writes copies of the probe that carry one),
//       started as the program `book` starts it; ends when the window's page
//       has loaded the start page.
//   bench_book_probe reference CONTAINER PAGE
//       the floor: reads the CONTAINER file into memory and shows the local
//       file PAGE in a bare web view; ends when it has loaded.
//   bench_book_probe shown CONTAINER PAGE
//       the same floor on a screen, where the benchmark watches for the page
//       and ends the program itself.
// Exit 0 when reached, 1 on bad arguments. On reaching it the probe writes
// its peak memory (bench/ProbePeak.h) and leaves with _exit, so that tearing
// down is not timed; an alarm ends a start that never gets there.

#include "bench/ProbePeak.h"
#include "common/HandOff.h"
#include "common/ResBundle.h"
#include "common/comtypes.h"
#include "textbook/ui/BookPage.h"
#include "textbook/ui/BookSource.h"
#include "textbook/ui/MainForm.h"

#include <QApplication>
#include <QScreen>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

[[noreturn]] void Reached() {
    procbench::WritePeakMemory();
    _exit(0);
}

// Waits until page has loaded url (the last of the page's navigations).
[[noreturn]] void WaitLoaded(QWebEnginePage* page, const std::function<QUrl()>& url) {
    bool done = false;
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [&](bool) {
        if (!page->isLoading() && page->url() == url())
            done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Reached();
}

int Book(int argc, char** argv) {
    PrepareViewerStart();
    QApplication app(argc, argv);
    TMainForm form(MapSelfResource(RT_RCDATA_TYPE, handoff::kBookResource));
    if (QScreen* screen = QApplication::primaryScreen())
        form.setGeometry(screen->availableGeometry());
    form.showMaximized();
    if (form.LastNavigation().isEmpty())
        return 1;
    WaitLoaded(form.Page, [&form] { return QUrl::fromLocalFile(form.LastNavigation()); });
}

int Reference(int argc, char** argv, const char* container, const char* page, bool onScreen) {
    PrepareViewerStart();
    QApplication app(argc, argv);
    const std::string bytes = ReadWholeFile(container);
    if (bytes.empty())
        return 1;
    QWebEngineProfile profile;
    QWebEngineView view;
    auto* p = new QWebEnginePage(&profile, &view);
    view.setPage(p);
    if (QScreen* screen = QApplication::primaryScreen())
        view.setGeometry(screen->availableGeometry());
    view.showMaximized();
    const QUrl url = QUrl::fromLocalFile(QString::fromLocal8Bit(page));
    view.load(url);
    if (onScreen)
        return app.exec();
    WaitLoaded(p, [url] { return url; });
}

}  // namespace

int main(int argc, char** argv) {
    alarm(300);
    if (argc == 2 && std::strcmp(argv[1], "book") == 0)
        return Book(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "reference") == 0)
        return Reference(argc, argv, argv[2], argv[3], false);
    if (argc == 4 && std::strcmp(argv[1], "shown") == 0)
        return Reference(argc, argv, argv[2], argv[3], true);
    return 1;
}
