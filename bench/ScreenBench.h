#pragma once
// Program starts timed to what the user sees on the screen. The benchmark runs
// an X server of its own (Xvfb, or the one QUORVEL_BENCH_DISPLAY names),
// starts the real programs on it in fresh folders and stops its clock when the
// first pixel of a marker colour, painted by what the user waits for, is on
// the screen: the X damage extension names every rectangle a program draws,
// and each is read back from the server and searched for the colour. Once it
// is seen the programs are killed, with everything they started, so that
// their closing is not timed; their peak memory is read just before.

#include "bench/ProcessBench.h"
#include "bench/VirtualScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <vector>

namespace screenbench {

using Clock = std::chrono::steady_clock;

struct Point {
    int x = 0, y = 0;
};

// Where a colour was seen and when.
struct Sighting {
    Clock::time_point at;
    Point where;
};

// A connection to the display that is told of every rectangle drawn on it.
class ScreenReader {
public:
    explicit ScreenReader(const std::string& display) {
        // The server may still be starting; no name is no server (not $DISPLAY).
        for (int i = 0; i < 100 && !dpy_ && !display.empty(); ++i) {
            dpy_ = XOpenDisplay(display.c_str());
            if (!dpy_)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        int error = 0;
        if (!dpy_ || !XDamageQueryExtension(dpy_, &damageEvent_, &error))
            return;
        // A window that goes while it is read back is no reason to stop.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        root_ = DefaultRootWindow(dpy_);
        damage_ = XDamageCreate(dpy_, root_, XDamageReportRawRectangles);
        XSync(dpy_, False);
        ok_ = true;
    }
    ~ScreenReader() {
        if (dpy_)
            XCloseDisplay(dpy_);
    }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    bool Ok() const { return ok_; }

    // A pixel of the colour (0xRRGGBB) on the whole screen now.
    std::optional<Point> Find(uint32_t rgb) {
        const Screen* s = DefaultScreenOfDisplay(dpy_);
        return Search(rgb, 0, 0, s->width, s->height);
    }

    // Drops what was drawn until now: a later wait sees only newer drawing.
    void Forget() {
        XSync(dpy_, False);
        while (XPending(dpy_)) {
            XEvent e;
            XNextEvent(dpy_, &e);
        }
    }

    // Waits for the colour to be drawn (since the last Forget), for at most
    // `limit`; gives up as soon as alive() is false.
    std::optional<Sighting> WaitDrawn(uint32_t rgb, std::chrono::seconds limit,
                                      const std::function<bool()>& alive) {
        const Clock::time_point end = Clock::now() + limit;
        std::vector<XRectangle> drawn;
        while (Clock::now() < end) {
            if (!XPending(dpy_)) {
                pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) {
                    if (!alive())
                        return std::nullopt;
                    continue;
                }
            }
            drawn.clear();
            while (XPending(dpy_)) {
                XEvent e;
                XNextEvent(dpy_, &e);
                if (e.type == damageEvent_ + XDamageNotify)
                    drawn.push_back(reinterpret_cast<XDamageNotifyEvent*>(&e)->area);
            }
            for (const XRectangle& r : drawn)
                if (auto where = Search(rgb, r.x, r.y, r.width, r.height))
                    return Sighting{Clock::now(), *where};
        }
        return std::nullopt;
    }

    // Waits until no pixel of the colour is on the screen.
    bool WaitGone(uint32_t rgb, std::chrono::seconds limit) {
        const Clock::time_point end = Clock::now() + limit;
        while (Find(rgb)) {
            if (Clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Gives the keyboard focus to the window at p, as a window manager gives
    // it to a new window (the virtual X server has none): the window is then
    // active, as it is for a reader who has been reading in it.
    void Activate(Point p) {
        Window child = 0;
        int x = 0, y = 0;
        if (XTranslateCoordinates(dpy_, root_, root_, p.x, p.y, &x, &y, &child) && child) {
            XSetInputFocus(dpy_, child, RevertToParent, CurrentTime);
            XSync(dpy_, False);
        }
    }

    // Points at p, then clicks there with the first button: the moment of the
    // press is the result.
    Clock::time_point Click(Point p) {
        XTestFakeMotionEvent(dpy_, -1, p.x, p.y, 0);
        XSync(dpy_, False);
        // The pointer's arrival is the program's business before the click.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const Clock::time_point at = Clock::now();
        XTestFakeButtonEvent(dpy_, 1, True, 0);
        XTestFakeButtonEvent(dpy_, 1, False, 0);
        XFlush(dpy_);
        return at;
    }

private:
    std::optional<Point> Search(uint32_t rgb, int x, int y, int w, int h) {
        if (w <= 0 || h <= 0)
            return std::nullopt;
        XImage* im = XGetImage(dpy_, root_, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        if (!im)
            return std::nullopt;
        std::optional<Point> found;
        const bool plain = im->bits_per_pixel == 32 && im->red_mask == 0xFF0000 &&
                           im->green_mask == 0x00FF00 && im->blue_mask == 0x0000FF;
        for (int row = 0; row < h && !found; ++row) {
            const auto* line = reinterpret_cast<const uint32_t*>(im->data + row * im->bytes_per_line);
            for (int col = 0; col < w; ++col) {
                const unsigned long px = plain ? line[col] : XGetPixel(im, col, row);
                if ((px & 0xFFFFFF) == rgb) {
                    found = Point{x + col, y + row};
                    break;
                }
            }
        }
        XDestroyImage(im);
        return found;
    }

    Display* dpy_ = nullptr;
    Window root_ = 0;
    Damage damage_ = 0;
    int damageEvent_ = 0;
    bool ok_ = false;
};

// The programs' environment on the display, with the fresh folders, home too.
inline std::vector<std::pair<std::string, std::string>> Env(const procbench::FreshFolders& home,
                                                            const std::string& display) {
    auto env = home.Env(display);
    env.emplace_back("HOME", home.Path());
    return env;
}

// The processes whose parent is this one.
inline std::vector<pid_t> Children() {
    std::vector<pid_t> out;
    const pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return out;
    while (const dirent* e = ::readdir(proc)) {
        const pid_t pid = std::atoi(e->d_name);
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto paren = line.rfind(')');
        if (paren == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + paren + 1, " %c %d", &state, &parent) == 2 &&
            parent == self)
            out.push_back(pid);
    }
    ::closedir(proc);
    return out;
}

// The running file of a process ("" when gone).
inline std::string ProgramOf(pid_t pid) {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
}

// A process whose program file lies under folder; -1 when none.
inline pid_t ProcessRunningFrom(const std::string& folder) {
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return -1;
    pid_t found = -1;
    while (const dirent* e = ::readdir(proc)) {
        const pid_t pid = std::atoi(e->d_name);
        if (pid > 0 && ProgramOf(pid).rfind(folder, 0) == 0) {
            found = pid;
            break;
        }
    }
    ::closedir(proc);
    return found;
}

// Peak resident memory of a running process, in kB (0 when unknown).
inline double PeakKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6));
    return 0;
}

// Bytes a process has handed to write calls, and those that went to storage
// (/proc/PID/io: wchar, write_bytes).
struct Written {
    double handed = 0, stored = 0;
};
inline Written WrittenBy(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string name;
    double value = 0;
    Written w;
    while (io >> name >> value) {
        if (name == "wchar:")
            w.handed = value;
        else if (name == "write_bytes:")
            w.stored = value;
    }
    return w;
}

// Kills every process this one started that still runs (and, as their
// reaper, every orphan of theirs) except the X server, and waits for them.
inline void KillStarted(pid_t server) {
    for (int round = 0; round < 200; ++round) {
        std::vector<pid_t> left;
        for (pid_t pid : Children())
            if (pid != server)
                left.push_back(pid);
        if (left.empty())
            return;
        for (pid_t pid : left)
            ::kill(pid, SIGKILL);
        for (pid_t pid : left)
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
    }
}

// True while the process runs (a zombie has ended).
inline bool Running(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

// The display and the reader of one benchmark program, made on first use.
struct Session {
    VirtualScreen screen;
    ScreenReader reader{screen.Display()};
    bool Ok() const { return !screen.Display().empty() && reader.Ok(); }
};

inline Session& Shared() {
    static Session session;
    return session;
}

// One start of args: from the start to the first pixel of colour on the
// screen. The peak memory is the started program's.
inline procbench::Run StartUntilShown(const std::vector<std::string>& args, uint32_t colour) {
    Session& s = Shared();
    procbench::Run run;
    procbench::FreshFolders home;
    s.reader.Forget();
    const Clock::time_point start = Clock::now();
    const pid_t pid = procbench::Spawn(args, Env(home, s.screen.Display()), home.Temp());
    if (pid > 0) {
        const auto seen = s.reader.WaitDrawn(colour, std::chrono::seconds(120),
                                             [pid] { return Running(pid); });
        if (seen) {
            run.ok = true;
            run.seconds = std::chrono::duration<double>(seen->at - start).count();
            run.peakKb = PeakKb(pid);
        }
    }
    KillStarted(s.screen.ServerPid());
    s.reader.WaitGone(colour, std::chrono::seconds(30));
    return run;
}

}  // namespace screenbench
