#pragma once
// A run of a book's bytes that shares its buffer instead of copying it.
//
// A textbook may be hundreds of megabytes, and every page, picture and test
// of it lies in one container. The nodes therefore keep views into that one
// buffer (the container read into memory, or the program file mapped), and
// each view holds a share in whatever owns the buffer: a blob, and any copy
// of it, keeps the bytes it shows alive. A string_view taken from Data() is
// valid only while some blob of that buffer lives.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class BookBlob {
public:
    BookBlob() = default;
    // A blob that owns its bytes (a container read from a stream, a test's
    // fixture).
    explicit BookBlob(std::string bytes);
    // A view into bytes that owner keeps alive; owner may be any object (a
    // string, a file mapping) and is released with the last blob sharing it.
    BookBlob(std::shared_ptr<const void> owner, std::string_view bytes)
        : owner_(std::move(owner)), bytes_(bytes) {}

    std::string_view Data() const { return bytes_; }
    int64_t Size() const { return static_cast<int64_t>(bytes_.size()); }
    bool Empty() const { return bytes_.empty(); }

    // The part of this blob that `inside` views, sharing the same owner.
    // Throws std::out_of_range when `inside` does not lie within the blob: a
    // view into another buffer would have nothing keeping it alive.
    BookBlob Part(std::string_view inside) const;

private:
    std::shared_ptr<const void> owner_;
    std::string_view bytes_;
};
