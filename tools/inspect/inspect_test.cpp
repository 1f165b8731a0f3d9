// inspect test FILE [--seed N]: the test stream as the opening reads it, without the
// sign-in and the selection; every question record in reading order.

#include "common/CRCUnit.h"
#include "common/Cp1251.h"
#include "common/RandomGen.h"
#include "common/comtypes.h"
#include "testing/core/TestOpening.h"
#include "testing/core/TestStream.h"
#include "tools/inspect/Inspect.h"
#include "tools/inspect/Json.h"

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

// The desktop's text for a test that does not open.
const char kMsgCannotOpen[] = "Невозможно открыть тест, либо тестирование прервано пользователем.";

std::string Base64(std::string_view bytes) {
    static const char table[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 |
                           static_cast<uint8_t>(bytes[i + 1]) << 8 | static_cast<uint8_t>(bytes[i + 2]);
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest) {
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        if (rest == 2)
            v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += rest == 2 ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Utf8(std::string_view cp1251) { return Cp1251ToUtf8(cp1251); }

void Band(JsonWriter& j, const TTestResult& b) {
    j.BeginObject()
        .Field("low", b.Low)
        .Field("high", b.High)
        .Field("textSize", static_cast<int64_t>(b.Text.Size()))
        .Field("textCrc", Crc32(b.Text.Data()))
        .EndObject();
}

void WriteQuestion(JsonWriter& j, const Question& q) {
    j.BeginObject()
        .Field("sourceId", q.SourceId)
        .Field("parentId", q.ParentId)
        .Field("caption", Utf8(q.Caption))
        .Field("kindCode", q.KindCode)
        .Field("kindTag", Utf8(q.KindTag))
        .Field("hasSubQuestions", q.HasSubQuestions)
        .Field("weightPercent", q.WeightPercent)
        .Field("maxPoints", q.MaxPoints)
        .Field("bodySize", static_cast<int64_t>(q.Body.size()))
        .Field("bodyCrc", q.BodyCrc)
        .Field("explanationSize", static_cast<int64_t>(q.Explanation.size()))
        .Field("attachmentSize", static_cast<int64_t>(q.Attachment.size()))
        .Field("autoOpen", static_cast<int>(q.AutoOpen))
        .Field("attachmentName", Utf8(q.AttachmentName))
        .Field("patternMode", static_cast<int>(q.PatternMode))
        .Field("fieldCount", static_cast<int>(q.FieldCount))
        .Field("correctCount", q.CorrectCount)
        .Field("allowedWrong", q.AllowedWrong)
        .Field("variantsShown", q.VariantsShown)
        .Field("answerData", Base64(q.AnswerData))
        .Field("userAnswer", Base64(q.UserAnswer))
        .Field("answered", static_cast<int>(q.Answered))
        .EndObject();
}

}  // namespace

int InspectTest(const InspectArgs& args, std::ostream& out) {
    std::string file;
    bool seeded = false;
    uint64_t seed = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--seed") {
            if (i + 1 >= args.size())
                return 2;
            char* end = nullptr;
            seed = std::strtoull(args[++i].c_str(), &end, 10);
            if (!end || *end)
                return 2;
            seeded = true;
        } else if (file.empty()) {
            file = args[i];
        } else {
            return 2;
        }
    }
    if (file.empty())
        return 2;
    std::string bytes;
    if (!InspectReadFile(file, bytes))
        return InspectRefuse(out, "cannot read " + file);
    if (seeded)
        RandomGen::Instance().Seed(seed);

    // Everything is read before anything is printed, so a refusal prints only itself.
    TMemoryStream stream(std::move(bytes));
    TestHeader header;
    TestOptions options;
    std::vector<TestGroup> groups;
    try {
        TestStreamReader reader(stream);
        reader.ReadHeader(header, options);
        for (int32_t g = 1; g <= header.GroupCount; ++g) {
            groups.emplace_back();
            reader.ReadGroup(g, header, options, groups.back());
        }
    } catch (const TestStreamError& e) {
        if (e.Fault() == TestStreamFault::UnsupportedVersion)
            return InspectRefuse(out, e.what(), kMsgUnsupportedVersion);
        return InspectRefuse(out, e.what(), kMsgCannotOpen);
    } catch (const std::bad_alloc&) {
        return InspectRefuse(out, "out of memory", kMsgCannotOpen);
    }

    JsonWriter j(out);
    j.BeginObject()
        .Field("version", header.Version)
        .Field("title", Utf8(header.Title))
        .Field("shuffleVariants", header.ShuffleVariants)
        .Field("mode", header.Mode)
        .Field("finishRule", header.FinishRule)
        .Field("periodStart", header.PeriodStart)
        .Field("periodEnd", header.PeriodEnd)
        .Field("totalMinutes", header.TotalMinutes)
        .Field("shuffleQuestions", header.ShuffleQuestions)
        .Field("mayGoBackByte", static_cast<int>(header.MayGoBackByte))
        .Field("groupCount", header.GroupCount);
    j.Key("options")
        .BeginObject()
        .Field("showTestResult", static_cast<int>(options.ShowTestResult))
        .Field("showGrades", static_cast<int>(options.ShowGrades))
        .Field("testResultInPercent", static_cast<int>(options.TestResultInPercent))
        .Field("checkValidityPeriod", static_cast<int>(options.CheckValidityPeriod))
        .Field("showSectionResults", static_cast<int>(options.ShowSectionResults))
        .Field("splitTimePerQuestion", static_cast<int>(options.SplitTimePerQuestion))
        .Field("extendedProtocolAllowed", static_cast<int>(options.ExtendedProtocolAllowed))
        .EndObject();
    j.Key("testResults").BeginArray();
    for (const auto& b : options.TestResults)
        Band(j, *b);
    j.EndArray();
    j.Key("groups").BeginArray();
    for (const auto& g : groups) {
        j.BeginObject()
            .Field("sectionName", Utf8(g.SectionName))
            .Field("groupKind", g.GroupKind)
            .Field("fixedSelection", g.FixedSelection)
            .Field("randomSelection", g.RandomSelection)
            .Field("percent", static_cast<int>(g.Percent))
            .Field("randomByPercent", g.RandomByPercent)
            .Field("absoluteWeight", static_cast<int>(g.AbsoluteWeight))
            .Field("partialCredit", static_cast<int>(g.PartialCredit))
            .Field("defaultWeight", g.DefaultWeight);
        j.Key("selection");
        if (g.HasSelectionData) {
            j.BeginArray();
            for (const char c : g.SelectionData)
                j.Int(static_cast<uint8_t>(c));
            j.EndArray();
        } else {
            j.Null();
        }
        j.Key("comments").BeginObject().Field("inPercent", static_cast<int>(g.CommentsInPercent));
        j.Key("bands").BeginArray();
        for (const auto& b : options.GroupResults)
            if (b->GroupIndex == g.Index)
                Band(j, *b);
        j.EndArray().EndObject();
        j.Key("questions").BeginArray();
        for (const auto& q : g.Questions)
            WriteQuestion(j, *q);
        j.EndArray();
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    out << '\n';
    return 0;
}
