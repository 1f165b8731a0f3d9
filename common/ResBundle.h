#pragma once
// Resources of a program file. A Linux program carries its RCDATA and bitmap
// resources in a bundle appended after the ELF image, which the loader ignores:
//
//   [program bytes][resource data ...][directory][trailer]
//
// directory: per entry u32 type, u32 name length, u64 offset, u64 size, name
// bytes; trailer (last 40 bytes): magic "QRVLRES1", u64 bundle start, u64
// directory offset, u32 directory size, u32 entry count, u32 CRC-32 of the
// directory, u32 format version. All little-endian; offsets from file start.
// A file without a trailer, or with one that does not add up, has no resources.

#include "common/comtypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Resource types as the Windows resource compiler numbers them.
constexpr uint32_t RT_BITMAP_TYPE = 2;
constexpr uint32_t RT_RCDATA_TYPE = 10;

// A resource file that cannot be opened, read or written.
class ResourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ResourceEntry {
    uint32_t type = 0;
    std::string name;  // upper-cased
    uint64_t offset = 0;
    uint64_t size = 0;
};

// Resource names are case-insensitive and kept upper-cased (ASCII letters).
std::string NormalizeResourceName(std::string_view name);
// "RCDATA", "BITMAP", else the decimal number.
std::string ResourceTypeName(uint32_t type);
// Accepts "RCDATA", "BITMAP" (any case) or a decimal number.
std::optional<uint32_t> ParseResourceType(std::string_view text);

// Reads n bytes at offset into buf; false when they are not all there.
using ResourceReadAt = std::function<bool(uint64_t offset, void* buf, size_t n)>;

struct ResourceDirectory {
    uint64_t programSize = 0;  // bytes before the bundle (the whole file when none)
    std::vector<ResourceEntry> entries;

    const ResourceEntry* Find(uint32_t type, std::string_view name) const;
};

// Parses the bundle of a file of fileSize bytes. Never throws for bad bytes:
// a damaged bundle gives no entries and programSize = fileSize.
ResourceDirectory ParseResourceDirectory(uint64_t fileSize, const ResourceReadAt& readAt);
ResourceDirectory ParseResourceDirectory(std::string_view image);

// One resource to put into a bundle.
struct ResourceData {
    uint32_t type = RT_RCDATA_TYPE;
    std::string name;
    std::string data;
};

// A resource to write whose bytes the caller holds until the write returns.
struct ResourceChange {
    uint32_t type = RT_RCDATA_TYPE;
    std::string name;
    std::string_view data;
};

// The bundle bytes (data, directory, trailer) to append after programSize bytes.
std::string BuildResourceBundle(uint64_t programSize, const std::vector<ResourceData>& resources);

// A program file opened for reading its resources; keeps the file open.
class ResourceFile {
public:
    // Throws ResourceError when the file cannot be opened.
    explicit ResourceFile(const std::string& path);
    ~ResourceFile();
    ResourceFile(const ResourceFile&) = delete;
    ResourceFile& operator=(const ResourceFile&) = delete;

    const ResourceDirectory& Directory() const { return dir_; }
    const std::vector<ResourceEntry>& Entries() const { return dir_.entries; }
    uint64_t FileSize() const { return fileSize_; }
    const ResourceEntry* Find(uint32_t type, std::string_view name) const {
        return dir_.Find(type, name);
    }
    // Throws ResourceError when the bytes cannot be read.
    std::string ReadEntry(const ResourceEntry& entry) const;
    std::optional<std::string> Read(uint32_t type, std::string_view name) const;
    // Raw bytes of the file; false when they are not all there.
    bool ReadAt(uint64_t offset, void* buf, size_t n) const;
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
    uint64_t fileSize_ = 0;
    ResourceDirectory dir_;
};

// The resources of the running program, read from its own file once; an
// unreadable file gives an empty directory.
const ResourceDirectory& SelfResourceDirectory();
// A resource of the running program, or its first maxBytes bytes; nullopt when
// it has none of that name.
std::optional<std::string> ReadSelfResource(uint32_t type, std::string_view name,
                                            uint64_t maxBytes = UINT64_MAX);

// Writes outPath = the program bytes of inPath with its resources, each of
// changes replacing the one of its type and name or added after them. outPath
// is replaced whole through a temp file beside it, renamed over it; it keeps
// the permission bits of inPath. A Lasting file is synced before the rename
// (and its folder after it); a Temporary one, a working copy made again when
// needed, is not. Throws ResourceError on any failure, leaving outPath as it
// was.
void WriteResources(const std::string& inPath, const std::string& outPath,
                    const std::vector<ResourceChange>& changes,
                    Durability durability = Durability::Lasting);
void WriteResources(const std::string& inPath, const std::string& outPath,
                    const std::vector<ResourceData>& changes,
                    Durability durability = Durability::Lasting);

// Replaces (or adds) the RCDATA resource resourceName of the program fileName.
// Throws ResourceError when the file cannot be opened as a program or the name
// is unusable; returns false when writing the new file fails (the old file is
// then untouched), true when the file now carries the new resource.
bool UpdateExeResource(const std::string& fileName, const void* data, size_t size,
                       const std::string& resourceName);
// The same for several resources in one rewrite of the file: it comes out
// byte for byte as the single updates in the order of changes would leave it,
// or, when writing fails, as it was.
bool UpdateExeResources(const std::string& fileName, const std::vector<ResourceChange>& changes,
                        Durability durability = Durability::Lasting);
// The same writing outPath from the program inPath (WriteResources), with the
// failures of an update: inPath that is no program throws, a failed write of
// outPath returns false.
bool CopyExeWithResources(const std::string& inPath, const std::string& outPath,
                          const std::vector<ResourceChange>& changes,
                          Durability durability = Durability::Lasting);
