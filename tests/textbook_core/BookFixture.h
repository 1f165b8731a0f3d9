/*
 * Builds in-memory books for the core tests: LoadNodes writes the given nodes under a title with
 * the container writer and loads the bytes back through LoadBook into a LoadedBook. Shape turns a
 * built tree into text/level strings.
 */
#pragma once
// Loads a book written by the container writer.

#include "tests/support/ContainerWriter.h"
#include "tests/support/TempDir.h"
#include "textbook/core/BookReader.h"
#include "textbook/core/BookTree.h"

#include <gtest/gtest.h>

#include <memory>

struct LoadedBook {
    TDocsBook books;
    BookHeader header;
    const TBook& Book() const { return *books.CurrentBook(); }
};

inline std::unique_ptr<LoadedBook> LoadNodes(std::vector<container::Node> nodes,
                                             std::string title = "Book") {
    container::Book b;
    b.Title = std::move(title);
    b.Nodes = std::move(nodes);
    auto l = std::make_unique<LoadedBook>();
    TMemoryStream s(container::WriteBook(b));
    // EXPECT, not ASSERT, because gtest's ASSERT needs a void function; a failed load is reported
    // and the struct is still returned.
    EXPECT_TRUE(LoadBook(l->books, s, l->header));
    return l;
}

// "text/level" per item, for compact comparisons.
inline std::vector<std::string> Shape(const BookTree& t) {
    std::vector<std::string> out;
    for (const TreeItem& i : t.Items)
        out.push_back(i.Text + "/" + std::to_string(i.Level));
    return out;
}
