#include "common/RandomGen.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class RandomGenTest : public ::testing::Test {
protected:
    void TearDown() override { RandomGen::Instance().Unseed(); }

    static std::vector<int32_t> Draw(int count, int32_t n) {
        std::vector<int32_t> v;
        for (int i = 0; i < count; ++i)
            v.push_back(Random(n));
        return v;
    }
};

}  // namespace

TEST_F(RandomGenTest, SeedRepeatsTheSequenceAndRandomizeKeepsIt) {
    RandomGen::Instance().Seed(12345);
    const auto a = Draw(200, 1000);
    RandomGen::Instance().Seed(12345);
    Randomize();
    const auto b = Draw(200, 1000);
    EXPECT_EQ(a, b);
    RandomGen::Instance().Seed(12346);
    EXPECT_NE(Draw(200, 1000), a);
}

TEST_F(RandomGenTest, UnseededRandomizeChangesTheSequence) {
    RandomGen::Instance().Seed(1);
    RandomGen::Instance().Unseed();
    Randomize();
    const auto a = Draw(50, 1 << 30);
    Randomize();
    const auto b = Draw(50, 1 << 30);
    EXPECT_NE(a, b);
}

TEST_F(RandomGenTest, StaysInRangeAndReachesEveryValue) {
    RandomGen::Instance().Seed(99);
    for (int32_t n : {1, 2, 7, 25, 1000}) {
        std::vector<int> seen(static_cast<size_t>(n), 0);
        for (int i = 0; i < 200 * n; ++i) {
            const int32_t v = Random(n);
            ASSERT_GE(v, 0);
            ASSERT_LT(v, n);
            ++seen[static_cast<size_t>(v)];
        }
        for (int32_t v = 0; v < n; ++v)
            EXPECT_GT(seen[static_cast<size_t>(v)], 0) << n << " never gave " << v;
    }
    const int32_t big = 0x7FFFFFFF;
    for (int i = 0; i < 1000; ++i) {
        const int32_t v = Random(big);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, big);
    }
}

TEST_F(RandomGenTest, NonPositiveRangeGivesZero) {
    for (int32_t n : {0, -1, -100, INT32_MIN})
        EXPECT_EQ(Random(n), 0) << n;
}

// Draws on a branch are the same whenever they are made, and the main sequence
// goes on as if they had not been made: a reading may make them out of turn.
TEST_F(RandomGenTest, BranchDrawsDependOnTheKeyAloneAndSpareTheMainSequence) {
    auto onBranch = [](uint64_t key) {
        RandomBranch branch(key);
        Randomize();  // fixed: does nothing, on a branch too
        return Draw(50, 1000);
    };
    RandomGen::Instance().Seed(12345);
    const auto main = Draw(100, 1000);

    RandomGen::Instance().Seed(12345);
    const auto early = onBranch(7);
    const auto first = Draw(40, 1000);
    const auto late = onBranch(7);
    const auto other = onBranch(8);
    auto rest = Draw(60, 1000);
    EXPECT_EQ(early, late);
    EXPECT_NE(early, other);
    std::vector<int32_t> joined = first;
    joined.insert(joined.end(), rest.begin(), rest.end());
    EXPECT_EQ(joined, main);

    // Another seed, another branch.
    RandomGen::Instance().Seed(12346);
    EXPECT_NE(onBranch(7), early);
    // A branch inside a branch goes on with the outer one's draws.
    RandomGen::Instance().Seed(12345);
    {
        RandomBranch outer(7);
        const auto head = Draw(20, 1000);
        std::vector<int32_t> tail;
        {
            RandomBranch inner(9);
            tail = Draw(30, 1000);
        }
        std::vector<int32_t> both = head;
        both.insert(both.end(), tail.begin(), tail.end());
        EXPECT_EQ(both, early);
    }
    EXPECT_EQ(Draw(100, 1000), main);
}
