#pragma once
// An X display for the benchmarks that show programs as they run: the one
// QUORVEL_BENCH_DISPLAY names, else a virtual X server of their own. Free of
// Xlib's headers, whose macros clash with Qt's names.

#include "tests/support/VirtualDisplay.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace screenbench {

// The display of the programs, kept as long as this object. The programs'
// orphans (the testing module of a viewer that was killed) come back to this
// process, which ends them.
class VirtualScreen {
public:
    VirtualScreen() {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        if (const char* named = std::getenv("QUORVEL_BENCH_DISPLAY"); named && *named) {
            display_ = named;
            return;
        }
        if (const auto xvfb = FindProgram("Xvfb")) {
            server_.emplace(*xvfb);
            display_ = server_->Name();
        }
    }

    // ":N"; empty when there is no X server.
    const std::string& Display() const { return display_; }
    // The server started here; -1 when it was named.
    pid_t ServerPid() const { return server_ ? server_->Pid() : -1; }

private:
    std::optional<VirtualDisplay> server_;
    std::string display_;
};

}  // namespace screenbench
