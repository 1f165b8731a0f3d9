#pragma once
// bzip2 compression over libbz2, bound at run time by name: "libbz2.dll" in the
// program folder first, then the system's libbz2.so.1.0. Block size 1, 32 KB buffers.

#include "common/comtypes.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

class Bzip2Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Tbzip2 {
public:
    // Streams inflating beyond this are refused rather than exhausting memory.
    static constexpr size_t kDefaultLimit = size_t(256) << 20;

    // Throws Bzip2Error when no libbz2 can be loaded or bound.
    static std::string Compress(std::string_view data);
    // Whole-stream decompression; throws Bzip2Error on a damaged, truncated or
    // oversized stream.
    static std::string Decompress(std::string_view data, size_t limit = kDefaultLimit);
    // Stream forms: read source from its position to its end, append at the
    // destination's position.
    static void CompressStream(TStream& source, TStream& destination);
    static void DecompressStream(TStream& source, TStream& destination,
                                 size_t limit = kDefaultLimit);
    // Where the library was loaded from ("" before the first use).
    static std::string LoadedFrom();
    // Folder searched first for "libbz2.dll" (default: the running program's folder).
    static void SetProgramFolder(const std::string& folder);
};
