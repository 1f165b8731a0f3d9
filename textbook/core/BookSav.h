#pragma once
// The book model: one textbook read from its container, as a tree of nodes,
// and the decoding of the link targets that name those nodes.

#include "textbook/core/BookBlob.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Node kinds as stored in the container.
enum : int32_t { kNodeSection = 0, kNodePage = 1, kNodeTest = 2 };

// One node of the book: a section, a page or a test. Its blobs are views into
// the container's bytes and keep them alive (BookBlob).
class THTMLDoc {
public:
    std::string Name;
    int32_t NodeId = 0;
    int32_t NodeReserved = 0;
    int32_t Kind = kNodeSection;
    bool StartFlag = false;
    BookBlob Html;
    // A file list: the pictures and other files the page refers to.
    BookBlob Files;
    // A page: a second file list. A test: the test stream, handed on unchanged.
    BookBlob Extra;
    std::vector<std::unique_ptr<THTMLDoc>> Children;

    void FreeChildren() { Children.clear(); }
};

// One textbook: its header fields and its top-level nodes in container order.
class TBook {
public:
    std::string Title;
    std::string Email;
    std::string OrganisationNote;
    std::string Phone;
    std::string BookVersion;
    std::string Description;
    uint8_t NoCopy = 0;
    uint8_t ColorScheme = 0;

    size_t Count() const { return items_.size(); }
    THTMLDoc* Items(size_t i) const { return items_[i].get(); }
    THTMLDoc* Add() { return items_.emplace_back(std::make_unique<THTMLDoc>()).get(); }

    friend void ClearBook(TBook& book);

private:
    std::vector<std::unique_ptr<THTMLDoc>> items_;
};

// Frees every node of the book.
void ClearBook(TBook& book);

// The loaded books with a current index. The viewer loads exactly one.
class TDocsBook {
public:
    // Appends a new empty book and makes it current.
    TBook* AddBook();
    // The book at the current index, or null when the index names none.
    TBook* CurrentBook() const;
    size_t Count() const { return books_.size(); }
    TBook* Items(size_t i) const { return books_[i].get(); }
    int32_t CurrentIndex() const { return current_; }
    // Removes (and frees) the current book and moves the index down by one.
    void RemoveCurrent();

private:
    std::vector<std::unique_ptr<TBook>> books_;
    int32_t current_ = -1;
};

// The program's one set of books, alive until the program ends.
TDocsBook& DocsBook();

// 16 x value(first) + value(second) for hex digits of either case; 0 when
// either is not a hex digit.
uint8_t HexPairToByte(char first, char second);
// "%XX" -> the byte, "+" -> a blank; a "%" without two following characters
// appends a zero character and ends the text. A zero character ends the input.
std::string UrlDecode(std::string_view text);
