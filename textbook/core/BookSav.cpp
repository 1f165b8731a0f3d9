#include "textbook/core/BookSav.h"

#include "common/ByteCursor.h"

#include <algorithm>

void ClearBook(TBook& book) { book.items_.clear(); }

TBook* TDocsBook::AddBook() {
    books_.push_back(std::make_unique<TBook>());
    current_ = static_cast<int32_t>(books_.size()) - 1;
    return books_.back().get();
}

TBook* TDocsBook::CurrentBook() const {
    if (current_ < 0 || static_cast<size_t>(current_) >= books_.size())
        return nullptr;
    return books_[static_cast<size_t>(current_)].get();
}

void TDocsBook::RemoveCurrent() {
    if (current_ < 0 || static_cast<size_t>(current_) >= books_.size())
        return;
    books_.erase(books_.begin() + current_);
    --current_;
}

TDocsBook& DocsBook() {
    static TDocsBook books;
    return books;
}

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
}  // namespace

uint8_t HexPairToByte(char first, char second) {
    const int hi = HexValue(first);
    const int lo = HexValue(second);
    if (hi < 0 || lo < 0)
        return 0;
    return static_cast<uint8_t>(hi * 16 + lo);
}

std::string UrlDecode(std::string_view text) {
    // A zero character ends the text wherever it stands.
    const size_t end = CutAtZero(text).size();
    std::string out;
    out.reserve(end);
    size_t i = 0;
    while (i < end) {
        const char c = text[i];
        if (c == '%') {
            if (end - i < 3) {
                out.push_back('\0');
                break;
            }
            out.push_back(static_cast<char>(HexPairToByte(text[i + 1], text[i + 2])));
            i += 3;
        } else {
            out.push_back(c == '+' ? ' ' : c);
            ++i;
        }
    }
    return out;
}
