#pragma once
// The little-endian values of every own binary format (byte, u16, int32, f64, str,
// blob): one cursor that reads them from a byte view, one writer that appends them
// to a byte string, and the decoding both share.
//
// The cursor trusts nothing it reads: every value, length and count is checked
// against the bytes that remain, and a read that does not fit throws
// ByteFormatError naming the field and its offset, e.g.
// "ResultCnt at offset 12: 4 bytes wanted, 2 left". A failed read leaves the
// cursor at the end, as a short read leaves a stream.
//
// Readers of blocks that must go on after a cut (the live scoring walks stored
// answer blocks) use the cursor's zero-filling mode instead: a value cut by the end
// reads as zero, a cut str or blob as empty, and RanShort() tells that it happened.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace le {

inline uint16_t U16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}
inline uint32_t U32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}
inline int32_t I32(const char* p) { return static_cast<int32_t>(U32(p)); }
inline uint64_t U64(const char* p) {
    return static_cast<uint64_t>(U32(p)) | static_cast<uint64_t>(U32(p + 4)) << 32;
}
inline double F64(const char* p) {
    const uint64_t u = U64(p);
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

inline void PutU16(char* p, uint16_t v) {
    p[0] = static_cast<char>(v);
    p[1] = static_cast<char>(v >> 8);
}
inline void PutU32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>(v >> (8 * i));
}
inline void PutU64(char* p, uint64_t v) {
    PutU32(p, static_cast<uint32_t>(v));
    PutU32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline void PutF64(char* p, double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    PutU64(p, u);
}
// The four bytes of an int32 value, as registry integers and records keep it.
inline std::string Int32Bytes(int32_t v) {
    std::string s(4, '\0');
    PutU32(s.data(), static_cast<uint32_t>(v));
    return s;
}

}  // namespace le

// A text as the formats keep it: the bytes before its first zero byte, if any.
std::string_view CutAtZero(std::string_view s);

class ByteFormatError : public std::runtime_error {
public:
    enum class Kind {
        Short,           // the value runs past the end of the bytes
        NegativeLength,  // a blob, body or size field below zero
        CountPastEnd,    // more items than the remaining bytes could hold
        Invalid,         // a value no writer produces, or too large to write
    };
    ByteFormatError(Kind kind, std::string field, size_t offset, const std::string& detail);

    Kind GetKind() const { return kind_; }
    const std::string& Field() const { return field_; }
    size_t Offset() const { return offset_; }

private:
    Kind kind_;
    std::string field_;
    size_t offset_;
};

class ByteCursor {
public:
    enum class Mode {
        Checked,   // a read that does not fit throws ByteFormatError
        ZeroFill,  // a cut value reads as zero, a cut str or blob as empty
    };

    explicit ByteCursor(std::string_view bytes, size_t pos = 0, Mode mode = Mode::Checked)
        : data_(bytes), pos_(pos < bytes.size() ? pos : bytes.size()), mode_(mode) {}
    static ByteCursor ZeroFilling(std::string_view bytes) { return ByteCursor(bytes, 0, Mode::ZeroFill); }

    std::string_view Bytes() const { return data_; }
    size_t Pos() const { return pos_; }
    size_t Left() const { return data_.size() - pos_; }
    bool AtEnd() const { return pos_ == data_.size(); }
    // Zero-filling mode: some read found fewer bytes than it wanted.
    bool RanShort() const { return short_; }

    uint8_t Byte(const char* field) {
        const char* p = Take(1, field);
        return p ? static_cast<uint8_t>(*p) : 0;
    }
    uint16_t Word(const char* field) {
        const char* p = Take(2, field);
        return p ? le::U16(p) : 0;
    }
    uint32_t UInt(const char* field) {
        const char* p = Take(4, field);
        return p ? le::U32(p) : 0;
    }
    int32_t Int(const char* field) { return static_cast<int32_t>(UInt(field)); }
    uint64_t U64(const char* field) {
        const char* p = Take(8, field);
        return p ? le::U64(p) : 0;
    }
    double Double(const char* field) {
        const char* p = Take(8, field);
        return p ? le::F64(p) : 0.0;
    }
    // n bytes as they stand.
    std::string_view View(size_t n, const char* field) {
        const char* p = Take(n, field);
        return p ? std::string_view(p, n) : std::string_view();
    }
    void Skip(size_t n, const char* field) { Take(n, field); }

    // str: int32 N, then N bytes; N <= 0 is the empty string after the 4 length bytes.
    std::string_view StrView(const char* field);
    std::string Str(const char* field) { return std::string(StrView(field)); }
    // The same taken as text: cut at its first zero byte.
    std::string Text(const char* field) { return std::string(CutAtZero(StrView(field))); }
    // blob: int32 N, then N bytes; a negative N is refused.
    std::string_view BlobView(const char* field);
    std::string Blob(const char* field) { return std::string(BlobView(field)); }

    // An int32 item count, 0 or less meaning none, that must fit in the bytes left
    // at minEach bytes per item.
    size_t Count(const char* field, size_t minEach);
    // A count read earlier: a negative one is refused, and it must fit as above.
    size_t FitCount(int32_t n, const char* field, size_t minEach);

    // Refuses the bytes at the cursor; the cursor moves to the end.
    [[noreturn]] void Fail(ByteFormatError::Kind kind, const char* field, const std::string& detail);

private:
    // The next n bytes, or, when they are not all there: nullptr in zero-filling
    // mode, a throw otherwise. Either way the cursor then stands at the end.
    const char* Take(size_t n, const char* field) {
        if (n <= Left()) {
            const char* p = data_.data() + pos_;
            pos_ += n;
            return p;
        }
        return ShortRead(n, field);
    }
    const char* ShortRead(size_t n, const char* field);

    std::string_view data_;
    size_t pos_ = 0;
    Mode mode_;
    bool short_ = false;
};

// Appends the same values to a byte string.
class ByteWriter {
public:
    explicit ByteWriter(std::string& out) : out_(out) {}

    size_t Size() const { return out_.size(); }

    void Byte(uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void Word(uint16_t v) {
        char b[2];
        le::PutU16(b, v);
        out_.append(b, 2);
    }
    void UInt(uint32_t v) {
        char b[4];
        le::PutU32(b, v);
        out_.append(b, 4);
    }
    void Int(int32_t v) { UInt(static_cast<uint32_t>(v)); }
    void U64(uint64_t v) {
        char b[8];
        le::PutU64(b, v);
        out_.append(b, 8);
    }
    void Double(double v) {
        char b[8];
        le::PutF64(b, v);
        out_.append(b, 8);
    }
    void Bytes(std::string_view s) { out_.append(s); }
    // int32 byte count, then the bytes (str and blob are written alike). A length
    // beyond int32 throws ByteFormatError(Invalid) before anything is appended.
    void Str(std::string_view s, const char* field = "text") {
        Int(Length(s.size(), field));
        out_.append(s);
    }
    void Blob(std::string_view s, const char* field = "block") { Str(s, field); }
    // An int32 length or count of n, refused when it does not fit.
    int32_t Length(size_t n, const char* field) const;
    // Overwrites the int32 at offset (a size written before what it measures).
    void IntAt(size_t offset, int32_t v) {
        if (offset > out_.size() || out_.size() - offset < 4)
            throw std::out_of_range("ByteWriter::IntAt outside the written bytes");
        le::PutU32(out_.data() + offset, static_cast<uint32_t>(v));
    }

private:
    std::string& out_;
};
