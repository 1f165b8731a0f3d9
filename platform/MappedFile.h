#pragma once
// Bytes of a file mapped read-only instead of read into memory: only the pages
// a reader touches are brought in, from the page cache, and nothing is copied.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

// A view and whatever keeps it alive (the mapping, or a string owning the
// bytes); the view is valid while some copy of Owner lives.
struct SharedBytes {
    std::shared_ptr<const void> Owner;
    std::string_view Bytes;
};

// The bytes [offset, offset + size) of the file at path, mapped read-only.
// nullopt (and a log line) when the file cannot be opened or mapped or is
// shorter than the range.
std::optional<SharedBytes> MapFileBytes(const char* path, uint64_t offset, uint64_t size);

// A resource of the running program as a view into its mapped file; read into
// memory when the file cannot be mapped. nullopt when there is no such resource.
std::optional<SharedBytes> MapSelfResourceBytes(uint32_t type, std::string_view name);
