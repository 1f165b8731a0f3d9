// Leaks a block from a slot that the event loop runs, so that Qt Core, Gui and
// Widgets are on the stack below it: the leak check at exit must report it
// with this frame (the test looks for its name), whatever it suppresses for
// the toolkit's own memory.

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace {

int* volatile kept = nullptr;

__attribute__((noinline)) void LeakInASlot() {
    kept = new int[7]();
    // Dropped, so nothing refers to the block any more.
    kept = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.show();
    QTimer::singleShot(0, &window, [] {
        LeakInASlot();
        QApplication::quit();
    });
    return app.exec();
}
