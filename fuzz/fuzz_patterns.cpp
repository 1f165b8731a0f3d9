// Typed-answer patterns over arbitrary text: mode byte, then the pattern line and
// the typed text split at the first zero byte. The substring search is checked
// against the library's own find, the wildcard test against a plain restatement
// on that find, and normalising, line splitting and the stored answer fields
// against themselves.

#include "testing/core/Patterns.h"
#include "testing/core/Question.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

size_t FindPos(std::string_view sub, std::string_view s) {
    if (sub.empty())
        return 0;
    const size_t at = s.find(sub);
    return at == std::string_view::npos ? 0 : at + 1;
}

bool WildcardByFind(std::string_view text, std::string_view pattern) {
    if (text == pattern)
        return true;
    std::vector<std::string_view> pieces;
    std::string_view rest = pattern;
    for (int stars = 0; stars < 2; ++stars) {
        const size_t star = rest.find('*');
        if (star == std::string_view::npos)
            break;
        pieces.push_back(rest.substr(0, star));
        rest = rest.substr(star + 1);
    }
    if (pieces.empty())
        return false;
    pieces.push_back(rest);
    size_t last = 0;
    bool any = false;
    for (std::string_view piece : pieces) {
        if (piece.empty())
            continue;
        const size_t p = FindPos(piece, text);
        if (p == 0 || (any && p <= last))
            return false;
        last = p;
        any = true;
    }
    return any;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t mode = data[0] & 1 ? data[0] : 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t zero = rest.find('\0');
    const std::string_view pattern = rest.substr(0, zero);
    const std::string_view text =
        zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);

    Check(PosOf(pattern, text) == FindPos(pattern, text));
    Check(PosOf(text, pattern) == FindPos(text, pattern));
    Check(MatchWildcard(text, pattern) == WildcardByFind(text, pattern));
    Check(MatchWildcard(text, text));

    const std::string norm = NormalizeAnswerText(text);
    Check(NormalizeAnswerText(norm) == norm);
    Check(norm.find("  ") == std::string::npos);

    const PatternLine cut = CutPatternLine(pattern, mode);
    Check(cut.parts.size() == (mode == 0 ? 5u : 3u) && cut.operators.size() + 1 == cut.parts.size());
    (void)PatternLabel(pattern);
    (void)MatchAnswerPattern(text, pattern, mode);
    (void)FormatAnswerPattern(pattern, mode);

    // Pattern and text as blocks of lines: the typed-answer question as a whole.
    const std::vector<std::string> lines = SplitTextLines(pattern);
    Check(SplitTextLines(JoinLinesCrLf(lines)) == lines);
    Question q;
    q.AnswerData = std::string(pattern);
    q.PatternMode = mode;
    q.MaxPoints = 2;
    const std::vector<std::string> fields = SplitTextLines(text);
    q.FieldCount = static_cast<uint16_t>(fields.size() + (size & 3));
    StoreKeyboardAnswer(q, fields);
    Check(q.Earned == 0 || q.Earned == 2);
    Check(q.Earned == (TypedAnswerRight(q, fields) ? 2 : 0));
    const std::vector<std::string> back = KeyboardFieldsFromUserAnswer(q);
    Check(back.size() <= static_cast<size_t>(kMaxAnswerFields));
    // A zero byte ends the stored fields, so the comparison stops at the first one.
    for (size_t i = 0; i < back.size() && i < fields.size(); ++i) {
        if (fields[i].find('\0') != std::string::npos)
            break;
        Check(back[i] == fields[i]);
    }
    return 0;
}
