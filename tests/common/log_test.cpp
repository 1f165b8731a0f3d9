#include "common/Log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_lines;

void Collect(LogLevel level, std::string_view where, std::string_view message) {
    g_lines.push_back(std::to_string(static_cast<int>(level)) + "|" + std::string(where) + "|" +
                      std::string(message));
}

}  // namespace

TEST(Log, SinkReceivesEveryLevelAndCanBeReplaced) {
    g_lines.clear();
    const LogSink before = SetLogSink(&Collect);
    LogDebug("a", "one");
    LogWarning("b", "two");
    EXPECT_EQ(SetLogSink(before), &Collect);
    LogWarning("c", "to stderr, not collected");
    EXPECT_EQ(g_lines, (std::vector<std::string>{"0|a|one", "2|b|two"}));
}

TEST(Log, CurrentExceptionTextNamesWhatWasCaught) {
    try {
        throw std::runtime_error("disk full");
    } catch (...) {
        EXPECT_EQ(CurrentExceptionText(), "disk full");
    }
    try {
        throw 42;
    } catch (...) {
        EXPECT_EQ(CurrentExceptionText(), "unknown exception");
    }
    EXPECT_EQ(CurrentExceptionText(), "no exception");
}
