/*
 * Implements the typed little-endian reads and writes once on TStream, so the memory and file
 * streams only supply raw Read, Write, Seek and Size; typed reads zero-fill the bytes the stream
 * lacks. TFileStream wraps a stdio FILE and turns open, write, flush and truncate failures into
 * StreamError carrying errno's text. WriteWholeFile replaces a file whole: OpenTempBeside picks a
 * temp name beside the target, with a fixed name in a folder only this user can write and random
 * letters with exclusive creation elsewhere. The bytes are then written, fsynced unless Temporary,
 * closed and renamed over the target, and each failure after the temp exists unlinks it before
 * throwing.
 */
#include "common/comtypes.h"

#include "common/ByteCursor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

uint8_t TStream::ReadByte() {
    // Starts at zero so a read at the end of the stream returns 0 rather than an uninitialised
    // byte.
    uint8_t b = 0;
    Read(&b, 1);
    return b;
}

// The typed reads fill what the stream no longer holds with zero bytes and decode
// the value as the byte cursor does.
int32_t TStream::ReadInt() {
    char b[4] = {};
    Read(b, 4);
    return le::I32(b);
}

uint16_t TStream::ReadWord() {
    char b[2] = {};
    Read(b, 2);
    return le::U16(b);
}

double TStream::ReadDouble() {
    char b[8] = {};
    Read(b, 8);
    return le::F64(b);
}

std::string TStream::ReadString() {
    const int32_t n = ReadInt();
    if (n <= 0)
        return {};
    // e.g. a corrupt length of 100 with 10 bytes left allocates 10, not 100.
    const int64_t take = std::min<int64_t>(n, Remaining());
    std::string s(static_cast<size_t>(take), '\0');
    const size_t got = Read(s.data(), s.size());
    // If Read delivers fewer bytes than Remaining reported, the string shrinks to what arrived.
    s.resize(got);
    return s;
}

void TStream::WriteByte(uint8_t v) { Write(&v, 1); }

void TStream::WriteInt(int32_t v) {
    char b[4];
    le::PutU32(b, static_cast<uint32_t>(v));
    Write(b, 4);
}

void TStream::WriteWord(uint16_t v) {
    char b[2];
    le::PutU16(b, v);
    Write(b, 2);
}

void TStream::WriteDouble(double v) {
    char b[8];
    le::PutF64(b, v);
    Write(b, 8);
}

void TStream::WriteString(std::string_view s) {
    // The counterpart of ReadString's prefix; an empty string writes only the four zero length
    // bytes.
    WriteInt(static_cast<int32_t>(s.size()));
    if (!s.empty())
        Write(s.data(), s.size());
}

size_t TMemoryStream::Read(void* buf, size_t n) {
    // A Seek may leave pos_ beyond the data; reading there returns 0 and leaves buf untouched.
    if (pos_ >= data_.size() || n == 0)
        return 0;
    const size_t take = std::min(n, data_.size() - pos_);
    std::memcpy(buf, data_.data() + pos_, take);
    pos_ += take;
    return take;
}

void TMemoryStream::Write(const void* buf, size_t n) {
    if (n == 0)
        return;
    // Writing past the end grows the block; a gap left by seeking beyond the end is filled with
    // zero bytes by resize.
    if (pos_ + n > data_.size())
        data_.resize(pos_ + n);
    std::memcpy(data_.data() + pos_, buf, n);
    pos_ += n;
}

void TMemoryStream::Seek(int64_t pos) {
    // Negative positions clamp to 0; positions beyond the end are kept, so a following Write
    // extends the data there.
    if (pos < 0)
        pos = 0;
    pos_ = static_cast<size_t>(pos);
}

TFileStream::TFileStream(const std::string& fileName, FileMode mode) : name_(fileName) {
    // Create makes or empties the file ("w+b"), ReadWrite needs an existing one ("r+b"); both
    // allow reading and writing.
    const char* m = mode == FileMode::Read ? "rb" : mode == FileMode::Create ? "w+b" : "r+b";
    f_ = std::fopen(fileName.c_str(), m);
    if (!f_)
        throw StreamError("cannot open file " + fileName + ": " + std::strerror(errno));
}

TFileStream::~TFileStream() {
    if (f_)
        std::fclose(f_);
}

// A short count comes back without an error: end of file and a read error look the same to the
// caller.
size_t TFileStream::Read(void* buf, size_t n) { return std::fread(buf, 1, n, f_); }

void TFileStream::Write(const void* buf, size_t n) {
    if (n && std::fwrite(buf, 1, n, f_) != n)
        throw StreamError("cannot write file " + name_ + ": " + std::strerror(errno));
}

int64_t TFileStream::Position() const { return ftello(f_); }

void TFileStream::Seek(int64_t pos) { fseeko(f_, pos < 0 ? 0 : pos, SEEK_SET); }

int64_t TFileStream::Size() const {
    // Buffered writes are flushed first so fstat sees them; a failing fstat reports size 0, so
    // Remaining is 0 and typed reads give zeros.
    std::fflush(f_);
    struct stat st {};
    if (fstat(fileno(f_), &st) != 0)
        return 0;
    return st.st_size;
}

void TFileStream::Flush() {
    // fflush only hands stdio's buffer to the kernel; fsync puts it on the disk, and either
    // failure throws.
    if (std::fflush(f_) != 0 || fsync(fileno(f_)) != 0)
        throw StreamError("cannot write file " + name_ + ": " + std::strerror(errno));
}

void TFileStream::Truncate(int64_t size) {
    // Flushed first so bytes still in stdio's buffer are not written out later past the new end.
    std::fflush(f_);
    if (ftruncate(fileno(f_), size) != 0)
        throw StreamError("cannot truncate file " + name_ + ": " + std::strerror(errno));
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    // ("", "a") gives "a", ("x/", "a") gives "x/a", ("x", "a") gives "x/a".
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string ReadWholeFile(const std::string& fileName) {
    TFileStream f(fileName, FileMode::Read);
    // Sized from Size up front and trimmed to what Read delivers, so a file that shrank meanwhile
    // yields its shorter content.
    std::string s(static_cast<size_t>(f.Size()), '\0');
    s.resize(f.Read(s.data(), s.size()));
    return s;
}

namespace {

// True when a user other than this one may create or replace names in the
// folder of path, or when that cannot be told.
bool FolderOpenToOthers(const std::string& path) {
    // "a.cfg" gives ".", "/a.cfg" gives "/", "/x/a.cfg" gives "/x".
    const size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    // A folder that cannot be examined counts as open, which sends the caller to the random,
    // exclusive name.
    if (::stat(folder.c_str(), &st) != 0)
        return true;
    // Open means owned by another user, or writable by group or others.
    return st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Eight letters no one else can foresee; false (errno set) when the system
// gives no random bytes.
bool RandomLetters(std::string& out) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char raw[8];
    size_t got = 0;
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so it loops until
    // all 8 arrive; any other error gives up.
    while (got < sizeof raw) {
        const ssize_t r = ::getrandom(raw + got, sizeof raw - got, 0);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        got += size_t(r);
    }
    out.clear();
    for (const unsigned char b : raw)
        out += kLetters[b % (sizeof kLetters - 1)];
    return true;
}

}  // namespace

int OpenTempBeside(const std::string& target, mode_t mode, std::string& temp,
                   const OpenCall& open) {
    // Uses the given OpenCall when there is one; otherwise open(2) with O_CLOEXEC, retried while
    // interrupted by a signal.
    auto call = [&](const std::string& path, int flags) {
        if (open)
            return open(path, flags, mode);
        int fd;
        do
            fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
        while (fd < 0 && errno == EINTR);
        return fd;
    };
    // e.g. target "cfg/a.dat" in process 4242 gives "cfg/a.dat.tmp-4242".
    const std::string stem = target + ".tmp-" + std::to_string(::getpid());
    // In a private folder O_TRUNC takes over a leftover of an earlier run with the same pid, and
    // O_NOFOLLOW refuses a symbolic link at that name.
    if (!FolderOpenToOthers(target)) {
        temp = stem;
        return call(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
    }
    std::string letters;
    // O_EXCL fails with EEXIST when a name is taken; only that error moves on to a fresh name, up
    // to 100 tries.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!RandomLetters(letters))
            return -1;
        temp = stem + "-" + letters;
        const int fd = call(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    // All 100 names were taken: -1 with EEXIST, as the OpenCall contract expects.
    errno = EEXIST;
    return -1;
}

void WriteWholeFile(const std::string& fileName, std::string_view bytes, Durability durability,
                    FileAccess access) {
    const bool ownerOnly = access == FileAccess::OwnerOnly;
    std::string tmp;
    // The mode applies only when the file is created, and the umask may narrow it further.
    const int fd = OpenTempBeside(fileName, ownerOnly ? 0600 : 0644, tmp);
    if (fd < 0)
        throw StreamError("cannot create file " + fileName + ": " + std::strerror(errno));
    // A temp file left by an earlier run keeps the mode it was made with.
    if (ownerOnly && ::fchmod(fd, 0600) != 0) {
        // errno is saved before close and unlink can overwrite it.
        const int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        throw StreamError("cannot protect file " + fileName + ": " + std::strerror(err));
    }
    size_t done = 0;
    // write(2) may write fewer bytes than asked, so it loops from the offset reached; EINTR
    // retries.
    while (done < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            throw StreamError("cannot write file " + fileName + ": " + std::strerror(err));
        }
        done += static_cast<size_t>(w);
    }
    // Temporary files skip fsync; syncError captures errno right after fsync, before close can
    // change it.
    const bool synced = durability != Durability::Lasting || ::fsync(fd) == 0;
    const int syncError = errno;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        // The reported error is fsync's when it failed, otherwise close's.
        const int err = synced ? errno : syncError;
        ::unlink(tmp.c_str());
        throw StreamError("cannot write file " + fileName + ": " + std::strerror(err));
    }
    // rename replaces fileName in one step within a filesystem, which is why the temp lives beside
    // it: readers see the old file or the whole new one.
    if (::rename(tmp.c_str(), fileName.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        throw StreamError("cannot replace file " + fileName + ": " + std::strerror(err));
    }
}
