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
    std::mt19937_64& engine = Engine();
    uint64_t x;
    do
        x = engine();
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
    Engine().seed(ticks ^ (n * 0x9E3779B97F4A7C15ull));
}

void RandomGen::Seed(uint64_t seed) {
    engine_.seed(seed);
    seed_ = seed;
    fixed_ = true;
}

void RandomGen::Unseed() { fixed_ = false; }

RandomBranch::RandomBranch(uint64_t key) {
    RandomGen& gen = RandomGen::Instance();
    if (!gen.fixed_ || gen.branching_)
        return;
    // Mixed (splitmix64's finaliser) so that neighbouring keys and seeds give
    // unrelated sequences.
    uint64_t z = gen.seed_ ^ (key + 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    gen.branch_.seed(z ^ (z >> 31));
    gen.branching_ = true;
    opened_ = true;
}

RandomBranch::~RandomBranch() {
    if (opened_)
        RandomGen::Instance().branching_ = false;
}
