// Tests that run in a fresh copy of this program, one for each verdict a copy
// can give. tests/fresh_process/fresh_process_test.cpp runs them.

#include "tests/support/FreshProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>

// Runs first: in a run of two shards it takes the first, so that the next test
// falls to the second.
TEST(Probe, Before) {
    EXPECT_FALSE(fresh_process::InFreshProcess());
}

TEST(Probe, FreshPasses) {
    RUN_IN_FRESH_PROCESS();
    EXPECT_TRUE(fresh_process::InFreshProcess());
}

TEST(Probe, FreshFails) {
    RUN_IN_FRESH_PROCESS();
    ADD_FAILURE() << "failed in the fresh copy";
}

TEST(Probe, FreshSkips) {
    RUN_IN_FRESH_PROCESS();
    GTEST_SKIP() << "nothing to check in the fresh copy";
}

TEST(Probe, FreshHangs) {
    RUN_IN_FRESH_PROCESS_WITHIN(std::chrono::seconds(1));
    // Waits for a signal that never comes: the copy ends only when killed.
    for (;;)
        pause();
}
