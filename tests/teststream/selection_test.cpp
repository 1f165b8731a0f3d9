// Which questions a group gives to the test, and in which order.

#include "common/RandomGen.h"
#include "testing/core/Selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// The question gets the same id as both Id and SourceId, so the tests can match on either.
QuestionPtr Q(int32_t id, int32_t parent = 0, bool hasSubs = false) {
    auto q = std::make_shared<Question>();
    q->SourceId = q->Id = id;
    q->ParentId = parent;
    q->HasSubQuestions = hasSubs ? 1 : 0;
    return q;
}

// Returns the source ids in list order.
std::vector<int32_t> Ids(const QuestionList& l) {
    std::vector<int32_t> ids;
    for (const auto& q : l)
        ids.push_back(q->SourceId);
    return ids;
}

// Five main questions 1..5; 1 has sub 11 (which has sub 111) and sub 12; 3 has sub 31.
TestGroup FiveMains() {
    // The questions are listed in stream order: each main question is followed depth-first by its
    // own sub-questions.
    TestGroup g;
    g.Questions = {Q(1, 0, true), Q(11, 1, true), Q(111, 11), Q(12, 1), Q(2),
                   Q(3, 0, true), Q(31, 3),       Q(4),        Q(5)};
    return g;
}

TestGroup PercentGroup(uint8_t percent) {
    TestGroup g = FiveMains();
    g.RandomSelection = true;
    g.RandomByPercent = true;
    g.Percent = percent;
    return g;
}

// Every taken main question is followed directly by its dependants: in stream order,
// or in the order of the shuffled list when the list was shuffled first.
void ExpectMainsWithTheirSubs(const QuestionList& taken, bool streamOrder) {
    // The dependants include the grandchild 111, so main 1 takes three followers.
    const std::map<int32_t, std::vector<int32_t>> subs = {{1, {11, 111, 12}}, {3, {31}}};
    const auto ids = Ids(taken);
    size_t subCount = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        const auto it = subs.find(ids[i]);
        if (it == subs.end())
            continue;
        const size_t n = it->second.size();
        subCount += n;
        // Guards the slice below, so a main question near the end cannot make it read past the
        // list.
        ASSERT_LE(i + 1 + n, ids.size());
        std::vector<int32_t> after(ids.begin() + i + 1, ids.begin() + i + 1 + n);
        if (streamOrder) {
            EXPECT_EQ(after, it->second);
        } else {
            std::vector<int32_t> want = it->second;
            std::sort(after.begin(), after.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(after, want);
        }
    }
    size_t mains = 0;
    for (const auto& q : taken)
        mains += q->ParentId == 0 ? 1 : 0;
    // Every entry must be either a main question or one of the counted dependants. Any extra
    // sub-question makes the totals differ.
    EXPECT_EQ(mains + subCount, taken.size());
}

}  // namespace

// For five main questions the share is truncated. 50% gives 2.5, so 2. 39% gives 1.95, so 1. 40%
// gives exactly 2. 150% and 255% are capped at all five. Each case runs over five seeds and both
// shuffle modes, and no question may be taken twice.
TEST(PercentRule, TakesTruncatedShareOfMainQuestions) {
    struct Case {
        uint8_t percent;
        size_t mains;
    };
    for (const Case c : {Case{50, 2}, Case{0, 0}, Case{150, 5}, Case{100, 5}, Case{255, 5},
                         Case{20, 1}, Case{39, 1}, Case{40, 2}}) {
        for (uint64_t seed = 1; seed <= 5; ++seed) {
            RandomGen::Instance().Seed(seed);
            for (const bool shuffle : {false, true}) {
                const auto taken = SelectGroupQuestions(PercentGroup(c.percent), shuffle);
                size_t mains = 0;
                std::set<int32_t> ids;
                for (const auto& q : taken) {
                    mains += q->ParentId == 0 ? 1 : 0;
                    EXPECT_TRUE(ids.insert(q->SourceId).second) << "taken twice";
                }
                EXPECT_EQ(mains, c.mains) << int(c.percent);
                ExpectMainsWithTheirSubs(taken, !shuffle);
            }
        }
    }
}

// At 40%, two of the five main questions are taken. Across 20 seeds, more than three different
// picks are expected.
TEST(PercentRule, DrawsDifferentQuestionsAcrossSeeds) {
    std::set<std::vector<int32_t>> picks;
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        RandomGen::Instance().Seed(seed);
        picks.insert(Ids(SelectGroupQuestions(PercentGroup(40), false)));
    }
    EXPECT_GT(picks.size(), 3u);
}

// The product comes first and then the integer division. 3 × 33 = 99, and 99 / 100 gives 0. 3 × 34
// = 102, and 102 / 100 gives 1.
TEST(PercentTake, IntegerProductThenDivision) {
    EXPECT_EQ(PercentTake(5, 50), 2);
    EXPECT_EQ(PercentTake(5, 150), 5);
    EXPECT_EQ(PercentTake(3, 33), 0);
    EXPECT_EQ(PercentTake(3, 34), 1);
    EXPECT_EQ(PercentTake(0, 100), 0);
}

TEST(NamedSelection, TakesTheNamedMainQuestionsWithTheirSubs) {
    TestGroup g = FiveMains();
    g.FixedSelection = true;
    // There is one byte per main question, in list order. Byte 1 takes that main question, so
    // mains 1 and 3 are taken along with all their subs.
    g.SelectionData = std::string("\1\0\1", 3);
    RandomGen::Instance().Seed(3);
    EXPECT_EQ(Ids(SelectGroupQuestions(g, false)), (std::vector<int32_t>{1, 11, 111, 12, 3, 31}));

    // Random selection without the percent byte also names questions; bytes other
    // than 1 and indices past the last main question take nothing.
    g.FixedSelection = false;
    g.RandomSelection = true;
    g.RandomByPercent = false;
    // Only the fifth byte, for main 5, is 1. The byte 2 takes nothing, and the last two bytes lie
    // past the five main questions.
    g.SelectionData = std::string("\0\2\0\0\1\1\1", 7);
    EXPECT_EQ(Ids(SelectGroupQuestions(g, false)), (std::vector<int32_t>{5}));
}

TEST(NamedSelection, ShuffledTakenListIsAPermutationIncludingSubs) {
    TestGroup g = FiveMains();
    g.FixedSelection = true;
    g.SelectionData = std::string("\1\0\1", 3);
    const std::vector<int32_t> plain = {1, 11, 111, 12, 3, 31};
    std::set<std::vector<int32_t>> orders;
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        RandomGen::Instance().Seed(seed);
        // With shuffling, sub-questions are permuted together with the main questions, so only the
        // set of ids is compared.
        auto ids = Ids(SelectGroupQuestions(g, true));
        orders.insert(ids);
        std::sort(ids.begin(), ids.end());
        auto want = plain;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(ids, want);
    }
    EXPECT_GT(orders.size(), 5u);
}

TEST(NamedSelection, NoSelectionBytesTakeNothing) {
    TestGroup g = FiveMains();
    g.SelectionData = std::string("\1\1\1", 3);
    // The selection bytes are ignored, and nothing is taken.
    EXPECT_TRUE(SelectGroupQuestions(g, true).empty());  // neither selection flag
}

TEST(ShuffleQuestionList, OneStaysTwoAreSwappedTwice) {
    // Seed 1 makes the two-element result below repeatable.
    RandomGen::Instance().Seed(1);
    QuestionList one = {Q(1)};
    ShuffleQuestionList(one);
    EXPECT_EQ(Ids(one), (std::vector<int32_t>{1}));
    // Two rounds, each swapping the pair: back where they started.
    QuestionList two = {Q(1), Q(2)};
    ShuffleQuestionList(two);
    EXPECT_EQ(Ids(two), (std::vector<int32_t>{1, 2}));
}

TEST(SelectSubQuestions, DepthFirstInListOrder) {
    const TestGroup g = FiveMains();
    QuestionList target;
    // Index 0 is question 1. Its subs come depth-first, so 111 comes before 12.
    SelectSubQuestions(g.Questions[0], target, g.Questions);
    EXPECT_EQ(Ids(target), (std::vector<int32_t>{11, 111, 12}));
    target.clear();
    // Index 4 is question 2, which has no sub-questions.
    SelectSubQuestions(g.Questions[4], target, g.Questions);  // no sub-questions
    EXPECT_TRUE(target.empty());
}

TEST(SelectSubQuestions, SelfNamingIdsCannotLoop) {
    // A question that is its own parent, and two that name each other.
    QuestionList all = {Q(5, 0, true), Q(5, 5, true), Q(6, 5, true), Q(5, 6, true)};
    QuestionList target = {all[0]};
    SelectSubQuestions(all[0], target, all);
    // The call must return. Each of the four objects ends up in the target exactly once, and none
    // is added twice.
    EXPECT_EQ(target.size(), 4u);
    std::set<const Question*> distinct;
    for (const auto& q : target)
        distinct.insert(q.get());
    EXPECT_EQ(distinct.size(), target.size());
}
