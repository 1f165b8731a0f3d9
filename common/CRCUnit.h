#pragma once
// The standard reflected CRC-32 (IEEE 802.3, zlib).

#include <cstddef>
#include <cstdint>
#include <string_view>

extern const uint32_t* const CrcTable;  // 256 entries, built before main

// The register after all bytes of buf; a null buffer or length 0 returns reg.
uint32_t Crc32Update(uint32_t reg, const void* buf, size_t length);
uint32_t Crc32(const void* buf, size_t length);
inline uint32_t Crc32(std::string_view bytes) { return Crc32(bytes.data(), bytes.size()); }
