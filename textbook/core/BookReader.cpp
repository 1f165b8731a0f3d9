#include "textbook/core/BookReader.h"
#include "common/comtypes.h"

#include "common/Cp1251.h"
#include "common/Log.h"
#include "common/WarningTally.h"

#include <exception>

namespace {

// Blobs of the container read like its strings: a length of 0 or less is empty.
// The blob views the container's bytes where they stand.
BookBlob ReadBlob(ByteCursor& reader, const BookBlob& container, const char* field) {
    return container.Part(reader.StrView(field));
}

// ReadNode, with the nodes cut short counted over the whole reading: a
// container can hold one that fails after another.
void ReadNodeCounted(THTMLDoc& node, ByteCursor& reader, const BookBlob& container,
                     int32_t version, int depth, WarningTally& cutShort) {
    try {
        node.Name = reader.Text("node name");
        node.NodeId = reader.Int("node id");
        node.NodeReserved = reader.Int("node reserved");
        node.Kind = reader.Int("node kind");
        node.StartFlag = reader.Byte("start flag") == 1;
        node.Html = ReadBlob(reader, container, "page HTML");
        node.Files = ReadBlob(reader, container, "page files");
        if (version > 1)
            node.Extra = ReadBlob(reader, container, "extra block");
        const int32_t childCount = reader.Int("child count");
        node.FreeChildren();
        for (int32_t i = 0; i < childCount; ++i) {
            // A node takes more than zero bytes: past the end there is none, so
            // a count that the container cannot hold ends here.
            if (reader.AtEnd())
                break;
            if (depth + 1 > kMaxNodeDepth)
                throw ContainerError("nodes nested too deep");
            THTMLDoc& child = *node.Children.emplace_back(std::make_unique<THTMLDoc>());
            ReadNodeCounted(child, reader, container, version, depth + 1, cutShort);
        }
    } catch (const std::exception& e) {
        // The node keeps what was read; the caller goes on with its next node.
        cutShort.Add(e.what());
    }
}

}  // namespace

void ReadNode(THTMLDoc& node, ByteCursor& reader, const BookBlob& container, int32_t version,
              int depth) {
    WarningTally cutShort("ReadNode", "nodes cut short");
    ReadNodeCounted(node, reader, container, version, depth, cutShort);
}

bool LoadBook(TDocsBook& books, TStream& stream, BookHeader& header) {
    std::string bytes;
    try {
        stream.Seek(0);
        const int64_t size = stream.Size();
        if (size > 0) {
            bytes.resize(static_cast<size_t>(size));
            bytes.resize(stream.Read(bytes.data(), bytes.size()));
        }
    } catch (const std::exception& e) {
        // Refused like a container that cannot be read: no book.
        LogWarning("LoadBook", std::string("the container cannot be read: ") + e.what());
        return false;
    }
    return LoadBook(books, BookBlob(std::move(bytes)), header);
}

bool LoadBook(TDocsBook& books, const BookBlob& container, BookHeader& header) {
    TBook& book = *books.AddBook();
    try {
        ByteCursor reader(container.Data());
        BookHeader h;
        h.Version = reader.Int("container version");
        if (h.Version > 3) {
            books.RemoveCurrent();
            return false;
        }
        reader.Skip(18, "notice");
        book.Title = reader.Text("title");
        h.Authors = reader.Text("authors");
        h.Organisation = reader.Text("organisation");
        reader.BlobView("skipped block");
        if (h.Version >= 2) {
            book.Email = reader.Text("email");
            book.OrganisationNote = reader.Text("organisation note");
            book.Phone = reader.Text("phone");
            book.BookVersion = reader.Text("book version");
            book.Description = reader.Text("description");
        }
        if (h.Version >= 3) {
            book.NoCopy = reader.Byte("no-copy flag");
            book.ColorScheme = reader.Byte("colour scheme");
        }
        h.UpdateDate = reader.Double("update date");
        const int32_t nodeCount = reader.Int("node count");
        WarningTally cutShort("ReadNode", "nodes cut short");
        for (int32_t i = 0; i < nodeCount; ++i) {
            if (reader.AtEnd())
                break;
            ReadNodeCounted(*book.Add(), reader, container, h.Version, 0, cutShort);
        }
        header = std::move(h);
        return true;
    } catch (const std::exception& e) {
        LogWarning("LoadBook", std::string("the container is refused: ") + e.what());
        books.RemoveCurrent();
        return false;
    }
}

std::vector<PageFile> ParseFileList(const BookBlob& blob) {
    std::vector<PageFile> files;
    ByteCursor reader(blob.Data());
    while (!reader.AtEnd()) {
        try {
            PageFile f;
            f.FileName = reader.Text("file name");
            f.FileData = ReadBlob(reader, blob, "file data");
            files.push_back(std::move(f));
        } catch (const std::exception& e) {
            LogWarning("ParseFileList", std::string("file list cut short: ") + e.what());
            break;
        }
    }
    return files;
}

namespace {
// The files the viewer keeps in its pages folder beside the books' files: its
// tree state, which it reads back, and its generated page. The programs and
// the testing module's files live in folders of their own, and the page files
// take a name no book file can have.
constexpr std::string_view kReservedNames[] = {"tree.cfg", "seektmp.htm"};
}  // namespace

// The colon keeps every book file away from the page files: SafeTempFileName
// refuses it in a file's name.
constexpr std::string_view kPageFileHead = "tmp:", kPageFileTail = ".htm";

std::string PageFileName(int item) {
    return std::string(kPageFileHead) + std::to_string(item) + std::string(kPageFileTail);
}

int PageFileItem(std::string_view fileName) {
    const std::string lower = AnsiLowerCase(fileName);
    constexpr std::string_view head = kPageFileHead, tail = kPageFileTail;
    if (lower.size() <= head.size() + tail.size() || !lower.starts_with(head) ||
        !lower.ends_with(tail))
        return -1;
    const std::string_view digits(lower.data() + head.size(),
                                  lower.size() - head.size() - tail.size());
    // Written as PageFileName writes it: no sign, no leading zero, an int.
    if (digits.size() > 9 || (digits.size() > 1 && digits[0] == '0'))
        return -1;
    int item = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        item = item * 10 + (c - '0');
    }
    return item;
}

std::string SafeTempFileName(std::string_view cp1251Name) {
    if (cp1251Name.empty() || cp1251Name == "." || cp1251Name == "..")
        return {};
    const std::string lower = AnsiLowerCase(cp1251Name);
    for (const std::string_view reserved : kReservedNames)
        if (lower == reserved)
            return {};
    for (const char c : cp1251Name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':')
            return {};
    }
    return Cp1251ToUtf8(cp1251Name);
}

void ExtractPageFiles(const THTMLDoc& node, const std::string& tempFolder,
                      std::vector<std::string>& tempFiles) {
    // A list of zeros is an empty name every eight bytes.
    WarningTally refused("ExtractPageFiles", "page files with a name not allowed skipped");
    WarningTally unwritten("ExtractPageFiles", "page files not written");
    for (const BookBlob* list : {&node.Files, &node.Extra}) {
        if (list->Empty())
            continue;
        for (const PageFile& f : ParseFileList(*list)) {
            const std::string name = SafeTempFileName(f.FileName);
            if (name.empty()) {
                refused.Add([&] { return "\"" + Cp1251ToUtf8(f.FileName) + "\""; });
                continue;
            }
            const std::string target = JoinPath(tempFolder, name);
            try {
                // Replaced whole: a reader of the folder never sees half a
                // file. A working copy, written again each time the page is
                // shown: waiting for the disk would only slow the page down.
                WriteWholeFile(target, f.FileData.Data(), Durability::Temporary);
            } catch (const std::exception& e) {
                unwritten.Add([&] { return target + ": " + e.what(); });
            }
            tempFiles.push_back(target);
        }
    }
}
