#include "tools/testserver/ServerCatalog.h"

#include "common/ByteCursor.h"
#include "common/Cp1251.h"
#include "common/DateUtil.h"
#include "common/Log.h"
#include "common/comtypes.h"
#include "testing/core/Selection.h"
#include "testing/core/TestStream.h"
#include "textbook/core/BookReader.h"

#include <algorithm>
#include <set>

namespace fs = std::filesystem;

namespace {

const std::set<std::string> kOwnFolders{"template", "info", "update", "inbox"};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

enum class FileKind { Other, Test, Textbook };

FileKind KindOf(const fs::path& p) {
    const std::string ext = Lower(p.extension().string());
    if (ext == ".lts")
        return FileKind::Test;
    if (ext == ".qbx" || ext == ".book")
        return FileKind::Textbook;
    return FileKind::Other;
}

// A tree caption keeps its line: no line breaks, no zero bytes, no leading
// blanks (they would read as levels).
std::string TreeCaption(std::string_view cp1251) {
    std::string s(cp1251);
    for (char& c : s)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    const size_t start = s.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : s.substr(start);
}

std::string FileNameCp1251(const fs::path& p) { return Utf8ToCp1251(p.filename().string()); }

int32_t FileSizeOf(const fs::path& p) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    if (ec) {
        LogWarning("testserver", "cannot take the size of " + p.string() + ": " + ec.message());
        return 0;
    }
    return n > uintmax_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += "\r\n";
        out += lines[i];
    }
    return out;
}

TLeaf DescribeTest(const fs::path& file) {
    TMemoryStream stream(ReadWholeFile(file.string()));
    TestStreamReader reader(stream);
    TestHeader header;
    TestOptions options;
    reader.ReadHeader(header, options);
    TLeaf leaf;
    leaf.Kind = 0;
    leaf.ItemType = kRemoteItemTest;
    leaf.Title = TreeCaption(header.Title);
    if (leaf.Title.empty())
        leaf.Title = Utf8ToCp1251(file.stem().string());
    leaf.FullName = leaf.Title;
    leaf.Mode = static_cast<uint8_t>(header.Mode >= 0 && header.Mode <= 255 ? header.Mode : 255);
    leaf.Expired = options.CheckValidityPeriod == 1 && header.Mode == 0 &&
                           !InsideValidityPeriod(header.PeriodStart, header.PeriodEnd, Now())
                       ? 1
                       : 0;
    leaf.TotalMinutes = header.TotalMinutes;
    leaf.SizeBytes = FileSizeOf(file);
    std::vector<std::string> names;
    std::vector<std::string> counts;
    for (int32_t g = 1; g <= header.GroupCount; ++g) {
        TestGroup group;
        reader.ReadGroup(g, header, options, group);
        int32_t asked = 0;
        for (const auto& q : SelectGroupQuestions(group, false))
            if (q->ParentId == 0)
                ++asked;
        leaf.QuestionCount += asked;
        names.push_back(TreeCaption(group.SectionName));
        counts.push_back(std::to_string(asked));
    }
    if (!names.empty()) {
        leaf.SectionNames = Joined(names);
        leaf.SectionQuestionCounts = Joined(counts);
    }
    return leaf;
}

TLeaf DescribeTextbook(const fs::path& file) {
    TMemoryStream stream(ReadWholeFile(file.string()));
    TDocsBook books;
    BookHeader header;
    if (!LoadBook(books, stream, header) || !books.CurrentBook())
        throw std::runtime_error("not a textbook container");
    const TBook& book = *books.CurrentBook();
    TLeaf leaf;
    leaf.Kind = 0;
    leaf.ItemType = kRemoteItemTextbook;
    leaf.Title = TreeCaption(book.Title);
    if (leaf.Title.empty())
        leaf.Title = Utf8ToCp1251(file.stem().string());
    leaf.FullName = book.Description.empty() ? leaf.Title : std::string(CutAtZero(book.Description));
    leaf.SizeBytes = FileSizeOf(file);
    return leaf;
}

std::vector<fs::directory_entry> SortedEntries(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    for (const auto& e : fs::directory_iterator(folder))
        entries.push_back(e);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    return entries;
}

struct TreeBuild {
    std::vector<TreeLine> Lines;
    std::vector<TLeaf> Records;
    std::vector<ServedItem> Items;
};

void AddFolder(const fs::path& folder, int level, bool top, TreeBuild& out) {
    const std::vector<fs::directory_entry> entries = SortedEntries(folder);
    for (const auto& e : entries) {
        std::error_code ec;
        if (!e.is_directory(ec) || (top && kOwnFolders.count(e.path().filename().string())))
            continue;
        TLeaf group;
        group.Kind = 1;
        group.Title = TreeCaption(FileNameCp1251(e.path()));
        out.Lines.push_back({level, group.Title});
        out.Records.push_back(group);
        AddFolder(e.path(), level + 1, false, out);
    }
    for (const auto& e : entries) {
        std::error_code ec;
        if (!e.is_regular_file(ec))
            continue;
        const FileKind kind = KindOf(e.path());
        if (kind == FileKind::Other)
            continue;
        TLeaf leaf;
        try {
            leaf = kind == FileKind::Test ? DescribeTest(e.path()) : DescribeTextbook(e.path());
        } catch (...) {
            LogWarning("testserver", "left out of the tree: " + e.path().string() + ": " + CurrentExceptionText());
            continue;
        }
        leaf.ItemId = static_cast<int32_t>(out.Items.size()) + 1;
        leaf.Ordinal = static_cast<int32_t>(out.Items.size());
        out.Lines.push_back({level, leaf.Title});
        out.Records.push_back(leaf);
        out.Items.push_back({e.path(), leaf});
    }
}

std::string ReadOptional(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec))
        return {};
    return ReadWholeFile(file.string());
}

}  // namespace

ServerCatalog BuildServerCatalog(const fs::path& root) {
    ServerCatalog c;
    TreeBuild tree;
    AddFolder(root, 0, true, tree);
    c.Items = std::move(tree.Items);
    c.TreeContent = WriteTreeFile(WriteTreeText(tree.Lines), WriteNodeBlock(tree.Records));
    c.TreePacked = PackServerFile(c.TreeContent, kServerPackedHead);

    const fs::path templ = root / "template";
    RemoteTemplate t;
    t.Layout = ReadOptional(templ / "rcfg.cf2");
    t.List1 = ReadOptional(templ / "spr1.dat");
    t.List2 = ReadOptional(templ / "spr2.dat");
    t.Users = ReadOptional(templ / "users21.dat");
    t.List4 = ReadOptional(templ / "spr4.dat");
    c.TemplatePacked = PackServerFile(WriteRemoteTemplate(t), kServerPackedHead);

    // The checksums the client computes after it has put its own head back.
    std::string tree10 = c.TreePacked;
    RestorePackedHead(tree10);
    std::string templ10 = c.TemplatePacked;
    RestorePackedHead(templ10);
    c.SizeInfo.TreeSize = static_cast<int32_t>(c.TreePacked.size());
    c.SizeInfo.TreeChecksum = PackedChecksum(tree10);
    c.SizeInfo.ServerVersion = kRemoteServerVersion;
    c.SizeInfo.TemplateChecksum = PackedChecksum(templ10);

    const fs::path info = root / "info";
    std::error_code ec;
    if (fs::is_directory(info, ec)) {
        ByteWriter w(c.InfoIndex);
        for (const auto& e : SortedEntries(info)) {
            std::error_code fe;
            if (!e.is_regular_file(fe))
                continue;
            w.Str(FileNameCp1251(e.path()), "information file name");
            c.InfoFiles.push_back(e.path());
        }
    }

    const fs::path update = root / "update" / "update.bin";
    if (fs::is_regular_file(update, ec))
        c.UpdateFile = update;
    const fs::path signature = root / "update" / "update.bin.sig";
    if (fs::is_regular_file(signature, ec))
        c.UpdateSignature = signature;
    return c;
}

std::string ReadServedPackage(const ServedItem& item, uint8_t key) {
    return ScrambleTestPackage(ReadWholeFile(item.File.string()), key);
}
