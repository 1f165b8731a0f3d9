#include "common/CRCUnit.h"
#include "common/Cp1251.h"
#include "common/ResultFiles.h"
#include "common/Log.h"
#include "common/Rtf.h"
#include "common/Tbzip2.h"
#include "tools/inspect/Inspect.h"
#include "tools/inspect/Json.h"

namespace {

// Plain text (UTF-8) of a bzip2-compressed rich text; "" when it does not decompress
// or read.
std::string CompressedRichTextPlain(const std::string& blob) {
    if (blob.empty())
        return {};
    std::string rtf;
    try {
        rtf = Tbzip2::Decompress(blob);
    } catch (const Bzip2Error& e) {
        LogWarning("inspect result", std::string("rich text does not decompress: ") + e.what());
        return {};
    }
    if (!LooksLikeRtf(rtf))
        return Cp1251ToUtf8(rtf);
    try {
        return ReadRtf(rtf).PlainText();
    } catch (const RtfError& e) {
        LogWarning("inspect result", std::string("rich text does not read: ") + e.what());
        return {};
    }
}

std::string AnswerText(const std::string& bytes) {
    std::string s;
    s.reserve(bytes.size());
    for (char c : bytes)
        if (c != '\0')
            s += c;
    return Cp1251ToUtf8(s);
}

}  // namespace

// inspect result FILE: a one-result file as the report library reads it.
int InspectResult(const InspectArgs& args, std::ostream& out) {
    if (args.size() != 1)
        return 2;
    std::string bytes;
    if (!InspectReadFile(args[0], bytes))
        return InspectRefuse(out, "cannot read file", "Ошибка при открытии файлов базы данных.");
    PersonalResultFile f;
    try {
        f = ReadPersonalResultFile(bytes);
    } catch (const ResultFormatError& e) {
        return InspectRefuse(out, e.what());
    }
    JsonWriter j(out);
    j.BeginObject()
        .Field("extendedProtocolAllowed", static_cast<int64_t>(f.ExtendedProtocolAllowed))
        .Field("examineeName", Cp1251ToUtf8(f.ExamineeName))
        .Field("testTitle", Cp1251ToUtf8(f.TestTitle))
        .Field("directory1", Cp1251ToUtf8(f.Directory1))
        .Field("directory2", Cp1251ToUtf8(f.Directory2))
        .Field("directory3", Cp1251ToUtf8(f.Directory3))
        .Field("levelText", Cp1251ToUtf8(f.LevelText))
        .Field("date", f.Date)
        .Field("time", f.Time)
        .Field("scored", f.Scored)
        .Field("possible", f.Possible)
        .Field("minutesUsed", static_cast<int64_t>(f.MinutesUsed))
        .Field("questionCount", static_cast<int64_t>(f.Entries.size()))
        .Field("answeredCount", static_cast<int64_t>(f.AnsweredCount));
    j.Key("entries").BeginArray();
    for (const ResultFileEntry& e : f.Entries) {
        j.BeginObject()
            .Field("sourceId", static_cast<int64_t>(e.SourceId))
            .Field("number", static_cast<int64_t>(e.Number))
            .Field("scored", e.Scored)
            .Field("possible", e.Possible)
            .Field("bodySize", static_cast<int64_t>(e.Body.size()))
            .Field("bodyCrc", Crc32(e.Body))
            .Field("bodyText", CompressedRichTextPlain(e.Body))
            .Field("groupName", Cp1251ToUtf8(e.GroupName))
            .Field("kindCode", static_cast<int64_t>(e.KindCode))
            .Field("answer", AnswerText(e.Answer))
            .Field("secondsSpent", static_cast<int64_t>(e.SecondsSpent))
            .EndObject();
    }
    j.EndArray();
    const ResultTrailer& t = f.Trailer;
    j.Key("trailer").BeginObject()
        .Field("showGrades", static_cast<int64_t>(t.ShowGrades))
        .Field("showTestResult", static_cast<int64_t>(t.ShowTestResult))
        .Field("showSectionResults", static_cast<int64_t>(t.ShowSectionResults))
        .Field("testComment", CompressedRichTextPlain(t.TestComment));
    j.Key("sectionComments").BeginArray();
    for (const SectionComment& c : t.SectionComments)
        j.BeginObject()
            .Field("name", Cp1251ToUtf8(c.Name))
            .Field("text", CompressedRichTextPlain(c.Text))
            .EndObject();
    j.EndArray().EndObject().EndObject();
    out << '\n';
    return 0;
}
