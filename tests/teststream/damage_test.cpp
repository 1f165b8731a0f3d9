// Cut, damaged and hostile streams end the reading with an error, never a crash,
// a hang or an allocation sized by a bogus field.

#include "ReadAll.h"

#include "common/RandomGen.h"
#include "testing/core/TestOpening.h"
#include "tests/support/TestStreamWriter.h"

#include <gtest/gtest.h>

using namespace teststream;

namespace {

// One stream that uses every part of the format.
TestSpec RichSpec() {
    TestSpec spec;
    spec.Version = 20068;
    spec.Title = "Rich";
    spec.ShuffleVariants = 1;
    spec.Mode = 2;
    spec.Information = Bz(Rtf("info"));
    spec.SkippedList = {{"s", 1}};
    spec.ShuffleQuestions = 1;
    spec.SplitTimePerQuestion = 1;
    spec.TotalMinutes = 10;
    spec.TestComments = {{0, 50, Bz("low")}};
    const int32_t kinds[] = {305, 309, 312, 314, 316};
    int32_t id = 1;
    for (const int32_t kind : kinds) {
        GroupSpec g;
        g.GroupKind = kind;
        g.SectionName = "S" + std::to_string(kind);
        g.RandomSelection = 1;
        g.RandomByPercent = kind % 2;
        g.Percent = 100;
        QuestionSpec typed = TypedQuestion(id++, kind < 315 ? LegacyTypedText({}, {"a", "1", "b"})
                                                            : "[](a)\r\n");
        typed.Explanation = Bz("why");
        typed.Attachment = "att";
        typed.AttachmentName = "a.txt";
        QuestionSpec match = MatchingQuestion(id++, {"a\r\nb\r\n", "c\r\nd\r\ne\r\n"},
                                              {{0, 1, 0}, {1, 2, 0}});
        QuestionSpec choice = ChoiceQuestion(id++, {{"x", 1}, {"y", 0}, {"z", 0}}, 2);
        QuestionSpec order = OrderingQuestion(id++, {"1", "2", "3"});
        order.ParentId = choice.Id;
        choice.SubQuestions = {order};
        QuestionSpec unknown = ChoiceQuestion(id++, {});
        unknown.KindCode = 7;
        g.Questions = {typed, match, choice, unknown};
        g.SelectionData = std::string(4, '\1');
        g.Comments = {{0, 1, Bz("c")}};
        spec.Groups.push_back(g);
    }
    return spec;
}

OpenTestResult OpenBytes(const std::string& bytes) {
    RandomGen::Instance().Seed(5);
    TMemoryStream s(bytes);
    TestSession session;
    TestOptions options;
    OpenTestParams params;
    params.Today = 46000;
    return OpenTestStream(s, session, options, {}, params);
}

void PutIntAt(std::string& bytes, size_t pos, int32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[pos + i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
}

}  // namespace

TEST(DamagedStream, RichStreamOpensWhole) {
    const auto r = OpenBytes(WriteTestStream(RichSpec()));
    ASSERT_TRUE(r.Ok()) << r.Detail;
    EXPECT_EQ(ReadAll(WriteTestStream(RichSpec())).left, 0u);
}

TEST(DamagedStream, EveryCutPointFails) {
    const std::string bytes = WriteTestStream(RichSpec());
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        const auto r = OpenBytes(bytes.substr(0, cut));
        // Fewer than four bytes make a version of their own, with zeros for the rest.
        const OpenStatus want = cut < 2 ? OpenStatus::UnsupportedVersion : OpenStatus::Failed;
        EXPECT_EQ(r.Status, want) << "cut at " << cut;
        EXPECT_FALSE(r.Detail.empty());
    }
}

TEST(DamagedStream, CorruptedBytesNeverCrash) {
    // Each byte in turn replaced by values that make lengths and counts absurd.
    const std::string bytes = WriteTestStream(RichSpec());
    for (size_t pos = 0; pos < bytes.size(); ++pos) {
        for (const unsigned char v : {0x00, 0x7F, 0x80, 0xFF}) {
            std::string bad = bytes;
            bad[pos] = static_cast<char>(v);
            const auto r = OpenBytes(bad);
            if (!r.Ok()) {
                EXPECT_FALSE(r.Detail.empty());
            }
        }
    }
}

// The opening in steps, with every group read only as far as its first
// question needs, ends as the one-pass opening does on every damaged stream:
// the same questions when that one opens, a failure (at the start or later)
// when it does not.
TEST(DamagedStream, CorruptedBytesOpenInStepsAsInOnePass) {
    const std::string bytes = WriteTestStream(RichSpec());
    auto rows = [](const TestSession& s) {
        std::vector<std::string> r;
        for (const auto& q : s.SelectedQuestions)
            r.push_back(std::to_string(q->Id) + ":" + std::to_string(q->SourceId) + " " +
                        q->AnswerData + "|" + q->UserAnswer + "|" + q->Explanation);
        return r;
    };
    for (size_t pos = 0; pos < bytes.size(); ++pos) {
        for (const unsigned char v : {0x00, 0xFF}) {
            std::string bad = bytes;
            bad[pos] = static_cast<char>(v);
            OpenTestParams params;
            params.Today = 46000;
            RandomGen::Instance().Seed(5);
            TMemoryStream s(bad);
            TestSession whole;
            TestOptions wholeOptions;
            const OpenTestResult once = OpenTestStream(s, whole, wholeOptions, {}, params);

            RandomGen::Instance().Seed(5);
            TestSession steps;
            TestOptions stepsOptions;
            params.RecordsReadAheadFrom = 0;
            TestOpener opener(std::string(bad), steps, stepsOptions, {}, params);
            OpenTestResult r = opener.Start();
            if (r.Ok() && !opener.Done())
                r = opener.ReadAll();
            ASSERT_EQ(r.Ok(), once.Ok()) << "byte " << pos << " = " << int(v) << ": " << r.Detail
                                         << " / " << once.Detail;
            if (once.Ok()) {
                EXPECT_EQ(rows(steps), rows(whole)) << "byte " << pos << " = " << int(v);
            }
        }
    }
    RandomGen::Instance().Unseed();
}

TEST(DamagedStream, HostileLengthsAndCountsFailQuickly) {
    TestSpec spec;
    GroupSpec g;
    g.FixedSelection = 1;
    g.SelectionData = "\1";
    g.Questions = {ChoiceQuestion(1, {{"a", 1}})};
    spec.Groups = {g};

    struct Case {
        const char* name;
        std::function<void(TestSpec&)> damage;
        OpenStatus status;
    };
    const Case cases[] = {
        {"group count", [](TestSpec& s) { s.GroupCountOverride = INT32_MAX; }, OpenStatus::Failed},
        {"negative group count", [](TestSpec& s) { s.GroupCountOverride = -5; },
         OpenStatus::NoQuestions},
        {"block size", [](TestSpec& s) { s.Groups[0].BlockSizeOverride = INT32_MAX; },
         OpenStatus::Failed},
        {"small block size", [](TestSpec& s) { s.Groups[0].BlockSizeOverride = 21; },
         OpenStatus::Failed},
        {"negative block size", [](TestSpec& s) { s.Groups[0].BlockSizeOverride = INT32_MIN; },
         OpenStatus::Failed},
        {"question count", [](TestSpec& s) { s.Groups[0].QuestionCountOverride = INT32_MAX; },
         OpenStatus::Failed},
        {"body size", [](TestSpec& s) { s.Groups[0].Questions[0].BodySizeOverride = INT32_MAX; },
         OpenStatus::Failed},
        {"negative body size",
         [](TestSpec& s) { s.Groups[0].Questions[0].BodySizeOverride = -1; }, OpenStatus::Failed},
        {"sub count", [](TestSpec& s) { s.Groups[0].Questions[0].SubCountOverride = INT32_MAX; },
         OpenStatus::Failed},
        {"variant count",
         [](TestSpec& s) {
             std::string block;
             block.append("\xFF\xFF\xFF\x7F", 4);
             s.Groups[0].Questions[0].RawAnswerBlock = block;
         },
         OpenStatus::Failed},
        {"link count",
         [](TestSpec& s) {
             QuestionSpec& q = s.Groups[0].Questions[0];
             q.KindCode = 2;
             std::string block("\x01\x00\x00\x00\x03\x00\x00\x00" "a\r\n" "\xFF\xFF\xFF\x7F", 15);
             q.RawAnswerBlock = block;
         },
         OpenStatus::Failed},
        {"explanation", [](TestSpec& s) { s.Groups[0].Questions[0].Explanation = "BZh1garbage"; },
         OpenStatus::Failed},
        {"selection count",
         [](TestSpec& s) {
             s.Groups[0].SelectionData.clear();
             s.Groups[0].FixedSelection = 0;
             s.Groups[0].RandomSelection = 0;
             s.Groups[0].ForceSelectionData = false;
         },
         OpenStatus::NoQuestions},
    };
    for (const auto& c : cases) {
        TestSpec damaged = spec;
        c.damage(damaged);
        EXPECT_EQ(OpenBytes(WriteTestStream(damaged)).Status, c.status) << c.name;
    }

    // A selection count far past the end.
    std::string bytes = WriteTestStream(spec);
    PutIntAt(bytes, bytes.size() - 1 - 4 - 4 - 1, INT32_MAX);  // before "\1", comments
    EXPECT_EQ(OpenBytes(bytes).Status, OpenStatus::Failed);
}

TEST(DamagedStream, ExpansionBeyondTheBudgetIsRefused) {
    TestSpec spec;
    GroupSpec g;
    g.FixedSelection = 1;
    g.SelectionData = "\1\1\1";
    for (int i = 0; i < 3; ++i) {
        QuestionSpec q = ChoiceQuestion(i + 1, {{"a", 1}});
        q.Explanation = Bz(std::string(size_t(1) << 20, 'x'));
        g.Questions.push_back(q);
    }
    spec.Groups = {g};
    TMemoryStream s(WriteTestStream(spec));
    TestStreamReader reader(s, ReadBudget(size_t(5) << 19));  // 2.5 MB: two fit
    TestHeader h;
    TestOptions o;
    reader.ReadHeader(h, o);
    TestGroup group;
    try {
        reader.ReadGroup(1, h, o, group);
        ADD_FAILURE() << "read beyond the budget";
    } catch (const TestStreamError& e) {
        EXPECT_TRUE(e.Fault() == TestStreamFault::TooLarge ||
                    e.Fault() == TestStreamFault::Decompression);
    }
    EXPECT_EQ(group.Questions.size(), 2u);
}

TEST(DamagedStream, RepeatedLinksCannotMultiplyAnItemWithoutBound) {
    // One 4,999-byte item named by 20,000 links would rebuild into 100 MB.
    TestSpec spec;
    GroupSpec g;
    g.FixedSelection = 1;
    g.SelectionData = "\1";
    std::vector<MatchLink> links(20000, MatchLink{0, 0, 0});
    g.Questions = {MatchingQuestion(1, {"a\r\n", std::string(4999, 'x') + "\r\n"}, links)};
    spec.Groups = {g};
    TMemoryStream s(WriteTestStream(spec));
    TestStreamReader reader(s, ReadBudget(size_t(8) << 20));
    TestHeader h;
    TestOptions o;
    reader.ReadHeader(h, o);
    TestGroup group;
    try {
        reader.ReadGroup(1, h, o, group);
        ADD_FAILURE() << "rebuilt beyond the budget";
    } catch (const TestStreamError& e) {
        EXPECT_EQ(e.Fault(), TestStreamFault::TooLarge);
    }
}
