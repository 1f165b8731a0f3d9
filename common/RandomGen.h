#pragma once
// The one random generator of a program: Random(n) draws 0..n-1; Randomize()
// reseeds from the clock. Tests seed it to repeat shuffles.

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
    std::mt19937_64 engine_{5489u};
    bool fixed_ = false;
};

inline int32_t Random(int32_t n) { return RandomGen::Instance().Random(n); }
inline void Randomize() { RandomGen::Instance().Randomize(); }
