#pragma once
// Diagnostics of the toolkit-free code. What the user must know goes through the
// programs' message boxes; what a routine drops, skips or works around is written
// here, so that a failed step always leaves a trace. Each program routes these
// lines into its own logging category; without a route they go to stderr.

#include <string>
#include <string_view>

enum class LogLevel { Debug, Info, Warning, Critical };

// Where the lines go. `where` names the routine or unit that speaks.
using LogSink = void (*)(LogLevel level, std::string_view where, std::string_view message);

// Installs a sink and returns the one it replaced; nullptr restores stderr.
LogSink SetLogSink(LogSink sink);

void LogMessage(LogLevel level, std::string_view where, std::string_view message);

inline void LogDebug(std::string_view where, std::string_view message) {
    LogMessage(LogLevel::Debug, where, message);
}
inline void LogInfo(std::string_view where, std::string_view message) {
    LogMessage(LogLevel::Info, where, message);
}
inline void LogWarning(std::string_view where, std::string_view message) {
    LogMessage(LogLevel::Warning, where, message);
}

// The text of the exception being handled: what() of a std::exception, else a
// fixed phrase. Meant for catch (...) blocks that log what they swallow.
std::string CurrentExceptionText();
