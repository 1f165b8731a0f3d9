#include "common/CRCUnit.h"

#include <gtest/gtest.h>

#include <string>

TEST(Crc32, KnownValues) {
    EXPECT_EQ(Crc32(nullptr, 0), 0u);
    EXPECT_EQ(Crc32("", 0), 0u);
    EXPECT_EQ(Crc32(std::string_view("123456789")), 0xCBF43926u);
    EXPECT_EQ(CrcTable[1], 0x77073096u);
    EXPECT_EQ(CrcTable[255], 0x2D02EF8Du);
    EXPECT_EQ(Crc32Update(0x1234u, nullptr, 5), 0x1234u);
}

TEST(Crc32, SlicedLoopEqualsByteWalkAtEveryLengthAndOffset) {
    std::string data;
    for (int i = 0; i < 300; ++i)
        data.push_back(static_cast<char>(i * 37 + 11));
    for (size_t off = 0; off < 9; ++off)
        for (size_t len = 0; len + off <= data.size(); len += 7) {
            uint32_t reg = 0xFFFFFFFFu;
            for (size_t i = off; i < off + len; ++i)
                reg = (reg >> 8) ^ CrcTable[(reg ^ static_cast<uint8_t>(data[i])) & 0xFF];
            ASSERT_EQ(Crc32(data.data() + off, len), ~reg) << off << " " << len;
        }
}

TEST(Crc32, LongBuffersAndSplitUpdatesEqualTheByteWalk) {
    std::string data(20000, '\0');
    uint32_t seed = 77;
    for (auto& c : data) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    auto byteWalk = [&](uint32_t reg, size_t off, size_t len) {
        for (size_t i = off; i < off + len; ++i)
            reg = (reg >> 8) ^ CrcTable[(reg ^ static_cast<uint8_t>(data[i])) & 0xFF];
        return reg;
    };
    const size_t lengths[] = {63, 64, 65, 79, 80, 127, 128, 129, 191, 255, 256, 1000, 4099, 19990};
    const uint32_t registers[] = {0xFFFFFFFFu, 0u, 0x12345678u, 0x80000001u};
    for (size_t len : lengths)
        for (size_t off : {size_t(0), size_t(1), size_t(7), size_t(9)})
            for (uint32_t reg : registers)
                ASSERT_EQ(Crc32Update(reg, data.data() + off, len), byteWalk(reg, off, len))
                    << len << " " << off << " " << reg;
    // Feeding the buffer in pieces gives the same register as one call.
    uint32_t reg = 0xFFFFFFFFu;
    size_t pos = 0;
    for (size_t piece : {size_t(100), size_t(3), size_t(64), size_t(5000), size_t(17)}) {
        reg = Crc32Update(reg, data.data() + pos, piece);
        pos += piece;
    }
    EXPECT_EQ(reg, byteWalk(0xFFFFFFFFu, 0, pos));
    EXPECT_EQ(Crc32(std::string(1 << 20, 'a')), 0xD7CD5672u);
}
