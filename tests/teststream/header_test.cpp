// The header, options, groups and comment lists of a test stream.

#include "ReadAll.h"

#include "common/CRCUnit.h"
#include "common/Tbzip2.h"
#include "common/comproc.h"
#include "tests/support/TestStreamWriter.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

using namespace teststream;

namespace {

GroupSpec OneChoiceGroup(int32_t kind, const std::string& section = "S") {
    GroupSpec g;
    g.SectionName = section;
    g.GroupKind = kind;
    g.FixedSelection = 1;
    g.SelectionData = std::string(1, '\1');
    g.Questions.push_back(ChoiceQuestion(7, {{"a", 1}, {"b", 0}}));
    return g;
}

}  // namespace

// Assembled by hand from the layout, independent of the fixture writer.
TEST(TestStreamHeader, HandAssembledStreamReadsFieldByField) {
    TMemoryStream s;
    s.WriteInt(20061);
    s.WriteBytes(std::string(18, 'N'));
    s.WriteString("Title");
    s.WriteInt(0);   // shuffle variants off
    s.WriteInt(1);   // check mode
    s.WriteInt(2);   // finish rule
    s.WriteInt(0);   // information: none
    s.WriteDouble(45000);
    s.WriteDouble(45010);
    s.WriteDouble(0);
    s.WriteInt(30);  // minutes
    s.WriteString("x");
    s.WriteString("");
    s.WriteString("yz");
    s.WriteByte(1);  // shuffle questions
    s.WriteByte(0);  // may go back
    s.WriteInt(1);   // groups
    s.WriteByte(1);  // show test result
    s.WriteByte(0);  // show grades
    s.WriteInt(1);   // one test comment
    s.WriteInt(10);
    s.WriteInt(20);
    s.WriteString("CMT");
    // group block
    s.WriteString("GT");
    s.WriteString("Section");
    s.WriteByte(1);
    s.WriteByte(0);
    s.WriteByte(50);
    s.WriteByte(0);
    TMemoryStream p;
    p.WriteString("skip");
    p.WriteByte(0);   // absolute weight
    p.WriteByte(9);
    p.WriteByte(1);   // partial credit
    p.WriteByte(9);
    p.WriteWord(7);
    p.WriteWord(7);
    p.WriteInt(7);
    p.WriteInt(4);    // default weight
    p.WriteInt(7);
    for (int i = 0; i < 5; ++i)
        p.WriteString("s");
    p.WriteInt(1);
    p.WriteInt(2);
    p.WriteInt(1);    // one question
    const std::string body = "BODY";
    p.WriteInt(static_cast<int32_t>(body.size()));
    p.WriteString("Cap");
    p.WriteInt(12);
    p.WriteInt(0);
    p.WriteByte(0);
    p.WriteBytes(body);
    p.WriteInt(3);    // choice
    p.WriteInt(2);
    p.WriteString(" one ");
    p.WriteByte(1);
    p.WriteString("two");
    p.WriteByte(0);
    p.WriteInt(0);    // allowed wrong
    p.WriteInt(0);    // shown
    p.WriteWord(0);
    p.WriteWord(1);   // partial correct count
    p.WriteInt(0);    // no sub-questions
    p.WriteInt(0);
    p.WriteDouble(50);
    p.WriteInt(0);    // default weight applies
    s.WriteInt(static_cast<int32_t>(p.Size() + 22));
    s.WriteInt(305);
    s.WriteBytes(std::string(18, 'n'));
    s.WriteBytes(p.Data());
    s.WriteInt(3);
    s.WriteBytes(std::string("\1\0\1", 3));
    s.WriteByte(1);   // comments in percent
    s.WriteInt(1);
    s.WriteInt(0);
    s.WriteInt(100);
    s.WriteString("GC");

    const auto r = ReadAll(s.Data());
    EXPECT_EQ(r.left, 0u);
    EXPECT_EQ(r.header.Title, "Title");
    EXPECT_FALSE(r.header.ShuffleVariants);
    EXPECT_EQ(r.header.Mode, 1);
    EXPECT_EQ(r.header.FinishRule, 2);
    EXPECT_EQ(r.header.PeriodStart, 45000);
    EXPECT_EQ(r.header.PeriodEnd, 45010);
    EXPECT_EQ(r.header.TotalMinutes, 30);
    EXPECT_TRUE(r.header.ShuffleQuestions);
    EXPECT_EQ(r.header.MayGoBackByte, 0);
    EXPECT_EQ(r.options.ShowTestResult, 1);
    EXPECT_EQ(r.options.ShowGrades, 0);
    ASSERT_EQ(r.options.TestResults.size(), 1u);
    EXPECT_EQ(r.options.TestResults[0]->Low, 10);
    EXPECT_EQ(r.options.TestResults[0]->High, 20);
    EXPECT_EQ(r.options.TestResults[0]->Text.Data(), "CMT");

    ASSERT_EQ(r.groups.size(), 1u);
    const TestGroup& g = r.groups[0];
    EXPECT_EQ(g.SectionName, "Section");
    EXPECT_TRUE(g.FixedSelection);
    EXPECT_EQ(g.Percent, 50);
    EXPECT_EQ(g.GroupKind, 305);
    EXPECT_EQ(g.AbsoluteWeight, 0);
    EXPECT_EQ(g.PartialCredit, 1);
    EXPECT_EQ(g.DefaultWeight, 4);
    EXPECT_EQ(g.SelectionData, std::string("\1\0\1", 3));
    ASSERT_EQ(g.Questions.size(), 1u);
    const Question& q = *g.Questions[0];
    EXPECT_EQ(q.Caption, "Cap");
    EXPECT_EQ(q.SourceId, 12);
    EXPECT_EQ(q.Body, body);
    EXPECT_EQ(q.BodyCrc, Crc32(body));
    EXPECT_EQ(q.GroupName, "Section");
    EXPECT_DOUBLE_EQ(q.MaxPoints, 2.0);  // default weight 4 at 50 %
    EXPECT_EQ(q.CorrectCount, 1);        // the partial count, not the weights
    ASSERT_EQ(r.options.GroupResults.size(), 1u);
    EXPECT_EQ(r.options.GroupResults[0]->InPercent, 1);
    EXPECT_EQ(r.options.GroupResults[0]->GroupName, "Section");
    EXPECT_EQ(r.options.GroupResults[0]->GroupIndex, 1);
    EXPECT_EQ(r.options.GroupResults[0]->Text.Data(), "GC");
}

struct VersionCase {
    int32_t version;
    uint8_t showTestResult, showGrades, inPercent, checkPeriod, sections, split, extended;
    bool comments;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << "version " << c.version; }

class VersionTable : public ::testing::TestWithParam<VersionCase> {};

// Every option set to the value that differs from its default, so that a byte read
// where the version has none (or skipped where it has one) shows.
TEST_P(VersionTable, OptionBytesAndCommentsFollowTheVersion) {
    const VersionCase c = GetParam();
    TestSpec spec;
    spec.Version = c.version;
    spec.Title = "T";
    spec.SkippedList = {{"one", 1}, {"two", 2}};
    spec.ShowTestResult = 1;
    spec.ShowGrades = 0;
    spec.TestResultInPercent = 1;
    spec.CheckValidityPeriod = 1;
    spec.ShowSectionResults = 1;
    spec.SplitTimePerQuestion = 1;
    spec.ExtendedProtocolAllowed = 1;
    spec.TestComments = {{0, 50, "low"}, {51, 100, "high"}};
    GroupSpec g1 = OneChoiceGroup(316, "first");
    g1.Comments = {{1, 2, "c"}};
    g1.CommentsInPercent = 1;
    spec.Groups = {g1, OneChoiceGroup(316, "second")};

    const auto r = ReadAll(WriteTestStream(spec));
    EXPECT_EQ(r.left, 0u);
    EXPECT_EQ(r.options.TestVersion, c.version);
    EXPECT_EQ(r.options.ShowTestResult, c.showTestResult);
    EXPECT_EQ(r.options.ShowGrades, c.showGrades);
    EXPECT_EQ(r.options.TestResultInPercent, c.inPercent);
    EXPECT_EQ(r.options.CheckValidityPeriod, c.checkPeriod);
    EXPECT_EQ(r.options.ShowSectionResults, c.sections);
    EXPECT_EQ(r.options.SplitTimePerQuestion, c.split);
    EXPECT_EQ(r.options.ExtendedProtocolAllowed, c.extended);
    EXPECT_EQ(r.options.TestResults.size(), c.comments ? 2u : 0u);
    EXPECT_EQ(r.options.GroupResults.size(), c.comments ? 1u : 0u);
    ASSERT_EQ(r.groups.size(), 2u);
    EXPECT_EQ(r.groups[1].SectionName, "second");
    EXPECT_EQ(r.groups[0].HasComments, c.comments);
    ASSERT_EQ(r.groups[1].Questions.size(), 1u);
    EXPECT_EQ(r.groups[1].Questions[0]->SourceId, 7);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, VersionTable,
    ::testing::Values(VersionCase{2006, 0, 1, 0, 0, 0, 0, 0, false},
                      VersionCase{2007, 0, 1, 0, 0, 0, 0, 0, false},
                      VersionCase{20060, 0, 1, 0, 0, 0, 0, 0, false},
                      VersionCase{20061, 1, 0, 0, 0, 0, 0, 0, true},
                      VersionCase{20062, 1, 0, 1, 0, 0, 0, 0, true},
                      VersionCase{20063, 1, 0, 1, 0, 0, 0, 0, true},
                      VersionCase{20064, 1, 0, 1, 1, 0, 0, 0, true},
                      VersionCase{20065, 1, 0, 1, 1, 1, 0, 0, true},
                      VersionCase{20066, 1, 0, 1, 1, 1, 1, 0, true},
                      VersionCase{20067, 1, 0, 1, 1, 1, 1, 0, true},
                      VersionCase{20068, 1, 0, 1, 1, 1, 1, 1, true}),
    testnames::PrintedName());

TEST(TestStreamHeader, VersionsOutsideTheRangeAreRefusedAsUnsupported) {
    for (const int32_t v : {0, -1, 2005, 20069, 30000, INT32_MIN, INT32_MAX}) {
        TestSpec spec;
        spec.Version = v;
        TMemoryStream s(WriteTestStream(spec));
        TestStreamReader reader(s);
        TestHeader h;
        TestOptions o;
        try {
            reader.ReadHeader(h, o);
            ADD_FAILURE() << "version " << v << " accepted";
        } catch (const TestStreamError& e) {
            EXPECT_EQ(e.Fault(), TestStreamFault::UnsupportedVersion) << v;
        }
        EXPECT_EQ(o.TestVersion, v);
    }
}

TEST(TestStreamHeader, TextsEndAtTheirFirstZeroByte) {
    TestSpec spec;
    spec.Title = std::string("Before\0After", 12);
    GroupSpec g = OneChoiceGroup(316, std::string("Sec\0tion", 8));
    g.Questions[0].Caption = std::string("Ca\0p", 4);
    g.Questions[0].Explanation = Bz("e");
    g.Questions[0].AttachmentName = std::string("a.txt\0junk", 10);
    spec.Groups = {g};
    const auto r = ReadAll(WriteTestStream(spec));
    EXPECT_EQ(r.header.Title, "Before");
    EXPECT_EQ(r.groups[0].SectionName, "Sec");
    EXPECT_EQ(r.groups[0].Questions[0]->Caption, "Ca");
    EXPECT_EQ(r.groups[0].Questions[0]->GroupName, "Sec");
    EXPECT_EQ(r.groups[0].Questions[0]->AttachmentName, "a.txt");
    EXPECT_EQ(r.left, 0u);
}

TEST(TestStreamHeader, ShuffleFlagsCountOnlyWhenExactlyOne) {
    for (const int32_t value : {0, 1, 2, -1}) {
        TestSpec spec;
        spec.ShuffleVariants = value;
        spec.ShuffleQuestions = static_cast<uint8_t>(value);
        const auto r = ReadAll(WriteTestStream(spec));
        EXPECT_EQ(r.header.ShuffleVariants, value == 1) << value;
        EXPECT_EQ(r.header.ShuffleQuestions, value == 1) << value;
    }
}

struct KindCase {
    int32_t kind;
    bool explanation, attachment, autoOpen, name;
    uint8_t patternMode;  // as read for a typed answer stored with mode 0
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << "kind " << c.kind; }

class GroupKindTable : public ::testing::TestWithParam<KindCase> {};

TEST_P(GroupKindTable, KindGatesTheQuestionFields) {
    const KindCase c = GetParam();
    TestSpec spec;
    GroupSpec g;
    g.GroupKind = c.kind;
    g.SectionName = "K";
    g.FixedSelection = 1;
    g.SelectionData = "\1";
    g.ExtraString = "extra";
    g.SkippedStrings5 = {"1", "22", "333", "4444", "55555"};
    QuestionSpec q = TypedQuestion(5, "[](a)\r\n", 0);
    if (c.kind < 315)
        q.PatternText = LegacyTypedText({}, {"a"});
    q.Explanation = Bz("why");
    q.Attachment = "ATT";
    q.AutoOpen = 1;
    q.AttachmentName = "f.doc";
    q.SubQuestions.push_back(OrderingQuestion(6, {"x", "y"}));
    q.SubQuestions[0].ParentId = 5;
    g.Questions = {q};
    g.Comments = {{0, 1, "gc"}};
    spec.Groups = {g, OneChoiceGroup(c.kind, "next")};

    const auto r = ReadAll(WriteTestStream(spec));
    EXPECT_EQ(r.left, 0u);
    ASSERT_EQ(r.groups.size(), 2u);
    const TestGroup& grp = r.groups[0];
    EXPECT_EQ(grp.GroupKind, c.kind);
    ASSERT_EQ(grp.Questions.size(), 2u);
    const Question& tq = *grp.Questions[0];
    EXPECT_EQ(tq.Explanation, c.explanation ? "why" : "");
    EXPECT_EQ(tq.Attachment, c.attachment ? "ATT" : "");
    EXPECT_EQ(tq.AutoOpen, c.autoOpen ? 1 : 0);
    EXPECT_EQ(tq.AttachmentName, c.name ? "f.doc" : "");
    EXPECT_EQ(tq.PatternMode, c.patternMode);
    EXPECT_EQ(tq.AnswerData, c.kind < 315 ? "[](a)()()()()\r\n" : "[](a)\r\n");
    EXPECT_EQ(grp.Questions[1]->KindCode, kKindOrdering);
    EXPECT_EQ(grp.Questions[1]->ParentId, 5);
    EXPECT_EQ(grp.SelectionData, "\1");
    EXPECT_EQ(r.options.GroupResults.size(), 1u);
    EXPECT_EQ(r.groups[1].SectionName, "next");
    EXPECT_EQ(r.groups[1].Questions.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GroupKindTable,
    ::testing::Values(KindCase{305, false, false, false, false, 0},
                      KindCase{306, true, false, false, false, 0},
                      KindCase{307, true, true, false, false, 0},
                      KindCase{308, true, true, true, false, 0},
                      KindCase{309, true, true, true, true, 0},
                      KindCase{310, true, true, true, true, 0},
                      KindCase{311, true, true, true, true, 0},
                      KindCase{312, true, true, true, true, 0},
                      KindCase{313, true, true, true, true, 0},
                      KindCase{314, true, true, true, true, 0},
                      KindCase{315, true, true, true, true, 1},
                      KindCase{316, true, true, true, true, 0}),
    testnames::PrintedName());

TEST(TestStreamGroups, ScrambledPayloadTakesBlockSizeLess22AndSelectionFollows) {
    TestSpec spec;
    GroupSpec g = OneChoiceGroup(312);
    g.SelectionData = std::string("\1\0\0\1", 4);
    spec.Groups = {g};
    const std::string bytes = WriteTestStream(spec);
    const auto r = ReadAll(bytes);
    EXPECT_EQ(r.left, 0u);
    EXPECT_EQ(r.groups[0].SelectionData, std::string("\1\0\0\1", 4));
    ASSERT_EQ(r.groups[0].Questions.size(), 1u);
    EXPECT_EQ(r.groups[0].Questions[0]->SourceId, 7);
    // The payload is really scrambled: its plain settings do not stand in the stream.
    GroupSpec plain = g;
    plain.GroupKind = 310;
    TestSpec ps;
    ps.Groups = {plain};
    const std::string plainBytes = WriteTestStream(ps);
    EXPECT_EQ(plainBytes.size() + 1, bytes.size());
    EXPECT_NE(plainBytes.substr(plainBytes.size() - 60, 40), bytes.substr(bytes.size() - 60, 40));
}

TEST(TestStreamGroups, GroupWithoutSelectionHasNoSelectionData) {
    TestSpec spec;
    GroupSpec none = OneChoiceGroup(316, "none");
    none.FixedSelection = 0;
    none.RandomSelection = 2;  // only 1 counts
    none.SelectionData = "ignored";
    none.Comments = {{1, 1, "x"}};
    spec.Groups = {none, OneChoiceGroup(316, "after")};
    for (const int32_t v : {2006, 20068}) {
        spec.Version = v;
        const auto r = ReadAll(WriteTestStream(spec));
        EXPECT_EQ(r.left, 0u) << v;
        EXPECT_FALSE(r.groups[0].HasSelectionData);
        EXPECT_EQ(r.groups[1].SectionName, "after");
    }
}

TEST(TestStreamComments, EmptyListsAndEmptyBandTexts) {
    TestSpec spec;
    spec.Groups = {OneChoiceGroup(316)};
    auto r = ReadAll(WriteTestStream(spec));
    EXPECT_TRUE(r.options.TestResults.empty());
    EXPECT_TRUE(r.options.GroupResults.empty());

    spec.TestComments = {{5, 6, ""}};
    r = ReadAll(WriteTestStream(spec));
    ASSERT_EQ(r.options.TestResults.size(), 1u);
    EXPECT_EQ(r.options.TestResults[0]->Text.Size(), 0);
}

TEST(TestStreamComments, AddCommentTakesTheWholeTextFromTheStart) {
    TTestResultList tests;
    TGroupResultList groups;
    TMemoryStream text(std::string("abcdef"));
    text.Seek(4);
    AddTestResultComment(tests, 1, 2, text);
    text.Seek(6);
    AddGroupResultComment(groups, 3, 4, text, 1, "Sec", 2);
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_EQ(tests[0]->Text.Data(), "abcdef");
    EXPECT_EQ(tests[0]->Text.Position(), 0);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->Text.Data(), "abcdef");
    EXPECT_EQ(groups[0]->Low, 3);
    EXPECT_EQ(groups[0]->High, 4);
    EXPECT_EQ(groups[0]->InPercent, 1);
    EXPECT_EQ(groups[0]->GroupName, "Sec");
    EXPECT_EQ(groups[0]->GroupIndex, 2);
}

TEST(TestStreamHeader, ReadingRewindsAStreamLeftAnywhere) {
    TestSpec spec;
    spec.Title = "rewound";
    TMemoryStream s(WriteTestStream(spec));
    s.Seek(17);
    TestStreamReader reader(s);
    TestHeader h;
    TestOptions o;
    reader.ReadHeader(h, o);
    EXPECT_EQ(h.Title, "rewound");
}

struct PeriodCase {
    double start, end, today;
    bool inside;
};

TEST(ValidityPeriod, WholeDaysBothEndsIncluded) {
    const double d = 46000;
    const PeriodCase cases[] = {
        {d - 10, d, d + 0.99, true},        // ends today, late in the day
        {d, d + 5, d + 0.01, true},         // starts today
        {d + 1, d + 5, d + 0.99, false},    // starts tomorrow
        {d - 5, d - 1, d + 0.001, false},   // ended yesterday
        {d + 0.9, d + 0.1, d + 0.5, true},  // times of day do not count
        {d, d - 1, d, false},               // empty period
    };
    for (const auto& c : cases)
        EXPECT_EQ(InsideValidityPeriod(c.start, c.end, c.today), c.inside)
            << c.start << " " << c.end << " " << c.today;
}
