#pragma once
// The one random generator of a program: Random(n) draws 0..n-1; Randomize()
// reseeds from the clock. Tests seed it to repeat shuffles.
//
// A branch (RandomBranch) serves draws that a reading may make early, late or
// out of turn: with a fixed seed they come from a sequence of their own,
// derived from the seed and the branch's key, and the main sequence goes on
// afterwards as if they had not been made, so the same key gives the same
// draws whenever they are made. Reseeded from the clock, a branch changes
// nothing.

#include <cstdint>
#include <random>

class RandomGen {
public:
    static RandomGen& Instance();
    int32_t Random(int32_t n);  // 0 when n <= 0
    void Randomize();           // reseeds from the clock unless Seed() fixed it
    void Seed(uint64_t seed);   // fixes the sequence; Randomize() then does nothing
    void Unseed();              // back to clock seeding

private:
    friend class RandomBranch;
    std::mt19937_64& Engine() { return branching_ ? branch_ : engine_; }

    std::mt19937_64 engine_{5489u};
    std::mt19937_64 branch_;
    uint64_t seed_ = 0;
    bool fixed_ = false;
    bool branching_ = false;
};

// Draws on a branch keyed by key while it lives (see above). A branch opened
// inside another serves the outer one's draws.
class RandomBranch {
public:
    explicit RandomBranch(uint64_t key);
    ~RandomBranch();
    RandomBranch(const RandomBranch&) = delete;
    RandomBranch& operator=(const RandomBranch&) = delete;

private:
    bool opened_ = false;
};

inline int32_t Random(int32_t n) { return RandomGen::Instance().Random(n); }
inline void Randomize() { RandomGen::Instance().Randomize(); }
