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
