#include "common/Log.h"

#include <atomic>
#include <cstdio>
#include <exception>

namespace {

std::atomic<LogSink> g_sink{nullptr};

const char* LevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Critical: return "critical";
    }
    return "?";
}

}  // namespace

LogSink SetLogSink(LogSink sink) { return g_sink.exchange(sink); }

void LogMessage(LogLevel level, std::string_view where, std::string_view message) {
    if (LogSink sink = g_sink.load()) {
        sink(level, where, message);
        return;
    }
    if (level == LogLevel::Debug)
        return;
    std::fprintf(stderr, "%s: %.*s: %.*s\n", LevelName(level), static_cast<int>(where.size()),
                 where.data(), static_cast<int>(message.size()), message.data());
}

std::string CurrentExceptionText() {
    const std::exception_ptr e = std::current_exception();
    if (!e)
        return "no exception";
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "unknown exception";
    }
}
