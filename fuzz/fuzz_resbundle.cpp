// The resource bundle reader over arbitrary program images. Bad bytes give no
// resources, never a throw. Every entry handed out must lie inside the image, read
// the same through an open file as from memory, and survive being written into a
// new bundle. A set low bit of the first byte repairs the directory checksum, so
// that the mutations reach the directory checks behind it.

#include "common/ByteCursor.h"
#include "common/CRCUnit.h"
#include "common/ResBundle.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

uint64_t GetU(const std::string& s, size_t at, int bytes) {
    return bytes == 8 ? le::U64(s.data() + at) : le::U32(s.data() + at);
}

void RepairChecksum(std::string& image) {
    constexpr size_t kTrailer = 40;
    if (image.size() < kTrailer)
        return;
    const size_t t = image.size() - kTrailer;
    const uint64_t dirOffset = GetU(image, t + 16, 8);
    const uint64_t dirSize = GetU(image, t + 24, 4);
    if (dirOffset > t || t - dirOffset != dirSize)
        return;
    const uint32_t crc = Crc32(image.data() + dirOffset, static_cast<size_t>(dirSize));
    for (int i = 0; i < 4; ++i)
        image[t + 32 + static_cast<size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xFF);
}

// One in-memory file reused for every input, so the file reader sees the image too.
int ImageFile() {
    static const int fd = memfd_create("fuzz_resbundle", 0);
    return fd;
}

bool SameEntries(const std::vector<ResourceEntry>& a, const std::vector<ResourceEntry>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type || a[i].name != b[i].name || a[i].offset != b[i].offset ||
            a[i].size != b[i].size)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    std::string image(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        RepairChecksum(image);

    // The type as a tool's argument names it: what parses names the same type again.
    if (const auto type = ParseResourceType(std::string_view(image).substr(0, 12)))
        Check(ParseResourceType(ResourceTypeName(*type)) == type);

    const ResourceDirectory dir = ParseResourceDirectory(image);
    Check(dir.programSize <= image.size());
    if (dir.entries.empty() && dir.programSize != image.size())
        Check(dir.programSize + 40 <= image.size());

    std::vector<ResourceData> copies;
    for (const ResourceEntry& e : dir.entries) {
        Check(e.offset >= dir.programSize && e.offset <= image.size() &&
              e.size <= image.size() - e.offset);
        Check(!e.name.empty() && e.name == NormalizeResourceName(e.name));
        Check(dir.Find(e.type, e.name) == &e);
        copies.push_back({e.type, e.name, image.substr(e.offset, e.size)});
    }

    const int fd = ImageFile();
    if (fd >= 0 && ftruncate(fd, 0) == 0 &&
        pwrite(fd, image.data(), image.size(), 0) == static_cast<ssize_t>(image.size())) {
        ResourceFile file("/proc/self/fd/" + std::to_string(fd));
        Check(file.FileSize() == image.size());
        Check(file.Directory().programSize == dir.programSize);
        Check(SameEntries(file.Entries(), dir.entries));
        for (size_t i = 0; i < copies.size(); ++i)
            Check(file.ReadEntry(dir.entries[i]) == copies[i].data);
    }

    if (!dir.entries.empty()) {
        const std::string rebuilt =
            image.substr(0, dir.programSize) + BuildResourceBundle(dir.programSize, copies);
        const ResourceDirectory back = ParseResourceDirectory(rebuilt);
        Check(back.programSize == dir.programSize && back.entries.size() == copies.size());
        for (size_t i = 0; i < copies.size(); ++i) {
            const ResourceEntry& e = back.entries[i];
            Check(e.type == copies[i].type && e.name == copies[i].name);
            Check(rebuilt.compare(e.offset, e.size, copies[i].data) == 0);
        }
    }
    return 0;
}
