#pragma once
// A bounds-checked cursor over the bytes of a test stream. Every read states what
// it reads, so that a cut or damaged stream reports where it failed.

#include "testing/core/TestStream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class ByteCursor {
public:
    // fault: what a short read means here (Truncated for the stream, Damaged for a
    // block the reader built itself).
    explicit ByteCursor(std::string_view data, TestStreamFault fault = TestStreamFault::Truncated,
                        size_t pos = 0)
        : data_(data), pos_(pos < data.size() ? pos : data.size()), fault_(fault) {}

    size_t Pos() const { return pos_; }
    size_t Left() const { return data_.size() - pos_; }

    void Need(size_t n, const char* what) const {
        if (n > Left())
            throw TestStreamError(fault_, std::string("test stream ends inside ") + what);
    }

    uint8_t Byte(const char* what) {
        Need(1, what);
        return static_cast<uint8_t>(data_[pos_++]);
    }
    uint16_t Word(const char* what) {
        Need(2, what);
        const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
        pos_ += 2;
        return static_cast<uint16_t>(p[0] | p[1] << 8);
    }
    int32_t Int(const char* what) {
        Need(4, what);
        const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
        pos_ += 4;
        return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                    static_cast<uint32_t>(p[2]) << 16 |
                                    static_cast<uint32_t>(p[3]) << 24);
    }
    double Double(const char* what) {
        Need(8, what);
        const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
        pos_ += 8;
        uint64_t u = 0;
        for (int i = 7; i >= 0; --i)
            u = (u << 8) | p[i];
        double d;
        std::memcpy(&d, &u, sizeof d);
        return d;
    }
    std::string_view View(size_t n, const char* what) {
        Need(n, what);
        const std::string_view v = data_.substr(pos_, n);
        pos_ += n;
        return v;
    }
    void Skip(size_t n, const char* what) { View(n, what); }

    // A length-prefixed string as stored; a length of 0 or less is the empty string.
    std::string_view StrView(const char* what) {
        const int32_t n = Int(what);
        return n <= 0 ? std::string_view() : View(static_cast<size_t>(n), what);
    }
    // The same, taken as text: it ends at its first zero byte.
    std::string Text(const char* what) { return std::string(CutAtZero(StrView(what))); }
    // A block with its byte count; a negative count is damage.
    std::string_view BlobView(const char* what) {
        const int32_t n = Int(what);
        if (n < 0)
            throw TestStreamError(TestStreamFault::Damaged,
                                  std::string("negative length of ") + what);
        return View(static_cast<size_t>(n), what);
    }
    // An item count read as int32 (0 or less: none) that cannot exceed what the
    // remaining bytes could hold at minEach bytes per item.
    size_t Count(const char* what, size_t minEach) {
        const int32_t n = Int(what);
        if (n <= 0)
            return 0;
        if (static_cast<size_t>(n) > Left() / minEach)
            throw TestStreamError(fault_, std::string("count past the end of the stream: ") + what);
        return static_cast<size_t>(n);
    }

    static std::string_view CutAtZero(std::string_view s) {
        const size_t z = s.find('\0');
        return z == std::string_view::npos ? s : s.substr(0, z);
    }

private:
    std::string_view data_;
    size_t pos_ = 0;
    TestStreamFault fault_;
};

struct QuestionReadInputs;

// ReadQuestion over a cursor: the record at the cursor and its sub-questions.
void ReadQuestionAt(QuestionList& list, ByteCursor& in, const QuestionReadInputs& inputs,
                    ReadBudget& budget);

// A bzip2 block decompressed within the budget; a damaged block throws
// TestStreamError(Decompression).
std::string InflateBlock(std::string_view data, ReadBudget& budget, const char* what);
