#include "common/RandomGen.h"

#include <atomic>
#include <chrono>
#include <limits>

RandomGen& RandomGen::Instance() {
    static RandomGen gen;
    return gen;
}

int32_t RandomGen::Random(int32_t n) {
    if (n <= 0)
        return 0;
    // Rejection keeps every value equally likely and the sequence the same on
    // every standard library (a distribution object may differ between them).
    const uint64_t range = static_cast<uint64_t>(n);
    const uint64_t limit = std::numeric_limits<uint64_t>::max() -
                           std::numeric_limits<uint64_t>::max() % range;
    uint64_t x;
    do
        x = engine_();
    while (x >= limit);
    return static_cast<int32_t>(x % range);
}

void RandomGen::Randomize() {
    if (fixed_)
        return;
    // Two calls within one clock tick must still differ, so a call counter is
    // mixed into the clock reading.
    static std::atomic<uint64_t> calls{0};
    const uint64_t ticks = static_cast<uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    const uint64_t n = calls.fetch_add(1, std::memory_order_relaxed) + 1;
    engine_.seed(ticks ^ (n * 0x9E3779B97F4A7C15ull));
}

void RandomGen::Seed(uint64_t seed) {
    engine_.seed(seed);
    fixed_ = true;
}

void RandomGen::Unseed() { fixed_ = false; }
