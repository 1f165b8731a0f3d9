// The textbook container reader and everything the viewer derives from a
// loaded book: trees of both views, start pages, tree state, file lists, safe
// names, search, the tests page, and link parsing of the same bytes. A loaded
// book written again by the fixtures' writer loads as the same book.
#include "fuzz/FuzzSupport.h"
#include "textbook/core/BookLinks.h"
#include "textbook/core/BookPages.h"
#include "textbook/core/BookReader.h"
#include "textbook/core/BookSearch.h"
#include "textbook/core/BookTree.h"
#include "tests/support/ContainerWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using fuzz::Check;

// Walks the node and all its descendants depth first, parsing both of each node's file lists and
// deriving a temporary name for every entry; the results are thrown away, so only the parsing
// itself is exercised.
void VisitFiles(const THTMLDoc& n) {
    for (const BookBlob* list : {&n.Files, &n.Extra})
        for (const PageFile& f : ParseFileList(*list))
            (void)SafeTempFileName(f.FileName);
    for (const auto& c : n.Children)
        VisitFiles(*c);
}

// Copies a loaded node into the writer's form, recursing so the whole subtree is carried;
// StartFlag becomes 1 or 0.
container::Node ToNode(const THTMLDoc& n) {
    container::Node out;
    out.Name = n.Name;
    out.NodeId = n.NodeId;
    out.NodeReserved = n.NodeReserved;
    out.Kind = n.Kind;
    out.Start = n.StartFlag ? 1 : 0;
    out.Html = std::string(n.Html.Data());
    out.FilesBytes = std::string(n.Files.Data());
    out.ExtraBytes = std::string(n.Extra.Data());
    for (const auto& c : n.Children)
        out.Children.push_back(ToNode(*c));
    return out;
}

bool SameNode(const THTMLDoc& a, const THTMLDoc& b) {
    // Child counts are compared here before recursing, so the loop below only pairs children when
    // both sides have the same number.
    if (a.Name != b.Name || a.NodeId != b.NodeId || a.NodeReserved != b.NodeReserved ||
        a.Kind != b.Kind || a.StartFlag != b.StartFlag || a.Html.Data() != b.Html.Data() ||
        a.Files.Data() != b.Files.Data() || a.Extra.Data() != b.Extra.Data() ||
        a.Children.size() != b.Children.size())
        return false;
    for (size_t i = 0; i < a.Children.size(); ++i)
        if (!SameNode(*a.Children[i], *b.Children[i]))
            return false;
    return true;
}

// Header fields come from the header that was read and the rest from the book; the book is
// written, loaded again, and Check aborts the run if loading fails or any field or node differs.
void RoundTrip(const TBook& book, const BookHeader& header) {
    container::Book out;
    out.Version = header.Version;
    out.Title = book.Title;
    out.Authors = header.Authors;
    out.Organisation = header.Organisation;
    out.Email = book.Email;
    out.OrganisationNote = book.OrganisationNote;
    out.Phone = book.Phone;
    out.BookVersion = book.BookVersion;
    out.Description = book.Description;
    out.NoCopy = book.NoCopy;
    out.ColorScheme = book.ColorScheme;
    out.UpdateDate = header.UpdateDate;
    for (size_t i = 0; i < book.Count(); ++i)
        out.Nodes.push_back(ToNode(*book.Items(i)));

    TDocsBook books;
    BookHeader h;
    TMemoryStream stream(container::WriteBook(out));
    Check(LoadBook(books, stream, h));
    const TBook& back = *books.CurrentBook();
    // UpdateDate is compared as raw bytes.
    Check(h.Version == header.Version && h.Authors == header.Authors &&
          h.Organisation == header.Organisation &&
          std::memcmp(&h.UpdateDate, &header.UpdateDate, sizeof h.UpdateDate) == 0);
    Check(back.Title == book.Title && back.Email == book.Email &&
          back.OrganisationNote == book.OrganisationNote && back.Phone == book.Phone &&
          back.BookVersion == book.BookVersion && back.Description == book.Description &&
          back.NoCopy == book.NoCopy && back.ColorScheme == book.ColorScheme &&
          back.Count() == book.Count());
    // Nodes are compared one by one only after the counts matched above, so the indexes stay in
    // range.
    for (size_t i = 0; i < book.Count(); ++i)
        Check(SameNode(*back.Items(i), *book.Items(i)));
}

}  // namespace

// Every input is loaded once; only a book that loads goes through the round trip and the derived
// views, while link parsing runs on every input whatever the load gave.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TDocsBook books;
    BookHeader header;
    TMemoryStream stream(bytes);
    if (LoadBook(books, stream, header)) {
        const TBook& book = *books.CurrentBook();
        RoundTrip(book, header);
        std::vector<TestEntry> tests;
        // The contents tree also collects the book's tests, which the loop at the end looks up by
        // name.
        BookTree contents = BuildBookTree(book, TreeView::Contents, true, &tests);
        SelectStartPage(contents);
        // The raw input is reused as saved tree state, so the state reader meets arbitrary bytes
        // too.
        LoadTreeState(contents, bytes);
        (void)SaveTreeState(contents);
        (void)SearchPage(book.Title, SearchBook(contents, "a"));
        BookTree testsView = BuildBookTree(book, TreeView::Tests, false, nullptr);
        (void)ShowTestsPage(book, nullptr);
        // Index 0 is skipped; the page for no node was already asked for once above.
        for (int i = 1; i < testsView.Count(); ++i)
            (void)ShowTestsPage(book, testsView.Items[static_cast<size_t>(i)].Node);
        for (size_t i = 0; i < book.Count(); ++i)
            VisitFiles(*book.Items(i));
        for (const TestEntry& t : tests)
            (void)FindStartableTests(tests, t.Name);
    }
    (void)ParseLink(bytes);
    (void)ParseLink(bytes, LinkEncoding::Utf8);
    return 0;
}
