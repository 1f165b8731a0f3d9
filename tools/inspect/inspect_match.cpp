#include "tools/inspect/Inspect.h"
#include "tools/inspect/Json.h"

#include "common/Cp1251.h"
#include "testing/core/Patterns.h"

#include <charconv>

// inspect match MODE LINE TEXT: one typed text against one pattern line, as the
// live scoring evaluates it.
int InspectMatch(const InspectArgs& args, std::ostream& out) {
    if (args.size() != 3)
        return 2;
    const std::string& modeText = args[0];
    unsigned mode = 0;
    const auto [end, ec] = std::from_chars(modeText.data(), modeText.data() + modeText.size(), mode);
    if (ec != std::errc() || end != modeText.data() + modeText.size() || mode > 255)
        return 2;
    const auto patternMode = static_cast<uint8_t>(mode);
    const std::string line = Utf8ToCp1251(args[1]);
    const std::string text = Utf8ToCp1251(args[2]);

    JsonWriter j(out);
    j.BeginObject()
        .Field("match", MatchAnswerPattern(text, line, patternMode))
        .Field("normalText", Cp1251ToUtf8(NormalizeAnswerText(text)))
        .Field("display", Cp1251ToUtf8(FormatAnswerPattern(line, patternMode)))
        .EndObject();
    out << '\n';
    return 0;
}
