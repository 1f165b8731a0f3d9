#include "common/ByteCursor.h"
#include "common/Cp1251.h"
#include "common/Tbzip2.h"
#include "testing/core/RemoteTree.h"
#include "tools/inspect/Inspect.h"
#include "tools/inspect/Json.h"

// inspect remote-tree FILE: a server's "tree.bin" as received, read as the remote
// client reads it before it shows the chooser.
int InspectRemoteTree(const InspectArgs& args, std::ostream& out) {
    if (args.size() != 1)
        return 2;
    std::string bytes;
    if (!InspectReadFile(args[0], bytes))
        return InspectRefuse(out, "cannot read file");
    UnpackedFile unpacked;
    RemoteTree tree;
    try {
        unpacked = UnpackServerFile(std::move(bytes));
        tree = ReadTreeFile(unpacked.Content);
    } catch (const Bzip2Error& e) {
        return InspectRefuse(out, std::string("not a packed tree: ") + e.what());
    } catch (const ByteFormatError& e) {
        return InspectRefuse(out, e.what());
    } catch (const RemoteTreeError& e) {
        return InspectRefuse(out, e.what());
    }

    JsonWriter j(out);
    j.BeginObject()
        .Field("size", static_cast<int64_t>(unpacked.Size))
        .Field("checksum", static_cast<int64_t>(unpacked.Checksum));
    j.Key("nodes").BeginArray();
    for (size_t n = 0; n < tree.Nodes.size(); ++n) {
        const RemoteNode& node = tree.Nodes[n];
        j.BeginObject()
            .Field("caption", Cp1251ToUtf8(node.Caption))
            .Field("level", node.Level)
            .Field("image", node.Image);
        j.Key("item");
        if (const TLeaf* leaf = tree.LeafOf(static_cast<int>(n))) {
            j.BeginObject()
                .Field("ordinal", static_cast<int64_t>(leaf->Ordinal))
                .Field("itemId", static_cast<int64_t>(leaf->ItemId))
                .Field("itemType", static_cast<int>(leaf->ItemType))
                .Field("title", Cp1251ToUtf8(leaf->Title))
                .Field("fullName", Cp1251ToUtf8(leaf->FullName))
                .Field("mode", static_cast<int>(leaf->Mode))
                .Field("expired", static_cast<int>(leaf->Expired))
                .Field("questionCount", static_cast<int64_t>(leaf->QuestionCount))
                .Field("totalMinutes", static_cast<int64_t>(leaf->TotalMinutes))
                .Field("sizeBytes", static_cast<int64_t>(leaf->SizeBytes))
                .Field("sectionNames", Cp1251ToUtf8(leaf->SectionNames))
                .Field("sectionQuestionCounts", Cp1251ToUtf8(leaf->SectionQuestionCounts))
                .EndObject();
        } else {
            j.Null();
        }
        j.EndObject();
    }
    j.EndArray().EndObject();
    out << '\n';
    return 0;
}
