#include "testing/core/Scoring.h"

#include "common/ByteCursor.h"
#include "common/Cp1251.h"
#include "testing/core/Patterns.h"

#include <cstring>

namespace {

std::string TextUpToZero(std::string_view s) { return std::string(CutAtZero(s)); }

const std::string& ItemOrEmpty(const std::vector<std::string>& list, int32_t index) {
    static const std::string empty;
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        return empty;
    return list[static_cast<size_t>(index)];
}

bool InRange(int index, size_t size) {
    return index >= 0 && static_cast<size_t>(index) < size;
}

// Substring by 1-based position and length, stopping at the end of s.
std::string SubText(std::string_view s, long pos, long len) {
    if (len <= 0)
        return {};
    if (pos < 1)
        pos = 1;
    const auto start = static_cast<size_t>(pos - 1);
    if (start >= s.size())
        return {};
    return std::string(s.substr(start, static_cast<size_t>(len)));
}

const std::string& Separator() {
    static const std::string sep = " - ";
    return sep;
}

}  // namespace

// ---------------------------------------------------------------- choice

ChoiceBlock ParseChoiceBlock(std::string_view answerData) {
    ChoiceBlock block;
    // A value cut by the end of the block reads as zero: loops over stored counts
    // stop at the data that is there.
    ByteCursor r = ByteCursor::ZeroFilling(answerData);
    const int32_t n = r.Int("answer block");
    for (int32_t i = 0; i < n && !r.RanShort(); ++i) {
        ChoiceEntry e;
        e.text = r.Str("answer block");
        e.weight = r.Byte("answer block");
        if (r.RanShort())
            break;
        block.entries.push_back(std::move(e));
    }
    block.allowedWrong = r.Int("answer block");
    return block;
}

std::vector<std::string> ChoiceListTexts(const Question& q) {
    std::vector<std::string> texts;
    for (const auto& e : ParseChoiceBlock(q.AnswerData).entries)
        texts.push_back(TextUpToZero(e.text));
    return texts;
}

bool IsSingleChoice(const Question& q) {
    return static_cast<int64_t>(q.CorrectCount) + q.AllowedWrong == 1;
}

std::vector<uint8_t> ChoiceMarksFromUserAnswer(const Question& q, size_t lineCount) {
    std::vector<uint8_t> marks(lineCount, 0);
    for (size_t i = 0; i < lineCount && i < q.UserAnswer.size(); ++i)
        marks[i] = q.UserAnswer[i] == 1 ? 1 : 0;
    return marks;
}

ChoiceTally TallyChoice(const ChoiceBlock& block, const std::vector<uint8_t>& marks) {
    ChoiceTally t;
    for (size_t i = 0; i < block.entries.size(); ++i) {
        const int w = block.entries[i].weight;
        t.total += w;
        const bool marked = i < marks.size() && marks[i] != 0;
        if (!marked)
            continue;
        if (w > 0)
            t.got += w;
        else
            ++t.wrong;
    }
    return t;
}

void ClickChoiceVariant(Question& q, std::vector<uint8_t>& marks, int focused) {
    const bool hasFocus = InRange(focused, marks.size());
    const auto f = static_cast<size_t>(focused);
    if (hasFocus)
        marks[f] = marks[f] ? 0 : 1;
    if (IsSingleChoice(q)) {
        // The chosen variant stays chosen when clicked again, so the list, the
        // stored bytes and the answered mark never disagree.
        if (hasFocus) {
            for (auto& m : marks)
                m = 0;
            marks[f] = 1;
        }
    } else if (q.PartialCredit == 1) {
        int64_t marked = 0;
        for (const auto m : marks)
            marked += m ? 1 : 0;
        const int64_t cap = static_cast<int64_t>(q.CorrectCount) + q.AllowedWrong;
        if (marked > cap && hasFocus)
            marks[f] = 0;
    }
    StoreChoiceAnswer(q, marks);
}

void StoreChoiceAnswer(Question& q, const std::vector<uint8_t>& marks) {
    std::string bytes(marks.size(), '\0');
    for (size_t i = 0; i < marks.size(); ++i)
        bytes[i] = marks[i] ? 1 : 0;
    q.UserAnswer = std::move(bytes);

    const ChoiceBlock block = ParseChoiceBlock(q.AnswerData);
    std::vector<std::string> chosen;
    bool any = false;
    for (size_t i = 0; i < marks.size(); ++i) {
        if (!marks[i])
            continue;
        any = true;
        if (i < block.entries.size())
            chosen.push_back(TextUpToZero(block.entries[i].text));
    }
    SetChosenTexts(q, chosen);
    q.Answered = any ? 1 : 0;

    const ChoiceTally t = TallyChoice(block, marks);
    q.AllowedWrong = block.allowedWrong;
    q.Earned = 0;
    if (q.PartialCredit == 1 && t.wrong <= q.AllowedWrong)
        q.Earned = static_cast<double>(t.got);
    else if (t.got == t.total && t.wrong <= q.AllowedWrong)
        q.Earned = q.MaxPoints;
}

// ---------------------------------------------------------------- matching

MatchingBlock ParseMatchingBlock(std::string_view answerData) {
    MatchingBlock block;
    // A value cut by the end of the block reads as zero: loops over stored counts
    // stop at the data that is there.
    ByteCursor r = ByteCursor::ZeroFilling(answerData);
    block.listCount = r.Int("answer block");
    const int32_t lists = block.listCount < 0 ? 0 : (block.listCount > 3 ? 3 : block.listCount);
    for (int32_t k = 0; k < lists && !r.RanShort(); ++k) {
        const int32_t count = r.Int("answer block");
        for (int32_t j = 0; j < count && !r.RanShort(); ++j) {
            std::string item = r.Str("matching item");
            if (!r.RanShort())
                block.lists[static_cast<size_t>(k)].push_back(TextUpToZero(item));
        }
    }
    const int32_t nLinks = r.Int("answer block");
    for (int32_t i = 0; i < nLinks && !r.RanShort(); ++i) {
        MatchTriple l;
        l.a = r.Int("answer block");
        l.b = r.Int("answer block");
        l.c = r.Int("answer block");
        if (!r.RanShort())
            block.links.push_back(l);
    }
    block.allowedWrong = r.Int("answer block");
    return block;
}

std::vector<MatchTriple> ReadMatchRecords(std::string_view userAnswer) {
    std::vector<MatchTriple> recs;
    ByteCursor r = ByteCursor::ZeroFilling(userAnswer);
    for (size_t i = 0; i < userAnswer.size() / 12; ++i) {
        MatchTriple l;
        l.a = r.Int("answer block");
        l.b = r.Int("answer block");
        l.c = r.Int("answer block");
        recs.push_back(l);
    }
    return recs;
}

std::string WriteMatchRecords(const std::vector<MatchTriple>& records) {
    std::string out;
    out.reserve(records.size() * 12);
    ByteWriter w(out);
    for (const auto& rec : records)
        for (const int32_t v : {rec.a, rec.b, rec.c})
            w.Int(v);
    return out;
}

std::string CorrespondenceLine(std::string_view left, std::string_view center,
                               const std::string* right) {
    std::string line(left);
    line += Separator();
    line += center;
    if (right) {
        line += Separator();
        line += *right;
    }
    return line;
}

int32_t PosOfNth(std::string_view sub, std::string_view s, int32_t n) {
    int32_t acc = 0;
    for (int32_t pass = 1; pass <= n; ++pass) {
        const auto p = static_cast<int32_t>(PosOf(sub, s));
        acc += p;
        if (p == 0)
            return 0;
        if (pass == n)
            return acc;
        s.remove_prefix(static_cast<size_t>(p));
    }
    return 0;
}

MatchingPanel BuildMatchingPanel(const Question& q) {
    const MatchingBlock block = ParseMatchingBlock(q.AnswerData);
    MatchingPanel panel;
    panel.left = block.lists[0];
    panel.center = block.lists[1];
    panel.right = block.lists[2];
    panel.rightVisible = block.listCount == 3;
    if (q.Answered == 1) {
        for (const auto& rec : ReadMatchRecords(q.UserAnswer)) {
            const std::string* right = panel.rightVisible ? &ItemOrEmpty(panel.right, rec.c) : nullptr;
            panel.accord.push_back(CorrespondenceLine(ItemOrEmpty(panel.left, rec.a),
                                                      ItemOrEmpty(panel.center, rec.b), right));
        }
    }
    return panel;
}

SetCorrespondenceResult SetCorrespondence(Question& q, MatchingPanel& panel) {
    const bool three = panel.rightVisible;
    if (!InRange(panel.leftSel, panel.left.size()) || !InRange(panel.centerSel, panel.center.size()) ||
        (three && !InRange(panel.rightSel, panel.right.size())))
        return SetCorrespondenceResult::NeedSelection;

    const std::string& L = panel.left[static_cast<size_t>(panel.leftSel)];
    const std::string& C = panel.center[static_cast<size_t>(panel.centerSel)];
    const std::string* R = three ? &panel.right[static_cast<size_t>(panel.rightSel)] : nullptr;
    const std::string newLine = CorrespondenceLine(L, C, R);

    for (const auto& line : panel.accord) {
        const long p1 = PosOfNth(Separator(), line, 1);
        const long p2 = PosOfNth(Separator(), line, 2);
        bool dup = SubText(line, 1, p1 - 1) == L;
        if (!three) {
            dup = dup || SubText(line, p1 + 3, static_cast<long>(line.size())) == C;
        } else {
            dup = dup || SubText(line, p1 + 3, p2 - p1 - 3) == C;
            dup = dup || SubText(line, p2 + 3, static_cast<long>(line.size())) == *R;
        }
        if (dup || line == newLine)
            return SetCorrespondenceResult::Duplicate;
    }

    panel.accord.push_back(newLine);
    SetChosenTexts(q, panel.accord);
    q.Answered = 1;
    MatchTriple rec{panel.leftSel, panel.centerSel, three ? panel.rightSel : -1};
    q.UserAnswer += WriteMatchRecords({rec});
    RescoreMatching(q);
    return SetCorrespondenceResult::Set;
}

bool RemoveCorrespondence(Question& q, MatchingPanel& panel) {
    if (!InRange(panel.accordSel, panel.accord.size()))
        return false;
    const auto k = static_cast<size_t>(panel.accordSel);
    panel.accord.erase(panel.accord.begin() + static_cast<std::ptrdiff_t>(k));
    panel.accordSel = -1;
    std::vector<MatchTriple> recs = ReadMatchRecords(q.UserAnswer);
    if (k < recs.size())
        recs.erase(recs.begin() + static_cast<std::ptrdiff_t>(k));
    q.UserAnswer = WriteMatchRecords(recs);
    q.Answered = panel.accord.empty() ? 0 : 1;
    SetChosenTexts(q, panel.accord);
    RescoreMatching(q);
    return true;
}

void RescoreMatching(Question& q) {
    const MatchingBlock block = ParseMatchingBlock(q.AnswerData);
    q.AllowedWrong = block.allowedWrong;
    std::vector<MatchTriple> distinct;
    for (const auto& rec : ReadMatchRecords(q.UserAnswer)) {
        bool seen = false;
        for (const auto& d : distinct)
            seen = seen || d == rec;
        if (!seen)
            distinct.push_back(rec);
    }
    const bool three = block.listCount >= 3;
    int64_t matched = 0;
    for (const auto& rec : distinct)
        for (const auto& link : block.links)
            if (rec.a == link.a && rec.b == link.b && (!three || rec.c == link.c))
                ++matched;
    const int64_t nLinks = static_cast<int64_t>(block.links.size());
    const int64_t wrong = static_cast<int64_t>(distinct.size()) - matched;
    const bool right = (matched == nLinks && block.allowedWrong == 0) ||
                       (matched + wrong == nLinks && wrong <= block.allowedWrong);
    q.Earned = right ? q.MaxPoints : 0.0;
}

const std::string& MatchingNeedSelectionMessage() {
    static const std::string m = Utf8ToCp1251("Выделите выражения.");
    return m;
}

const std::string& MatchingDuplicateMessage() {
    static const std::string m = Utf8ToCp1251(
        "Данное соответствие уже установлено или выражение из списков соответствий уже использовано.");
    return m;
}

// ---------------------------------------------------------------- ordering

std::string OrderingRightText(const Question& q) {
    return ByteCursor::ZeroFilling(q.AnswerData).Str("ordering items");
}

std::vector<std::string> OrderingLinesFromUserAnswer(const Question& q) {
    return SplitTextLines(q.UserAnswer);
}

bool MoveOrderingItem(Question& q, std::vector<std::string>& lines, int& focused, bool up) {
    if (!InRange(focused, lines.size()))
        return false;
    const auto i = static_cast<size_t>(focused);
    if (up ? i == 0 : i + 1 == lines.size())
        return false;
    const size_t j = up ? i - 1 : i + 1;
    std::swap(lines[i], lines[j]);
    focused = static_cast<int>(j);
    StoreOrderingAnswer(q, lines);
    return true;
}

void StoreOrderingAnswer(Question& q, const std::vector<std::string>& lines) {
    q.Answered = 1;
    q.UserAnswer = JoinLinesCrLf(lines);
    q.Earned = q.UserAnswer == OrderingRightText(q) ? q.MaxPoints : 0.0;
}

void SetChosenTexts(Question& q, const std::vector<std::string>& lines) {
    q.ChosenTexts.Clear();
    q.ChosenTexts.WriteBytes(JoinLinesCrLf(lines));
}
