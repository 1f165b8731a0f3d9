#include "textbook/ui/BookSource.h"

#include "platform/MappedFile.h"

#include <utility>

namespace {

std::optional<BookBlob> AsBlob(std::optional<SharedBytes> bytes) {
    if (!bytes)
        return std::nullopt;
    return BookBlob(std::move(bytes->Owner), bytes->Bytes);
}

}  // namespace

std::optional<BookBlob> MapFileRange(const char* path, uint64_t offset, uint64_t size) {
    return AsBlob(MapFileBytes(path, offset, size));
}

std::optional<BookBlob> MapSelfResource(uint32_t type, std::string_view name) {
    // A program file replaced by a new one while it runs leaves the mapped
    // (old) one in place.
    return AsBlob(MapSelfResourceBytes(type, name));
}
