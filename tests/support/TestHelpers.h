#pragma once
// Small helpers the test areas share: code page 1251 texts from the UTF-8
// sources, and environment settings, log captures and file-size limits that
// hold for one scope.

#include "common/Cp1251.h"
#include "common/Log.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>

// Source texts are UTF-8; test streams, books and the registry hold code
// page 1251.
inline std::string Cp(std::string_view utf8) { return Utf8ToCp1251(utf8); }

// Sets an environment variable until the end of the scope, then puts back the
// value it had before (or removes it when it had none).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Collects the lines of the toolkit-free code's log ("where: message", every
// level) until the end of the scope, then puts back the sink there was.
class ScopedLogCapture {
public:
    ScopedLogCapture() : before_(SetLogSink(&Collect)) { Store().clear(); }
    ~ScopedLogCapture() { SetLogSink(before_); }
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    const std::vector<std::string>& Lines() const { return Store(); }
    // The lines that start with where + ":".
    std::vector<std::string> From(std::string_view where) const {
        std::vector<std::string> out;
        const std::string prefix = std::string(where) + ":";
        for (const std::string& l : Store())
            if (l.compare(0, prefix.size(), prefix) == 0)
                out.push_back(l);
        return out;
    }

private:
    static std::vector<std::string>& Store() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Collect(LogLevel, std::string_view where, std::string_view message) {
        Store().push_back(std::string(where) + ": " + std::string(message));
    }
    LogSink before_;
};

// Lowers this process's file-size limit to `bytes` until the end of the scope:
// a write past it fails (EFBIG, the signal ignored meanwhile), so that writing
// a file larger than that fails half-way, as on a full disk.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(uint64_t bytes) {
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit low = old_;
        low.rlim_cur = rlim_t(bytes);
        ::setrlimit(RLIMIT_FSIZE, &low);
    }
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldSignal_)(int) = SIG_DFL;
};
