#pragma once
// What the fuzz targets over the readers share: a check that stops the run, and
// a log sink that counts the readers' lines, so that a target can hold a reader
// to a bounded number of lines however many records its input has.

#include "common/Log.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

inline void Check(bool ok) {
    if (!ok)
        std::abort();
}

// The lines logged since the sink was installed or the count was last read.
class LogCounter {
public:
    LogCounter() { SetLogSink(&Count); }
    size_t Take() {
        const size_t n = Lines();
        Lines() = 0;
        return n;
    }

private:
    static size_t& Lines() {
        static size_t n = 0;
        return n;
    }
    static void Count(LogLevel, std::string_view, std::string_view) { ++Lines(); }
};

// A folder of this run's own for targets whose readers take files, in memory
// where there is one. libFuzzer ends a run with _Exit, past the exit handlers,
// so the folders of runs that are gone are removed when the next one starts.
inline const std::filesystem::path& ScratchFolder(const char* target) {
    namespace fs = std::filesystem;
    static const fs::path folder = [target] {
        const fs::path root =
            fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        const std::string prefix = std::string(target) + "-";
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root, ec)) {
            const std::string name = e.path().filename().string();
            if (name.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::string pid = name.substr(prefix.size());
            if (!pid.empty() && pid.size() < 10 &&
                pid.find_first_not_of("0123456789") == std::string::npos &&
                ::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH)
                fs::remove_all(e.path(), ec);
        }
        fs::path f = root / (prefix + std::to_string(getpid()));
        fs::create_directories(f);
        std::atexit([] { fs::remove_all(ScratchFolder(nullptr)); });
        return f;
    }();
    return folder;
}

}  // namespace fuzz
