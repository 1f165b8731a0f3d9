#pragma once
// The viewer's own resources as views into its mapped program file.
//
// The book and the programs it carries can be hundreds of megabytes. Read into
// memory they would cost their whole size in fresh pages at every start;
// mapped, only the pages a reader touches are brought in, from the page cache.

#include "textbook/core/BookBlob.h"

#include <cstdint>
#include <optional>
#include <string_view>

// The resource of the running program as a view into the program file mapped
// read-only; the mapping lives as long as a blob sharing it. Falls back to
// reading the bytes when the file cannot be mapped. nullopt when the program
// carries no such resource or it cannot be read.
std::optional<BookBlob> MapSelfResource(uint32_t type, std::string_view name);

// The bytes [offset, offset + size) of the file at path, mapped read-only.
// nullopt (and a log line) when the file cannot be opened or mapped or is
// shorter than the range.
std::optional<BookBlob> MapFileRange(const char* path, uint64_t offset, uint64_t size);
