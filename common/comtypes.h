#pragma once
// Typed streams: the byte, int32 and length-prefixed string of every own binary
// format, over a file or a memory block. All values little-endian.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>

// A stream operation that failed (file not opened, write refused, disk full).
class StreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TStream {
public:
    virtual ~TStream() = default;
    // Reads up to n bytes; returns how many were read (short at the end).
    virtual size_t Read(void* buf, size_t n) = 0;
    // Writes n bytes or throws StreamError.
    virtual void Write(const void* buf, size_t n) = 0;
    virtual int64_t Position() const = 0;
    virtual void Seek(int64_t pos) = 0;
    virtual int64_t Size() const = 0;

    int64_t Remaining() const {
        const int64_t r = Size() - Position();
        return r > 0 ? r : 0;
    }

    // Typed reads never report a short read: missing bytes read as zero and the
    // position stops at the end.
    uint8_t ReadByte();
    int32_t ReadInt();
    uint16_t ReadWord();
    double ReadDouble();
    // int32 N then N bytes; N <= 0 gives "" after the 4 length bytes. Never
    // allocates more than the bytes that remain: a string cut by the end of the
    // stream holds what is there.
    std::string ReadString();

    void WriteByte(uint8_t v);
    void WriteInt(int32_t v);
    void WriteWord(uint16_t v);
    void WriteDouble(double v);
    void WriteString(std::string_view s);
    void WriteBytes(std::string_view s) { Write(s.data(), s.size()); }
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string data) : data_(std::move(data)) {}

    size_t Read(void* buf, size_t n) override;
    void Write(const void* buf, size_t n) override;
    int64_t Position() const override { return static_cast<int64_t>(pos_); }
    void Seek(int64_t pos) override;
    int64_t Size() const override { return static_cast<int64_t>(data_.size()); }

    const std::string& Data() const { return data_; }
    std::string& Data() { return data_; }
    void Clear() {
        data_.clear();
        pos_ = 0;
    }
    void SetSize(size_t n) {
        data_.resize(n);
        if (pos_ > n)
            pos_ = n;
    }

private:
    std::string data_;
    size_t pos_ = 0;
};

enum class FileMode { Read, Create, ReadWrite };

class TFileStream : public TStream {
public:
    // Throws StreamError when the file cannot be opened.
    TFileStream(const std::string& fileName, FileMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    size_t Read(void* buf, size_t n) override;
    void Write(const void* buf, size_t n) override;
    int64_t Position() const override;
    void Seek(int64_t pos) override;
    int64_t Size() const override;
    // Flushes to the disk; throws StreamError when that fails.
    void Flush();
    void Truncate(int64_t size);

private:
    std::FILE* f_ = nullptr;
    std::string name_;
};

class TMyStream : public TFileStream {
public:
    using TFileStream::TFileStream;
};

class TMyMemoryStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
};

// Folder + name with exactly one '/' between them ("" folder: the name alone).
std::string JoinPath(const std::string& folder, const std::string& name);
// Reads a whole file into bytes; throws StreamError when it cannot be read.
std::string ReadWholeFile(const std::string& fileName);
// How long a written file must outlive a crash of the machine.
enum class Durability {
    Lasting,    // synced to the disk before it replaces the old file
    Temporary,  // a working copy made again at every start: not synced
};
// Who may read a written file.
enum class FileAccess {
    Shared,     // everyone may read it (as the user's umask allows)
    OwnerOnly,  // its owner alone: secrets such as the administrator's password
};
// The open(2) call a writer makes, or a stand-in with its contract (the
// descriptor, or -1 with errno set).
using OpenCall = std::function<int(const std::string& path, int flags, mode_t mode)>;
// Opens a new file beside target for writing it anew, to be renamed over it
// once whole; mode: the rights of the file it creates. It never follows a
// link. In a folder another user can write to (a shared temp folder) its name
// cannot be foreseen ("<target>.tmp-<pid>-" and random letters) and it is
// created exclusively, so nothing planted there is written; elsewhere it is
// "<target>.tmp-<pid>", and a leftover of an earlier run is taken over. The
// descriptor (-1 with errno set on failure); the name goes into temp.
int OpenTempBeside(const std::string& target, mode_t mode, std::string& temp,
                   const OpenCall& open = {});
// Writes bytes to fileName whole or not at all: a temp file beside it
// (OpenTempBeside) is flushed, synced (unless Temporary) and renamed over it.
// An OwnerOnly file is its owner's alone from the start, whatever the umask.
// Throws StreamError on failure, leaving any earlier file untouched.
void WriteWholeFile(const std::string& fileName, std::string_view bytes,
                    Durability durability = Durability::Lasting,
                    FileAccess access = FileAccess::Shared);
