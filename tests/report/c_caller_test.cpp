// The library called from a plain C program on a real display: the caller has a
// DISPLAY of its own and no QT_QPA_PLATFORM, as a desktop program started from a
// session has. The test starts its own virtual X server on a free display.

#include "testing/core/SignIn.h"
#include "tests/report/ReportFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualDisplay.h"

#include "common/comtypes.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Each call gets this long; after that the caller is killed and Describe reports that it did not
// return in time.
constexpr auto kCallLimit = std::chrono::seconds(90);

struct CallResult {
    bool finished = false;  // false: still running at the time limit, then killed
    int status = 0;         // as waitpid gives it
};

// Starts the C caller with the display and without a platform setting.
pid_t StartCaller(const std::string& display, const std::string& tmp,
                  const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    // Only the child changes its environment, so the test process keeps its own. If execv fails,
    // the child leaves with _exit(127), and Describe then shows exit code 127.
    if (pid == 0) {
        ::setenv("DISPLAY", display.c_str(), 1);
        ::unsetenv("QT_QPA_PLATFORM");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", tmp.c_str(), 1);
        // The pointers point into `all`, which lives until execv replaces the process. argv[0] is
        // the caller program, argv[1] the library path, and the test's arguments follow.
        std::vector<char*> argv;
        std::vector<std::string> all{LUMBRA_C_CALLER, LUMBRA_PATH};
        all.insert(all.end(), args.begin(), args.end());
        for (std::string& a : all)
            argv.push_back(a.data());
        // execv needs the list to end with a null pointer.
        argv.push_back(nullptr);
        ::execv(LUMBRA_C_CALLER, argv.data());
        ::_exit(127);
    }
    return pid;
}

// Waits for the caller; step runs every tenth of a second while it lives.
template <class Step>
CallResult WaitCaller(pid_t pid, Step step) {
    // Polls waitpid without blocking every 100 ms and runs step between polls, so a window closer
    // gets a turn while the caller runs.
    CallResult r;
    const auto deadline = Clock::now() + kCallLimit;
    // At the deadline the caller is sent SIGKILL, and a blocking waitpid collects it, so no zombie
    // remains. finished stays false, even though status then holds the signal.
    while (Clock::now() < deadline) {
        const pid_t done = ::waitpid(pid, &r.status, WNOHANG);
        if (done == pid) {
            r.finished = true;
            return r;
        }
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &r.status, 0);
    return r;
}

std::string Describe(const CallResult& r) {
    // The time limit is checked first, because a killed caller's status also reads as ended by a
    // signal.
    if (!r.finished)
        return "did not return in time";
    if (WIFSIGNALED(r.status))
        return std::string("ended by signal ") + std::to_string(WTERMSIG(r.status)) + " (" +
               ::strsignal(WTERMSIG(r.status)) + ")";
    return "exit code " + std::to_string(WEXITSTATUS(r.status));
}

bool ReturnedNormally(const CallResult& r) {
    // Success needs a normal exit with code 0; a signal or a nonzero code fails.
    return r.finished && WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0;
}

// Closes the mapped top-level window titled `title` as a window manager would
// (WM_DELETE_WINDOW); true once it found one and asked it to close.
class WindowCloser {
public:
    // If the connection fails, the atoms stay XCB_ATOM_NONE and Step does nothing, because it
    // checks for the error first. The atoms are looked up once here and reused for every window.
    WindowCloser(const std::string& display, std::string title) : title_(std::move(title)) {
        conn_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(conn_))
            return;
        // Uses the root window of the first screen.
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        protocols_ = Atom("WM_PROTOCOLS");
        deleteWindow_ = Atom("WM_DELETE_WINDOW");
        netName_ = Atom("_NET_WM_NAME");
        utf8_ = Atom("UTF8_STRING");
    }
    ~WindowCloser() {
        if (conn_)
            xcb_disconnect(conn_);
    }
    WindowCloser(const WindowCloser&) = delete;
    WindowCloser& operator=(const WindowCloser&) = delete;

    bool Closed() const { return closed_; }

    // Looks only at the root's direct children, the top-level windows. It stops after the first
    // window that is viewable and has a matching title.
    void Step() {
        if (closed_ || xcb_connection_has_error(conn_))
            return;
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root_), nullptr);
        if (!tree)
            return;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int n = xcb_query_tree_children_length(tree);
        for (int i = 0; i < n && !closed_; ++i)
            if (Viewable(children[i]) && Title(children[i]) == title_)
                Close(children[i]);
        // xcb replies are allocated by the library and released with free.
        free(tree);
    }

private:
    // With only_if_exists 0, the server creates the atom if it is missing. A failed request gives
    // XCB_ATOM_NONE.
    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        free(r);
        return a;
    }
    bool Viewable(xcb_window_t w) {
        xcb_get_window_attributes_reply_t* r =
            xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, w), nullptr);
        const bool viewable = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
        free(r);
        return viewable;
    }
    std::string Title(xcb_window_t w) {
        // Reads _NET_WM_NAME as UTF8_STRING, at most 1024 four-byte units. A window without the
        // property gives "" and never matches.
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            conn_, xcb_get_property(conn_, 0, w, netName_, utf8_, 0, 1024), nullptr);
        std::string title;
        if (r && xcb_get_property_value_length(r) > 0)
            title.assign(static_cast<const char*>(xcb_get_property_value(r)),
                         static_cast<size_t>(xcb_get_property_value_length(r)));
        free(r);
        return title;
    }
    void Close(xcb_window_t w) {
        // A WM_PROTOCOLS client message carrying WM_DELETE_WINDOW and the current time. It is sent
        // with an empty event mask, so it reaches the window's owner, and it is flushed at once.
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = protocols_;
        ev.data.data32[0] = deleteWindow_;
        ev.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(conn_, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
        xcb_flush(conn_);
        // Marked closed as soon as the request is sent; later Steps then do nothing.
        closed_ = true;
    }

    std::string title_;
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t protocols_ = XCB_ATOM_NONE, deleteWindow_ = XCB_ATOM_NONE;
    xcb_atom_t netName_ = XCB_ATOM_NONE, utf8_ = XCB_ATOM_NONE;
    bool closed_ = false;
};

class PlainCCaller : public ::testing::Test {
protected:
    // Skips when Xvfb is missing. The result holds two questions in one section, scored 1 of 1 and
    // 0 of 2. The layout's "Класс" caption is expected in the protocol beside the result's "11-А".
    void SetUp() override {
        const auto xvfb = FindProgram("Xvfb");
        if (!xvfb)
            GTEST_SKIP() << "Xvfb is not installed: the calls on a real display are not tried";
        display_.emplace(*xvfb);
        ASSERT_FALSE(display_->Name().empty()) << "the virtual X server did not start";
        SaveResult(dir.File("oneres.bin"),
                   MakeResult({{"Механика", 1, 1, 3, "Первый вопрос", "да", 5},
                               {"Механика", 0, 2, 1, "Второй вопрос", "нет", 65}}));
        RegistrationLayout layout;
        layout.List1Caption = C("Класс");
        WriteRegistrationLayoutFile(dir.File("spr.cf2"), layout);
    }

    // Valid only once SetUp has started the display.
    const std::string& Display() const { return display_->Name(); }

    // dir holds the call's input and output files; tmp becomes the caller's TMPDIR and
    // XDG_RUNTIME_DIR.
    TempDir dir;
    TempDir tmp;

private:
    std::optional<VirtualDisplay> display_;
};

TEST_F(PlainCCaller, GetRtfPersonalWithADisplayWritesTheProtocol) {
    const pid_t pid = StartCaller(Display(), tmp.Path(),
                                  {"rtf", dir.Path() + "/", dir.File("oneres.bin"),
                                   dir.File("out.rtf"), dir.File("spr.cf2")});
    // The rtf call needs no window handling, so the step does nothing.
    const CallResult r = WaitCaller(pid, [] {});
    ASSERT_TRUE(ReturnedNormally(r)) << Describe(r);
    const std::string text = PlainLines(ReadWholeFile(dir.File("out.rtf")));
    EXPECT_NE(text.find("Класс: 11-А"), std::string::npos);
    EXPECT_NE(text.find("Анализ ответов:"), std::string::npos);
}

TEST_F(PlainCCaller, ExecutePersonalWithADisplayShowsTheReportUntilItIsClosed) {
    const pid_t pid =
        StartCaller(Display(), tmp.Path(), {"show", dir.Path() + "/", dir.File("spr.cf2")});
    // Connects to the same display after the caller starts and polls for the report's window on
    // every wait step. If the window never appears, the caller runs until the time limit.
    WindowCloser closer(Display(), "Результаты тестирования (персонально)");
    const CallResult r = WaitCaller(pid, [&] { closer.Step(); });
    EXPECT_TRUE(closer.Closed()) << "the report window was never shown";
    EXPECT_TRUE(ReturnedNormally(r)) << Describe(r);
}

}  // namespace
