#include "textbook/core/BookBlob.h"

#include <functional>
#include <stdexcept>

BookBlob::BookBlob(std::string bytes) {
    auto owned = std::make_shared<const std::string>(std::move(bytes));
    bytes_ = *owned;
    owner_ = std::move(owned);
}

BookBlob BookBlob::Part(std::string_view inside) const {
    if (inside.empty())
        return {};
    // Pointers into different objects compare only through std::less.
    const std::less<const char*> before;
    const char* begin = bytes_.data();
    const char* end = begin + bytes_.size();
    if (before(inside.data(), begin) || before(end, inside.data()) ||
        static_cast<size_t>(end - inside.data()) < inside.size())
        throw std::out_of_range("a view outside the book's bytes");
    return BookBlob(owner_, inside);
}
