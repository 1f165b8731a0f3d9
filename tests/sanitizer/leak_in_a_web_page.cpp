// Leaks a block from our own override of a web page's function, which the web
// engine calls with its own frames below ours: the leak check at exit must
// report it with this frame (the test looks for its name), whatever it
// suppresses for the engine's own memory in the programs that link it.

#include <QApplication>
#include <QWebEnginePage>

#include <cstdio>
#include <unistd.h>

namespace {

int* volatile kept = nullptr;

__attribute__((noinline)) void LeakInAConsoleMessage() {
    kept = new int[7]();
    // Dropped, so nothing refers to the block any more.
    kept = nullptr;
}

class LoggedPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {
        LeakInAConsoleMessage();
        QApplication::quit();
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The engine refuses to start as root with its sandbox on; tests run as root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    LoggedPage page;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [](bool ok) {
        if (!ok) {
            std::fprintf(stderr, "the page did not load\n");
            QApplication::exit(1);
        }
    });
    page.setHtml(QStringLiteral("<html><body><script>console.log('logged');</script></body></html>"));
    return app.exec();
}
