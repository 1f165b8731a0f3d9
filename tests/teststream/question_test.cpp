// Question records: fields, answer blocks, reshuffles and first answer states.

#include "common/CRCUnit.h"
#include "common/RandomGen.h"
#include "common/comtypes.h"
#include "testing/core/ReadQuestion.h"
#include "tests/support/TestStreamWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

using namespace teststream;

namespace {

// Seeds the shared RandomGen first, so any reshuffle done while reading is repeatable for a given
// seed. It then writes the spec as one record and appends seven "TRAILER" bytes, which lets a test
// check that the reader stops exactly at the end of the record. Through leftOver, when it is
// non-null, the caller learns how many bytes were left unread.
QuestionList ReadRecord(const QuestionSpec& spec, QuestionReadInputs in, uint64_t seed = 1,
                        size_t* leftOver = nullptr) {
    RandomGen::Instance().Seed(seed);
    TMemoryStream s(WriteQuestionRecord(spec, in.GroupKind) + "TRAILER");
    QuestionList list;
    // 64 << 20 is 67,108,864 bytes, which is far more than any record in these tests needs.
    ReadBudget budget(size_t(64) << 20);
    ReadQuestion(list, s, in, budget);
    if (leftOver)
        *leftOver = static_cast<size_t>(s.Remaining());
    return list;
}

// Kind 316 is the default, so tests get the current typed-block handling unless they pass an older
// kind. Both weights are set to 1.
QuestionReadInputs Inputs(int32_t kind = 316) {
    QuestionReadInputs in;
    in.GroupKind = kind;
    in.GroupName = "G";
    in.DefaultWeight = 1;
    in.AbsoluteWeight = 1;
    return in;
}

// The normalised matching block, parsed back.
struct Match {
    // The lists come back in stream order: left first, then centre, then right when present.
    std::vector<std::vector<std::string>> lists;
    int32_t linkCount = 0;
    // Each triple is read as (left index, centre index, right value). The tests use the first two
    // numbers to index lists[0] and lists[1].
    std::vector<std::array<int32_t, 3>> links;
    int32_t allowedWrong = 0;
};

// The layout is a list count, then each list as an item count followed by strings. After the lists
// come the link count, the link triples and the allowed-wrong count. The final EXPECT fails the
// test if a single byte is left over.
Match ParseMatch(const std::string& data) {
    TMemoryStream s(data);
    Match m;
    const int32_t lc = s.ReadInt();
    for (int32_t l = 0; l < lc; ++l) {
        std::vector<std::string> items(static_cast<size_t>(s.ReadInt()));
        for (auto& it : items)
            it = s.ReadString();
        m.lists.push_back(items);
    }
    m.linkCount = s.ReadInt();
    for (int32_t i = 0; i < m.linkCount; ++i)
        m.links.push_back({s.ReadInt(), s.ReadInt(), s.ReadInt()});
    m.allowedWrong = s.ReadInt();
    EXPECT_EQ(s.Remaining(), 0);
    return m;
}

struct Choice {
    std::vector<std::pair<std::string, uint8_t>> entries;
    int32_t allowedWrong = 0, shown = 0, correct = 0;
};

// The layout is an entry count, then each entry as a string and a mark byte, then three ints:
// allowed wrong, shown and correct. The stream must end exactly after them.
Choice ParseShuffledChoice(const std::string& data) {
    TMemoryStream s(data);
    Choice c;
    const int32_t n = s.ReadInt();
    for (int32_t i = 0; i < n; ++i) {
        // The text is read in its own statement because the order in which function arguments are
        // evaluated is unspecified. Otherwise the mark byte could be read before the string.
        std::string t = s.ReadString();
        c.entries.emplace_back(t, s.ReadByte());
    }
    c.allowedWrong = s.ReadInt();
    c.shown = s.ReadInt();
    c.correct = s.ReadInt();
    EXPECT_EQ(s.Remaining(), 0);
    return c;
}

// Sorts a copy of the list, so the tests can compare contents without caring about order.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST(ReadQuestion, RecordFieldsAndLeavesTheStreamAfterIt) {
    QuestionSpec q = ChoiceQuestion(42, {{"a", 1}});
    q.Caption = "Caption";
    q.ParentId = 0;
    q.Body = Bz(Rtf("body"));
    q.Explanation = Bz("explained");
    q.Attachment = std::string("\0\1\2", 3);
    q.AutoOpen = 1;
    q.AttachmentName = "pic.bmp";
    auto in = Inputs(309);
    in.PartialCredit = 1;
    size_t left = 0;
    const auto list = ReadRecord(q, in, 1, &left);
    // Only the seven trailer bytes remain, so the reader consumed the whole record and nothing
    // past it.
    EXPECT_EQ(left, 7u);  // "TRAILER"
    ASSERT_EQ(list.size(), 1u);
    const Question& r = *list[0];
    EXPECT_EQ(r.Caption, "Caption");
    EXPECT_EQ(r.Id, 42);
    EXPECT_EQ(r.SourceId, 42);
    EXPECT_EQ(r.Body, q.Body);
    // The CRC covers the stored compressed body, because q.Body holds the output of Bz.
    EXPECT_EQ(r.BodyCrc, Crc32(q.Body));
    // The explanation is stored compressed but comes back as plain text.
    EXPECT_EQ(r.Explanation, "explained");
    EXPECT_EQ(r.Attachment, q.Attachment);
    EXPECT_EQ(r.AutoOpen, 1);
    EXPECT_EQ(r.AttachmentName, "pic.bmp");
    EXPECT_EQ(r.KindCode, kKindChoice);
    EXPECT_EQ(r.KindTag, "variant.dll");
    EXPECT_EQ(r.PartialCredit, 1);
    EXPECT_EQ(r.GroupName, "G");
    EXPECT_EQ(r.HasSubQuestions, 0);
    EXPECT_EQ(r.Answered, 0);
}

TEST(ReadQuestion, ExplanationOfNothingHasSizeZero) {
    // An absent blob and a compressed empty string must both give an empty explanation.
    for (const std::string& blob : {std::string(), Bz("")}) {
        QuestionSpec q = ChoiceQuestion(1, {{"a", 1}});
        q.Explanation = blob;
        EXPECT_TRUE(ReadRecord(q, Inputs())[0]->Explanation.empty());
    }
}

TEST(ReadQuestion, ScrambledAnswerSectionWithPlainSubQuestions) {
    QuestionSpec q = OrderingQuestion(1, {"a", "b", "c"});
    q.ScrambleKey = 0x77;
    QuestionSpec sub = ChoiceQuestion(2, {{"x", 1}, {"y", 0}});
    sub.ParentId = 1;
    sub.ScrambleKey = 0x01;
    q.SubQuestions = {sub};
    // The record is written with kind 314 so the scrambled answer section goes through the same
    // path the reader uses below.
    const std::string bytes = WriteQuestionRecord(q, 314);
    // The plain answer text is not in the stream.
    EXPECT_EQ(bytes.find("a\r\nb\r\n"), std::string::npos);
    const auto list = ReadRecord(q, Inputs(314));
    ASSERT_EQ(list.size(), 2u);
    // The descrambled block is a 4-byte little-endian length of 9 followed by the nine bytes of
    // "a\r\nb\r\nc\r\n", 13 bytes in all.
    EXPECT_EQ(list[0]->AnswerData, std::string("\x09\0\0\0a\r\nb\r\nc\r\n", 13));
    // The sub-question has its own scramble key, and it still reads back as a normal choice
    // record.
    EXPECT_EQ(list[1]->KindCode, kKindChoice);
    EXPECT_EQ(list[1]->ParentId, 1);
}

struct WeightCase {
    int32_t weight, defaultWeight;
    uint8_t absolute;
    double percent, maxPoints;
};

// The cases trace the rule. With weight 0 the default of 10 is used. With absolute 1 the weight is
// taken as it is (4 gives 4, 0 gives 10). Any other absolute value scales the weight by the
// percent: 10 at 50% gives 5, 4 at 25% gives 1, and 3 at 200% with absolute 2 gives 6. A zero
// default still gives 0.
TEST(ReadQuestion, MaxPointsFromWeightPercentAndDefault) {
    const WeightCase cases[] = {
        {0, 10, 0, 50, 5},   {0, 10, 1, 50, 10}, {4, 10, 1, 25, 4},
        {4, 10, 0, 25, 1},   {3, 10, 2, 200, 6}, {0, 0, 1, 100, 0},
    };
    for (const auto& c : cases) {
        QuestionSpec q = ChoiceQuestion(1, {{"a", 1}});
        q.Weight = c.weight;
        q.WeightPercent = c.percent;
        auto in = Inputs();
        in.DefaultWeight = c.defaultWeight;
        in.AbsoluteWeight = c.absolute;
        const auto list = ReadRecord(q, in);
        EXPECT_DOUBLE_EQ(list[0]->MaxPoints, c.maxPoints) << c.weight << " " << int(c.absolute);
        // The percent itself is passed through unchanged.
        EXPECT_DOUBLE_EQ(list[0]->WeightPercent, c.percent);
    }
}

// Depth-first means sub1's own sub-question comes before sub2. Every record, sub-questions
// included, takes the group name and partial-credit flag from the inputs. HasSubQuestions is set
// only on records that have children.
TEST(ReadQuestion, SubQuestionsFollowDepthFirst) {
    QuestionSpec main = ChoiceQuestion(1, {{"a", 1}});
    QuestionSpec sub1 = ChoiceQuestion(2, {{"a", 1}});
    QuestionSpec subsub = TypedQuestion(3, "[](x)\r\n");
    QuestionSpec sub2 = OrderingQuestion(4, {"p"});
    sub1.ParentId = main.Id;
    subsub.ParentId = sub1.Id;
    sub2.ParentId = main.Id;
    sub1.SubQuestions = {subsub};
    main.SubQuestions = {sub1, sub2};
    auto in = Inputs();
    in.GroupName = "Grp";
    in.PartialCredit = 1;
    const auto list = ReadRecord(main, in);
    ASSERT_EQ(list.size(), 4u);
    const int32_t order[] = {1, 2, 3, 4};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i]->SourceId, order[i]);
        EXPECT_EQ(list[i]->GroupName, "Grp");
        EXPECT_EQ(list[i]->PartialCredit, 1);
    }
    EXPECT_EQ(list[0]->HasSubQuestions, 1);
    EXPECT_EQ(list[1]->HasSubQuestions, 1);
    EXPECT_EQ(list[2]->HasSubQuestions, 0);
    EXPECT_EQ(list[3]->HasSubQuestions, 0);
}

TEST(ReadQuestion, DeepNestingDoesNotExhaustTheStack) {
    // A chain of 20,000 nested records: a reader that recurses per level would
    // overflow its stack long before the end.
    QuestionSpec leaf = ChoiceQuestion(1, {});
    std::string tail;
    const int depth = 20000;
    std::string bytes;
    // Each record is written on its own and they are joined end to end. Every record except the
    // last claims exactly one sub-question, so the whole chain forms a single tree 20,000 levels
    // deep.
    for (int i = 0; i < depth; ++i) {
        QuestionSpec q = TypedQuestion(i + 1, "");
        q.SubCountOverride = i + 1 < depth ? 1 : 0;
        bytes += WriteQuestionRecord(q, 305);
    }
    TMemoryStream s(bytes);
    QuestionList list;
    ReadBudget budget(size_t(64) << 20);
    ReadQuestion(list, s, Inputs(305), budget);
    EXPECT_EQ(list.size(), static_cast<size_t>(depth));
    // All 20,000 records are read and no byte is left, so the reader followed the chain to its
    // end.
    EXPECT_EQ(s.Remaining(), 0);
}

struct LegacyCase {
    std::string stored;
    std::string converted;
};

// In every case here the result is one line with five parenthesised parts after "[]". Lines before
// the exact separator line are ignored. After it, text lines alternate with connector lines: "1"
// gives the longer byte sequence, while "0", "2" and "11" give the single byte. Without an exact
// separator line all five parts stay empty.
TEST(LegacyTypedAnswer, ConvertsToOneFivePartLine) {
    const std::string sep = kLegacyTypedSeparator;
    // "москва", "мск" in code page 1251; И = C8, ИЛИ = C8 CB C8.
    const std::string moskva = "\xEC\xEE\xF1\xEA\xE2\xE0";
    const std::string msk = "\xEC\xF1\xEA";
    const LegacyCase cases[] = {
        {"x\r\n" + sep + "\r\n" + moskva + "\r\n1\r\nmoscow\r\n0\r\n" + msk + "\r\n",
         "[](" + moskva + ")\xC8\xCB\xC8(moscow)\xC8(" + msk + ")()()\r\n"},
        {sep + "\r\na\r\n", "[](a)()()()()\r\n"},
        {sep + "\na\n2\nb", "[](a)\xC8(b)()()()\r\n"},
        {"no separator\r\n1\r\n", "[]()()()()()\r\n"},
        {"", "[]()()()()()\r\n"},
        {sep + "x\r\na\r\n", "[]()()()()()\r\n"},  // not exactly the separator
        {sep + "\r\n\r\n1\r\n\r\n11\r\n\r\nextra\r\n", "[]()\xC8\xCB\xC8()\xC8()()()\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertLegacyTypedAnswer(c.stored), c.converted) << c.stored;
}

// Below kind 315 the legacy block is converted as the record is read. The result has PatternMode
// 0, exactly one field and the keyboard tag.
TEST(ReadQuestion, LegacyTypedBlockBelowKind315) {
    const std::string sep = kLegacyTypedSeparator;
    QuestionSpec q = TypedQuestion(1, "x\r\n" + sep + "\r\nA\r\n1\r\nB\r\n0\r\nC\r\n");
    const auto r = ReadRecord(q, Inputs(314))[0];
    EXPECT_EQ(r->AnswerData, "[](A)\xC8\xCB\xC8(B)\xC8(C)()()\r\n");
    EXPECT_EQ(r->PatternMode, 0);
    EXPECT_EQ(r->FieldCount, 1);
    EXPECT_EQ(r->KindTag, "keyboard.dll");
}

// The text is kept as it is, and FieldCount follows SplitAnswerLines. For example, "[](a)\r\n\r\n"
// gives two fields because the empty line counts, and "\r\r\n" gives two empty fields.
TEST(ReadQuestion, TypedBlockCountsItsLines) {
    struct Case {
        int32_t kind;
        std::string text;
        uint8_t mode;
        uint16_t fields;
    };
    const Case cases[] = {
        {316, "[](a)\r\n[](b)\r\n[](c)\r\n", 0, 3},
        {316, "[](a)\r\n[](b)\n[](c)", 2, 3},
        {315, "[](a)\r\n\r\n", 1, 2},
        {316, "", 0, 0},
        {316, "\r\r\n", 0, 2},
    };
    for (const auto& c : cases) {
        const auto r = ReadRecord(TypedQuestion(1, c.text, c.mode), Inputs(c.kind))[0];
        EXPECT_EQ(r->AnswerData, c.text);
        // Kind 316 and above keep the stored mode. Kind 315 is forced to mode 1.
        EXPECT_EQ(r->PatternMode, c.kind >= 316 ? c.mode : 1);
        EXPECT_EQ(r->FieldCount, c.fields) << c.text;
        EXPECT_TRUE(r->UserAnswer.empty());
    }
}

// A CRLF, a lone CR and a lone LF each end a line. A break at the very end adds no empty line, but
// two LFs in a row do produce one. Empty input gives no lines.
TEST(SplitAnswerLines, LineBreaksOfAllThreeKinds) {
    const auto lines = SplitAnswerLines("a\r\nb\rc\nd\r\n");
    EXPECT_EQ(lines, (std::vector<std::string_view>{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitAnswerLines("a\n\nb"), (std::vector<std::string_view>{"a", "", "b"}));
    EXPECT_TRUE(SplitAnswerLines("").empty());
}

TEST(MatchingReshuffle, ListsAreAPermutationAndLinksFollowTheirItems) {
    // Left items L0..L5, centre C0..C5; the link set pairs Li with C(5-i), two with
    // a right item; C2 is named twice and C5 by no link.
    std::string left, centre;
    for (int i = 0; i < 6; ++i) {
        left += "L" + std::to_string(i) + "\r\n";
        centre += "C" + std::to_string(i) + "\r\n";
    }
    // The right values 0, 1, -1 and 7 must come back untouched, whatever their sign or size.
    const std::vector<MatchLink> links = {{0, 4, 0}, {1, 3, 1}, {2, 2, -1}, {3, 2, 7},
                                          {4, 1, 0}, {5, 0, 0}};
    QuestionSpec q = MatchingQuestion(1, {left, centre, "R0\r\nR1\r\n"}, links);
    q.AllowedWrong = 3;
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        const auto r = ReadRecord(q, Inputs(), seed)[0];
        EXPECT_EQ(r->KindTag, "equals.dll");
        const Match m = ParseMatch(r->AnswerData);
        ASSERT_EQ(m.lists.size(), 3u);
        EXPECT_EQ(m.allowedWrong, 3);
        EXPECT_EQ(m.lists[2], (std::vector<std::string>{"R0", "R1"}));
        // C2 twice, C5 once as an unlinked entry.
        EXPECT_EQ(Sorted(m.lists[1]),
                  (std::vector<std::string>{"C0", "C1", "C2", "C2", "C3", "C4", "C5"}));
        EXPECT_EQ(Sorted(m.lists[0]),
                  (std::vector<std::string>{"L0", "L1", "L2", "L3", "L4", "L5"}));
        ASSERT_EQ(m.linkCount, 6);
        // Every stored pair comes back, by item text, with its right value.
        std::multimap<std::string, std::pair<std::string, int32_t>> got;
        // Each flag marks one of the seven centre slots as claimed by a link.
        std::vector<bool> centreUsed(m.lists[1].size(), false);
        for (const auto& l : m.links) {
            ASSERT_GE(l[0], 0);
            ASSERT_LT(l[0], 6);
            ASSERT_GE(l[1], 0);
            ASSERT_LT(l[1], 7);
            // No two links may share a centre entry after the reshuffle.
            EXPECT_FALSE(centreUsed[l[1]]) << "one centre entry per link";
            centreUsed[l[1]] = true;
            // Pairs are keyed by item text, not by index, so the comparison does not depend on
            // where the reshuffle put each item.
            got.insert({m.lists[0][l[0]], {m.lists[1][l[1]], l[2]}});
        }
        std::multimap<std::string, std::pair<std::string, int32_t>> want;
        for (const auto& l : links)
            want.insert({"L" + std::to_string(l.Left),
                         {"C" + std::to_string(l.Centre), l.Right}});
        EXPECT_EQ(got, want) << "seed " << seed;
        // The unlinked C5 sits on the one centre entry no link names.
        for (size_t p = 0; p < centreUsed.size(); ++p)
            if (!centreUsed[p]) {
                EXPECT_EQ(m.lists[1][p], "C5");
            }
    }
}

// There is a single left item and eight centre items. If more than five of the ten seeds give
// distinct centre orders, the order really depends on the seed.
TEST(MatchingReshuffle, SeedsGiveDifferentOrders) {
    std::string centre;
    for (int i = 0; i < 8; ++i)
        centre += "C" + std::to_string(i) + "\r\n";
    QuestionSpec q = MatchingQuestion(1, {"a\r\n", centre}, {});
    std::set<std::vector<std::string>> orders;
    for (uint64_t seed = 1; seed <= 10; ++seed)
        orders.insert(ParseMatch(ReadRecord(q, Inputs(), seed)[0]->AnswerData).lists[1]);
    EXPECT_GT(orders.size(), 5u);
}

TEST(MatchingReshuffle, SingleLinkToTheLastCentreItem) {
    // The one link names centre index 2, the last item. Whatever the order, it must still point at
    // "R" and keep the right value 9.
    QuestionSpec q = MatchingQuestion(1, {"only\r\n", "P\r\nQ\r\nR\r\n"}, {{0, 2, 9}});
    for (uint64_t seed = 1; seed <= 10; ++seed) {
        const Match m = ParseMatch(ReadRecord(q, Inputs(), seed)[0]->AnswerData);
        EXPECT_EQ(Sorted(m.lists[1]), (std::vector<std::string>{"P", "Q", "R"}));
        ASSERT_EQ(m.links.size(), 1u);
        EXPECT_EQ(m.links[0][0], 0);
        EXPECT_EQ(m.lists[1][m.links[0][1]], "R");
        EXPECT_EQ(m.links[0][2], 9);
    }
}

TEST(MatchingReshuffle, TwoEntriesAreExchangedOnceAndOneIsLeft) {
    // Two left and two centre items, no links: each list comes out reversed.
    auto r = ReadRecord(MatchingQuestion(1, {"a\r\nb\r\n", "c\r\nd\r\n"}, {}), Inputs())[0];
    Match m = ParseMatch(r->AnswerData);
    EXPECT_EQ(m.lists[0], (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(m.lists[1], (std::vector<std::string>{"d", "c"}));
    // One-item lists stay as they are, and their only link keeps the indices 0 and 0.
    r = ReadRecord(MatchingQuestion(1, {"a\r\n", "c\r\n"}, {{0, 0, 0}}), Inputs())[0];
    m = ParseMatch(r->AnswerData);
    EXPECT_EQ(m.lists[0], (std::vector<std::string>{"a"}));
    EXPECT_EQ(m.lists[1], (std::vector<std::string>{"c"}));
    ASSERT_EQ(m.links.size(), 1u);
    EXPECT_EQ(m.links[0], (std::array<int32_t, 3>{0, 0, 0}));
}

TEST(MatchingReshuffle, LinkToAMissingItemIsDroppedAndTheBlockStaysReadable) {
    const auto r =
        ReadRecord(MatchingQuestion(1, {"a\r\nb\r\n", "c\r\nd\r\n"}, {{0, 5, 0}, {1, 1, 0}}),
                   Inputs())[0];
    const Match m = ParseMatch(r->AnswerData);  // parses to the end exactly
    ASSERT_EQ(m.links.size(), 1u);
    // The surviving link L1–C1 still points at "b" and "d" after the reshuffle.
    EXPECT_EQ(m.lists[0][m.links[0][0]], "b");
    EXPECT_EQ(m.lists[1][m.links[0][1]], "d");
}

TEST(OrderingStart, ItemsShuffledAndAnswered) {
    const auto r = ReadRecord(OrderingQuestion(1, {"one", "two", "three", "four"}), Inputs())[0];
    EXPECT_EQ(r->KindTag, "sequent.dll");
    // An ordering question counts as answered from the start, because its first answer is already
    // a permutation of the items.
    EXPECT_EQ(r->Answered, 1);
    const std::string stored = "one\r\ntwo\r\nthree\r\nfour\r\n";
    // The first 4 bytes hold the length prefix, and the stored lines follow unchanged.
    EXPECT_EQ(r->AnswerData.substr(4), stored);
    EXPECT_EQ(r->UserAnswer.size(), stored.size());
    std::vector<std::string> items;
    for (auto v : SplitAnswerLines(r->UserAnswer))
        items.emplace_back(v);
    EXPECT_EQ(Sorted(items), Sorted({"one", "two", "three", "four"}));

    // With seed 1, two items come back reversed and a single item is left as it is.
    EXPECT_EQ(ReadRecord(OrderingQuestion(1, {"a", "b"}), Inputs())[0]->UserAnswer, "b\r\na\r\n");
    EXPECT_EQ(ReadRecord(OrderingQuestion(1, {"a"}), Inputs())[0]->UserAnswer, "a\r\n");
}

TEST(ChoicePreparation, ThreeShownOfFiveKeepBothCorrect) {
    QuestionSpec q = ChoiceQuestion(
        1, {{" right1 ", 1}, {"wrong1", 0}, {"\tright2\r\n", 1}, {"wrong2", 0}, {"wrong3", 0}}, 3);
    q.AllowedWrong = 1;
    auto in = Inputs();
    in.ShuffleVariants = 1;
    std::set<std::string> firstSlots;
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        const auto r = ReadRecord(q, in, seed)[0];
        EXPECT_EQ(r->VariantsShown, 3);
        EXPECT_EQ(r->CorrectCount, 2);
        EXPECT_EQ(r->AllowedWrong, 1);
        // Each shown variant gets one zero mark byte in the answer.
        EXPECT_EQ(r->UserAnswer, std::string(3, '\0'));
        const Choice c = ParseShuffledChoice(r->AnswerData);
        ASSERT_EQ(c.entries.size(), 3u);
        EXPECT_EQ(c.shown, 3);
        EXPECT_EQ(c.correct, 2);
        EXPECT_EQ(c.allowedWrong, 1);
        int rights = 0;
        std::set<std::string> texts;
        for (const auto& [t, w] : c.entries) {
            texts.insert(t);
            rights += w;
            // rfind with position 0 tests whether the text starts with the prefix, so every entry
            // marked right must start with "right" and every entry marked wrong with "wrong".
            EXPECT_EQ(t.rfind(w ? "right" : "wrong", 0), 0u) << t;
        }
        EXPECT_EQ(rights, 2);
        EXPECT_EQ(texts.size(), 3u);
        EXPECT_TRUE(texts.count("right1") && texts.count("right2"));  // trimmed
        firstSlots.insert(c.entries[0].first);
    }
    // Across 30 seeds, more than two different texts appear in the first slot.
    EXPECT_GT(firstSlots.size(), 2u);  // placement really varies
}

TEST(ChoicePreparation, AllShownWhenZeroAndStoredOrderWithoutShuffle) {
    // Shown 0 means all five variants are shown.
    QuestionSpec q = ChoiceQuestion(1, {{" a ", 1}, {"b", 0}, {"c", 1}, {"d", 0}, {"e", 0}}, 0);
    auto in = Inputs();
    in.ShuffleVariants = 1;
    auto r = ReadRecord(q, in)[0];
    Choice c = ParseShuffledChoice(r->AnswerData);
    EXPECT_EQ(c.entries.size(), 5u);
    EXPECT_EQ(r->UserAnswer.size(), 5u);

    // Without shuffling the stored block is kept byte for byte, untrimmed, and
    // every stored variant gets a mark byte even when fewer are said to be shown.
    q.VariantsShown = 3;
    in.ShuffleVariants = 0;
    r = ReadRecord(q, in)[0];
    TMemoryStream block;
    // The expected stored layout is the count, each text with its weight byte, allowed wrong 0,
    // shown 3, and two 16-bit words of 0.
    block.WriteInt(5);
    for (const auto& v : q.Variants) {
        block.WriteString(v.Text);
        block.WriteByte(v.Weight);
    }
    block.WriteInt(0);
    block.WriteInt(3);
    block.WriteWord(0);
    block.WriteWord(0);
    EXPECT_EQ(r->AnswerData, block.Data());
    // Although 3 is stored as shown, all five variants are reported as shown and each gets a zero
    // mark.
    EXPECT_EQ(r->VariantsShown, 5);
    EXPECT_EQ(r->UserAnswer, std::string(5, '\0'));
    // Two variants, "a" and "c", have weight 1.
    EXPECT_EQ(r->CorrectCount, 2);
}

TEST(ChoicePreparation, PartialCreditTakesTheStoredCorrectCount) {
    QuestionSpec q = ChoiceQuestion(1, {{"a", 1}, {"b", 3}, {"c", 0}});
    q.PartialCorrectCount = 2;
    auto in = Inputs();
    in.PartialCredit = 1;
    // With partial credit, the stored count of 2 is used. Without it, the count is 1, which means
    // only the weight-1 variant is counted and the weight-3 one is not.
    EXPECT_EQ(ReadRecord(q, in)[0]->CorrectCount, 2);
    in.PartialCredit = 0;
    EXPECT_EQ(ReadRecord(q, in)[0]->CorrectCount, 1);
}

// Each case's counts contradict its variants. Whatever the seed, the prepared block still has as
// many entries as mark bytes and as VariantsShown. It never has more entries than stored variants,
// and no entry is repeated.
TEST(ChoicePreparation, InconsistentCountsEndWithMatchingListAndMarks) {
    struct Case {
        std::vector<ChoiceVariant> variants;
        int32_t shown;
        uint16_t partial;
        uint8_t partialCredit;
    };
    const Case cases[] = {
        {{{"a", 0}, {"b", 0}, {"c", 0}}, 2, 0, 0},           // says none correct
        {{{"a", 1}, {"b", 0}}, 5, 0, 0},                      // shows more than it has
        {{{"a", 1}, {"b", 0}, {"c", 0}}, 2, 3, 1},            // claims 3 correct in 2 slots
        {{{"a", 1}, {"b", 1}, {"c", 1}, {"d", 0}}, 2, 0, 0},  // more correct than slots
        {{}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        QuestionSpec q = ChoiceQuestion(1, c.variants, c.shown);
        q.PartialCorrectCount = c.partial;
        auto in = Inputs();
        in.ShuffleVariants = 1;
        in.PartialCredit = c.partialCredit;
        for (uint64_t seed = 1; seed <= 5; ++seed) {
            const auto r = ReadRecord(q, in, seed)[0];
            const Choice ch = ParseShuffledChoice(r->AnswerData);
            EXPECT_EQ(ch.entries.size(), r->UserAnswer.size());
            EXPECT_EQ(static_cast<int32_t>(ch.entries.size()), r->VariantsShown);
            EXPECT_LE(ch.entries.size(), c.variants.size());
            std::set<std::string> distinct;
            for (const auto& e : ch.entries)
                distinct.insert(e.first);
            EXPECT_EQ(distinct.size(), ch.entries.size());
        }
    }
}

// Kind code 9 reads no answer block, so the tag, data and answer stay empty. MaxPoints still comes
// from weight 7, since the inputs are absolute.
TEST(ReadQuestion, UnknownKindReadsNoBlockAndKeepsTheTail) {
    QuestionSpec q = ChoiceQuestion(1, {});
    q.KindCode = 9;
    q.Weight = 7;
    QuestionSpec sub = TypedQuestion(2, "[](a)\r\n");
    sub.ParentId = 1;
    q.SubQuestions = {sub};
    const auto list = ReadRecord(q, Inputs());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->KindCode, 9);
    EXPECT_TRUE(list[0]->KindTag.empty());
    EXPECT_TRUE(list[0]->AnswerData.empty());
    EXPECT_TRUE(list[0]->UserAnswer.empty());
    EXPECT_DOUBLE_EQ(list[0]->MaxPoints, 7);
    // The sub-question after the unknown kind is still read correctly, so skipping the block kept
    // the reader aligned with the stream.
    EXPECT_EQ(list[1]->KindCode, kKindTyped);
}

TEST(ReadQuestion, BlocksBeyondTheLimitsAreRefused) {
    std::vector<ChoiceVariant> many(257, ChoiceVariant{"v", 0});
    // In order, the refused cases are: 257 variants, a 5000-byte variant, a 5000-byte matching
    // list, four matching lists, and 300 shown from one variant.
    const QuestionSpec cases[] = {
        ChoiceQuestion(1, many),
        ChoiceQuestion(1, {{std::string(5000, 'x'), 1}}),
        MatchingQuestion(1, {std::string(5000, 'x'), "a"}, {}),
        [] {
            QuestionSpec q = MatchingQuestion(1, {"a", "b", "c", "d"}, {});
            return q;
        }(),
        [] {
            QuestionSpec q = ChoiceQuestion(1, {{"a", 1}}, 300);
            return q;
        }(),
    };
    for (const auto& q : cases) {
        auto in = Inputs();
        in.ShuffleVariants = 1;
        try {
            ReadRecord(q, in);
            // Reaching this line means no exception was thrown, so the record was wrongly
            // accepted.
            ADD_FAILURE() << "accepted";
        } catch (const TestStreamError& e) {
            // Every refusal must be reported as the Damaged fault and not as some other error.
            EXPECT_EQ(e.Fault(), TestStreamFault::Damaged) << e.what();
        }
    }
    // At the limits themselves all is well.
    std::vector<ChoiceVariant> most(256, ChoiceVariant{"v", 1});
    EXPECT_EQ(ReadRecord(ChoiceQuestion(1, most), Inputs())[0]->UserAnswer.size(), 256u);
    EXPECT_EQ(ReadRecord(ChoiceQuestion(1, {{std::string(4999, 'x'), 1}}), Inputs()).size(), 1u);
}
