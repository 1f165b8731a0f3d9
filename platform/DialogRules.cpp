#include "platform/DialogRules.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// Presses a focused push button on Return, which the toolkit leaves to the
// dialog's default button.
class ReturnPressesButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::KeyPress)
            return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        const bool plain = k->modifiers() == Qt::NoModifier ||
                           (k->key() == Qt::Key_Enter && k->modifiers() == Qt::KeypadModifier);
        if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) || !plain)
            return false;
        auto* button = static_cast<QPushButton*>(o);
        if (button->isEnabled())
            button->click();
        return true;
    }
};

}  // namespace

void SetDefaultButton(QDialog& dialog, QPushButton* accepting) {
    ReturnPressesButton* filter = nullptr;
    for (QObject* child : dialog.children())
        if (auto* f = dynamic_cast<ReturnPressesButton*>(child))
            filter = f;
    if (!filter)
        filter = new ReturnPressesButton(&dialog);
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
        b->removeEventFilter(filter);
        b->installEventFilter(filter);
    }
    if (accepting)
        accepting->setDefault(true);
}

void MakePasswordField(QLineEdit& edit) {
    edit.setEchoMode(QLineEdit::Password);
    // The toolkit's own mask is a round dot.
    edit.setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
}

void CentreOnOwner(QWidget& window) {
    QRect over;
    if (QWidget* owner = window.parentWidget() ? window.parentWidget()->window() : nullptr)
        over = owner->frameGeometry();
    else if (QScreen* screen = window.screen())
        over = screen->availableGeometry();
    if (over.isEmpty())
        return;
    // A window's position is that of its frame; before it is first shown the
    // frame is the window alone.
    const QRect frame = window.frameGeometry();
    window.move(over.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

namespace {

// Catches every fixed-size dialog as it is shown, before it is mapped.
class FixedDialogWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            if (w->isWindow() && IsFixedDialog(*w))
                AskDialogBoxButtons(*w);
        }
        return false;
    }
};

}  // namespace

bool IsFixedDialog(const QWidget& window) {
    if (!window.isWindow() || window.windowType() != Qt::Dialog ||
        window.windowFlags().testFlag(Qt::FramelessWindowHint))
        return false;
    // A message box fixes its size only as it is shown; it says so before.
    return window.windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint) ||
           (window.minimumSize() == window.maximumSize());
}

void WatchFixedDialogs() {
    if (!qApp)
        return;
    for (QObject* child : qApp->children())
        if (dynamic_cast<FixedDialogWatch*>(child))
            return;
    qApp->installEventFilter(new FixedDialogWatch(qApp));
}

// Xlib's names (KeyPress, None, Bool...) clash with the toolkit's: it comes
// last.
#if __has_include(<X11/Xlib.h>) && QT_CONFIG(xcb)
#define QUORVEL_HAVE_X11 1
#include <X11/Xlib.h>
#else
#define QUORVEL_HAVE_X11 0
#endif

void AskDialogBoxButtons(QWidget& window) {
#if QUORVEL_HAVE_X11
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* d = x11 ? x11->display() : nullptr;
    if (!d)
        return;
    // The Motif hints as window managers read them: which fields count, the
    // functions allowed, the decorations drawn.
    constexpr long kHintsFunctions = 1L << 0;
    constexpr long kHintsDecorations = 1L << 1;
    constexpr long kFunctionMove = 1L << 2;
    constexpr long kFunctionClose = 1L << 5;
    constexpr long kDecorBorder = 1L << 1;
    constexpr long kDecorTitle = 1L << 3;
    constexpr long kDecorMenu = 1L << 4;
    const bool closes = window.windowFlags().testFlag(Qt::WindowCloseButtonHint);
    long hints[5] = {kHintsFunctions | kHintsDecorations,
                     kFunctionMove | (closes ? kFunctionClose : 0),
                     kDecorBorder | kDecorTitle | (closes ? kDecorMenu : 0), 0, 0};
    const Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    XChangeProperty(d, static_cast<Window>(window.winId()), motif, motif, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
    XFlush(d);
#else
    (void)window;
#endif
}
