#include "common/Rtf.h"
#include "common/Tbzip2.h"
#include "tools/inspect/Inspect.h"
#include "tools/inspect/Json.h"

// inspect rtf FILE [--bz2]: the plain text and the shape of a rich-text document.
int InspectRtf(const InspectArgs& args, std::ostream& out) {
    std::string path;
    bool bz2 = false;
    for (const std::string& a : args) {
        if (a == "--bz2")
            bz2 = true;
        else if (path.empty())
            path = a;
        else
            return 2;
    }
    if (path.empty())
        return 2;
    std::string bytes;
    if (!InspectReadFile(path, bytes))
        return InspectRefuse(out, "cannot read file");
    if (bz2) {
        try {
            bytes = Tbzip2::Decompress(bytes);
        } catch (const Bzip2Error& e) {
            return InspectRefuse(out, "bzip2", e.what());
        }
    }
    RtfDocument doc;
    try {
        doc = ReadRtf(bytes);
    } catch (const RtfError& e) {
        return InspectRefuse(out, e.what());
    }
    JsonWriter j(out);
    j.BeginObject()
        .Field("text", doc.PlainText())
        .Key("paragraphs").UInt(doc.ParagraphCount())
        .Key("tables").UInt(doc.TableCount())
        .Key("pictures").UInt(doc.PictureCount())
        .EndObject();
    out << '\n';
    return 0;
}
