#include "testing/core/Patterns.h"

#include "common/ByteCursor.h"
#include "common/Cp1251.h"

#include <algorithm>

namespace {

// The operator words, in 1251.
const std::string& AndWord() {
    static const std::string w = Utf8ToCp1251("И");
    return w;
}
const std::string& OrWord() {
    static const std::string w = Utf8ToCp1251("ИЛИ");
    return w;
}

// Substring by 1-based position and length: a length of 0 or less is empty
// and the substring stops at the end of s.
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

// Knuth-Morris-Pratt, so that a long hostile pattern costs no more than the
// sum of the lengths.
size_t KmpFind(std::string_view sub, std::string_view s) {
    std::vector<size_t> fail(sub.size(), 0);
    for (size_t i = 1, k = 0; i < sub.size(); ++i) {
        while (k > 0 && sub[i] != sub[k])
            k = fail[k - 1];
        if (sub[i] == sub[k])
            ++k;
        fail[i] = k;
    }
    for (size_t i = 0, k = 0; i < s.size(); ++i) {
        while (k > 0 && s[i] != sub[k])
            k = fail[k - 1];
        if (s[i] == sub[k])
            ++k;
        if (k == sub.size())
            return i + 1 - k;
    }
    return std::string_view::npos;
}

}  // namespace

std::vector<std::string> SplitTextLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char ch = text[i];
        if (ch == '\r' || ch == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

std::string JoinLinesCrLf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

std::string TrimControls(std::string_view s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return std::string(s.substr(b, e - b));
}

std::string NormalizeAnswerText(std::string_view s) {
    const std::string trimmed = TrimControls(AnsiLowerCase(s));
    std::string out;
    out.reserve(trimmed.size());
    for (const char ch : trimmed) {
        if (ch == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out += ch;
    }
    return out;
}

size_t PosOf(std::string_view sub, std::string_view s) {
    if (sub.empty() || sub.size() > s.size())
        return 0;
    size_t at;
    // The library search is quadratic at worst; keep it for short inputs only.
    if (sub.size() <= 8 || s.size() <= 256)
        at = s.find(sub);
    else
        at = KmpFind(sub, s);
    return at == std::string_view::npos ? 0 : at + 1;
}

bool MatchWildcard(std::string_view text, std::string_view pattern) {
    if (text == pattern)
        return true;
    const size_t star1 = pattern.find('*');
    if (star1 == std::string_view::npos)
        return false;
    std::string_view pieces[3];
    int count = 0;
    pieces[count++] = pattern.substr(0, star1);
    const std::string_view rest = pattern.substr(star1 + 1);
    const size_t star2 = rest.find('*');
    if (star2 == std::string_view::npos) {
        pieces[count++] = rest;
    } else {
        pieces[count++] = rest.substr(0, star2);
        pieces[count++] = rest.substr(star2 + 1);
    }
    size_t last = 0;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        if (pieces[i].empty())
            continue;
        const size_t p = PosOf(pieces[i], text);
        if (p == 0 || (any && p <= last))
            return false;
        last = p;
        any = true;
    }
    return any;
}

PatternLine CutPatternLine(std::string_view line, uint8_t mode) {
    const int nParts = mode == 0 ? 5 : 3;
    // 1-based positions of the first five "(" and ")", each counted on its own.
    long open[6] = {0, 0, 0, 0, 0, 0};
    long close[6] = {0, 0, 0, 0, 0, 0};
    int nOpen = 0;
    int nClose = 0;
    for (size_t i = 0; i < line.size() && (nOpen < 5 || nClose < 5); ++i) {
        if (line[i] == '(' && nOpen < 5)
            open[++nOpen] = static_cast<long>(i) + 1;
        else if (line[i] == ')' && nClose < 5)
            close[++nClose] = static_cast<long>(i) + 1;
    }
    PatternLine out;
    for (int i = 1; i <= nParts; ++i)
        out.parts.push_back(SubText(line, open[i] + 1, close[i] - open[i] - 1));
    for (int i = 1; i < nParts; ++i)
        out.operators.push_back(SubText(line, close[i] + 1, open[i + 1] - close[i] - 1));
    return out;
}

std::string PatternLabel(std::string_view line) {
    const size_t close = line.find(']');
    if (close == std::string_view::npos || close < 1)
        return {};
    return std::string(line.substr(1, close - 1));
}

bool MatchAnswerPattern(std::string_view typed, std::string_view line, uint8_t mode) {
    const PatternLine cut = CutPatternLine(line, mode);
    const std::string text = NormalizeAnswerText(typed);
    std::string phrase = NormalizeAnswerText(cut.parts[0]);
    for (size_t i = 0; i < cut.operators.size(); ++i) {
        const std::string& op = cut.operators[i];
        if (op == OrWord()) {
            if (MatchWildcard(text, phrase))
                return true;
            phrase = NormalizeAnswerText(cut.parts[i + 1]);
        } else if (op == AndWord()) {
            phrase += ' ';
            phrase += NormalizeAnswerText(cut.parts[i + 1]);
        } else {
            break;
        }
    }
    return MatchWildcard(text, phrase);
}

std::string FormatAnswerPattern(std::string_view line, uint8_t mode) {
    const PatternLine cut = CutPatternLine(line, mode);
    std::vector<std::string> p;
    for (const auto& part : cut.parts)
        p.push_back(NormalizeAnswerText(part));
    const auto& o = cut.operators;
    std::string s = TrimControls(p[0] + " " + o[0] + " " + p[1] + " " + o[1] + " " + p[2]);
    if (mode == 0) {
        const std::string tail = TrimControls(o[2] + " " + p[3] + " " + o[3] + " " + p[4]);
        s = TrimControls(s + " " + tail);
    }
    return s;
}

bool TypedAnswerRight(const Question& q, const std::vector<std::string>& fields) {
    const std::vector<std::string> lines = SplitTextLines(q.AnswerData);
    const size_t n = std::min<size_t>(lines.size(), kMaxAnswerFields);
    if (n == 0)
        return false;
    static const std::string empty;
    for (size_t i = 0; i < n; ++i) {
        const std::string& typed = i < fields.size() ? fields[i] : empty;
        if (!MatchAnswerPattern(typed, lines[i], q.PatternMode))
            return false;
    }
    return true;
}

void StoreKeyboardAnswer(Question& q, const std::vector<std::string>& fields) {
    q.Answered = !fields.empty() && !fields[0].empty() ? 1 : 0;
    const size_t n = std::min<size_t>(q.FieldCount, kMaxAnswerFields);
    std::string stored;
    for (size_t i = 0; i < n; ++i) {
        if (i < fields.size())
            stored += fields[i];
        stored += "\r\n";
    }
    stored += '\0';
    q.UserAnswer = std::move(stored);
    q.Earned = TypedAnswerRight(q, fields) ? q.MaxPoints : 0.0;
}

std::vector<std::string> KeyboardFieldsFromUserAnswer(const Question& q) {
    const std::string_view ua(q.UserAnswer);
    std::vector<std::string> lines = SplitTextLines(CutAtZero(ua));
    if (lines.size() > kMaxAnswerFields)
        lines.resize(kMaxAnswerFields);
    return lines;
}
