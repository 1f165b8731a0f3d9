// The textbook container reader and everything the viewer derives from a
// loaded book: trees of both views, start pages, tree state, file lists, safe
// names, search, the tests page, and link parsing of the same bytes.
#include "textbook/core/BookLinks.h"
#include "textbook/core/BookPages.h"
#include "textbook/core/BookReader.h"
#include "textbook/core/BookSearch.h"
#include "textbook/core/BookTree.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void VisitFiles(const THTMLDoc& n) {
    for (const BookBlob* list : {&n.Files, &n.Extra})
        for (const PageFile& f : ParseFileList(*list))
            (void)SafeTempFileName(f.FileName);
    for (const auto& c : n.Children)
        VisitFiles(*c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TDocsBook books;
    BookHeader header;
    TMemoryStream stream(bytes);
    if (LoadBook(books, stream, header)) {
        const TBook& book = *books.CurrentBook();
        std::vector<TestEntry> tests;
        BookTree contents = BuildBookTree(book, TreeView::Contents, true, &tests);
        SelectStartPage(contents);
        LoadTreeState(contents, bytes);
        (void)SaveTreeState(contents);
        (void)SearchPage(book.Title, SearchBook(contents, "a"));
        BookTree testsView = BuildBookTree(book, TreeView::Tests, false, nullptr);
        (void)ShowTestsPage(book, nullptr);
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
