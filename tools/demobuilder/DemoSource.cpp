#include "tools/demobuilder/DemoSource.h"

#include "common/Cp1251.h"
#include "common/DateUtil.h"
#include "common/Rtf.h"
#include "common/RtfWriter.h"
#include "common/comtypes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <set>

namespace demo {

namespace {

using teststream::BandSpec;
using teststream::QuestionSpec;

[[noreturn]] void Fail(const std::string& where, const std::string& message) {
    throw SourceError(where + ": " + message);
}

std::string At(const std::string& file, int line) { return file + ":" + std::to_string(line); }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

struct Line {
    int Number = 0;
    std::string Text;  // without the line break
};

std::vector<Line> SplitLines(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::vector<Line> lines;
    int number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view l = text.substr(0, end);
        if (!l.empty() && l.back() == '\r')
            l.remove_suffix(1);
        lines.push_back({++number, std::string(l)});
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool IsBlankOrComment(std::string_view l) {
    l = Trim(l);
    return l.empty() || l.front() == '#';
}

// "key: value"; keys are lower-case ASCII words, digits and '_', with an
// optional number after a blank ("right 3").
bool SplitKey(std::string_view l, std::string& key, std::string& value) {
    const size_t colon = l.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view k = Trim(l.substr(0, colon));
    if (k.empty())
        return false;
    for (char c : k)
        if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) ||
              c == '_' || c == ' '))
            return false;
    key = std::string(k);
    value = std::string(Trim(l.substr(colon + 1)));
    return true;
}

std::string ReadSourceFile(const std::string& path, const std::string& where) {
    try {
        return ReadWholeFile(path);
    } catch (const std::exception&) {
        Fail(where, "cannot read '" + path + "'");
    }
}

std::string JoinPath(const std::string& dir, const std::string& rel) {
    if (dir.empty() || rel.empty() || rel.front() == '/')
        return rel;
    return dir.back() == '/' ? dir + rel : dir + "/" + rel;
}

std::string DirOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int ParseInt(const std::string& s, const std::string& where, int lo, int hi) {
    int v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size())
        Fail(where, "'" + s + "' is not a whole number");
    if (v < lo || v > hi)
        Fail(where, s + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
    return v;
}

bool ParseYesNo(const std::string& s, const std::string& where) {
    if (s == "yes")
        return true;
    if (s == "no")
        return false;
    Fail(where, "want yes or no, not '" + s + "'");
}

std::vector<std::string> SplitOn(std::string_view s, std::string_view sep) {
    std::vector<std::string> out;
    for (;;) {
        const size_t p = s.find(sep);
        out.emplace_back(Trim(s.substr(0, p)));
        if (p == std::string_view::npos)
            return out;
        s.remove_prefix(p + sep.size());
    }
}

// Plain text lines as a rich-text document: one paragraph per line.
std::string RtfOfLines(const std::vector<std::string>& lines, const std::string& where) {
    RtfComposer c;
    c.SetFont("Arial");
    c.SetSize(12);
    for (const auto& l : lines) {
        ToCp1251(l, where);  // refuse what the code page cannot hold
        c.AddLine(l);
    }
    return WriteRtf(c.Document());
}

std::string Compressed(const std::vector<std::string>& lines, const std::string& where) {
    return lines.empty() ? std::string() : teststream::Bz(RtfOfLines(lines, where));
}

// "low..high | text"
BandSpec ParseBand(const std::string& v, const std::string& where) {
    const size_t bar = v.find('|');
    const size_t dots = v.find("..");
    if (bar == std::string::npos || dots == std::string::npos || dots > bar)
        Fail(where, "want 'low..high | text'");
    BandSpec b;
    b.Low = ParseInt(std::string(Trim(std::string_view(v).substr(0, dots))), where, 0, 100000);
    b.High = ParseInt(std::string(Trim(std::string_view(v).substr(dots + 2, bar - dots - 2))), where,
                      0, 100000);
    if (b.Low > b.High)
        Fail(where, "the band's low end is above its high end");
    const std::string text(Trim(std::string_view(v).substr(bar + 1)));
    if (text.empty())
        Fail(where, "the band has no text");
    b.Text = teststream::Bz(RtfOfLines({text}, where));
    return b;
}

// A pattern line "[label](part)OP(part)..." with OP exactly "И" or "ИЛИ":
// anything else there would end the pattern silently when it is matched.
void CheckPattern(const std::string& p, int maxParts, const std::string& where) {
    if (p.empty() || p.front() != '[' || p.find(']') == std::string::npos)
        Fail(where, "a pattern starts with [label]");
    size_t pos = p.find(']') + 1;
    int parts = 0;
    for (;;) {
        if (pos >= p.size() || p[pos] != '(')
            Fail(where, "want '(' after the label or an operator");
        const size_t close = p.find(')', pos);
        if (close == std::string::npos)
            Fail(where, "a part has no closing ')'");
        if (p.substr(pos + 1, close - pos - 1).find('(') != std::string::npos)
            Fail(where, "a part cannot hold '('");
        ++parts;
        pos = close + 1;
        if (pos == p.size())
            break;
        const size_t open = p.find('(', pos);
        const std::string op = p.substr(pos, open == std::string::npos ? std::string::npos : open - pos);
        if (op != "И" && op != "ИЛИ")
            Fail(where, "'" + op + "' is no operator (write И or ИЛИ with no blanks)");
        pos = open;
    }
    if (parts > maxParts)
        Fail(where, "this pattern mode takes at most " + std::to_string(maxParts) + " parts");
}

enum class Kind { Choice, Matching, Ordering, Typed };

struct QuestionDraft {
    Kind QKind = Kind::Choice;
    bool Sub = false;
    int HeaderLine = 0;
    std::string Caption;
    std::vector<std::string> Text;
    std::string RtfFile;
    std::vector<std::string> Explanation;
    std::optional<int> Weight;
    // choice
    std::vector<std::pair<std::string, int>> Variants;
    std::optional<int> Shown, AllowedWrong, PartialCorrect;
    // matching
    std::vector<std::vector<std::string>> Rows;
    std::vector<std::string> Extra[3];
    // ordering
    std::vector<std::string> Items;
    // typed
    std::vector<std::string> Patterns;
    std::optional<int> PatternMode;
};

struct GroupDraft {
    int HeaderLine = 0;
    std::string Name;
    std::string Take = "all";
    bool PartialCredit = false;
    bool CommentsInPercent = false;
    std::vector<BandSpec> Comments;
    std::vector<QuestionDraft> Questions;  // main questions and sub-questions in order
};

class TestParser {
public:
    TestParser(const std::string& file, const std::string& baseDir) : file_(file), base_(baseDir) {}

    teststream::TestSpec Parse(std::string_view text) {
        spec_.Version = 20068;
        spec_.Notice = std::string("Quorvel demo test\0", 18);
        spec_.FinishRule = 2;
        spec_.MayGoBack = 1;
        spec_.ShowGrades = 1;
        for (const Line& l : SplitLines(text)) {
            if (IsBlankOrComment(l.Text))
                continue;
            const std::string where = At(file_, l.Number);
            const std::string_view t = Trim(l.Text);
            if (t.front() == '[')
                Header(t, l.Number);
            else
                KeyLine(t, where);
        }
        Finish();
        return spec_;
    }

private:
    void Header(std::string_view t, int line) {
        const std::string where = At(file_, line);
        const size_t close = t.find(']');
        if (close == std::string_view::npos)
            Fail(where, "a heading ends with ']'");
        const std::vector<std::string> words = SplitOn(t.substr(1, close - 1), " ");
        const std::string rest(Trim(t.substr(close + 1)));
        if (words.size() == 1 && words[0] == "group") {
            if (rest.empty())
                Fail(where, "a group needs its section name: [group] Name");
            GroupDraft g;
            g.HeaderLine = line;
            g.Name = rest;
            groups_.push_back(std::move(g));
            return;
        }
        if (words.size() == 2 && (words[0] == "question" || words[0] == "subquestion")) {
            if (groups_.empty())
                Fail(where, "a question belongs to a [group]");
            QuestionDraft q;
            q.HeaderLine = line;
            q.Sub = words[0] == "subquestion";
            if (q.Sub && groups_.back().Questions.empty())
                Fail(where, "a [subquestion] follows the [question] it belongs to");
            static const std::map<std::string, Kind> kinds = {{"choice", Kind::Choice},
                                                              {"matching", Kind::Matching},
                                                              {"ordering", Kind::Ordering},
                                                              {"typed", Kind::Typed}};
            const auto k = kinds.find(words[1]);
            if (k == kinds.end())
                Fail(where, "unknown question kind '" + words[1] +
                                "' (choice, matching, ordering, typed)");
            q.QKind = k->second;
            if (rest.empty())
                Fail(where, "a question needs a caption after its heading");
            q.Caption = rest;
            groups_.back().Questions.push_back(std::move(q));
            return;
        }
        Fail(where, "unknown heading '" + std::string(t) + "'");
    }

    template <typename T>
    void Once(std::optional<T>& slot, T value, const std::string& key, const std::string& where) {
        if (slot)
            Fail(where, "'" + key + "' is given twice");
        slot = value;
    }

    void KeyLine(std::string_view t, const std::string& where) {
        std::string key, value;
        if (!SplitKey(t, key, value))
            Fail(where, "want 'key: value'");
        if (value.empty())
            Fail(where, "'" + key + "' has no value");
        if (groups_.empty())
            TestKey(key, value, where);
        else if (groups_.back().Questions.empty())
            GroupKey(groups_.back(), key, value, where);
        else
            QuestionKey(groups_.back().Questions.back(), key, value, where);
    }

    void TestKey(const std::string& key, const std::string& v, const std::string& where) {
        if (!seen_.insert(key).second && key != "information" && key != "result")
            Fail(where, "'" + key + "' is given twice");
        auto flag = [&](uint8_t& b) { b = ParseYesNo(v, where) ? 1 : 0; };
        if (key == "title") {
            spec_.Title = ToCp1251(v, where);
        } else if (key == "mode") {
            if (v == "credit")
                spec_.Mode = 0;
            else if (v == "check")
                spec_.Mode = 1;
            else if (v == "training")
                spec_.Mode = 2;
            else
                Fail(where, "mode is credit, check or training");
            modeSet_ = true;
        } else if (key == "minutes") {
            spec_.TotalMinutes = ParseInt(v, where, 0, 24 * 60);
        } else if (key == "finish_rule") {
            spec_.FinishRule = ParseInt(v, where, 0, 2);
        } else if (key == "split_time") {
            flag(spec_.SplitTimePerQuestion);
        } else if (key == "shuffle_questions") {
            flag(spec_.ShuffleQuestions);
        } else if (key == "shuffle_variants") {
            spec_.ShuffleVariants = ParseYesNo(v, where) ? 1 : 0;
        } else if (key == "may_go_back") {
            flag(spec_.MayGoBack);
        } else if (key == "show_test_result") {
            flag(spec_.ShowTestResult);
        } else if (key == "show_grades") {
            flag(spec_.ShowGrades);
        } else if (key == "result_in_percent") {
            flag(spec_.TestResultInPercent);
        } else if (key == "show_section_results") {
            flag(spec_.ShowSectionResults);
        } else if (key == "extended_protocol") {
            flag(spec_.ExtendedProtocolAllowed);
        } else if (key == "information") {
            information_.push_back(v);
        } else if (key == "result") {
            spec_.TestComments.push_back(ParseBand(v, where));
        } else {
            Fail(where, "unknown test setting '" + key + "'");
        }
    }

    void GroupKey(GroupDraft& g, const std::string& key, const std::string& v,
                  const std::string& where) {
        if (key == "take")
            g.Take = v;
        else if (key == "partial_credit")
            g.PartialCredit = ParseYesNo(v, where);
        else if (key == "comments_in_percent")
            g.CommentsInPercent = ParseYesNo(v, where);
        else if (key == "result")
            g.Comments.push_back(ParseBand(v, where));
        else
            Fail(where, "unknown group setting '" + key + "'");
    }

    void QuestionKey(QuestionDraft& q, const std::string& key, const std::string& v,
                     const std::string& where) {
        auto wrongKind = [&] { Fail(where, "'" + key + "' does not belong to this kind of question"); };
        if (key == "text") {
            q.Text.push_back(v);
        } else if (key == "rtf") {
            if (!q.RtfFile.empty())
                Fail(where, "'rtf' is given twice");
            q.RtfFile = v;
        } else if (key == "explanation") {
            q.Explanation.push_back(v);
        } else if (key == "weight") {
            Once(q.Weight, ParseInt(v, where, 1, 1000), key, where);
        } else if (key == "right" || key.rfind("right ", 0) == 0 || key == "wrong") {
            if (q.QKind != Kind::Choice)
                wrongKind();
            int w = key == "wrong" ? 0 : 1;
            if (key.size() > 6 && key[5] == ' ')
                w = ParseInt(key.substr(6), where, 1, 255);
            q.Variants.emplace_back(v, w);
        } else if (key == "shown") {
            if (q.QKind != Kind::Choice)
                wrongKind();
            Once(q.Shown, ParseInt(v, where, 1, 256), key, where);
        } else if (key == "partial_correct") {
            if (q.QKind != Kind::Choice)
                wrongKind();
            Once(q.PartialCorrect, ParseInt(v, where, 1, 256), key, where);
        } else if (key == "allowed_wrong") {
            if (q.QKind != Kind::Choice && q.QKind != Kind::Matching)
                wrongKind();
            Once(q.AllowedWrong, ParseInt(v, where, 0, 256), key, where);
        } else if (key == "match") {
            if (q.QKind != Kind::Matching)
                wrongKind();
            std::vector<std::string> row = SplitOn(v, "->");
            if (row.size() < 2 || row.size() > 3)
                Fail(where, "want 'left -> centre' or 'left -> centre -> right'");
            if (!q.Rows.empty() && q.Rows.front().size() != row.size())
                Fail(where, "every match of a question names the same number of lists");
            q.Rows.push_back(std::move(row));
        } else if (key == "extra_left" || key == "extra_centre" || key == "extra_right") {
            if (q.QKind != Kind::Matching)
                wrongKind();
            q.Extra[key == "extra_left" ? 0 : key == "extra_centre" ? 1 : 2].push_back(v);
        } else if (key == "item") {
            if (q.QKind != Kind::Ordering)
                wrongKind();
            q.Items.push_back(v);
        } else if (key == "pattern") {
            if (q.QKind != Kind::Typed)
                wrongKind();
            q.Patterns.push_back(v);
        } else if (key == "pattern_mode") {
            if (q.QKind != Kind::Typed)
                wrongKind();
            Once(q.PatternMode, ParseInt(v, where, 0, 1), key, where);
        } else {
            Fail(where, "unknown question setting '" + key + "'");
        }
    }

    std::string Body(const QuestionDraft& q, const std::string& where) {
        if (!q.RtfFile.empty() && !q.Text.empty())
            Fail(where, "give the question's text either as 'text' or as 'rtf', not both");
        if (q.RtfFile.empty() && q.Text.empty())
            Fail(where, "the question has no 'text' or 'rtf'");
        if (q.Text.size())
            return teststream::Bz(RtfOfLines(q.Text, where));
        const std::string rtf = ToCp1251(ReadSourceFile(JoinPath(base_, q.RtfFile), where),
                                         q.RtfFile);
        try {
            ReadRtf(rtf);
        } catch (const RtfError& e) {
            Fail(q.RtfFile, std::string("not readable rich text: ") + e.what());
        }
        return teststream::Bz(rtf);
    }

    QuestionSpec Build(const QuestionDraft& q, const GroupDraft& g, int32_t id, int32_t parent) {
        const std::string where = At(file_, q.HeaderLine);
        QuestionSpec s;
        s.Caption = ToCp1251(q.Caption, where);
        s.Id = id;
        s.ParentId = parent;
        s.Body = Body(q, where);
        s.Explanation = Compressed(q.Explanation, where);
        s.Weight = q.Weight.value_or(1);
        s.WeightPercent = 100;
        switch (q.QKind) {
        case Kind::Choice: {
            s.KindCode = 3;
            int right = 0;
            for (const auto& [text, w] : q.Variants) {
                if (w > 1 && !g.PartialCredit)
                    Fail(where, "variant weights above 1 need 'partial_credit: yes' in the group");
                right += w > 0;
                s.Variants.push_back({ToCp1251(text, where), static_cast<uint8_t>(w)});
            }
            if (q.Variants.size() < 2 || right == 0)
                Fail(where, "a choice question needs two variants or more, one of them right");
            if (q.Shown) {
                if (!spec_.ShuffleVariants)
                    Fail(where, "'shown' needs 'shuffle_variants: yes' in the test settings");
                if (*q.Shown < right || *q.Shown > static_cast<int>(q.Variants.size()))
                    Fail(where, "'shown' lies between the right variants' count and all variants'");
            }
            s.VariantsShown = q.Shown.value_or(0);
            s.AllowedWrong = q.AllowedWrong.value_or(0);
            if (q.PartialCorrect && !g.PartialCredit)
                Fail(where, "'partial_correct' needs 'partial_credit: yes' in the group");
            s.PartialCorrectCount = static_cast<uint16_t>(q.PartialCorrect.value_or(right));
            break;
        }
        case Kind::Matching: {
            s.KindCode = 2;
            if (q.Rows.empty())
                Fail(where, "a matching question needs 'match' lines");
            const size_t lists = q.Rows.front().size();
            std::vector<std::string> items[3];
            auto indexOf = [&](int list, const std::string& text) {
                if (text.empty())
                    Fail(where, "a matching item is empty");
                if (text.find(" - ") != std::string::npos)
                    Fail(where, "a matching item cannot hold ' - ': the answer list splits there");
                auto& v = items[list];
                const auto it = std::find(v.begin(), v.end(), text);
                if (it != v.end())
                    return static_cast<int32_t>(it - v.begin());
                v.push_back(text);
                return static_cast<int32_t>(v.size() - 1);
            };
            for (const auto& row : q.Rows) {
                teststream::MatchLink link;
                link.Left = indexOf(0, row[0]);
                link.Centre = indexOf(1, row[1]);
                link.Right = lists == 3 ? indexOf(2, row[2]) : 0;
                s.Links.push_back(link);
            }
            for (int l = 0; l < 3; ++l) {
                if (!q.Extra[l].empty() && static_cast<size_t>(l) >= lists)
                    Fail(where, "'extra_right' needs matches over three lists");
                for (const auto& e : q.Extra[l])
                    indexOf(l, e);
            }
            for (size_t l = 0; l < lists; ++l) {
                std::string joined;
                for (const auto& item : items[l])
                    joined += item + "\r\n";
                s.Lists.push_back(ToCp1251(joined, where));
            }
            s.AllowedWrong = q.AllowedWrong.value_or(0);
            break;
        }
        case Kind::Ordering: {
            s.KindCode = 4;
            if (q.Items.size() < 2)
                Fail(where, "an ordering question needs two items or more");
            for (const auto& item : q.Items)
                s.RightOrder += item + "\r\n";
            s.RightOrder = ToCp1251(s.RightOrder, where);
            break;
        }
        case Kind::Typed: {
            s.KindCode = 1;
            if (q.Patterns.empty() || q.Patterns.size() > 10)
                Fail(where, "a typed question has one to ten 'pattern' lines");
            s.PatternMode = static_cast<uint8_t>(q.PatternMode.value_or(1));
            std::string text;
            for (const auto& p : q.Patterns) {
                CheckPattern(p, s.PatternMode == 0 ? 5 : 3, where);
                text += p + "\r\n";
            }
            s.PatternText = ToCp1251(text, where);
            break;
        }
        }
        return s;
    }

    void ApplyTake(const GroupDraft& g, teststream::GroupSpec& gs, int mains) {
        const std::string where = At(file_, g.HeaderLine);
        const std::string& t = g.Take;
        if (t == "all") {
            gs.FixedSelection = 1;
            gs.SelectionData = std::string(mains, '\1');
        } else if (!t.empty() && t.back() == '%') {
            gs.RandomSelection = 1;
            gs.RandomByPercent = 1;
            gs.Percent = static_cast<uint8_t>(ParseInt(t.substr(0, t.size() - 1), where, 1, 100));
            gs.ForceSelectionData = true;
        } else {
            gs.FixedSelection = 1;
            gs.SelectionData = std::string(mains, '\0');
            for (const auto& n : SplitOn(t, ","))
                gs.SelectionData[ParseInt(n, where, 1, mains) - 1] = 1;
        }
    }

    void Finish() {
        const std::string where = file_;
        if (spec_.Title.empty())
            Fail(where, "the test has no 'title'");
        if (!modeSet_)
            Fail(where, "the test has no 'mode' (credit, check or training)");
        if (spec_.SplitTimePerQuestion && spec_.TotalMinutes == 0)
            Fail(where, "'split_time' needs 'minutes'");
        if (groups_.empty())
            Fail(where, "the test has no [group]");
        spec_.Information = Compressed(information_, where);
        int32_t id = 0;
        for (const auto& g : groups_) {
            const std::string gwhere = At(file_, g.HeaderLine);
            if (g.Questions.empty())
                Fail(gwhere, "the group has no questions");
            teststream::GroupSpec gs;
            gs.GroupTitle = gs.SectionName = ToCp1251(g.Name, gwhere);
            gs.PartialCredit = g.PartialCredit ? 1 : 0;
            gs.CommentsInPercent = g.CommentsInPercent ? 1 : 0;
            gs.Comments = g.Comments;
            int mains = 0;
            for (const auto& q : g.Questions) {
                const int32_t qid = ++id;
                if (!q.Sub) {
                    gs.Questions.push_back(Build(q, g, qid, 0));
                    ++mains;
                } else {
                    auto& main = gs.Questions.back();
                    main.SubQuestions.push_back(Build(q, g, qid, main.Id));
                }
            }
            ApplyTake(g, gs, mains);
            spec_.Groups.push_back(std::move(gs));
        }
    }

    std::string file_, base_;
    teststream::TestSpec spec_;
    bool modeSet_ = false;
    std::set<std::string> seen_;
    std::vector<std::string> information_;
    std::vector<GroupDraft> groups_;
};

// ---- book ----

struct PageLinks {
    std::string File;
    std::string Html;  // UTF-8 source
};

// Every value of attr="..." in the page, with its line.
std::vector<std::pair<std::string, int>> AttrValues(const std::string& html, const std::string& attr) {
    std::vector<std::pair<std::string, int>> out;
    const std::string needle = attr + "=\"";
    for (size_t p = html.find(needle); p != std::string::npos; p = html.find(needle, p + 1)) {
        const size_t start = p + needle.size();
        const size_t end = html.find('"', start);
        if (end == std::string::npos)
            break;
        const int line = 1 + static_cast<int>(std::count(html.begin(), html.begin() + p, '\n'));
        out.emplace_back(html.substr(start, end - start), line);
    }
    return out;
}

std::string LowerAscii(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

constexpr int32_t kSectionKind = 0;

// Pointers in the stack of open nodes stay valid: a vector of siblings grows
// only at the deepest open level, and every deeper entry is dropped first.
class BookParser {
public:
    explicit BookParser(const std::string& file) : file_(file), base_(DirOf(file)) {}

    BuiltBook Parse() {
        const std::string text = ReadSourceFile(file_, file_);
        out_.Book.Version = 3;
        out_.Book.Notice = "Quorvel demo book";
        out_.Book.Title.clear();
        std::vector<container::Node*> stack;   // open node at each level
        std::vector<int32_t> kinds;            // their kinds
        for (const Line& l : SplitLines(text)) {
            if (IsBlankOrComment(l.Text))
                continue;
            const std::string where = At(file_, l.Number);
            size_t indent = 0;
            while (indent < l.Text.size() && l.Text[indent] == ' ')
                ++indent;
            if (indent < l.Text.size() && l.Text[indent] == '\t')
                Fail(where, "indent with blanks, not tabs");
            std::string key, value;
            if (!SplitKey(l.Text, key, value))
                Fail(where, "want 'key: value'");
            if (value.empty())
                Fail(where, "'" + key + "' has no value");
            if (key != "section" && key != "page" && key != "test") {
                if (indent)
                    Fail(where, "book settings are not indented");
                if (treeStarted_)
                    Fail(where, "book settings come before the tree");
                HeaderKey(key, value, where);
                continue;
            }
            treeStarted_ = true;
            if (indent % 2)
                Fail(where, "indent by two blanks per level");
            const size_t level = indent / 2;
            if (level > stack.size())
                Fail(where, "indented deeper than the line before allows");
            stack.resize(level);
            kinds.resize(level);
            if (level > 0 && kinds.back() != kSectionKind)
                Fail(where, "only a section holds further lines");
            container::Node node = MakeNode(key, value, where);
            std::vector<container::Node>& siblings =
                level == 0 ? out_.Book.Nodes : stack.back()->Children;
            siblings.push_back(std::move(node));
            stack.push_back(&siblings.back());
            kinds.push_back(siblings.back().Kind);
        }
        if (out_.Book.Title.empty())
            Fail(file_, "the book has no 'title'");
        if (out_.Book.Nodes.empty())
            Fail(file_, "the book has no sections, pages or tests");
        if (!hasStart_)
            Fail(file_, "no page is marked 'start'");
        CheckLinks();
        return std::move(out_);
    }

private:
    void HeaderKey(const std::string& key, const std::string& v, const std::string& where) {
        if (!header_.insert(key).second)
            Fail(where, "'" + key + "' is given twice");
        container::Book& b = out_.Book;
        if (key == "title")
            b.Title = ToCp1251(v, where);
        else if (key == "authors")
            b.Authors = ToCp1251(v, where);
        else if (key == "organisation")
            b.Organisation = ToCp1251(v, where);
        else if (key == "email")
            b.Email = ToCp1251(v, where);
        else if (key == "note")
            b.OrganisationNote = ToCp1251(v, where);
        else if (key == "phone")
            b.Phone = ToCp1251(v, where);
        else if (key == "version")
            b.BookVersion = ToCp1251(v, where);
        else if (key == "description")
            b.Description = ToCp1251(v, where);
        else if (key == "colour_scheme")
            b.ColorScheme = static_cast<uint8_t>(ParseInt(v, where, 0, 3));
        else if (key == "no_copy")
            b.NoCopy = ParseYesNo(v, where) ? 1 : 0;
        else if (key == "date") {
            if (v.size() != 10 || v[4] != '-' || v[7] != '-')
                Fail(where, "a date is written YYYY-MM-DD");
            b.UpdateDate = EncodeDate(ParseInt(v.substr(0, 4), where, 1900, 9999),
                                      ParseInt(v.substr(5, 2), where, 1, 12),
                                      ParseInt(v.substr(8, 2), where, 1, 31));
        } else
            Fail(where, "unknown book setting '" + key + "'");
    }

    void Name(const std::string& name, const std::string& where) {
        if (name.empty())
            Fail(where, "the line has no name");
        if (name.find('"') != std::string::npos)
            Fail(where, "a name cannot hold '\"': pages link to it inside quotes");
    }

    container::Node MakeNode(const std::string& key, const std::string& value,
                             const std::string& where) {
        const std::vector<std::string> f = SplitOn(value, "|");
        Name(f[0], where);
        const std::string name = ToCp1251(f[0], where);
        if (key == "section") {
            if (f.size() != 1)
                Fail(where, "a section line holds only its name");
            container::Node n = container::Section(name);
            n.NodeId = ++nodeId_;
            return n;
        }
        if (!names_.insert(f[0]).second)
            Fail(where, "a page or test named '" + f[0] + "' is already in the book");
        if (key == "test") {
            if (f.size() != 2)
                Fail(where, "want 'test: Name | tests/file.test'");
            const std::string path = JoinPath(base_, f[1]);
            const teststream::TestSpec spec =
                ParseTest(ReadSourceFile(path, where), f[1], DirOf(path));
            if (spec.Title != name)
                Fail(where, "the test's title differs from its name here: the results page "
                            "links a result to the test by its title");
            BuiltTest t;
            t.Name = f[0];
            t.Stem = BaseName(f[1]).substr(0, BaseName(f[1]).rfind('.'));
            t.Stream = teststream::WriteTestStream(spec);
            container::Node n = container::TestNode(name, t.Stream);
            n.NodeId = ++nodeId_;
            out_.Tests.push_back(std::move(t));
            return n;
        }
        if (f.size() < 2)
            Fail(where, "want 'page: Name | pages/file.html'");
        std::vector<std::string> files;
        bool start = false;
        for (size_t i = 2; i < f.size(); ++i) {
            if (f[i] == "start") {
                start = true;
            } else if (f[i].rfind("files:", 0) == 0) {
                for (const auto& p : SplitOn(std::string_view(f[i]).substr(6), ","))
                    files.push_back(p);
            } else {
                Fail(where, "unknown page option '" + f[i] + "' (start, files: ...)");
            }
        }
        std::string html = ReadSourceFile(JoinPath(base_, f[1]), where);
        const std::string pageWhere = f[1];
        // Pages are kept in UTF-8 and declare it; the viewer's pages are 1251.
        const std::string lower = LowerAscii(html);
        const size_t cs = lower.find("charset=utf-8");
        if (cs == std::string::npos)
            Fail(pageWhere, "the page declares no 'charset=utf-8'");
        html.replace(cs, 13, "charset=windows-1251");
        std::set<std::string> referenced;
        for (const auto& [src, line] : AttrValues(html, "src"))
            referenced.insert(src);
        container::Node n = container::Page(name, "");
        for (const auto& file : files) {
            const std::string base = BaseName(file);
            if (!referenced.count(base))
                Fail(where, "'" + file + "' is listed but the page shows no '" + base + "'");
            n.Files.push_back({ToCp1251(base, where), ReadSourceFile(JoinPath(base_, file), where)});
        }
        for (const auto& ref : AttrValues(html, "src")) {
            // Named references, not a structured binding: clang 14 cannot
            // capture a binding in the lambda below.
            const std::string& src = ref.first;
            const int line = ref.second;
            const bool listed = std::any_of(n.Files.begin(), n.Files.end(), [&](const auto& x) {
                return x.Name == ToCp1251(src, pageWhere);
            });
            if (!listed)
                Fail(At(pageWhere, line), "'" + src + "' is not in the page's 'files'");
        }
        pages_.push_back({f[1], html});
        n.Html = ToCp1251(html, pageWhere);
        n.Start = start ? 1 : 0;
        hasStart_ = hasStart_ || start;
        n.NodeId = ++nodeId_;
        return n;
    }

    void CheckLinks() {
        for (const auto& page : pages_)
            for (const auto& [href, line] : AttrValues(page.Html, "href")) {
                static const std::string scheme = "quorvel://";
                if (href.rfind(scheme, 0) != 0)
                    continue;
                const std::string target = href.substr(scheme.size());
                if (!names_.count(target))
                    Fail(At(page.File, line), "the link names no page or test: '" + target + "'");
            }
    }

    std::string file_, base_;
    BuiltBook out_;
    bool treeStarted_ = false;
    bool hasStart_ = false;
    int32_t nodeId_ = 0;
    std::set<std::string> header_;
    std::set<std::string> names_;
    std::vector<PageLinks> pages_;
};

}  // namespace

std::string ToCp1251(std::string_view utf8, const std::string& where) {
    std::string out = Utf8ToCp1251(utf8);
    if (Cp1251ToUtf8(out) != utf8)
        Fail(where, "a character has no place in code page 1251 (or the text is not UTF-8)");
    return out;
}

teststream::TestSpec ParseTest(std::string_view utf8Text, const std::string& fileName,
                               const std::string& baseDir) {
    return TestParser(fileName, baseDir).Parse(utf8Text);
}

BuiltBook BuildBook(const std::string& bookFile) { return BookParser(bookFile).Parse(); }

}  // namespace demo
