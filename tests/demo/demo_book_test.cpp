// The demo textbook as the viewer reads it: built from its sources, written as
// a container and read back with the viewer's container reader.

#include "common/Cp1251.h"
#include "common/comtypes.h"
#include "tests/support/ContainerWriter.h"
#include "textbook/core/BookLinks.h"
#include "textbook/core/BookReader.h"
#include "textbook/core/BookSav.h"
#include "tools/demobuilder/DemoSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

struct Demo {
    demo::BuiltBook Built;
    TDocsBook Books;
    BookHeader Header;
    bool Loaded = false;
    std::vector<THTMLDoc*> Nodes;  // every node, depth first
};

void Collect(THTMLDoc* node, std::vector<THTMLDoc*>& out) {
    out.push_back(node);
    for (auto& c : node->Children)
        Collect(c.get(), out);
}

// Built once: the demo is the same for every test here.
const Demo& TheDemo() {
    static const std::unique_ptr<Demo> demo = [] {
        auto d = std::make_unique<Demo>();
        d->Built = demo::BuildBook(DEMO_SOURCES "/book.txt");
        TMemoryStream bytes(container::WriteBook(d->Built.Book));
        d->Loaded = LoadBook(d->Books, bytes, d->Header);
        if (d->Loaded) {
            TBook* book = d->Books.CurrentBook();
            for (size_t i = 0; i < book->Count(); ++i)
                Collect(book->Items(i), d->Nodes);
        }
        return d;
    }();
    return *demo;
}

TEST(DemoBook, LoadsWithOneStartPageAndItsTests) {
    const Demo& d = TheDemo();
    ASSERT_TRUE(d.Loaded);
    EXPECT_EQ(Cp1251ToUtf8(d.Books.CurrentBook()->Title), "Основы информатики");
    int start = 0, pages = 0;
    for (THTMLDoc* n : d.Nodes) {
        start += n->StartFlag;
        if (n->Kind == kNodePage) {
            ++pages;
            EXPECT_NE(n->Html.Data().find("charset=windows-1251"), std::string::npos)
                << Cp1251ToUtf8(n->Name);
        }
    }
    EXPECT_EQ(start, 1);
    EXPECT_GE(pages, 6);
    EXPECT_EQ(d.Built.Tests.size(), 3u);
}

TEST(DemoBook, TestNodesCarryTheBuiltStreamsInTreeOrder) {
    const Demo& d = TheDemo();
    ASSERT_TRUE(d.Loaded);
    std::vector<THTMLDoc*> tests;
    for (THTMLDoc* n : d.Nodes)
        if (n->Kind == kNodeTest)
            tests.push_back(n);
    ASSERT_EQ(tests.size(), d.Built.Tests.size());
    for (size_t i = 0; i < tests.size(); ++i) {
        EXPECT_EQ(Cp1251ToUtf8(tests[i]->Name), d.Built.Tests[i].Name);
        EXPECT_EQ(tests[i]->Extra.Data(), d.Built.Tests[i].Stream);
    }
}

TEST(DemoBook, EveryPageLinkAndPictureResolves) {
    const Demo& d = TheDemo();
    std::set<std::string> targets;  // pages and tests, code page 1251
    for (THTMLDoc* n : d.Nodes)
        if (n->Kind == kNodePage || n->Kind == kNodeTest)
            targets.insert(n->Name);
    int links = 0, pictures = 0;
    for (THTMLDoc* n : d.Nodes) {
        if (n->Kind != kNodePage)
            continue;
        const std::string_view html = n->Html.Data();
        std::set<std::string> files;
        for (const auto& f : ParseFileList(n->Files))
            files.insert(f.FileName);
        for (const std::string attr : {"href=\"", "src=\""}) {
            for (size_t p = html.find(attr); p != std::string::npos; p = html.find(attr, p + 1)) {
                const size_t start = p + attr.size();
                const std::string value(html.substr(start, html.find('"', start) - start));
                if (attr == "src=\"") {
                    ++pictures;
                    EXPECT_TRUE(files.count(value)) << Cp1251ToUtf8(value);
                    continue;
                }
                const LinkCommand link = ParseLink(value + "/");
                ASSERT_EQ(link.Kind, LinkKind::Open) << Cp1251ToUtf8(value);
                ++links;
                EXPECT_TRUE(targets.count(link.Target))
                    << Cp1251ToUtf8(n->Name) << " -> " << Cp1251ToUtf8(link.Target);
            }
        }
    }
    EXPECT_GT(links, 0);
    EXPECT_GT(pictures, 0);
}

}  // namespace
