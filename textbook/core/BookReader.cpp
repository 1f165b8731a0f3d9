#include "textbook/core/BookReader.h"
#include "common/comtypes.h"

#include "common/Cp1251.h"
#include "common/HandOff.h"

#include <cstring>
#include <exception>

int32_t ContainerReader::ReadInt() {
    const std::string_view b = Take(4);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(b[0])) |
                                static_cast<uint32_t>(static_cast<uint8_t>(b[1])) << 8 |
                                static_cast<uint32_t>(static_cast<uint8_t>(b[2])) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(b[3])) << 24);
}

uint8_t ContainerReader::ReadByte() { return static_cast<uint8_t>(Take(1)[0]); }

double ContainerReader::ReadDouble() {
    const std::string_view b = Take(8);
    uint64_t u = 0;
    for (int i = 7; i >= 0; --i)
        u = (u << 8) | static_cast<uint8_t>(b[static_cast<size_t>(i)]);
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

void ContainerReader::Skip(int64_t n) { Take(n); }

std::string ContainerReader::ReadBlob() {
    const int32_t n = ReadInt();
    if (n <= 0)
        return {};
    return std::string(Take(n));
}

std::string ContainerReader::ReadStr() {
    std::string s = ReadBlob();
    const size_t zero = s.find('\0');
    if (zero != std::string::npos)
        s.resize(zero);
    return s;
}

std::string_view ContainerReader::Take(int64_t n) {
    if (n < 0 || static_cast<uint64_t>(n) > Remaining()) {
        pos_ = bytes_.size();
        throw ContainerError("container ends inside a field");
    }
    const std::string_view part = bytes_.substr(pos_, static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    return part;
}

void ReadNode(THTMLDoc& node, ContainerReader& reader, int32_t version, int depth) {
    try {
        node.Name = reader.ReadStr();
        node.NodeId = reader.ReadInt();
        node.NodeReserved = reader.ReadInt();
        node.Kind = reader.ReadInt();
        node.StartFlag = reader.ReadByte() == 1;
        node.Html = TMemoryStream(reader.ReadBlob());
        node.Files = TMemoryStream(reader.ReadBlob());
        if (version > 1)
            node.Extra = TMemoryStream(reader.ReadBlob());
        const int32_t childCount = reader.ReadInt();
        node.FreeChildren();
        for (int32_t i = 0; i < childCount; ++i) {
            // A node takes more than zero bytes: past the end there is none, so
            // a count that the container cannot hold ends here.
            if (reader.AtEnd())
                break;
            if (depth + 1 > kMaxNodeDepth)
                throw ContainerError("nodes nested too deep");
            THTMLDoc& child = *node.Children.emplace_back(std::make_unique<THTMLDoc>());
            ReadNode(child, reader, version, depth + 1);
        }
    } catch (const std::exception&) {
        // The node keeps what was read; the caller goes on with its next node.
    }
}

bool LoadBook(TDocsBook& books, TStream& stream, BookHeader& header) {
    TBook& book = *books.AddBook();
    try {
        // A memory stream is read in place: a book may be tens of megabytes.
        std::string bytes;
        std::string_view view;
        if (const auto* memory = dynamic_cast<const TMemoryStream*>(&stream)) {
            view = memory->Data();
        } else {
            stream.Seek(0);
            const int64_t size = stream.Size();
            if (size > 0) {
                bytes.resize(static_cast<size_t>(size));
                bytes.resize(stream.Read(bytes.data(), bytes.size()));
            }
            view = bytes;
        }
        ContainerReader reader(view);
        BookHeader h;
        h.Version = reader.ReadInt();
        if (h.Version > 3) {
            books.RemoveCurrent();
            return false;
        }
        reader.Skip(18);
        book.Title = reader.ReadStr();
        h.Authors = reader.ReadStr();
        h.Organisation = reader.ReadStr();
        reader.Skip(reader.ReadInt());
        if (h.Version >= 2) {
            book.Email = reader.ReadStr();
            book.OrganisationNote = reader.ReadStr();
            book.Phone = reader.ReadStr();
            book.BookVersion = reader.ReadStr();
            book.Description = reader.ReadStr();
        }
        if (h.Version >= 3) {
            book.NoCopy = reader.ReadByte();
            book.ColorScheme = reader.ReadByte();
        }
        h.UpdateDate = reader.ReadDouble();
        const int32_t nodeCount = reader.ReadInt();
        for (int32_t i = 0; i < nodeCount; ++i) {
            if (reader.AtEnd())
                break;
            ReadNode(*book.Add(), reader, h.Version, 0);
        }
        header = std::move(h);
        return true;
    } catch (const std::exception&) {
        books.RemoveCurrent();
        return false;
    }
}

std::vector<PageFile> ParseFileList(std::string_view blob) {
    std::vector<PageFile> files;
    ContainerReader reader(blob);
    while (!reader.AtEnd()) {
        try {
            PageFile f;
            f.FileName = reader.ReadStr();
            f.FileData = reader.ReadBlob();
            files.push_back(std::move(f));
        } catch (const std::exception&) {
            break;
        }
    }
    return files;
}

namespace {
// Files of the viewer and the testing module in the temp folder: a page file of
// that name would replace a program that is started later, or the viewer's state.
constexpr std::string_view kReservedNames[] = {
    handoff::kTestingModuleFile,      handoff::kReportLibraryFile,
    handoff::kBzip2LibraryFile,       handoff::kAboutFile,
    handoff::kResultBaseFile,         "tree.cfg",
    "tmp.htm",                        "linktmp.htm",
    "seektmp.htm",                    handoff::kRegistrationLayoutFile,
    handoff::kExamineesFile,          handoff::kRemoteLayoutFile,
    handoff::kPersonalResultFile,     handoff::kUploadBodyFile,
    handoff::kResultBaseQuestionsFile, handoff::kResultBaseGroupsFile};
}  // namespace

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
    for (const TMemoryStream* list : {&node.Files, &node.Extra}) {
        if (list->Size() == 0)
            continue;
        for (const PageFile& f : ParseFileList(list->Data())) {
            const std::string name = SafeTempFileName(f.FileName);
            if (name.empty())
                continue;
            const std::string target = JoinPath(tempFolder, name);
            try {
                // Replaced whole: a reader of the folder never sees half a file.
                WriteWholeFile(target, f.FileData);
            } catch (const std::exception&) {
            }
            tempFiles.push_back(target);
        }
    }
}
