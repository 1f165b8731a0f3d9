/*
 * Serves the book sub-command. It reads a textbook container, or a program file carrying one as
 * its BOOK resource, loads it with LoadBook and prints the header, the book's fields and the node
 * tree as one JSON object. Text fields go from code page 1251 to UTF-8. Page HTML, attached files
 * and extra data are shown only by size and CRC-32.
 */
#include "common/CRCUnit.h"
#include "common/Cp1251.h"
#include "common/HandOff.h"
#include "common/ResBundle.h"
#include "textbook/core/BookReader.h"
#include "tools/inspect/Inspect.h"
#include "tools/inspect/Json.h"

namespace {

// Declared ahead because WriteNode and WriteNodes call each other.
void WriteNodes(JsonWriter& j, const std::vector<std::unique_ptr<THTMLDoc>>& nodes);

// Each node object ends with its children array, which WriteNodes fills by calling back into
// WriteNode, so the output nests as deep as the tree.
void WriteNode(JsonWriter& j, const THTMLDoc& n) {
    j.BeginObject()
        .Field("name", Cp1251ToUtf8(n.Name))
        .Field("nodeId", n.NodeId)
        .Field("nodeReserved", n.NodeReserved)
        .Field("kind", n.Kind)
        .Field("start", n.StartFlag)
        .Field("htmlSize", int64_t(n.Html.Size()))
        .Field("htmlCrc", Crc32(n.Html.Data()));
    j.Key("files").BeginArray();
    // Each file that ParseFileList yields from n.Files is listed by its name, size and CRC.
    for (const PageFile& f : ParseFileList(n.Files))
        j.BeginObject()
            .Field("name", Cp1251ToUtf8(f.FileName))
            .Field("size", f.FileData.Size())
            .Field("crc", Crc32(f.FileData.Data()))
            .EndObject();
    j.EndArray();
    j.Field("extraSize", int64_t(n.Extra.Size())).Field("extraCrc", Crc32(n.Extra.Data()));
    j.Key("children");
    WriteNodes(j, n.Children);
    j.EndObject();
}

void WriteNodes(JsonWriter& j, const std::vector<std::unique_ptr<THTMLDoc>>& nodes) {
    j.BeginArray();
    for (const auto& n : nodes)
        WriteNode(j, *n);
    j.EndArray();
}

}  // namespace

int InspectBook(const InspectArgs& args, std::ostream& out) {
    // Exactly one argument, the file path, is accepted; anything else returns 2 for usage.
    if (args.size() != 1)
        return 2;
    std::string bytes;
    if (!InspectReadFile(args[0], bytes))
        return InspectRefuse(out, "cannot read the file");
    // A program file carries its textbook as the "BOOK" resource.
    const ResourceDirectory dir = ParseResourceDirectory(bytes);
    if (const ResourceEntry* e = dir.Find(RT_RCDATA_TYPE, handoff::kBookResource)) {
        // Testing size against the length minus the offset, once the offset is known to be in
        // range, keeps offset plus size from overflowing.
        if (e->offset > bytes.size() || e->size > bytes.size() - e->offset)
            return InspectRefuse(out, "the BOOK resource lies outside the file");
        bytes = bytes.substr(static_cast<size_t>(e->offset), static_cast<size_t>(e->size));
    } else if (!dir.entries.empty()) {
        return InspectRefuse(out, "the program file carries no BOOK resource");
    }

    TDocsBook books;
    BookHeader header;
    TMemoryStream stream(std::move(bytes));
    if (!LoadBook(books, stream, header))
        return InspectRefuse(out, "not a readable textbook container (version above 3 or a damaged header)");
    const TBook& b = *books.CurrentBook();
    JsonWriter j(out);
    j.BeginObject()
        .Field("version", header.Version)
        .Field("title", Cp1251ToUtf8(b.Title))
        .Field("authors", Cp1251ToUtf8(header.Authors))
        .Field("organisation", Cp1251ToUtf8(header.Organisation))
        .Field("email", Cp1251ToUtf8(b.Email))
        .Field("organisationNote", Cp1251ToUtf8(b.OrganisationNote))
        .Field("phone", Cp1251ToUtf8(b.Phone))
        .Field("bookVersion", Cp1251ToUtf8(b.BookVersion))
        .Field("description", Cp1251ToUtf8(b.Description))
        .Field("noCopy", int(b.NoCopy))
        .Field("colorScheme", int(b.ColorScheme))
        .Field("updateDate", header.UpdateDate);
    j.Key("nodes").BeginArray();
    // Top-level nodes come from the book by index, and their subtrees follow through WriteNode.
    for (size_t i = 0; i < b.Count(); ++i)
        WriteNode(j, *b.Items(i));
    j.EndArray();
    j.EndObject();
    out << '\n';
    return 0;
}
