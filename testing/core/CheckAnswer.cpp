#include "testing/core/CheckAnswer.h"

#include "common/Cp1251.h"
#include "testing/core/Patterns.h"

#include <algorithm>

CheckedKind CheckedKindOf(const Question& q) {
    if (q.KindTag == "variant.dll")
        return CheckedKind::Choice;
    if (q.KindTag == "sequent.dll")
        return CheckedKind::Ordering;
    if (q.KindTag == "equals.dll")
        return CheckedKind::Matching;
    if (q.KindTag == "keyboard.dll")
        return CheckedKind::Typed;
    return CheckedKind::None;
}

bool JudgeChoice(Question& q, const std::vector<uint8_t>& marks) {
    const ChoiceBlock block = ParseChoiceBlock(q.AnswerData);
    const ChoiceTally t = TallyChoice(block, marks);
    q.AllowedWrong = block.allowedWrong;
    q.Earned = 0;
    if (q.PartialCredit == 1 && t.wrong <= q.AllowedWrong)
        q.Earned = static_cast<double>(t.got);
    const bool right = t.got == t.total && t.wrong <= q.AllowedWrong;
    if (right)
        q.Earned = q.PartialCredit == 1 ? static_cast<double>(t.got) : q.MaxPoints;
    return right;
}

bool JudgeOrdering(const Question& q, const std::vector<std::string>& lines) {
    return JoinLinesCrLf(lines) == OrderingRightText(q);
}

bool JudgeMatching(Question& q) {
    const MatchingBlock block = ParseMatchingBlock(q.AnswerData);
    q.AllowedWrong = block.allowedWrong;
    const std::vector<MatchTriple> recs = ReadMatchRecords(q.UserAnswer);
    const bool three = block.listCount >= 3;
    int64_t matched = 0;
    for (const auto& rec : recs)
        for (const auto& link : block.links)
            if (rec.a == link.a && rec.b == link.b && (!three || rec.c == link.c))
                ++matched;
    const int64_t wrong = static_cast<int64_t>(recs.size()) - matched;
    return matched == static_cast<int64_t>(block.links.size()) && wrong <= block.allowedWrong;
}

bool JudgeTyped(const Question& q, const std::vector<std::string>& fields) {
    return TypedAnswerRight(q, fields);
}

CheckOutcome JudgeAnswer(Question& q, const AnswerPanelState& panels, const TestSession& session) {
    CheckOutcome out;
    const CheckedKind kind = CheckedKindOf(q);
    switch (kind) {
    case CheckedKind::None:
        return out;
    case CheckedKind::Choice:
        out.right = JudgeChoice(q, panels.variantMarks);
        break;
    case CheckedKind::Ordering:
        out.right = JudgeOrdering(q, panels.orderLines);
        break;
    case CheckedKind::Matching:
        out.right = JudgeMatching(q);
        break;
    case CheckedKind::Typed:
        out.right = JudgeTyped(q, panels.fields);
        break;
    }
    out.judged = true;
    if (out.right && kind != CheckedKind::Choice)
        q.Earned = q.MaxPoints;
    out.withExplanation = !q.Explanation.empty();
    out.offerRightAnswer = !out.right && !session.CheckMode();
    return out;
}

void ShowRightAnswer(Question& q, AnswerPanelState& panels) {
    switch (CheckedKindOf(q)) {
    case CheckedKind::None:
        return;
    case CheckedKind::Choice: {
        const ChoiceBlock block = ParseChoiceBlock(q.AnswerData);
        panels.variantMarks.assign(block.entries.size(), 0);
        int64_t total = 0;
        for (size_t i = 0; i < block.entries.size(); ++i) {
            total += block.entries[i].weight;
            panels.variantMarks[i] = block.entries[i].weight >= 1 ? 1 : 0;
        }
        // Stored through the live routine so that ChosenTexts names the
        // variants now marked, as the result files expect.
        StoreChoiceAnswer(q, panels.variantMarks);
        q.Answered = 1;
        q.Earned = q.PartialCredit == 1 ? static_cast<double>(total) : q.MaxPoints;
        return;
    }
    case CheckedKind::Ordering:
        panels.orderLines = SplitTextLines(OrderingRightText(q));
        q.UserAnswer = JoinLinesCrLf(panels.orderLines);
        q.Answered = 1;
        q.Earned = q.MaxPoints;
        return;
    case CheckedKind::Matching: {
        const MatchingBlock block = ParseMatchingBlock(q.AnswerData);
        q.UserAnswer = WriteMatchRecords(block.links);
        q.Answered = 1;
        // The panel is rebuilt from the records just stored.
        const int leftSel = panels.matching.leftSel;
        const int centerSel = panels.matching.centerSel;
        const int rightSel = panels.matching.rightSel;
        panels.matching = BuildMatchingPanel(q);
        panels.matching.leftSel = leftSel;
        panels.matching.centerSel = centerSel;
        panels.matching.rightSel = rightSel;
        SetChosenTexts(q, panels.matching.accord);
        q.Earned = q.MaxPoints;
        return;
    }
    case CheckedKind::Typed: {
        const std::vector<std::string> lines = SplitTextLines(q.AnswerData);
        const size_t n = std::min<size_t>(lines.size(), kMaxAnswerFields);
        if (panels.fields.size() < kMaxAnswerFields)
            panels.fields.resize(kMaxAnswerFields);
        for (size_t i = 0; i < n; ++i)
            panels.fields[i] = FormatAnswerPattern(lines[i], q.PatternMode);
        StoreKeyboardAnswer(q, panels.fields);
        q.Answered = 1;
        q.Earned = q.MaxPoints;
        return;
    }
    }
}

void RecordCheckResult(TestSession& session, const CheckOutcome& outcome, bool rightAnswerRequested) {
    session.AnswerChecked = outcome.judged && !outcome.right && outcome.offerRightAnswer && rightAnswerRequested
                                ? 0
                                : 1;
}

const std::string& VerdictText(bool right) {
    static const std::string yes = Utf8ToCp1251("Правильно!");
    static const std::string no = Utf8ToCp1251("Неправильно!");
    return right ? yes : no;
}

const std::string& ShowRightAnswerQuestion() {
    static const std::string q = Utf8ToCp1251("Показать правильный ответ?");
    return q;
}
