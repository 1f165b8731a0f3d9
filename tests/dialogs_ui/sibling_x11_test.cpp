// The window search and raise against windows of other processes, and what
// the dialogs ask of a window manager, in a virtual X server of its own. Run
// as "sibling_x11_tests": starts Xvfb on a free display (exit 77, skipped,
// where there is none), then the tests (those about what a manager does start
// evilwm on it, and are skipped where there is none); run as
// "sibling_x11_tests --window TITLE" it is the other program: one window with
// that title, until its input closes.

#include "platform/DialogRules.h"
#include "platform/Messages.h"
#include "platform/Shell.h"
#include "platform/SiblingWindow.h"
#include "testing/core/AdminAccess.h"
#include "testing/ui/Access.h"
#include "testing/ui/CloseTest.h"
#include "testing/ui/EditServer.h"
#include "testing/ui/FIO.h"
#include "testing/ui/Loading.h"
#include "testing/ui/Main.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The other program: shows its window, says so, and ends when the test closes
// its input (or after a minute, should the test be gone).
int RunWindow(int argc, char** argv, const QString& title) {
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(title);
    w.resize(300, 120);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return 1;
    std::printf("shown\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0)
            app.quit();
    });
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
}

// Another process with one window of the given title, ended with the test.
class OtherWindow {
public:
    explicit OtherWindow(const QString& title) {
        process_.setProgram(QCoreApplication::applicationFilePath());
        process_.setArguments({"--window", title});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        shown_ = process_.waitForStarted(10000) && process_.waitForReadyRead(30000) &&
                 process_.readAll().contains("shown");
    }
    ~OtherWindow() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool Shown() const { return shown_; }

private:
    QProcess process_;
    bool shown_ = false;
};

// The window of that exact title among the listed ones; 0 when there is none.
WindowHandle Listed(const std::string& title) {
    for (const TopLevelWindow& w : TopLevelWindows())
        if (w.title == title)
            return w.handle;
    return 0;
}

// Waits (bounded) until what the X server reports gives the wanted answer.
template <typename Fn>
bool WaitFor(Fn ready) {
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.elapsed() > 10000)
            return false;
        QTest::qWait(20);
    }
    return true;
}

TEST(SiblingWindowX11, FindsAnotherProgramsWindowByPartOfItsTitle) {
    OtherWindow other(QStringLiteral("Результаты тестирования"));
    ASSERT_TRUE(other.Shown());
    WindowHandle found = 0;
    ASSERT_TRUE(WaitFor([&] { return (found = FindSiblingWindow("Результаты", "")) != 0; }));
    EXPECT_EQ(found, Listed("Результаты тестирования"));
    EXPECT_EQ(FindSiblingWindow("результаты", ""), WindowHandle(0));
    EXPECT_EQ(FindSiblingWindow("Итоги", ""), WindowHandle(0));
    EXPECT_EQ(FindSiblingWindow("", ""), WindowHandle(0));
}

TEST(SiblingWindowX11, ClassTextNarrowsTheSearch) {
    OtherWindow other(QStringLiteral("Результаты по классу"));
    ASSERT_TRUE(other.Shown());
    ASSERT_TRUE(WaitFor([] { return Listed("Результаты по классу") != 0; }));
    TopLevelWindow described;
    for (const TopLevelWindow& w : TopLevelWindows())
        if (w.title == "Результаты по классу")
            described = w;
    ASSERT_FALSE(described.className.empty());
    EXPECT_EQ(FindSiblingWindow("Результаты по", described.className.substr(1)),
              described.handle);
    EXPECT_EQ(FindSiblingWindow("Результаты по", "NoSuchClassAnywhere"), WindowHandle(0));
}

TEST(SiblingWindowX11, TheTopWindowIsFoundAndARaisedOneComesFirst) {
    OtherWindow lower(QStringLiteral("Результаты: первый"));
    ASSERT_TRUE(lower.Shown());
    ASSERT_TRUE(WaitFor([] { return Listed("Результаты: первый") != 0; }));
    OtherWindow upper(QStringLiteral("Результаты: второй"));
    ASSERT_TRUE(upper.Shown());
    ASSERT_TRUE(WaitFor([] { return Listed("Результаты: второй") != 0; }));
    const WindowHandle first = Listed("Результаты: первый");
    const WindowHandle second = Listed("Результаты: второй");
    ASSERT_TRUE(WaitFor([&] { return FindSiblingWindow("Результаты: ", "") == second; }));
    ASSERT_TRUE(BringWindowToTop(first));
    EXPECT_TRUE(WaitFor([&] { return FindSiblingWindow("Результаты: ", "") == first; }));
}

class LocalResultsCommand : public ::testing::Test {
protected:
    LocalResultsCommand()
        : config_("XDG_CONFIG_HOME", dir_.File("config")),
          temp_("TMPDIR", dir_.Path()),
          runtime_("XDG_RUNTIME_DIR", dir_.Path()) {
        QDir().mkpath(QString::fromStdString(dir_.File("prog")));
        std::ofstream(dir_.File("prog/drovanet.exe")) << "#!/bin/sh\n";
        SetShellResponder([this](const ShellRequest& r) {
            started_.push_back(r.path);
            return true;
        });
        TmfEnvironment env;
        env.ProgramFolder = dir_.File("prog") + "/";
        env.ReadResource = [](const std::string&) { return std::optional<std::string>(); };
        form_ = std::make_unique<Tmf>(std::move(env));
    }
    ~LocalResultsCommand() override { SetShellResponder({}); }

    TempDir dir_;
    ScopedEnv config_, temp_, runtime_;
    MessageScript script_;
    std::vector<std::string> started_;
    std::unique_ptr<Tmf> form_;
};

TEST_F(LocalResultsCommand, BringsAnOpenResultsWindowUpInsteadOfStartingAnother) {
    OtherWindow results(QStringLiteral("Результаты тестирования"));
    ASSERT_TRUE(results.Shown());
    OtherWindow cover(QStringLiteral("Другая программа"));
    ASSERT_TRUE(cover.Shown());
    ASSERT_TRUE(WaitFor([] { return Listed("Другая программа") != 0; }));
    const WindowHandle wanted = Listed("Результаты тестирования");
    ASSERT_NE(wanted, WindowHandle(0));
    ASSERT_NE(TopLevelWindows().front().handle, wanted);
    form_->N27Click();
    EXPECT_TRUE(started_.empty());
    EXPECT_TRUE(WaitFor([&] { return TopLevelWindows().front().handle == wanted; }));
}

TEST_F(LocalResultsCommand, StartsTheProgramWhenNoResultsWindowIsOpen) {
    OtherWindow other(QStringLiteral("Тестирование"));
    ASSERT_TRUE(other.Shown());
    form_->N27Click();
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0], dir_.File("prog") + "/drovanet.exe");
}

// The 32-bit values of a window's property of the given type (by name; a
// window of the root when window is 0); none when it is not there.
std::vector<unsigned long> PropertyValues(WindowHandle window, const char* property,
                                          const char* type) {
    Display* d = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(d, window ? window : DefaultRootWindow(d),
                           XInternAtom(d, property, False), 0, 16, False,
                           XInternAtom(d, type, False), &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        const auto* v = reinterpret_cast<const unsigned long*>(data);
        values.assign(v, v + count);
    }
    if (data)
        XFree(data);
    return values;
}

// A window named by a property of the root window; 0 when it is not there.
WindowHandle RootWindowValue(const char* property) {
    const std::vector<unsigned long> v = PropertyValues(0, property, "WINDOW");
    return v.size() == 1 ? v[0] : 0;
}

// A window manager on the display for the tests of what one changes; gone
// with the test.
class WindowManager {
public:
    bool Start() {
        const QString wm = QStandardPaths::findExecutable("evilwm");
        if (wm.isEmpty())
            return false;
        process_.setProgram(wm);
        // The server has no font files: the built-in one.
        process_.setArguments({"-fn", "fixed"});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        return process_.waitForStarted(10000) && WaitFor([] { return Running(); });
    }
    ~WindowManager() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
        WaitFor([] { return !Running(); });
    }
    // A manager has taken the display: it names its check window on the root.
    static bool Running() { return RootWindowValue("_NET_SUPPORTING_WM_CHECK") != 0; }
    // The window the manager says is active.
    static WindowHandle Active() { return RootWindowValue("_NET_ACTIVE_WINDOW"); }

private:
    QProcess process_;
};

class UnderWindowManager : public LocalResultsCommand {
protected:
    void SetUp() override {
        if (!wm_.Start())
            GTEST_SKIP() << "no window manager (evilwm) here";
    }
    WindowManager wm_;
};

// This manager activates a window on request without raising it: what is
// asked for shows in which window holds the activation.
TEST_F(UnderWindowManager, TheResultsWindowIsActivatedOnceTheLoginHasGone) {
    SaveSettings(dir_.File("prog") + "/", "admin", "secret", {});
    OtherWindow results(QStringLiteral("Результаты тестирования"));
    ASSERT_TRUE(results.Shown());
    ASSERT_TRUE(WaitFor([] { return Listed("Результаты тестирования") != 0; }));
    const WindowHandle wanted = Listed("Результаты тестирования");
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    // The login as a person answers it: shown, filled, accepted.
    script_.Dialog([](QDialog& d) {
        auto* login = qobject_cast<TAccess*>(&d);
        if (!login)
            return int(QDialog::Rejected);
        login->show();
        if (!QTest::qWaitForWindowActive(login))
            return int(QDialog::Rejected);
        login->UserEdit->setText("admin");
        login->PassEdit->setText("secret");
        login->Button1Click();
        return login->result();
    });
    form_->N27Click();
    EXPECT_TRUE(started_.empty());
    // Done when this program has seen the activation leave it for good.
    EXPECT_TRUE(WaitFor([&] {
        return WindowManager::Active() == wanted && !QGuiApplication::focusWindow();
    })) << "active: " << WindowManager::Active() << ", wanted: " << wanted;
}

// The Motif hints a window asks the window manager for: which fields count,
// the functions allowed, the decorations drawn.
struct MotifHints {
    unsigned long flags = 0, functions = 0, decorations = 0;
};
MotifHints HintsOf(const QWidget& w) {
    const std::vector<unsigned long> v =
        PropertyValues(w.winId(), "_MOTIF_WM_HINTS", "_MOTIF_WM_HINTS");
    return v.size() >= 3 ? MotifHints{v[0], v[1], v[2]} : MotifHints{};
}

// A dialog box as a window manager is asked for it: no minimise or maximise
// box and no resizing; a close box where the dialog has one (the server
// editor and the progress window have none). A window that may be resized
// keeps what the toolkit asks for it.
struct DialogCase {
    const char* name;
    std::function<std::unique_ptr<QWidget>(QWidget* owner)> make;
    bool fixed;
    bool closes;
};

TEST(WindowHintsX11, FixedDialogsAskForTheButtonsOfADialogBox) {
    constexpr unsigned long kFunctions = 1, kDecorations = 2;
    constexpr unsigned long kAll = 1, kResize = 1 << 1, kMinimise = 1 << 3, kMaximise = 1 << 4,
                            kClose = 1 << 5;
    constexpr unsigned long kResizeHandles = 1 << 2, kTitle = 1 << 3, kMenu = 1 << 4,
                            kMinimiseBox = 1 << 5, kMaximiseBox = 1 << 6;
    const std::vector<DialogCase> cases = {
        {"server editor",
         [](QWidget* o) {
             auto d = std::make_unique<TEditServerForm>(o);
             d->PrepareNew();
             return std::unique_ptr<QWidget>(std::move(d));
         },
         true, false},
        {"message box",
         [](QWidget* o) {
             return std::unique_ptr<QWidget>(std::make_unique<QMessageBox>(
                 QMessageBox::Warning, QStringLiteral("Тестирование"),
                 QStringLiteral("Регистрационные поля не заполнены."), QMessageBox::Ok, o));
         },
         true, true},
        {"sign-in", [](QWidget* o) { return std::unique_ptr<QWidget>(new TFIOForm(o)); }, true,
         true},
        {"end of test",
         [](QWidget* o) { return std::unique_ptr<QWidget>(new TCloseTestForm(o)); }, true, true},
        {"administrator login",
         [](QWidget* o) { return std::unique_ptr<QWidget>(new TAccess(o)); }, true, true},
        {"progress window",
         [](QWidget* o) { return std::unique_ptr<QWidget>(new TLoadingForm(o)); }, true, false},
        {"sizeable dialog",
         [](QWidget* o) {
             auto d = std::make_unique<QDialog>(o);
             d->resize(300, 200);
             return std::unique_ptr<QWidget>(std::move(d));
         },
         false, true},
    };
    QWidget owner;
    owner.show();
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QWidget> dialog = c.make(&owner);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        EXPECT_EQ(IsFixedDialog(*dialog), c.fixed);
        const MotifHints h = HintsOf(*dialog);
        if (!c.fixed) {
            EXPECT_TRUE(!(h.flags & kFunctions) || (h.functions & (kAll | kResize))) << h.functions;
            continue;
        }
        // Without the decorations field a manager draws every button it has.
        ASSERT_EQ(h.flags & (kFunctions | kDecorations), kFunctions | kDecorations) << h.flags;
        EXPECT_EQ(h.functions & (kAll | kResize | kMinimise | kMaximise), 0u) << h.functions;
        EXPECT_EQ(h.decorations & (kAll | kResizeHandles | kMinimiseBox | kMaximiseBox), 0u)
            << h.decorations;
        EXPECT_NE(h.decorations & kTitle, 0u) << h.decorations;
        EXPECT_EQ((h.functions & kClose) != 0, c.closes) << h.functions;
        EXPECT_EQ((h.decorations & kMenu) != 0, c.closes) << h.decorations;
        dialog->hide();
    }
}

// A virtual X server on a free display, stopped with the run.
class VirtualDisplay {
public:
    bool Start() {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty())
            return false;
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const std::string path = xvfb.toStdString();
            ::execl(path.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
                    "1024x768x24", "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid_ < 0) {
            ::close(fds[0]);
            return false;
        }
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty())
            return false;
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--window")
        return RunWindow(argc, argv, QString::fromLocal8Bit(argv[2]));
    ::testing::InitGoogleTest(&argc, argv);
    VirtualDisplay display;
    if (!display.Start()) {
        std::printf("no virtual X server (Xvfb) here: skipped\n");
        return 77;
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    // As the programs do at start.
    WatchFixedDialogs();
    return RUN_ALL_TESTS();
}
