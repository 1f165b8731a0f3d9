/*
 * Serialises a TestSpec into the bytes of a test stream. WriteTestStream writes the header fields,
 * with each optional field gated by Version, and then each group's header. Payload builds the
 * group's body, and WriteRecord writes each question, recursing into sub-questions. AnswerSection
 * builds one question's answer block according to its kind code. All writing goes through
 * TMemoryStream. When an Override member is set, its value replaces the count or size the writer
 * would otherwise compute.
 */
#include "tests/support/TestStreamWriter.h"

#include "common/Tbzip2.h"
#include "common/comproc.h"
#include "common/comtypes.h"

namespace teststream {

namespace {

// The line LegacyTypedText places between the leading lines and the values.
constexpr char kSeparator[] = "!**#&*!*@&#!&&@^#!$&@**&@^#((!";

// Copies the plain bytes into a source stream and runs EncodeStream with b0 as its key byte. The
// returned bytes then take the place of the plain ones.
std::string Scramble(std::string_view plain, unsigned char b0) {
    TMemoryStream src{std::string(plain)};
    TMemoryStream dst;
    EncodeStream(src, dst, b0);
    return dst.Data();
}

// Writes an int32 length and then the bytes; an empty blob is just a zero length.
void WriteBlob(TStream& out, std::string_view bytes) {
    out.WriteInt(static_cast<int32_t>(bytes.size()));
    out.WriteBytes(bytes);
}

void WriteBands(TStream& out, const std::vector<BandSpec>& bands) {
    out.WriteInt(static_cast<int32_t>(bands.size()));
    for (const auto& b : bands) {
        out.WriteInt(b.Low);
        out.WriteInt(b.High);
        WriteBlob(out, b.Text);
    }
}

// Every line, the last one included, gets CR LF; for example, {"a","b"} gives "a\r\nb\r\n", and an
// empty vector gives "".
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines)
        s += l + "\r\n";
    return s;
}

// Fields 11a to 11c: kind code, block, tail.
std::string AnswerSection(const QuestionSpec& q, int32_t groupKind) {
    TMemoryStream out;
    // The kind code is written even when RawAnswerBlock is set, so the raw bytes always follow it.
    out.WriteInt(q.KindCode);
    if (q.RawAnswerBlock) {
        out.WriteBytes(*q.RawAnswerBlock);
    } else {
        switch (q.KindCode) {
        case 1:
            // The pattern mode byte exists only from group kind 316; below that, only the pattern
            // text is written.
            if (groupKind >= 316)
                out.WriteByte(q.PatternMode);
            out.WriteString(q.PatternText);
            break;
        case 2:
            out.WriteInt(static_cast<int32_t>(q.Lists.size()));
            for (const auto& l : q.Lists)
                out.WriteString(l);
            out.WriteInt(static_cast<int32_t>(q.Links.size()));
            for (const auto& l : q.Links) {
                out.WriteInt(l.Left);
                out.WriteInt(l.Centre);
                out.WriteInt(l.Right);
            }
            out.WriteInt(q.AllowedWrong);
            break;
        case 3:
            out.WriteInt(static_cast<int32_t>(q.Variants.size()));
            for (const auto& v : q.Variants) {
                out.WriteString(v.Text);
                out.WriteByte(v.Weight);
            }
            out.WriteInt(q.AllowedWrong);
            out.WriteInt(q.VariantsShown);
            out.WriteWord(q.ChoiceReserved);
            out.WriteWord(q.PartialCorrectCount);
            break;
        case 4:
            out.WriteString(q.RightOrder);
            break;
        // Unknown kinds write no block, so the tail follows the kind code directly.
        default:
            break;
        }
    }
    // Only the count goes here; the sub-question records themselves are written by WriteRecord
    // after the whole section.
    out.WriteInt(q.SubCountOverride ? *q.SubCountOverride
                                    : static_cast<int32_t>(q.SubQuestions.size()));
    out.WriteInt(q.TailReserved);
    out.WriteDouble(q.WeightPercent);
    out.WriteInt(q.Weight);
    return out.Data();
}

void WriteRecord(TStream& out, const QuestionSpec& q, int32_t groupKind) {
    out.WriteInt(q.BodySizeOverride ? *q.BodySizeOverride : static_cast<int32_t>(q.Body.size()));
    out.WriteString(q.Caption);
    out.WriteInt(q.Id);
    out.WriteInt(q.ParentId);
    out.WriteByte(q.Reserved);
    out.WriteBytes(q.Body);
    // Each threshold adds one field. For example, a kind 308 record has the explanation, the
    // attachment and AutoOpen, but no attachment name.
    if (groupKind >= 306)
        WriteBlob(out, q.Explanation);
    if (groupKind >= 307)
        WriteBlob(out, q.Attachment);
    if (groupKind >= 308)
        out.WriteByte(q.AutoOpen);
    if (groupKind >= 309)
        out.WriteString(q.AttachmentName);
    const std::string section = AnswerSection(q, groupKind);
    // From kind 314 the section becomes a length-prefixed scrambled blob; below that it is written
    // plain, with no length.
    if (groupKind >= 314)
        WriteBlob(out, Scramble(section, q.ScrambleKey));
    else
        out.WriteBytes(section);
    // Sub-questions follow their parent depth-first and use the same group kind.
    for (const auto& sub : q.SubQuestions)
        WriteRecord(out, sub, groupKind);
}

std::string Payload(const GroupSpec& g) {
    TMemoryStream out;
    out.WriteString(g.SkippedString);
    out.WriteByte(g.AbsoluteWeight);
    out.WriteByte(g.Reserved1);
    out.WriteByte(g.PartialCredit);
    out.WriteByte(g.Reserved2);
    out.WriteWord(g.Reserved16a);
    out.WriteWord(g.Reserved16b);
    out.WriteInt(g.Reserved32a);
    out.WriteInt(g.DefaultWeight);
    out.WriteInt(g.Reserved32b);
    if (g.GroupKind >= 305) {
        // Exactly five strings are always written. Missing entries become empty strings, and
        // entries past the fifth are dropped.
        for (size_t i = 0; i < 5; ++i)
            out.WriteString(i < g.SkippedStrings5.size() ? g.SkippedStrings5[i] : std::string());
        out.WriteInt(g.SkippedInt1);
        out.WriteInt(g.SkippedInt2);
    }
    if (g.GroupKind >= 313)
        out.WriteString(g.ExtraString);
    // The question count comes before the records, as in the test header.
    out.WriteInt(g.QuestionCountOverride ? *g.QuestionCountOverride
                                         : static_cast<int32_t>(g.Questions.size()));
    for (const auto& q : g.Questions)
        WriteRecord(out, q, g.GroupKind);
    return out.Data();
}

// Truncates or zero-pads to exactly n bytes; for example, "abc" with n = 5 gives "abc\0\0".
std::string Fixed(std::string_view s, size_t n) {
    std::string r(s.substr(0, n));
    r.resize(n, '\0');
    return r;
}

}  // namespace

std::string Bz(std::string_view text) { return Tbzip2::Compress(text); }

std::string Rtf(std::string_view text) {
    return "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 " +
           std::string(text) + "\\par}";
}

std::string WriteQuestionRecord(const QuestionSpec& q, int32_t groupKind) {
    TMemoryStream out;
    WriteRecord(out, q, groupKind);
    return out.Data();
}

std::string WriteTestStream(const TestSpec& s) {
    TMemoryStream out;
    const int32_t v = s.Version;
    out.WriteInt(v);
    // Notice is always exactly 18 bytes, whatever length the spec holds.
    out.WriteBytes(Fixed(s.Notice, 18));
    out.WriteString(s.Title);
    out.WriteInt(s.ShuffleVariants);
    out.WriteInt(s.Mode);
    out.WriteInt(s.FinishRule);
    WriteBlob(out, s.Information);
    out.WriteDouble(s.PeriodStart);
    out.WriteDouble(s.PeriodEnd);
    out.WriteDouble(s.Reserved);
    out.WriteInt(s.TotalMinutes);
    if (v >= 20067) {
        out.WriteInt(static_cast<int32_t>(s.SkippedList.size()));
        for (const auto& [text, n] : s.SkippedList) {
            out.WriteString(text);
            out.WriteInt(n);
        }
    }
    for (const auto& str : s.SkippedStrings)
        out.WriteString(str);
    out.WriteByte(s.ShuffleQuestions);
    out.WriteByte(s.MayGoBack);
    // The group count comes before the option bytes and the test comments, while the groups
    // themselves come last.
    out.WriteInt(s.GroupCountOverride ? *s.GroupCountOverride
                                      : static_cast<int32_t>(s.Groups.size()));
    if (v >= 20061) {
        out.WriteByte(s.ShowTestResult);
        out.WriteByte(s.ShowGrades);
    }
    if (v >= 20062)
        out.WriteByte(s.TestResultInPercent);
    if (v >= 20064)
        out.WriteByte(s.CheckValidityPeriod);
    if (v >= 20065)
        out.WriteByte(s.ShowSectionResults);
    if (v >= 20066)
        out.WriteByte(s.SplitTimePerQuestion);
    if (v >= 20068)
        out.WriteByte(s.ExtendedProtocolAllowed);
    if (v >= 20061)
        WriteBands(out, s.TestComments);

    for (const auto& g : s.Groups) {
        out.WriteString(g.GroupTitle);
        out.WriteString(g.SectionName);
        out.WriteByte(g.FixedSelection);
        out.WriteByte(g.RandomSelection);
        out.WriteByte(g.Percent);
        out.WriteByte(g.RandomByPercent);
        std::string payload = Payload(g);
        // Only kinds 311 to 313 scramble the whole payload. From 314, each question scrambles its
        // own answer section instead.
        if (g.GroupKind >= 311 && g.GroupKind <= 313)
            payload = Scramble(payload, g.ScrambleKey);
        // The size is taken after scrambling, plus 22; for example, a 100-byte payload writes 122.
        out.WriteInt(g.BlockSizeOverride ? *g.BlockSizeOverride
                                         : static_cast<int32_t>(payload.size() + 22));
        out.WriteInt(g.GroupKind);
        out.WriteBytes(Fixed(g.Notice, 18));
        out.WriteBytes(payload);
        // Written when either selection byte is exactly 1, or when forced. Otherwise no count is
        // written at all.
        if (g.FixedSelection == 1 || g.RandomSelection == 1 || g.ForceSelectionData) {
            out.WriteInt(static_cast<int32_t>(g.SelectionData.size()));
            out.WriteBytes(g.SelectionData);
        }
        // Each group's comment settings exist only from version 20061, the same threshold as the
        // test comments.
        if (v >= 20061) {
            out.WriteByte(g.CommentsInPercent);
            WriteBands(out, g.Comments);
        }
    }
    return out.Data();
}

// Gives the leading lines, then the separator, then the values, each ending in CR LF.
std::string LegacyTypedText(const std::vector<std::string>& leading,
                            const std::vector<std::string>& values) {
    std::vector<std::string> lines = leading;
    lines.push_back(kSeparator);
    lines.insert(lines.end(), values.begin(), values.end());
    return JoinLines(lines);
}

// Each maker sets only Id, the caption "Q" + id (id 7 gives "Q7") and the kind code, plus its
// kind's fields; everything else keeps the spec's defaults.
QuestionSpec ChoiceQuestion(int32_t id, std::vector<ChoiceVariant> variants, int32_t shown) {
    QuestionSpec q;
    q.Id = id;
    q.Caption = "Q" + std::to_string(id);
    q.KindCode = 3;
    q.Variants = std::move(variants);
    q.VariantsShown = shown;
    return q;
}

QuestionSpec OrderingQuestion(int32_t id, const std::vector<std::string>& items) {
    QuestionSpec q;
    q.Id = id;
    q.Caption = "Q" + std::to_string(id);
    q.KindCode = 4;
    q.RightOrder = JoinLines(items);
    return q;
}

QuestionSpec MatchingQuestion(int32_t id, std::vector<std::string> lists,
                              std::vector<MatchLink> links) {
    QuestionSpec q;
    q.Id = id;
    q.Caption = "Q" + std::to_string(id);
    q.KindCode = 2;
    q.Lists = std::move(lists);
    q.Links = std::move(links);
    return q;
}

QuestionSpec TypedQuestion(int32_t id, std::string patternText, uint8_t patternMode) {
    QuestionSpec q;
    q.Id = id;
    q.Caption = "Q" + std::to_string(id);
    q.KindCode = 1;
    q.PatternText = std::move(patternText);
    q.PatternMode = patternMode;
    return q;
}

}  // namespace teststream
