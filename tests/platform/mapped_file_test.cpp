// A file's bytes mapped read-only: the exact range asked for, shared with its
// owner, and refused (never a wild view) when the range is not in the file.

#include "platform/MappedFile.h"

#include "common/comtypes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

TEST(MappedFile, MapsTheRangeAskedForAtAnyOffset) {
    TempDir dir;
    const std::string path = dir.File("data.bin");
    const std::string bytes = Pattern(10000);
    WriteWholeFile(path, bytes);
    struct Case {
        uint64_t offset, size;
    };
    for (const Case c : {Case{0, 10000}, Case{1, 9999}, Case{4095, 2}, Case{4097, 5000}, Case{9999, 1}}) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.size));
        auto m = MapFileBytes(path.c_str(), c.offset, c.size);
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(std::string(m->Bytes), bytes.substr(c.offset, c.size));
        // The view outlives every other handle on it while its owner lives.
        const std::string_view view = m->Bytes;
        auto owner = m->Owner;
        m.reset();
        EXPECT_EQ(std::string(view), bytes.substr(c.offset, c.size));
    }
}

TEST(MappedFile, RefusesARangeOutsideTheFileAndAMissingFile) {
    TempDir dir;
    const std::string path = dir.File("data.bin");
    WriteWholeFile(path, Pattern(100));
    EXPECT_FALSE(MapFileBytes(path.c_str(), 0, 101).has_value());
    EXPECT_FALSE(MapFileBytes(path.c_str(), 101, 1).has_value());
    EXPECT_FALSE(MapFileBytes(path.c_str(), 50, ~uint64_t(0) - 10).has_value());
    EXPECT_FALSE(MapFileBytes(dir.File("none.bin").c_str(), 0, 1).has_value());
    const auto empty = MapFileBytes(path.c_str(), 100, 0);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->Bytes.empty());
}

}  // namespace
