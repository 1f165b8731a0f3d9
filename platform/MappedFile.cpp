#include "platform/MappedFile.h"

#include "common/Log.h"
#include "common/ResBundle.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// One read-only mapping, unmapped with the last view that shares it.
struct Mapping {
    void* address = MAP_FAILED;
    size_t length = 0;
    Mapping() = default;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() {
        if (address != MAP_FAILED && ::munmap(address, length) != 0)
            LogWarning("MappedFile", std::string("cannot unmap a file's bytes: ") + std::strerror(errno));
    }
};

}  // namespace

std::optional<SharedBytes> MapFileBytes(const char* path, uint64_t offset, uint64_t size) {
    if (size == 0)
        return SharedBytes{std::make_shared<std::string>(), std::string_view()};
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        LogWarning("MappedFile", std::string("cannot open ") + path + " to map it: " + std::strerror(errno));
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || uint64_t(st.st_size) < offset || uint64_t(st.st_size) - offset < size) {
        LogWarning("MappedFile", std::string("the range to map lies outside ") + path);
        ::close(fd);
        return std::nullopt;
    }
    // A mapping starts on a page boundary.
    const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
    const uint64_t start = offset - offset % page;
    auto mapping = std::make_shared<Mapping>();
    mapping->length = size_t(offset - start + size);
    mapping->address = ::mmap(nullptr, mapping->length, PROT_READ, MAP_PRIVATE, fd, off_t(start));
    const int mapError = errno;
    // The mapping keeps the file's pages; the descriptor is not needed.
    ::close(fd);
    if (mapping->address == MAP_FAILED) {
        LogWarning("MappedFile", std::string("cannot map ") + path + ": " + std::strerror(mapError));
        return std::nullopt;
    }
    const std::string_view bytes(static_cast<const char*>(mapping->address) + (offset - start), size_t(size));
    return SharedBytes{std::move(mapping), bytes};
}

std::optional<SharedBytes> MapSelfResourceBytes(uint32_t type, std::string_view name) {
    const ResourceEntry* entry = SelfResourceDirectory().Find(type, name);
    if (!entry)
        return std::nullopt;
    // The running program's file cannot be written while it runs, so the
    // mapped bytes stay as they are.
    if (auto mapped = MapFileBytes("/proc/self/exe", entry->offset, entry->size))
        return mapped;
    LogWarning("MappedFile", "the resource " + std::string(name) + " is read instead of mapped");
    auto bytes = ReadSelfResource(type, name);
    if (!bytes)
        return std::nullopt;
    auto owned = std::make_shared<std::string>(std::move(*bytes));
    const std::string_view view(*owned);
    return SharedBytes{std::move(owned), view};
}
