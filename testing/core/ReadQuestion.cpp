#include "testing/core/ReadQuestion.h"

#include "common/CRCUnit.h"
#include "common/RandomGen.h"
#include "common/comproc.h"
#include "testing/core/TestStreamIo.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

const char kLegacyTypedSeparator[] = "!**#&*!*@&#!&&@^#!$&@**&@^#((!";

namespace {

constexpr size_t kMinRecordBytes = 25;
constexpr int kSecondListFactor = 5;
constexpr int kFirstListFactor = 3;
constexpr int kOrderingFactor = 5;

// "И" and "ИЛИ" in code page 1251.
constexpr char kAnd[] = "\xC8";
constexpr char kOr[] = "\xC8\xCB\xC8";

void PutInt(std::string& out, int32_t v) { ByteWriter(out).Int(v); }

void PutWord(std::string& out, uint16_t v) { ByteWriter(out).Word(v); }

void PutBytes(std::string& out, std::string_view bytes) { ByteWriter(out).Str(bytes); }

TestStreamError Damaged(const std::string& what) {
    return TestStreamError(TestStreamFault::Damaged, what);
}

// Leading and trailing blanks and control characters removed.
std::string_view TrimText(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

// The length of the longest line of a text, lines ended as SplitAnswerLines
// ends them.
size_t LongestLine(std::string_view text) {
    size_t longest = 0, run = 0;
    for (const char c : text) {
        run = c == '\r' || c == '\n' ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

// The limits of the answer blocks, checked alike by the reading of a record and
// by its stepping over: a record refused by the one is refused by the other.
void CheckMatchingList(std::string_view list) {
    if (LongestLine(CutAtZero(list)) > kMaxItemBytes)
        throw Damaged("matching item too long");
}

void CheckChoiceVariant(std::string_view text) {
    if (text.size() > kMaxItemBytes)
        throw Damaged("choice variant too long");
}

void CheckVariantsShown(int32_t shown) {
    if (shown < 0 || shown > kMaxChoiceVariants)
        throw Damaged("choice variants shown out of range");
}

// What a choice question shows of its n stored variants: 0 stands for all.
int32_t VariantsShownOf(int32_t n, int32_t stored) { return stored == 0 ? n : stored; }

// The matching block in its normalised form, with views into the block's bytes.
struct MatchBlock {
    std::vector<std::vector<std::string_view>> lists;
    std::vector<std::array<int32_t, 3>> links;
    int32_t allowedWrong = 0;
};

MatchBlock ParseMatchBlock(std::string_view data) {
    ByteCursor in(data);
    MatchBlock b;
    const int32_t listCount = in.Int("matching lists");
    if (listCount < 0 || listCount > 3)
        throw Damaged("matching list count out of range");
    b.lists.resize(static_cast<size_t>(listCount));
    for (auto& list : b.lists) {
        const size_t n = in.Count("matching items", 4);
        list.reserve(n);
        for (size_t i = 0; i < n; ++i)
            list.push_back(in.StrView("matching item"));
    }
    const int32_t linkCount = in.Int("matching links");
    if (linkCount < 0)
        throw Damaged("negative matching link count");
    if (static_cast<size_t>(linkCount) > in.Left() / 12)
        throw Damaged("matching links past the end of the block");
    b.links.resize(static_cast<size_t>(linkCount));
    for (auto& l : b.links)
        for (auto& v : l)
            v = in.Int("matching link");
    b.allowedWrong = in.Int("matching allowed wrong");
    return b;
}

// Reshuffles one list of the matching block (0 left, 1 centre): every link naming an
// item of that list becomes an entry, every item named by no link one more, the
// entries are exchanged at random and written back as the new list with the links
// pointing at their new positions.
void ShuffleMatchList(std::string& answerData, int factor, size_t which, ReadBudget* budget) {
    const MatchBlock b = ParseMatchBlock(answerData);
    if (b.lists.size() <= which)
        return;  // the list does not exist: nothing to reorder
    const auto& items = b.lists[which];

    struct Entry {
        size_t item;
        int32_t other1, other2;  // the link's two other values, in link order
        bool linked;
    };
    std::vector<Entry> entries;
    std::vector<bool> carried(items.size(), false);
    for (const auto& l : b.links) {
        const int32_t key = l[which];
        if (key < 0 || static_cast<size_t>(key) >= items.size())
            continue;
        const int32_t o1 = which == 0 ? l[1] : l[0];
        entries.push_back({static_cast<size_t>(key), o1, l[2], true});
        carried[static_cast<size_t>(key)] = true;
    }
    for (size_t j = 0; j < items.size(); ++j)
        if (!carried[j])
            entries.push_back({j, -1, -1, false});

    ExchangeItems(entries.size(), factor,
                  [&](size_t i, size_t j) { std::swap(entries[i], entries[j]); });

    // Size first: an item named by many links is written once per link, and the
    // budget must see that before the block is built.
    size_t size = 4 + 4 + 4;
    size_t linked = 0;
    for (size_t l = 0; l < b.lists.size(); ++l) {
        size += 4;
        if (l == which) {
            for (const auto& e : entries)
                size += 4 + items[e.item].size();
        } else {
            for (const auto& it : b.lists[l])
                size += 4 + it.size();
        }
    }
    for (const auto& e : entries)
        linked += e.linked ? 1 : 0;
    size += linked * 12;
    if (entries.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw TestStreamError(TestStreamFault::TooLarge, "matching list too long");
    if (budget && size > answerData.size())
        budget->Take(size - answerData.size());

    std::string out;
    out.reserve(size);
    PutInt(out, static_cast<int32_t>(b.lists.size()));
    for (size_t l = 0; l < b.lists.size(); ++l) {
        if (l == which) {
            PutInt(out, static_cast<int32_t>(entries.size()));
            for (const auto& e : entries)
                PutBytes(out, items[e.item]);
        } else {
            PutInt(out, static_cast<int32_t>(b.lists[l].size()));
            for (const auto& it : b.lists[l])
                PutBytes(out, it);
        }
    }
    // Links whose key named no item were dropped above; the count says how many
    // links really follow, so that the block stays readable.
    PutInt(out, static_cast<int32_t>(linked));
    for (size_t p = 0; p < entries.size(); ++p) {
        const Entry& e = entries[p];
        if (!e.linked)
            continue;
        const int32_t pos = static_cast<int32_t>(p);
        if (which == 0) {
            PutInt(out, pos);
            PutInt(out, e.other1);
        } else {
            PutInt(out, e.other1);
            PutInt(out, pos);
        }
        PutInt(out, e.other2);
    }
    PutInt(out, b.allowedWrong);
    answerData = std::move(out);
}

// The tail after the answer block; returns the sub-question count.
int32_t ReadTail(ByteCursor& in, double* weightPercent, int32_t* weight) {
    const int32_t subCount = in.Int("question tail");
    in.Int("question tail");
    const double wp = in.Double("question tail");
    const int32_t w = in.Int("question tail");
    if (weightPercent)
        *weightPercent = wp;
    if (weight)
        *weight = w;
    return subCount;
}

void ReadTypedBlock(Question& q, ByteCursor& in, const QuestionReadInputs& qi) {
    q.KindTag = "keyboard.dll";
    q.PatternMode = qi.GroupKind >= kGroupKindPatternMode ? in.Byte("pattern mode") : 1;
    const std::string_view text = in.StrView("pattern text");
    if (qi.GroupKind < kGroupKindCurrentTyped) {
        q.AnswerData = ConvertLegacyTypedAnswer(text);
        q.PatternMode = 0;
    } else {
        q.AnswerData.assign(text);
    }
    q.FieldCount = static_cast<uint16_t>(SplitAnswerLines(q.AnswerData).size());
}

void ReadMatchingBlock(Question& q, ByteCursor& in, ReadBudget& budget) {
    q.KindTag = "equals.dll";
    const int32_t listCount = in.Int("matching list count");
    if (listCount < 0 || listCount > 3)
        throw Damaged("matching list count out of range");
    std::string block;
    PutInt(block, listCount);
    for (int32_t l = 0; l < listCount; ++l) {
        const std::string_view list = in.StrView("matching list");
        CheckMatchingList(list);
        const auto lines = SplitAnswerLines(CutAtZero(list));
        // Each empty line costs four bytes in the rebuilt form.
        budget.Take(lines.size() * 4);
        PutInt(block, static_cast<int32_t>(lines.size()));
        for (const auto& line : lines)
            PutBytes(block, line);
    }
    const int32_t linkCount = in.Int("matching link count");
    if (linkCount < 0)
        throw Damaged("negative matching link count");
    const std::string_view links = in.View(static_cast<size_t>(linkCount) * 12, "matching links");
    PutInt(block, linkCount);
    block.append(links);
    PutInt(block, in.Int("matching allowed wrong"));
    q.AnswerData = std::move(block);
    ShuffleMatchSecondList(q.AnswerData, kSecondListFactor, &budget);
    ShuffleMatchFirstList(q.AnswerData, kFirstListFactor, &budget);
}

void ReadChoiceBlock(Question& q, ByteCursor& in) {
    q.KindTag = "variant.dll";
    const int32_t n = in.Int("choice variant count");
    if (n < 0 || n > kMaxChoiceVariants)
        throw Damaged("choice variant count out of range");
    // Kept as stored; a negative string length (read as the empty string) is
    // written as 0 so that readers of the block see what the reader saw.
    std::string block;
    PutInt(block, n);
    for (int32_t i = 0; i < n; ++i) {
        const std::string_view text = in.StrView("choice variant");
        CheckChoiceVariant(text);
        PutBytes(block, text);
        block.push_back(static_cast<char>(in.Byte("choice variant weight")));
    }
    PutInt(block, in.Int("choice allowed wrong"));
    PutInt(block, in.Int("choice variants shown"));
    PutWord(block, in.Word("choice block"));
    PutWord(block, in.Word("choice block"));
    q.AnswerData = std::move(block);
}

// Fields 11a to 11c: kind code, answer block, tail. Returns the sub-question count.
int32_t ReadAnswerSection(Question& q, ByteCursor& in, const QuestionReadInputs& qi,
                          ReadBudget& budget) {
    q.KindCode = in.Int("question kind");
    q.SecondsSpent = 0;
    q.Asked = 0;
    q.Answered = 0;
    q.UserAnswer.clear();
    q.Earned = 0;
    q.SourceId = q.Id;
    switch (q.KindCode) {
    case kKindTyped:
        ReadTypedBlock(q, in, qi);
        break;
    case kKindMatching:
        ReadMatchingBlock(q, in, budget);
        break;
    case kKindChoice:
        ReadChoiceBlock(q, in);
        break;
    case kKindOrdering: {
        q.KindTag = "sequent.dll";
        const std::string_view text = in.StrView("ordering items");
        q.AnswerData.clear();
        PutBytes(q.AnswerData, text);
        break;
    }
    default:
        break;
    }
    int32_t weight = 0;
    const int32_t subCount = ReadTail(in, &q.WeightPercent, &weight);
    q.HasSubQuestions = subCount != 0 ? 1 : 0;
    if (weight == 0)
        weight = qi.DefaultWeight;
    q.MaxPoints = qi.AbsoluteWeight == 1 ? static_cast<double>(weight)
                                         : static_cast<double>(weight) * (q.WeightPercent / 100);
    return subCount;
}

// The fields of a record up to its answer section, as views into the record.
struct RecordHead {
    std::string_view caption;  // cut at its first zero byte
    int32_t id = 0;
    int32_t parentId = 0;
    std::string_view body;
    std::string_view explanation;  // compressed
    std::string_view attachment;
    uint8_t autoOpen = 0;
    std::string_view attachmentName;  // cut at its first zero byte
};

RecordHead ReadRecordHead(ByteCursor& in, const QuestionReadInputs& qi) {
    RecordHead h;
    const int32_t bodySize = in.Int("question body size");
    if (bodySize < 0)
        throw Damaged("negative question body size");
    h.caption = CutAtZero(in.StrView("question caption"));
    h.id = in.Int("question id");
    h.parentId = in.Int("question parent id");
    in.Byte("question record");
    h.body = in.View(static_cast<size_t>(bodySize), "question body");
    if (qi.GroupKind >= kGroupKindExplanation)
        h.explanation = in.BlobView("question explanation");
    if (qi.GroupKind >= kGroupKindAttachment)
        h.attachment = in.BlobView("question attachment");
    if (qi.GroupKind >= kGroupKindAutoOpen)
        h.autoOpen = in.Byte("attachment auto-open");
    if (qi.GroupKind >= kGroupKindAttachmentName)
        h.attachmentName = CutAtZero(in.StrView("attachment name"));
    return h;
}

// Runs read over the record's answer section: where it lies, or descrambled
// into a buffer of its own from group kind 314 on.
template <class F>
int32_t OverAnswerSection(ByteCursor& in, const QuestionReadInputs& qi, F&& read) {
    if (qi.GroupKind < kGroupKindScrambledAnswers)
        return read(in);
    const std::string_view blob = in.BlobView("scrambled answer section");
    TMemoryStream plain;
    if (!blob.empty()) {
        TMemoryStream src{std::string(blob)};
        DecodeStream(src, plain);
    }
    ByteCursor a(plain.Data());
    return read(a);
}

int32_t ReadOneRecord(QuestionList& list, ByteCursor& in, const QuestionReadInputs& qi,
                      ReadBudget& budget) {
    auto q = std::make_shared<Question>();
    q->PartialCredit = qi.PartialCredit;
    q->GroupName = qi.GroupName;
    const RecordHead h = ReadRecordHead(in, qi);
    q->Caption = std::string(h.caption);
    q->Id = h.id;
    q->ParentId = h.parentId;
    q->Body.assign(h.body);
    q->BodyCrc = Crc32(q->Body);
    if (!h.explanation.empty())
        q->Explanation = InflateBlock(h.explanation, budget, "question explanation");
    q->Attachment.assign(h.attachment);
    q->AutoOpen = h.autoOpen;
    q->AttachmentName = std::string(h.attachmentName);

    const int32_t subCount = OverAnswerSection(
        in, qi, [&](ByteCursor& a) { return ReadAnswerSection(*q, a, qi, budget); });

    if (q->KindTag == "sequent.dll") {
        PrepareOrdering(*q);
        budget.Take(q->UserAnswer.size());
        q->Answered = 1;
    } else if (q->KindTag == "variant.dll") {
        PrepareChoice(*q, qi.ShuffleVariants == 1);
        budget.Take(q->UserAnswer.size() + q->AnswerData.size());
    }
    list.push_back(std::move(q));
    return subCount;
}

// Steps over the answer block of a record of that kind as its reader reads it.
void SkipAnswerBlock(int32_t kind, ByteCursor& in, const QuestionReadInputs& qi) {
    switch (kind) {
    case kKindTyped:
        if (qi.GroupKind >= kGroupKindPatternMode)
            in.Byte("pattern mode");
        in.StrView("pattern text");
        break;
    case kKindMatching: {
        const int32_t listCount = in.Int("matching list count");
        if (listCount < 0 || listCount > 3)
            throw Damaged("matching list count out of range");
        for (int32_t l = 0; l < listCount; ++l)
            CheckMatchingList(in.StrView("matching list"));
        const int32_t linkCount = in.Int("matching link count");
        if (linkCount < 0)
            throw Damaged("negative matching link count");
        in.Skip(static_cast<size_t>(linkCount) * 12, "matching links");
        in.Int("matching allowed wrong");
        break;
    }
    case kKindChoice: {
        const int32_t n = in.Int("choice variant count");
        if (n < 0 || n > kMaxChoiceVariants)
            throw Damaged("choice variant count out of range");
        for (int32_t i = 0; i < n; ++i) {
            CheckChoiceVariant(in.StrView("choice variant"));
            in.Byte("choice variant weight");
        }
        in.Int("choice allowed wrong");
        const int32_t shown = in.Int("choice variants shown");
        in.Skip(2 + 2, "choice block");
        // Only the variants placed at random are counted out into slots.
        if (qi.ShuffleVariants == 1)
            CheckVariantsShown(VariantsShownOf(n, shown));
        break;
    }
    case kKindOrdering:
        in.StrView("ordering items");
        break;
    default:
        break;
    }
}

int32_t OutlineOneRecord(std::vector<QuestionShape>& shapes, ByteCursor& in,
                         const QuestionReadInputs& qi) {
    const RecordHead h = ReadRecordHead(in, qi);
    const int32_t subCount = OverAnswerSection(in, qi, [&](ByteCursor& a) {
        SkipAnswerBlock(a.Int("question kind"), a, qi);
        return ReadTail(a, nullptr, nullptr);
    });
    shapes.push_back(QuestionShape{h.id, h.parentId, subCount != 0});
    return subCount;
}

// A record and its sub-questions, depth first: readOne reads the record at
// the cursor and returns its sub-question count. Sub-questions nest to any
// depth the stream likes, so they are walked with an explicit stack of the
// counts still to read at each level.
template <class F>
void WalkRecordTree(ByteCursor& in, F&& readOne) {
    std::vector<size_t> pending;
    auto one = [&] {
        const int32_t sub = readOne();
        if (sub > 0) {
            if (static_cast<size_t>(sub) > in.Left() / kMinRecordBytes)
                throw TestStreamError(TestStreamFault::Truncated,
                                      "sub-question count past the end of the group");
            pending.push_back(static_cast<size_t>(sub));
        }
    };
    one();
    while (!pending.empty()) {
        if (pending.back() == 0) {
            pending.pop_back();
            continue;
        }
        --pending.back();
        one();
    }
}

}  // namespace

std::vector<std::string_view> SplitAnswerLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.push_back(text.substr(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::string ConvertLegacyTypedAnswer(std::string_view stored) {
    const auto lines = SplitAnswerLines(stored);
    size_t i = lines.size();  // no separator: no line is taken
    for (size_t k = 0; k < lines.size(); ++k) {
        if (lines[k] == kLegacyTypedSeparator) {
            i = k + 1;
            break;
        }
    }
    std::string values[5];
    for (int v = 0; v < 5; ++v, ++i) {
        if (i >= lines.size())
            continue;
        if (v == 1 || v == 3)
            values[v] = lines[i] == "1" ? kOr : kAnd;
        else
            values[v] = std::string(lines[i]);
    }
    return "[](" + values[0] + ")" + values[1] + "(" + values[2] + ")" + values[3] + "(" +
           values[4] + ")()()\r\n";
}

void ExchangeItems(size_t m, int factor, const std::function<void(size_t, size_t)>& exchange) {
    if (m == 2) {
        exchange(0, 1);
        return;
    }
    if (m < 2)
        return;
    if (m > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw TestStreamError(TestStreamFault::TooLarge, "list too long to reorder");
    Randomize();
    const int32_t n = static_cast<int32_t>(m);
    int32_t j = 0;
    const uint64_t rounds = static_cast<uint64_t>(m) * static_cast<uint64_t>(factor > 0 ? factor : 0);
    for (uint64_t r = 0; r < rounds; ++r) {
        const int32_t i = Random(n);
        while (j == i)
            j = Random(n);
        exchange(static_cast<size_t>(i), static_cast<size_t>(j));
    }
}

namespace {
void PrepareOrderingFields(Question& q);
void PrepareChoiceFields(Question& q, bool shuffleVariants);
}  // namespace

// The blocks below are the reader's own rebuilt forms: a read past their end means
// damage, not a cut stream.
void ShuffleMatchSecondList(std::string& answerData, int factor, ReadBudget* budget) {
    ReadTestBytes(TestStreamFault::Damaged, [&] { ShuffleMatchList(answerData, factor, 1, budget); });
}

void ShuffleMatchFirstList(std::string& answerData, int factor, ReadBudget* budget) {
    ReadTestBytes(TestStreamFault::Damaged, [&] { ShuffleMatchList(answerData, factor, 0, budget); });
}

void PrepareOrdering(Question& q) {
    ReadTestBytes(TestStreamFault::Damaged, [&] { PrepareOrderingFields(q); });
}

void PrepareChoice(Question& q, bool shuffleVariants) {
    ReadTestBytes(TestStreamFault::Damaged, [&] { PrepareChoiceFields(q, shuffleVariants); });
}

namespace {

void PrepareOrderingFields(Question& q) {
    ByteCursor in(q.AnswerData);
    const std::string_view text = in.StrView("ordering items");
    auto items = SplitAnswerLines(text);
    ExchangeItems(items.size(), kOrderingFactor,
                  [&](size_t i, size_t j) { std::swap(items[i], items[j]); });
    std::string order;
    order.reserve(text.size() + items.size() * 2);
    for (const auto& it : items) {
        order.append(it);
        order.append("\r\n");
    }
    q.UserAnswer = std::move(order);
}

void PrepareChoiceFields(Question& q, bool shuffleVariants) {
    ByteCursor in(q.AnswerData);
    const int32_t n = in.Int("choice variant count");
    if (n < 0 || n > kMaxChoiceVariants)
        throw Damaged("choice variant count out of range");
    std::vector<std::string_view> texts(static_cast<size_t>(n));
    std::vector<uint8_t> weights(static_cast<size_t>(n));
    int32_t correct = 0;
    for (int32_t k = 0; k < n; ++k) {
        texts[k] = TrimText(CutAtZero(in.StrView("choice variant")));
        weights[k] = in.Byte("choice variant weight");
        if (weights[k] == 1)
            ++correct;
    }
    q.CorrectCount = correct;
    q.AllowedWrong = in.Int("choice allowed wrong");
    const int32_t shown = in.Int("choice variants shown");
    in.Word("choice block");
    const uint16_t partialCorrect = in.Word("choice block");
    q.VariantsShown = VariantsShownOf(n, shown);
    if (q.PartialCredit == 1)
        q.CorrectCount = partialCorrect;

    if (!shuffleVariants) {
        // The stored block is shown whole, so every stored variant gets a mark byte.
        q.VariantsShown = n;
        q.UserAnswer.assign(static_cast<size_t>(n), '\0');
        return;
    }

    const int32_t vs = q.VariantsShown;
    CheckVariantsShown(vs);
    const int32_t cc = q.CorrectCount;
    std::vector<int32_t> slots(static_cast<size_t>(vs), -1);
    std::vector<bool> placed(static_cast<size_t>(n), false);
    int32_t placedCount = 0;
    int32_t unplacedCorrect = 0;
    for (int32_t k = 0; k < n; ++k)
        unplacedCorrect += weights[k] > 0 ? 1 : 0;
    auto place = [&](int32_t k) {
        int32_t s;
        do
            s = Random(vs);
        while (slots[s] != -1);
        slots[s] = k;
        placed[k] = true;
        ++placedCount;
    };

    Randomize();
    // Correct variants first, each on a random free slot. A block with fewer correct
    // variants than it claims, or fewer slots, ends the placement early instead of
    // drawing forever.
    for (int32_t done = 0, round = 0; done < cc && round < n; ++done, ++round) {
        if (unplacedCorrect == 0 || placedCount == vs)
            break;
        int32_t k;
        do
            k = Random(n);
        while (weights[k] == 0 || placed[k]);
        place(k);
        --unplacedCorrect;
    }
    // Then other variants until the slots the correct ones leave are filled.
    for (int32_t j = 0; cc + j + 1 <= vs && j < n; ++j) {
        if (placedCount == n || placedCount == vs)
            break;
        int32_t k;
        do
            k = Random(n);
        while (placed[k]);
        if (weights[k] > 0)
            --unplacedCorrect;
        place(k);
    }

    // Slots left empty are dropped, so that the list shown and the marks agree.
    std::string block;
    PutInt(block, placedCount);
    for (const int32_t k : slots) {
        if (k < 0)
            continue;
        PutBytes(block, texts[k]);
        block.push_back(static_cast<char>(weights[k]));
    }
    PutInt(block, q.AllowedWrong);
    PutInt(block, placedCount);
    PutInt(block, q.CorrectCount);
    q.VariantsShown = placedCount;
    q.AnswerData = std::move(block);
    q.UserAnswer.assign(static_cast<size_t>(placedCount), '\0');
}

}  // namespace

void ReadQuestionAt(QuestionList& list, ByteCursor& in, const QuestionReadInputs& inputs,
                    ReadBudget& budget) {
    WalkRecordTree(in, [&] { return ReadOneRecord(list, in, inputs, budget); });
}

void OutlineQuestionAt(std::vector<QuestionShape>& shapes, ByteCursor& in,
                       const QuestionReadInputs& inputs) {
    WalkRecordTree(in, [&] { return OutlineOneRecord(shapes, in, inputs); });
}

void ReadQuestion(QuestionList& list, TStream& payload, const QuestionReadInputs& in,
                  ReadBudget& budget) {
    const int64_t start = payload.Position();
    std::string rest(static_cast<size_t>(payload.Remaining()), '\0');
    rest.resize(payload.Read(rest.data(), rest.size()));
    ByteCursor cursor(rest);
    ReadTestBytes(TestStreamFault::Truncated, [&] { ReadQuestionAt(list, cursor, in, budget); });
    payload.Seek(start + static_cast<int64_t>(cursor.Pos()));
}
