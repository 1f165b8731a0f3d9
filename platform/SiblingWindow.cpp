#include "platform/SiblingWindow.h"

#include "platform/Log.h"

#include <QGuiApplication>
#include <QString>

#if __has_include(<X11/Xlib.h>) && QT_CONFIG(xcb)
#define QUORVEL_HAVE_X11 1
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#else
#define QUORVEL_HAVE_X11 0
#endif

#include <functional>
#include <memory>

namespace {

// The 255-character buffer the title and the class are read into, with its
// terminating zero.
constexpr qsizetype kNameChars = 254;

std::string FirstChars(const std::string& utf8) {
    const QString s = QString::fromUtf8(utf8);
    if (s.size() <= kNameChars)
        return utf8;
    return s.left(kNameChars).toStdString();
}

bool Contains(const std::string& text, const std::string& part) {
    return !part.empty() && text.find(part) != std::string::npos;
}

}  // namespace

bool FindWindowCallback(const TopLevelWindow& window, TFindWindowStruct& record) {
    const bool titleMatches = Contains(FirstChars(window.title), record.title);
    const bool classMatches = record.className.empty() ||
                              Contains(FirstChars(window.className), record.className) ||
                              Contains(FirstChars(window.instanceName), record.className);
    if (titleMatches && classMatches) {
        record.found = window.handle;
        return false;
    }
    return true;
}

#if QUORVEL_HAVE_X11

namespace {

Display* QtDisplay() {
    auto* app = qGuiApp;
    if (!app)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

// A window may close while it is being looked at: its errors are expected and
// must not reach the handler that ends the program.
int errorsSeen = 0;
int CountError(Display*, XErrorEvent*) {
    ++errorsSeen;
    return 0;
}

class QuietErrors {
public:
    explicit QuietErrors(Display* d) : display_(d) {
        XSync(display_, False);
        errorsSeen = 0;
        previous_ = XSetErrorHandler(CountError);
    }
    ~QuietErrors() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
        if (errorsSeen > 0)
            qCDebug(lcVeskor) << "window listing: requests on" << errorsSeen
                              << "closed windows were skipped";
    }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

// A property of one window as its raw items; empty when it is not there.
template <typename T>
std::vector<T> Property(Display* d, Window w, Atom property, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<T> out;
    if (XGetWindowProperty(d, w, property, 0, 1 << 16, False, type, &actualType, &format,
                           &count, &after, &data) != Success)
        return out;
    std::unique_ptr<unsigned char, int (*)(void*)> hold(data, XFree);
    if (!data || actualType != type)
        return out;
    const auto* items = reinterpret_cast<const T*>(data);
    out.assign(items, items + count);
    return out;
}

Atom Intern(Display* d, const char* name) { return XInternAtom(d, name, False); }

bool HasWmState(Display* d, Window w) {
    const Atom wmState = Intern(d, "WM_STATE");
    return !Property<long>(d, w, wmState, wmState).empty();
}

// The window that carries WM_STATE at or below w (a window manager sets it on
// the program's own window inside its frame); None when there is none.
Window WithWmState(Display* d, Window w, int depth) {
    if (HasWmState(d, w))
        return w;
    if (depth >= 3)
        return None;
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n))
        return None;
    std::unique_ptr<Window, int (*)(void*)> hold(children, XFree);
    for (unsigned int i = 0; i < n; ++i)
        if (const Window c = WithWmState(d, children[i], depth + 1))
            return c;
    return None;
}

// The program's own window: inside a manager's frame, or the window itself
// where no manager framed it.
Window ClientWindow(Display* d, Window w) {
    const Window c = WithWmState(d, w, 0);
    return c != None ? c : w;
}

std::string WindowTitle(Display* d, Window w) {
    const auto utf8 =
        Property<char>(d, w, Intern(d, "_NET_WM_NAME"), Intern(d, "UTF8_STRING"));
    if (!utf8.empty())
        return std::string(utf8.begin(), utf8.end());
    XTextProperty text{};
    if (!XGetWMName(d, w, &text) || !text.value)
        return {};
    std::unique_ptr<unsigned char, int (*)(void*)> hold(text.value, XFree);
    char** list = nullptr;
    int count = 0;
    std::string title;
    if (Xutf8TextPropertyToTextList(d, &text, &list, &count) >= Success && list) {
        if (count > 0 && list[0])
            title = list[0];
        XFreeStringList(list);
    } else {
        title.assign(reinterpret_cast<const char*>(text.value), text.nitems);
    }
    return title;
}

TopLevelWindow Describe(Display* d, Window w) {
    TopLevelWindow t;
    t.handle = w;
    t.title = WindowTitle(d, w);
    XClassHint hint{};
    if (XGetClassHint(d, w, &hint)) {
        if (hint.res_name) {
            t.instanceName = hint.res_name;
            XFree(hint.res_name);
        }
        if (hint.res_class) {
            t.className = hint.res_class;
            XFree(hint.res_class);
        }
    }
    return t;
}

}  // namespace

std::vector<TopLevelWindow> TopLevelWindows() {
    Display* d = QtDisplay();
    if (!d)
        return {};
    QuietErrors quiet(d);
    const Window root = DefaultRootWindow(d);
    std::vector<TopLevelWindow> out;
    // A window manager keeps the list of the windows it manages, bottom first.
    const auto managed =
        Property<long>(d, root, Intern(d, "_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
    if (!managed.empty()) {
        for (auto it = managed.rbegin(); it != managed.rend(); ++it)
            out.push_back(Describe(d, static_cast<Window>(*it)));
        return out;
    }
    Window rootOut = None, parent = None;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, root, &rootOut, &parent, &children, &n))
        return out;
    std::unique_ptr<Window, int (*)(void*)> hold(children, XFree);
    for (unsigned int i = n; i-- > 0;) {
        XWindowAttributes a{};
        // Windows never shown (or closed and kept) are no running program's face.
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable ||
            a.override_redirect)
            continue;
        out.push_back(Describe(d, ClientWindow(d, children[i])));
    }
    return out;
}

bool BringWindowToTop(WindowHandle window) {
    Display* d = QtDisplay();
    if (!d || window == 0)
        return false;
    QuietErrors quiet(d);
    const Window root = DefaultRootWindow(d);
    if (!Property<long>(d, root, Intern(d, "_NET_CLIENT_LIST_STACKING"), XA_WINDOW).empty()) {
        // Under a window manager only it moves frames: ask it to activate the window.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = Intern(d, "_NET_ACTIVE_WINDOW");
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;  // asked for by a pager-like tool on the user's behalf
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }
    XRaiseWindow(d, window);
    XFlush(d);
    return true;
}

#else

std::vector<TopLevelWindow> TopLevelWindows() { return {}; }

bool BringWindowToTop(WindowHandle) { return false; }

#endif

WindowHandle FindSiblingWindow(const std::string& title, const std::string& className) {
    TFindWindowStruct record{title, className, 0};
    for (const TopLevelWindow& w : TopLevelWindows())
        if (!FindWindowCallback(w, record))
            break;
    return record.found;
}
