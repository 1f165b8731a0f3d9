// The opening in steps takes exactly what the one-pass opening takes: the same
// questions in the same order, with the same numbers, variant order, random
// draws, comments and split-time allowance, however the groups are sliced.

#include "common/RandomGen.h"
#include "testing/core/ReadQuestion.h"
#include "testing/core/Selection.h"
#include "testing/core/TestOpening.h"
#include "tests/support/CaseNames.h"
#include "tests/support/FirstDrawn.h"
#include "tests/support/TestStreamWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace teststream;

namespace {

// A main question of the group: a choice of four variants, or with mixed kinds
// by turns an ordering, a matching and a typed answer (whose readings draw
// differently or not at all).
QuestionSpec MainQuestion(int32_t id, int m, bool mixedKinds) {
    switch (mixedKinds ? m % 4 : 0) {
    case 1: return OrderingQuestion(id, {"one", "two", "three", "four"});
    case 2:
        return MatchingQuestion(id, {"a\r\nb\r\nc\r\n", "x\r\ny\r\nz\r\n"},
                                {{0, 1, 0}, {1, 2, 0}, {2, 0, 0}});
    case 3: return TypedQuestion(id, "[](answer)\r\n");
    default: return ChoiceQuestion(id, {{"a", 1}, {"b", 0}, {"c", 0}, {"d", 1}});
    }
}

// A group of `mains` main questions, each followed by `subsEach` sub-questions
// (the first of which has one of its own).
GroupSpec MakeGroup(int g, int mains, int subsEach, const std::string& rule,
                    bool mixedKinds = false) {
    GroupSpec group;
    group.SectionName = "S" + std::to_string(g);
    group.GroupTitle = group.SectionName;
    for (int m = 0; m < mains; ++m) {
        const int32_t id = g * 1000 + m * 10 + 1;
        QuestionSpec q = MainQuestion(id, m, mixedKinds);
        q.Caption = "Q" + std::to_string(id);
        for (int s = 0; s < subsEach; ++s) {
            QuestionSpec sub = ChoiceQuestion(id + 1 + s, {{"x", 1}, {"y", 0}, {"z", 0}});
            sub.ParentId = id;
            if (s == 0) {
                QuestionSpec deep = ChoiceQuestion(id + 8, {{"p", 1}, {"q", 0}});
                deep.ParentId = id + 1;
                sub.SubQuestions.push_back(deep);
            }
            q.SubQuestions.push_back(sub);
        }
        group.Questions.push_back(q);
    }
    if (rule == "percent") {
        group.RandomSelection = 1;
        group.RandomByPercent = 1;
        group.Percent = 60;
        group.SelectionData = std::string(size_t(mains), '\1');
    } else if (rule == "named") {
        group.FixedSelection = 1;
        for (int m = 0; m < mains; ++m)
            group.SelectionData.push_back(m % 3 == 1 ? '\0' : '\1');
    } else if (rule == "random-named") {
        group.RandomSelection = 1;
        group.SelectionData = std::string(size_t(mains), '\1');
    }  // "none": the group takes nothing
    group.Comments = {{0, 50, Bz(Rtf("low"))}, {51, 100, Bz(Rtf("high"))}};
    return group;
}

struct StepCase {
    std::string name;
    std::vector<std::string> rules;  // one per group
    int mains = 4;
    int subsEach = 0;
    bool shuffleQuestions = false;
    bool shuffleVariants = false;
    bool split = false;
    bool mixedKinds = false;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

TestSpec MakeSpec(const StepCase& c) {
    TestSpec spec;
    spec.Mode = 2;
    spec.ShuffleQuestions = c.shuffleQuestions ? 1 : 0;
    spec.ShuffleVariants = c.shuffleVariants ? 1 : 0;
    spec.TotalMinutes = c.split ? 45 : 0;
    spec.SplitTimePerQuestion = c.split ? 1 : 0;
    for (size_t g = 0; g < c.rules.size(); ++g)
        spec.Groups.push_back(MakeGroup(int(g) + 1, c.mains, c.subsEach, c.rules[g], c.mixedKinds));
    return spec;
}

// What a reading leaves behind that a test run or its results read.
struct Taken {
    std::vector<std::string> rows;
    int32_t secondsPerQuestion = 0;
    std::string current;
    size_t groupComments = 0;
    int32_t nextDraw = 0;  // the generator's next number: the same draws were made
};

std::string Row(const Question& q) {
    std::string r = std::to_string(q.Id) + ":" + std::to_string(q.SourceId) + "/" +
                    std::to_string(q.ParentId) + " main " + std::to_string(q.MainNumber) +
                    " asked " + std::to_string(q.Asked) + " time " + std::to_string(q.TimeLeft) +
                    " group " + q.GroupName + " answer ";
    for (const char ch : q.AnswerData)
        r += std::to_string(static_cast<unsigned char>(ch)) + ",";
    r += " start ";
    for (const char ch : q.UserAnswer)
        r += std::to_string(static_cast<unsigned char>(ch)) + ",";
    return r;
}

Taken Collect(const TestSession& s, const TestOptions& o) {
    Taken t;
    for (const auto& q : s.SelectedQuestions)
        t.rows.push_back(Row(*q));
    t.secondsPerQuestion = s.SecondsPerQuestion;
    t.current = s.CurrentQuestion ? Row(*s.CurrentQuestion) : "none";
    t.groupComments = o.GroupResults.size();
    t.nextDraw = Random(1 << 30);
    return t;
}

// The one-pass opening as a plain loop over the reader: every group read and
// selected in turn, then numbered. The steps are checked against it.
Taken OnePass(const std::string& bytes, uint64_t seed) {
    RandomGen::Instance().Seed(seed);
    TMemoryStream stream{std::string(bytes)};
    TestSession session;
    TestOptions options;
    TestStreamReader reader(stream);
    TestHeader h;
    reader.ReadHeader(h, options);
    for (int32_t g = 1; g <= h.GroupCount; ++g) {
        TestGroup group;
        reader.ReadGroup(g, h, options, group);
        int32_t counter = 0;
        for (auto& q : SelectGroupQuestions(group, h.ShuffleQuestions)) {
            if (q->ParentId == 0)
                q->MainNumber = ++counter;
            session.SelectedQuestions.push_back(std::move(q));
        }
    }
    auto& sel = session.SelectedQuestions;
    if (options.SplitTimePerQuestion == 1)
        session.SecondsPerQuestion = SplitSecondsPerQuestion(h.TotalMinutes, sel.size());
    for (size_t k = 0; k < sel.size(); ++k) {
        sel[k]->Id = int32_t(k + 1);
        sel[k]->Asked = 0;
        if (options.SplitTimePerQuestion == 1)
            sel[k]->TimeLeft = uint16_t(session.SecondsPerQuestion);
        if (!session.CurrentQuestion && sel[k]->ParentId == 0)
            session.CurrentQuestion = sel[k].get();
    }
    return Collect(session, options);
}

class OpeningSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(OpeningSteps, EverySliceSizeTakesWhatOnePassTakes) {
    const StepCase& c = GetParam();
    const std::string bytes = WriteTestStream(MakeSpec(c));
    const int32_t groups = int32_t(c.rules.size());
    for (const uint64_t seed : {1u, 2u, 7u, 1234u}) {
        const Taken expected = OnePass(bytes, seed);
        for (int32_t slice = 1; slice <= groups + 1; ++slice) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", slice " + std::to_string(slice));
            RandomGen::Instance().Seed(seed);
            TestSession session;
            TestOptions options;
            OpenTestParams params;
            params.RecordsReadAheadFrom = 0;  // every group of named questions in steps
            TestOpener opener(std::string(bytes), session, options, {}, params);
            OpenTestResult r = opener.Start();
            ASSERT_TRUE(r.Ok()) << r.Detail;
            // The first question is known before the rest is read, and stays first.
            ASSERT_NE(session.CurrentQuestion, nullptr);
            const std::string first = Row(*session.CurrentQuestion);
            // Shown meanwhile: it stays asked.
            Question* shown = session.CurrentQuestion;
            shown->Asked = 1;
            int rounds = 0;
            while (!opener.Done()) {
                // The run moves the question on screen meanwhile; the reading
                // leaves that alone.
                Question* onScreen = session.CurrentQuestion;
                session.CurrentQuestion = nullptr;
                r = opener.ReadMore(slice);
                EXPECT_EQ(session.CurrentQuestion, nullptr);
                session.CurrentQuestion = onScreen;
                ASSERT_TRUE(r.Ok()) << r.Detail;
                ASSERT_LT(++rounds, groups + 2);
            }
            EXPECT_EQ(shown->Asked, 1);
            shown->Asked = 0;
            const Taken got = Collect(session, options);
            EXPECT_EQ(got.rows, expected.rows);
            EXPECT_EQ(got.current, expected.current);
            EXPECT_EQ(got.secondsPerQuestion, expected.secondsPerQuestion);
            EXPECT_EQ(got.groupComments, expected.groupComments);
            EXPECT_EQ(got.nextDraw, expected.nextDraw);
            if (!c.split) {  // the allowance is given only at the end of the reading
                EXPECT_EQ(first, got.current);
            }
        }
        // The one-call opening as well.
        RandomGen::Instance().Seed(seed);
        TestSession session;
        TestOptions options;
        TMemoryStream stream{std::string(bytes)};
        const OpenTestResult r = OpenTestStream(stream, session, options);
        ASSERT_TRUE(r.Ok()) << r.Detail;
        EXPECT_EQ(Collect(session, options).rows, expected.rows);
    }
    RandomGen::Instance().Unseed();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpeningSteps,
    ::testing::Values(
        StepCase{"named plain", {"named", "named", "named"}},
        StepCase{"named shuffled with subs", {"named", "named", "named"}, 5, 2, true, true},
        StepCase{"percent plain", {"percent", "percent", "percent", "percent"}, 5},
        StepCase{"percent shuffled with subs", {"percent", "percent", "percent"}, 5, 2, true, true},
        StepCase{"mixed rules shuffled", {"none", "percent", "random-named", "none", "named"}, 4, 1,
                 true, false},
        StepCase{"first groups take nothing", {"none", "none", "named", "percent"}, 3, 1, false, true},
        StepCase{"split time", {"named", "percent", "named"}, 4, 1, true, true, true},
        StepCase{"one group", {"percent"}, 6, 2, true, true},
        // A single group taking its questions at random, large enough to be
        // read only as far as its first question needs by default.
        StepCase{"one random group", {"percent"}, 70, 1},
        StepCase{"one random group shuffled, mixed kinds", {"percent"}, 70, 2, true, true, false,
                 true},
        StepCase{"random group after an empty one, mixed kinds", {"none", "percent", "named"}, 9, 1,
                 true, true, false, true}),
    testnames::PrintedName());

// A damaged group after the first question's is found by the rest of the
// reading: the opening then fails as the one-pass opening does.
TEST(OpeningStepsDamage, ALaterDamagedGroupFailsTheRestOfTheReading) {
    StepCase c{"cut", {"named", "named", "named"}};
    std::string bytes = WriteTestStream(MakeSpec(c));
    bytes.resize(bytes.size() - 40);  // into the last group
    RandomGen::Instance().Seed(3);
    TestSession session;
    TestOptions options;
    OpenTestParams params;
    params.RecordsReadAheadFrom = 0;
    TestOpener opener(std::string(bytes), session, options, {}, params);
    const OpenTestResult started = opener.Start();
    ASSERT_TRUE(started.Ok()) << started.Detail;
    EXPECT_FALSE(opener.Done());
    const OpenTestResult rest = opener.ReadAll();
    EXPECT_EQ(rest.Status, OpenStatus::Failed);
    EXPECT_TRUE(opener.Done());

    TMemoryStream stream{std::string(bytes)};
    TestSession whole;
    TestOptions wholeOptions;
    EXPECT_EQ(OpenTestStream(stream, whole, wholeOptions).Status, OpenStatus::Failed);
    RandomGen::Instance().Unseed();
}

// Damage that stepping over a large group drawn at random can see: a length or
// a count past the limits of the answer blocks, in a record that is not the
// first drawn. The test is refused at the start, before a question is taken,
// as the one-pass opening refuses it.
struct SeenDamageCase {
    std::string name;
    int32_t groupKind;
    bool shuffleVariants;
    std::function<void(QuestionSpec&)> damage;
};

void PrintTo(const SeenDamageCase& c, std::ostream* os) { *os << c.name; }

class SeenDamage : public ::testing::TestWithParam<SeenDamageCase> {};

TEST_P(SeenDamage, ARecordTheStepOverSeesDamagedRefusesTheTestAtTheStart) {
    const SeenDamageCase& c = GetParam();
    constexpr uint64_t kSeed = 9;
    TestSpec spec = MakeSpec(StepCase{c.name, {"percent", "named"}, 70});
    spec.ShuffleVariants = c.shuffleVariants ? 1 : 0;
    spec.Groups[0].GroupKind = c.groupKind;

    auto& mains = spec.Groups[0].Questions;
    const size_t first = FirstDrawnMain(spec, kSeed);
    ASSERT_LT(first, mains.size());
    c.damage(mains[(first + mains.size() / 2) % mains.size()]);
    const std::string bytes = WriteTestStream(spec);

    RandomGen::Instance().Seed(kSeed);
    TestSession session;
    TestOptions options;
    TestOpener opener(std::string(bytes), session, options);
    const OpenTestResult r = opener.Start();
    EXPECT_EQ(r.Status, OpenStatus::Failed);
    EXPECT_TRUE(opener.Done());
    EXPECT_TRUE(session.SelectedQuestions.empty());
    EXPECT_EQ(session.CurrentQuestion, nullptr);

    TMemoryStream stream{std::string(bytes)};
    TestSession whole;
    TestOptions wholeOptions;
    EXPECT_EQ(OpenTestStream(stream, whole, wholeOptions).Status, OpenStatus::Failed);
    RandomGen::Instance().Unseed();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeenDamage,
    ::testing::Values(
        SeenDamageCase{"choice variant too long", 316, false,
                       [](QuestionSpec& q) { q.Variants[1].Text = std::string(5000, 'v'); }},
        SeenDamageCase{"choice variant too long in a scrambled answer", 314, false,
                       [](QuestionSpec& q) { q.Variants[2].Text = std::string(5000, 'v'); }},
        SeenDamageCase{"more variants shown than a question holds", 316, true,
                       [](QuestionSpec& q) { q.VariantsShown = kMaxChoiceVariants + 1; }},
        SeenDamageCase{"negative variants shown", 316, true,
                       [](QuestionSpec& q) { q.VariantsShown = -1; }},
        SeenDamageCase{"matching item too long", 316, false,
                       [](QuestionSpec& q) {
                           q = MatchingQuestion(q.Id, {"a\r\n" + std::string(5000, 'm') + "\r\n",
                                                       "x\r\ny\r\n"},
                                                {{0, 0, 0}});
                       }}),
    testnames::PrintedName());

// The opening reads only up to the first group that takes a main question,
// and of a large one only as far as its first question needs: named
// questions in stream order up to the first, a group taking its questions at
// random stepped over, with only the record of the first question drawn read.
struct LazyCase {
    std::string name;
    StepCase test;
    int32_t readAheadFrom;  // the first taking group's records are just enough
    int32_t groupsRead;     // by the start
    int recordsRead;        // in turn, by the start
    int32_t firstSourceId;  // 0: any main question
    size_t taken;           // once that group is whole
};

void PrintTo(const LazyCase& c, std::ostream* os) { *os << c.name; }

class LazyStart : public ::testing::TestWithParam<LazyCase> {};

TEST_P(LazyStart, StartReadsNoFurtherThanTheFirstQuestionTaken) {
    const LazyCase& c = GetParam();
    const std::string bytes = WriteTestStream(MakeSpec(c.test));
    RandomGen::Instance().Seed(3);
    TestSession session;
    TestOptions options;
    OpenTestHooks hooks;
    int recordsRead = 0;  // the progress is given before each record read in turn
    hooks.Progress = [&](int) { ++recordsRead; };
    OpenTestParams params;
    params.RecordsReadAheadFrom = c.readAheadFrom;
    TestOpener opener(std::string(bytes), session, options, hooks, params);
    ASSERT_TRUE(opener.Start().Ok());
    EXPECT_EQ(opener.GroupsRead(), c.groupsRead);
    EXPECT_EQ(recordsRead, c.recordsRead);
    // The first question stands alone until its group is whole.
    ASSERT_EQ(session.SelectedQuestions.size(), 1u);
    const Question* first = session.SelectedQuestions.front().get();
    EXPECT_EQ(first->ParentId, 0);
    if (c.firstSourceId != 0) {
        EXPECT_EQ(first->SourceId, c.firstSourceId);
    }
    EXPECT_EQ(first->Id, 1);
    EXPECT_EQ(first->MainNumber, 1);
    EXPECT_EQ(session.CurrentQuestion, first);
    ASSERT_TRUE(opener.ReadMore(1).Ok());
    EXPECT_EQ(session.SelectedQuestions.size(), c.taken);
    EXPECT_EQ(session.SelectedQuestions.front().get(), first);

    // Below the size worth it, the group is read whole at the start.
    RandomGen::Instance().Seed(3);
    TestSession small;
    TestOptions smallOptions;
    params.RecordsReadAheadFrom = c.readAheadFrom + 1;
    TestOpener whole(std::string(bytes), small, smallOptions, {}, params);
    ASSERT_TRUE(whole.Start().Ok());
    EXPECT_EQ(small.SelectedQuestions.size(), c.taken);
    RandomGen::Instance().Unseed();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LazyStart,
    ::testing::Values(
        // Mains 0, 2 and 3 of four taken; the empty group's four records and
        // the first of the next read.
        LazyCase{"named", {"lazy", {"none", "named", "named", "named"}}, 4, 2, 5, 2001, 3},
        // 60 percent: four of the eight, each with the two below it.
        LazyCase{"random", {"random", {"percent"}, 8, 1}, 8, 1, 0, 0, 12}),
    testnames::PrintedName());

// Everything a record holds, for comparing readings.
std::string FullRow(const Question& q) {
    return Row(q) + " kind " + std::to_string(q.KindCode) + " caption " + q.Caption + " body " +
           q.Body + " explanation " + q.Explanation + " attachment " + q.Attachment + " " +
           q.AttachmentName + " subs " + std::to_string(q.HasSubQuestions);
}

// A group of every kind of record, with explanations, attachments and nested
// sub-questions, as a group of that kind stores it.
std::string EveryRecordStream(int32_t kind) {
    TestSpec spec;
    spec.ShuffleVariants = 1;
    GroupSpec g = MakeGroup(1, 8, 2, "percent", true);
    g.GroupKind = kind;
    g.ExtraString = "extra";
    for (size_t i = 0; i < g.Questions.size(); ++i) {
        QuestionSpec& q = g.Questions[i];
        if (q.KindCode == kKindTyped && kind < 315)
            q.PatternText = LegacyTypedText({}, {"a", "1", "b"});
        if (i % 2 == 0)
            q.Explanation = Bz("why " + std::to_string(i));
        if (i % 3 == 0) {
            q.Attachment = "att";
            q.AttachmentName = "a.txt";
            q.AutoOpen = 1;
        }
    }
    QuestionSpec unknown = ChoiceQuestion(1901, {});
    unknown.KindCode = 7;
    g.Questions.insert(g.Questions.begin() + 3, unknown);
    spec.Groups = {g};
    return WriteTestStream(spec);
}

std::vector<std::string> Rows(const QuestionList& list) {
    std::vector<std::string> rows;
    for (const auto& q : list)
        rows.push_back(FullRow(*q));
    return rows;
}

class EveryGroupKind : public ::testing::TestWithParam<int32_t> {};

// Stepping over a group's records finds the records its reading reads, and a
// record read out of turn is the one the reading in turn would have read.
TEST_P(EveryGroupKind, RecordsStepOverAndReadOutOfTurnAsInTurn) {
    const std::string bytes = EveryRecordStream(GetParam());
    TestHeader h;
    TestOptions o;
    auto begin = [&](TestStreamReader& reader, TestGroup& group) {
        RandomGen::Instance().Seed(11);
        reader.ReadHeader(h, o);
        reader.BeginGroup(1, h, o, group);
    };
    TestStreamReader inTurn(bytes);
    TestGroup expected;
    begin(inTurn, expected);
    inTurn.EndGroup(expected, o);
    const std::vector<std::string> want = Rows(expected.Questions);
    const int32_t nextDraw = Random(1 << 30);

    TestStreamReader outliner(bytes);
    TestGroup outlined;
    begin(outliner, outlined);
    GroupOutline outline;
    ASSERT_TRUE(outliner.OutlineGroup(outline));
    ASSERT_EQ(outline.Records.size(), expected.Questions.size());
    for (size_t i = 0; i < outline.Records.size(); ++i)
        EXPECT_EQ(outline.Records[i], ShapeOf(*expected.Questions[i])) << i;
    ASSERT_EQ(outline.TopFirst.size(), size_t(expected.QuestionCount) + 1);
    EXPECT_EQ(outline.TopFirst.back(), outline.Records.size());

    for (size_t t = 0; t + 1 < outline.TopFirst.size(); ++t) {
        SCOPED_TRACE("record " + std::to_string(t));
        TestStreamReader reader(bytes);
        TestGroup group;
        begin(reader, group);
        GroupOutline again;
        ASSERT_TRUE(reader.OutlineGroup(again));
        const QuestionList ahead = reader.ReadGroupRecordAhead(group, t);
        reader.EndGroup(group, o);
        EXPECT_EQ(Rows(group.Questions), want);
        EXPECT_EQ(Random(1 << 30), nextDraw);
        // The questions read ahead are those of the group, not copies.
        ASSERT_EQ(ahead.size(), outline.TopFirst[t + 1] - outline.TopFirst[t]);
        for (size_t k = 0; k < ahead.size(); ++k)
            EXPECT_EQ(group.Questions[outline.TopFirst[t] + k], ahead[k]);
    }
    RandomGen::Instance().Unseed();
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryGroupKind,
                         ::testing::Values(305, 306, 307, 308, 309, 310, 312, 313, 314, 315, 316),
                         testnames::PrintedName());

}  // namespace
