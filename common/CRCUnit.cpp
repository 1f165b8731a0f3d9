#include "common/CRCUnit.h"

#include <array>

namespace {

// Eight tables let the inner loop take eight bytes per step (slicing-by-8);
// table 0 is the classic byte table and every result equals the byte walk.
struct Tables {
    std::array<std::array<uint32_t, 256>, 8> t{};
    Tables() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[0][n] = c;
        }
        for (uint32_t n = 0; n < 256; ++n)
            for (int k = 1; k < 8; ++k)
                t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    }
};

const Tables& AllTables() {
    static const Tables tables;
    return tables;
}

}  // namespace

const uint32_t* const CrcTable = AllTables().t[0].data();

uint32_t Crc32Update(uint32_t reg, const void* buf, size_t length) {
    if (!buf || length == 0)
        return reg;
    const auto& t = AllTables().t;
    const auto* p = static_cast<const uint8_t*>(buf);
    while (length >= 8) {
        const uint32_t lo = reg ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                   uint32_t(p[3]) << 24);
        const uint32_t hi = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 |
                            uint32_t(p[7]) << 24;
        reg = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        length -= 8;
    }
    while (length--)
        reg = (reg >> 8) ^ t[0][(reg ^ *p++) & 0xFF];
    return reg;
}

uint32_t Crc32(const void* buf, size_t length) { return ~Crc32Update(0xFFFFFFFFu, buf, length); }
