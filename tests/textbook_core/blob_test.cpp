// The book's nodes view the container's bytes instead of copying them; these
// tests pin down who keeps those bytes alive.
#include "tests/support/ContainerWriter.h"
#include "textbook/core/BookReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// Container bytes whose release is noted.
struct Watched {
    // Set by the deleter of the shared string, so a test can see the moment the last owner of the
    // bytes lets go.
    bool released = false;
    // Used only for address comparisons with Inside, to tell whether node data lies in the
    // container's range.
    std::string_view bytes;
    // The test's own hold on the bytes; tests reset it after loading so that only the book can
    // keep them alive.
    BookBlob blob;
};

std::unique_ptr<Watched> Watch(std::string bytes) {
    auto w = std::make_unique<Watched>();
    // The deleter captures a pointer into the heap-allocated Watched, which does not move when the
    // unique_ptr is returned, so the flag stays valid.
    bool* flag = &w->released;
    std::shared_ptr<const std::string> owner(new std::string(std::move(bytes)),
                                             [flag](const std::string* p) {
                                                 *flag = true;
                                                 delete p;
                                             });
    // owner itself goes out of scope at return, which leaves blob as the test's only reference to
    // the string.
    w->bytes = *owner;
    w->blob = BookBlob(owner, *owner);
    return w;
}

// True when part's whole range, end included, lies within whole. std::less_equal gives a total
// order on pointers even across unrelated buffers, where the built-in <= is unspecified.
bool Inside(std::string_view part, std::string_view whole) {
    const std::less_equal<const char*> le;
    return le(whole.data(), part.data()) &&
           le(part.data() + part.size(), whole.data() + whole.size());
}

container::Book TwoPagesAndATest() {
    container::Book b;
    // Version 3, so the test node's Extra stream is written; at version 1 it would come back
    // empty.
    b.Version = 3;
    b.Title = "T";
    container::Node page = container::Page("P1", "<p>one</p>");
    page.Files = {{"a.gif", "GIF89a-a"}, {"b.gif", "GIF89a-b"}};
    b.Nodes = {page, container::Section("S", {container::Page("P2", "<p>two</p>"),
                                              container::TestNode("Quiz", "test stream")})};
    return b;
}

TEST(BookBytes, PagesViewTheContainerAndKeepItAlive) {
    auto w = Watch(container::WriteBook(TwoPagesAndATest()));
    TDocsBook books;
    BookHeader header;
    ASSERT_TRUE(LoadBook(books, w->blob, header));
    // The caller lets go of its bytes: the book alone holds them now.
    w->blob = BookBlob();
    ASSERT_FALSE(w->released);
    const TBook& book = *books.CurrentBook();
    const THTMLDoc& p1 = *book.Items(0);
    // Items(1) is section S, and its second child is the test node Quiz.
    const THTMLDoc& quiz = *book.Items(1)->Children[1];
    EXPECT_EQ(p1.Html.Data(), "<p>one</p>");
    EXPECT_EQ(quiz.Extra.Data(), "test stream");
    // Html, Files and Extra must each point into the watched buffer, which shows the loader made
    // views rather than copies.
    for (const BookBlob* b : {&p1.Html, &p1.Files, &quiz.Extra})
        EXPECT_TRUE(Inside(b->Data(), w->bytes)) << "a node's bytes were copied";
    const auto files = ParseFileList(p1.Files);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(Inside(files[1].FileData.Data(), w->bytes));

    // A test stream taken out for the hand-off outlives the book.
    const BookBlob handedOn = quiz.Extra;
    books.RemoveCurrent();
    EXPECT_FALSE(w->released);
    EXPECT_EQ(handedOn.Data(), "test stream");
}

TEST(BookBytes, ReleasedWithTheLastNode) {
    struct Case {
        const char* name;
        std::function<void(TDocsBook&)> drop;
    };
    // Both ways of dropping the nodes must release the bytes once no other blob refers to them.
    const Case cases[] = {
        {"book removed", [](TDocsBook& b) { b.RemoveCurrent(); }},
        {"book cleared", [](TDocsBook& b) { ClearBook(*b.CurrentBook()); }},
    };
    for (const Case& c : cases) {
        auto w = Watch(container::WriteBook(TwoPagesAndATest()));
        TDocsBook books;
        BookHeader header;
        ASSERT_TRUE(LoadBook(books, w->blob, header)) << c.name;
        // Drops the test's hold, so the book's nodes are the last owners.
        w->blob = BookBlob();
        c.drop(books);
        EXPECT_TRUE(w->released) << c.name;
    }
}

// A refused or cut container leaves nothing that pins its bytes.
TEST(BookBytes, ARefusedContainerIsNotKept) {
    container::Book v4 = TwoPagesAndATest();
    v4.Version = 4;
    const std::string whole = container::WriteBook(TwoPagesAndATest());
    // One container has a version above 3 and the other is cut to ten bytes, so both loads fail.
    const std::string cases[] = {container::WriteBook(v4), whole.substr(0, 10)};
    for (const std::string& bytes : cases) {
        auto w = Watch(bytes);
        TDocsBook books;
        BookHeader header;
        EXPECT_FALSE(LoadBook(books, w->blob, header));
        w->blob = BookBlob();
        // Once the test's blob is reset, the release shows that LoadBook kept no reference to the
        // refused bytes.
        EXPECT_TRUE(w->released) << bytes.size() << " bytes";
        EXPECT_EQ(books.CurrentBook(), nullptr);
    }
}

// A book read from a stream owns its bytes: the stream may change or go.
TEST(BookBytes, AStreamMayGoAfterTheLoad) {
    TDocsBook books;
    BookHeader header;
    {
        TMemoryStream stream(container::WriteBook(TwoPagesAndATest()));
        ASSERT_TRUE(LoadBook(books, stream, header));
        // Overwriting the stream's buffer before it is destroyed shows that the book's nodes do
        // not view it.
        std::fill(stream.Data().begin(), stream.Data().end(), 'x');
    }
    const TBook& book = *books.CurrentBook();
    EXPECT_EQ(book.Items(0)->Html.Data(), "<p>one</p>");
    EXPECT_EQ(book.Items(1)->Children[0]->Html.Data(), "<p>two</p>");
    EXPECT_EQ(book.Items(1)->Children[1]->Extra.Data(), "test stream");
}

// The entries of a file list keep the list's bytes alive.
TEST(BookBytes, FileEntriesOutliveTheirList) {
    std::vector<PageFile> files;
    {
        const BookBlob list(container::WriteFileList({{"a.gif", "first"}, {"b.gif", "second"}}));
        // Each entry's FileData is a part of list, and list goes out of scope at the closing
        // brace.
        files = ParseFileList(list);
    }
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].FileData.Data(), "first");
    EXPECT_EQ(files[1].FileData.Data(), "second");
}

TEST(BookBytes, APartMustLieInsideItsBlob) {
    // The blob is itself a part of a larger buffer, so views just outside it
    // still point at real bytes.
    const BookBlob whole(std::string("xx0123456789yy"));
    // blob covers offsets 2 to 11 of whole, the ten digits.
    const BookBlob blob = whole.Part(whole.Data().substr(2, 10));
    const std::string_view all = blob.Data();
    const std::string other = "0123456789";
    struct Case {
        const char* name;
        std::string_view part;
        bool ok;
    };
    const Case cases[] = {
        {"whole", all, true},
        {"middle", all.substr(3, 4), true},
        {"tail", all.substr(6), true},
        {"one past the end", whole.Data().substr(10, 3), false},
        {"before the start", whole.Data().substr(1, 2), false},
        {"around it", whole.Data(), false},
        {"another buffer", std::string_view(other), false},
        {"empty", std::string_view(), true},
    };
    for (const Case& c : cases) {
        if (c.ok) {
            const BookBlob part = blob.Part(c.part);
            EXPECT_EQ(part.Data(), c.part) << c.name;
        } else {
            // Part throws std::out_of_range for any view that is not wholly inside blob, even when
            // its bytes are real ones of whole.
            EXPECT_THROW(blob.Part(c.part), std::out_of_range) << c.name;
        }
    }
}

}  // namespace
