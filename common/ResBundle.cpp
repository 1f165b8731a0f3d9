#include "common/ResBundle.h"

#include "common/ByteCursor.h"
#include "common/CRCUnit.h"
#include "common/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kMagic[8] = {'Q', 'R', 'V', 'L', 'R', 'E', 'S', '1'};
constexpr uint32_t kVersion = 1;
constexpr size_t kTrailerSize = 40;
constexpr size_t kEntryHeader = 24;
constexpr size_t kMaxName = 1024;
// A directory larger than this is not one we wrote; refusing it bounds the
// allocation a damaged file can ask for.
constexpr uint64_t kMaxDirectory = 64ull << 20;

void PutU32(std::string& s, uint32_t v) { ByteWriter(s).UInt(v); }
void PutU64(std::string& s, uint64_t v) { ByteWriter(s).U64(v); }

std::string ErrnoText(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Directory and trailer for entries whose offsets are already set.
std::string BuildTail(uint64_t programSize, const std::vector<ResourceEntry>& entries,
                      uint64_t dirOffset) {
    std::string dir;
    for (const auto& e : entries) {
        PutU32(dir, e.type);
        PutU32(dir, uint32_t(e.name.size()));
        PutU64(dir, e.offset);
        PutU64(dir, e.size);
        dir += e.name;
    }
    std::string tail = dir;
    tail.append(kMagic, sizeof kMagic);
    PutU64(tail, programSize);
    PutU64(tail, dirOffset);
    PutU32(tail, uint32_t(dir.size()));
    PutU32(tail, uint32_t(entries.size()));
    PutU32(tail, Crc32(dir.data(), dir.size()));
    PutU32(tail, kVersion);
    return tail;
}

void CheckName(const std::string& name) {
    if (name.empty() || name.size() > kMaxName)
        throw ResourceError("unusable resource name");
}

bool ReadFully(int fd, uint64_t offset, void* buf, size_t n) {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, n, off_t(offset));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
        offset += uint64_t(r);
    }
    return true;
}

bool WriteFully(int fd, const void* buf, size_t n) {
    auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        const ssize_t r = ::write(fd, p, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

bool CopyRange(int from, uint64_t offset, uint64_t size, int to) {
    // The kernel copies within the page cache: no buffer here to fault in,
    // which costs more than the copy itself for a program of megabytes.
    off_t at = off_t(offset);
    while (size > 0) {
        const ssize_t r = ::copy_file_range(from, &at, to, nullptr, size_t(size), 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        size -= uint64_t(r);
    }
    if (size == 0)
        return true;
    // File systems that cannot (or a copy cut short, past an error): the
    // rest through a buffer.
    offset = uint64_t(at);
    std::string buf(size_t(std::min<uint64_t>(size, 1u << 20)), '\0');
    while (size > 0) {
        const size_t n = size_t(std::min<uint64_t>(size, buf.size()));
        if (!ReadFully(from, offset, buf.data(), n) || !WriteFully(to, buf.data(), n))
            return false;
        offset += n;
        size -= n;
    }
    return true;
}

std::string DirName(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string NormalizeResourceName(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

std::string ResourceTypeName(uint32_t type) {
    if (type == RT_RCDATA_TYPE)
        return "RCDATA";
    if (type == RT_BITMAP_TYPE)
        return "BITMAP";
    return std::to_string(type);
}

std::optional<uint32_t> ParseResourceType(std::string_view text) {
    const std::string t = NormalizeResourceName(text);
    if (t == "RCDATA")
        return RT_RCDATA_TYPE;
    if (t == "BITMAP")
        return RT_BITMAP_TYPE;
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return uint32_t(std::stoul(t));
}

const ResourceEntry* ResourceDirectory::Find(uint32_t type, std::string_view name) const {
    const std::string n = NormalizeResourceName(name);
    for (const auto& e : entries)
        if (e.type == type && e.name == n)
            return &e;
    return nullptr;
}

ResourceDirectory ParseResourceDirectory(uint64_t fileSize, const ResourceReadAt& readAt) {
    ResourceDirectory none;
    none.programSize = fileSize;
    if (fileSize < kTrailerSize)
        return none;
    char t[kTrailerSize];
    if (!readAt(fileSize - kTrailerSize, t, kTrailerSize) || std::memcmp(t, kMagic, 8) != 0)
        return none;
    ByteCursor trailer(std::string_view(t, kTrailerSize), sizeof kMagic);
    const uint64_t bundleStart = trailer.U64("bundle start");
    const uint64_t dirOffset = trailer.U64("directory offset");
    const uint32_t dirSize = trailer.UInt("directory size");
    const uint32_t count = trailer.UInt("entry count");
    const uint32_t crc = trailer.UInt("directory CRC");
    const uint32_t version = trailer.UInt("bundle version");
    const uint64_t dirEnd = fileSize - kTrailerSize;
    if (version != kVersion || dirSize > kMaxDirectory || dirOffset > dirEnd ||
        dirEnd - dirOffset != dirSize || bundleStart > dirOffset ||
        uint64_t(count) > dirSize / kEntryHeader)
        return none;

    std::string dir(dirSize, '\0');
    if (dirSize > 0 && !readAt(dirOffset, dir.data(), dirSize))
        return none;
    if (Crc32(dir.data(), dir.size()) != crc)
        return none;

    ResourceDirectory out;
    out.programSize = bundleStart;
    ByteCursor in(dir);
    for (uint32_t i = 0; i < count; ++i) {
        if (in.Left() < kEntryHeader)
            return none;
        ResourceEntry e;
        e.type = in.UInt("resource type");
        const uint32_t nameLen = in.UInt("name length");
        e.offset = in.U64("resource offset");
        e.size = in.U64("resource size");
        if (nameLen == 0 || nameLen > kMaxName || in.Left() < nameLen)
            return none;
        e.name = NormalizeResourceName(in.View(nameLen, "resource name"));
        if (e.offset < bundleStart || e.offset > dirOffset || e.size > dirOffset - e.offset)
            return none;
        out.entries.push_back(std::move(e));
    }
    if (!in.AtEnd())
        return none;

    // Overlapping data or two entries of one name mean the bundle was not
    // written by us; trusting either would hand out the wrong bytes.
    std::vector<const ResourceEntry*> byOffset;
    for (const auto& e : out.entries)
        byOffset.push_back(&e);
    std::sort(byOffset.begin(), byOffset.end(),
              [](auto* a, auto* b) { return a->offset < b->offset; });
    for (size_t i = 1; i < byOffset.size(); ++i)
        if (byOffset[i - 1]->offset + byOffset[i - 1]->size > byOffset[i]->offset)
            return none;
    std::vector<std::pair<uint32_t, std::string>> keys;
    for (const auto& e : out.entries)
        keys.emplace_back(e.type, e.name);
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) != keys.end())
        return none;
    return out;
}

ResourceDirectory ParseResourceDirectory(std::string_view image) {
    return ParseResourceDirectory(image.size(), [&](uint64_t off, void* buf, size_t n) {
        if (off > image.size() || n > image.size() - off)
            return false;
        std::memcpy(buf, image.data() + off, n);
        return true;
    });
}

std::string BuildResourceBundle(uint64_t programSize, const std::vector<ResourceData>& resources) {
    std::string data;
    std::vector<ResourceEntry> entries;
    for (const auto& r : resources) {
        ResourceEntry e;
        e.type = r.type;
        e.name = NormalizeResourceName(r.name);
        CheckName(e.name);
        e.offset = programSize + data.size();
        e.size = r.data.size();
        data += r.data;
        entries.push_back(std::move(e));
    }
    return data + BuildTail(programSize, entries, programSize + data.size());
}

ResourceFile::ResourceFile(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throw ResourceError(ErrnoText("cannot open", path));
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw ResourceError("not a regular file: " + path);
    }
    fileSize_ = uint64_t(st.st_size);
    const int fd = fd_;
    dir_ = ParseResourceDirectory(fileSize_, [fd](uint64_t off, void* buf, size_t n) {
        return ReadFully(fd, off, buf, n);
    });
}

ResourceFile::~ResourceFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::string ResourceFile::ReadEntry(const ResourceEntry& entry) const {
    std::string out(size_t(entry.size), '\0');
    if (entry.size > 0 && !ReadFully(fd_, entry.offset, out.data(), out.size()))
        throw ResourceError("cannot read resource " + entry.name);
    return out;
}

bool ResourceFile::ReadAt(uint64_t offset, void* buf, size_t n) const {
    return ReadFully(fd_, offset, buf, n);
}

std::optional<std::string> ResourceFile::Read(uint32_t type, std::string_view name) const {
    const ResourceEntry* e = Find(type, name);
    if (!e)
        return std::nullopt;
    return ReadEntry(*e);
}

namespace {

struct SelfFile {
    int fd = -1;
    ResourceDirectory dir;
    SelfFile() {
        // The descriptor stays open: the program reads the resources of the
        // image it was started from even when its file is replaced meanwhile.
        fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return;
        const int f = fd;
        dir = ParseResourceDirectory(uint64_t(st.st_size), [f](uint64_t off, void* buf, size_t n) {
            return ReadFully(f, off, buf, n);
        });
    }
};

const SelfFile& Self() {
    static const SelfFile self;
    return self;
}

}  // namespace

const ResourceDirectory& SelfResourceDirectory() { return Self().dir; }

std::optional<std::string> ReadSelfResource(uint32_t type, std::string_view name,
                                            uint64_t maxBytes) {
    const SelfFile& self = Self();
    const ResourceEntry* e = self.dir.Find(type, name);
    if (!e)
        return std::nullopt;
    std::string out(size_t(std::min(e->size, maxBytes)), '\0');
    if (e->size > 0 && !ReadFully(self.fd, e->offset, out.data(), out.size()))
        return std::nullopt;
    return out;
}

namespace {

void CheckProgramHead(const ResourceFile& file, const std::string& path) {
    char head[4] = {};
    if (!file.ReadAt(0, head, 4) || std::memcmp(head, "\x7f" "ELF", 4) != 0)
        throw ResourceError("not a program file: " + path);
}

}  // namespace

void WriteResources(const std::string& inPath, const std::string& outPath,
                    const std::vector<ResourceChange>& changes, Durability durability) {
    ResourceFile src(inPath);
    CheckProgramHead(src, inPath);

    // Last change of a name wins; replaced entries keep their place.
    std::map<std::pair<uint32_t, std::string>, const ResourceChange*> pending;
    std::vector<std::pair<uint32_t, std::string>> order;
    for (const auto& c : changes) {
        auto key = std::make_pair(c.type, NormalizeResourceName(c.name));
        CheckName(key.second);
        if (pending.find(key) == pending.end())
            order.push_back(key);
        pending[key] = &c;
    }

    struct Piece {
        ResourceEntry entry;            // offset = destination
        const ResourceEntry* old = nullptr;  // copied from the source file
        const std::string_view* data = nullptr;  // or written from memory
    };
    std::vector<Piece> pieces;
    uint64_t at = src.Directory().programSize;
    for (const auto& e : src.Entries()) {
        Piece p;
        p.entry = e;
        auto it = pending.find({e.type, e.name});
        if (it != pending.end()) {
            p.data = &it->second->data;
            pending.erase(it);
        } else {
            p.old = &e;
        }
        p.entry.size = p.data ? p.data->size() : e.size;
        p.entry.offset = at;
        at += p.entry.size;
        pieces.push_back(std::move(p));
    }
    for (const auto& key : order) {
        auto it = pending.find(key);
        if (it == pending.end())
            continue;
        Piece p;
        p.entry.type = key.first;
        p.entry.name = key.second;
        p.data = &it->second->data;
        p.entry.size = p.data->size();
        p.entry.offset = at;
        at += p.entry.size;
        pieces.push_back(std::move(p));
    }

    const auto slash = outPath.rfind('/');
    const std::string base = slash == std::string::npos ? outPath : outPath.substr(slash + 1);
    std::string tmp = DirName(outPath) + "/." + base + ".XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        throw ResourceError(ErrnoText("cannot create a file beside", outPath));
    auto fail = [&](const std::string& what) {
        const std::string text = ErrnoText(what, outPath);
        ::close(fd);
        ::unlink(tmp.c_str());
        throw ResourceError(text);
    };

    struct stat st {};
    if (::fstat(src.Fd(), &st) != 0)
        fail("cannot stat");
    if (!CopyRange(src.Fd(), 0, src.Directory().programSize, fd))
        fail("cannot write");
    std::vector<ResourceEntry> entries;
    for (const auto& p : pieces) {
        const bool ok = p.old ? CopyRange(src.Fd(), p.old->offset, p.old->size, fd)
                              : WriteFully(fd, p.data->data(), p.data->size());
        if (!ok)
            fail("cannot write");
        entries.push_back(p.entry);
    }
    const std::string tail = BuildTail(src.Directory().programSize, entries, at);
    if (!WriteFully(fd, tail.data(), tail.size()))
        fail("cannot write");
    if (::fchmod(fd, st.st_mode & 07777) != 0)
        fail("cannot set the mode of");
    if (durability == Durability::Lasting && ::fsync(fd) != 0)
        fail("cannot sync");
    if (::close(fd) != 0) {
        const std::string text = ErrnoText("cannot close", outPath);
        ::unlink(tmp.c_str());
        throw ResourceError(text);
    }
    if (::rename(tmp.c_str(), outPath.c_str()) != 0) {
        const std::string text = ErrnoText("cannot replace", outPath);
        ::unlink(tmp.c_str());
        throw ResourceError(text);
    }
    if (durability != Durability::Lasting)
        return;
    // The rename is durable only once the folder is synced; a failure here
    // leaves a complete file either way, so it is not reported.
    const int dfd = ::open(DirName(outPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

void WriteResources(const std::string& inPath, const std::string& outPath,
                    const std::vector<ResourceData>& changes, Durability durability) {
    std::vector<ResourceChange> views;
    views.reserve(changes.size());
    for (const auto& c : changes)
        views.push_back({c.type, c.name, c.data});
    WriteResources(inPath, outPath, views, durability);
}

bool CopyExeWithResources(const std::string& inPath, const std::string& outPath,
                          const std::vector<ResourceChange>& changes, Durability durability) {
    for (const auto& c : changes)
        CheckName(NormalizeResourceName(c.name));
    // Opening problems are the caller's error, not a failed commit.
    CheckProgramHead(ResourceFile(inPath), inPath);
    try {
        WriteResources(inPath, outPath, changes, durability);
    } catch (const ResourceError& e) {
        LogWarning("UpdateExeResource", std::string("resources not written: ") + e.what());
        return false;
    }
    return true;
}

bool UpdateExeResources(const std::string& fileName, const std::vector<ResourceChange>& changes,
                        Durability durability) {
    return CopyExeWithResources(fileName, fileName, changes, durability);
}

bool UpdateExeResource(const std::string& fileName, const void* data, size_t size,
                       const std::string& resourceName) {
    std::string_view bytes;
    if (size > 0)
        bytes = std::string_view(static_cast<const char*>(data), size);
    return UpdateExeResources(fileName, {{RT_RCDATA_TYPE, resourceName, bytes}});
}
