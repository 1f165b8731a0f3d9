#include "platform/Termination.h"

#include "common/Log.h"
#include "platform/TempFiles.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

int wakeFds[2] = {-1, -1};

// Only what is safe in a signal handler: one byte into the pipe.
void OnSignal(int sig) {
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(wakeFds[1], &b, 1);
    errno = saved;
}

// Leaves every event loop that runs now, and each one that runs later: a
// signal taken while the window is still being built (inside a loop of its
// own, before the main loop) would otherwise be forgotten when the main loop
// starts.
void EndEveryLoop() {
    // Not quit(): that asks the windows first, and a window may refuse (a
    // test running) or open a message nobody is left to answer.
    QCoreApplication::exit(0);
    QTimer::singleShot(0, QCoreApplication::instance(), EndEveryLoop);
}

}  // namespace

void EndRunCleanly() {
    RemoveStaleRunFolders();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || wakeFds[0] >= 0)
        return;
    if (::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        LogWarning("EndRunCleanly",
                   std::string("no pipe for the end signals: ") + std::strerror(errno));
        wakeFds[0] = wakeFds[1] = -1;
        return;
    }
    auto* notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        unsigned char b = 0;
        int sig = 0;
        while (::read(wakeFds[0], &b, 1) == 1)
            sig = b;
        LogInfo("EndRunCleanly", "ending on signal " + std::to_string(sig));
        EndEveryLoop();
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGHUP})
        if (::sigaction(sig, &sa, nullptr) != 0)
            LogWarning("EndRunCleanly", "signal " + std::to_string(sig) +
                                            " keeps its default: " + std::strerror(errno));
}
