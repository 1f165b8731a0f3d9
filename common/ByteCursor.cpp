#include "common/ByteCursor.h"

#include <limits>

std::string_view CutAtZero(std::string_view s) {
    const size_t z = s.find('\0');
    return z == std::string_view::npos ? s : s.substr(0, z);
}

ByteFormatError::ByteFormatError(Kind kind, std::string field, size_t offset,
                                 const std::string& detail)
    : std::runtime_error(field + " at offset " + std::to_string(offset) + ": " + detail),
      kind_(kind),
      field_(std::move(field)),
      offset_(offset) {}

void ByteCursor::Fail(ByteFormatError::Kind kind, const char* field, const std::string& detail) {
    const size_t at = pos_;
    pos_ = data_.size();
    throw ByteFormatError(kind, field, at, detail);
}

const char* ByteCursor::ShortRead(size_t n, const char* field) {
    if (mode_ == Mode::ZeroFill) {
        pos_ = data_.size();
        short_ = true;
        return nullptr;
    }
    Fail(ByteFormatError::Kind::Short, field,
         std::to_string(n) + " bytes wanted, " + std::to_string(Left()) + " left");
}

std::string_view ByteCursor::StrView(const char* field) {
    const int32_t n = Int(field);
    if (n <= 0)
        return {};
    return View(static_cast<size_t>(n), field);
}

std::string_view ByteCursor::BlobView(const char* field) {
    const size_t at = pos_;
    const int32_t n = Int(field);
    if (n < 0) {
        if (mode_ == Mode::ZeroFill) {
            // A block no writer produces: nothing after it can be trusted.
            pos_ = data_.size();
            short_ = true;
            return {};
        }
        pos_ = at;
        Fail(ByteFormatError::Kind::NegativeLength, field, "negative length " + std::to_string(n));
    }
    return View(static_cast<size_t>(n), field);
}

size_t ByteCursor::Count(const char* field, size_t minEach) {
    const size_t at = pos_;
    const int32_t n = Int(field);
    if (n <= 0)
        return 0;
    if (static_cast<size_t>(n) > Left() / (minEach ? minEach : 1)) {
        if (mode_ == Mode::ZeroFill) {
            pos_ = data_.size();
            short_ = true;
            return 0;
        }
        pos_ = at;
        Fail(ByteFormatError::Kind::CountPastEnd, field,
             std::to_string(n) + " items of at least " + std::to_string(minEach) + " bytes wanted, " +
                 std::to_string(Left() - 4) + " left");
    }
    return static_cast<size_t>(n);
}

size_t ByteCursor::FitCount(int32_t n, const char* field, size_t minEach) {
    if (n < 0)
        Fail(ByteFormatError::Kind::NegativeLength, field, "negative count " + std::to_string(n));
    if (static_cast<size_t>(n) > Left() / (minEach ? minEach : 1))
        Fail(ByteFormatError::Kind::CountPastEnd, field,
             std::to_string(n) + " items of at least " + std::to_string(minEach) + " bytes wanted, " +
                 std::to_string(Left()) + " left");
    return static_cast<size_t>(n);
}

int32_t ByteWriter::Length(size_t n, const char* field) const {
    if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw ByteFormatError(ByteFormatError::Kind::Invalid, field, out_.size(),
                              std::to_string(n) + " bytes do not fit an int32 length");
    return static_cast<int32_t>(n);
}
