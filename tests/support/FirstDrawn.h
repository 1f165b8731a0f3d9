#pragma once
// Which record of a test's first group a seeded opening draws first (header
// only: the tests that include it link the testing core). The draws follow the
// records' shapes (ids, parents, sub-questions), not their bytes, so a damage
// that keeps the shapes keeps the first record drawn: a test damages another.

#include "common/RandomGen.h"
#include "testing/core/TestOpening.h"
#include "tests/support/TestStreamWriter.h"

#include <cstddef>
#include <cstdint>

// The index in spec.Groups[0].Questions of the main question the opening of
// spec starts with when the generator is seeded with seed; the number of
// those questions when it starts with none of them. The generator is left
// unseeded.
inline size_t FirstDrawnMain(const teststream::TestSpec& spec, uint64_t seed) {
    RandomGen::Instance().Seed(seed);
    TestSession session;
    TestOptions options;
    TestOpener opener(teststream::WriteTestStream(spec), session, options);
    const bool opened = opener.Start().Ok() && session.CurrentQuestion;
    RandomGen::Instance().Unseed();
    const auto& mains = spec.Groups.at(0).Questions;
    size_t i = 0;
    while (opened && i < mains.size() && mains[i].Id != session.CurrentQuestion->SourceId)
        ++i;
    return opened ? i : mains.size();
}
