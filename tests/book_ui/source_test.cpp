// The viewer maps its book and carried programs out of its own file instead
// of reading them.
#include "common/ResBundle.h"
#include "common/comtypes.h"
#include "tests/support/TempDir.h"
#include "textbook/ui/BookSource.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Every resource this program carries, mapped, equals the bytes read.
TEST(BookSource, MappedResourcesEqualTheReadOnes) {
    const ResourceDirectory& dir = SelfResourceDirectory();
    ASSERT_FALSE(dir.entries.empty()) << "the test program carries the window's pictures";
    for (const ResourceEntry& e : dir.entries) {
        const auto read = ReadSelfResource(e.type, e.name);
        const auto mapped = MapSelfResource(e.type, e.name);
        ASSERT_TRUE(read && mapped) << e.name;
        EXPECT_TRUE(mapped->Data() == *read) << e.name;
    }
    EXPECT_FALSE(MapSelfResource(RT_RCDATA_TYPE, "NO SUCH RESOURCE"));
}

TEST(BookSource, MapsAnyRangeOfAFile) {
    TempDir dir;
    const std::string path = dir.File("bytes.bin");
    std::string bytes(3 * 4096 + 100, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + i % 26);
    WriteWholeFile(path, bytes);
    struct Case {
        uint64_t offset, size;
        bool ok;
    };
    const Case cases[] = {
        {0, bytes.size(), true},    {4095, 2, true},         {4096, 4096, true},
        {5000, 7000, true},         {bytes.size(), 0, true}, {bytes.size() - 1, 2, false},
        {bytes.size() + 1, 1, false},
    };
    for (const Case& c : cases) {
        const auto mapped = MapFileRange(path.c_str(), c.offset, c.size);
        ASSERT_EQ(bool(mapped), c.ok) << c.offset << "+" << c.size;
        if (mapped) {
            EXPECT_TRUE(mapped->Data() == std::string_view(bytes).substr(c.offset, c.size))
                << c.offset << "+" << c.size;
        }
    }
    EXPECT_FALSE(MapFileRange(dir.File("missing").c_str(), 0, 1));
}

// The mapping stays readable when its file is removed and replaced, as the
// running program's file may be by an update.
TEST(BookSource, AMappingOutlivesItsFileName) {
    TempDir dir;
    const std::string path = dir.File("book.bin");
    WriteWholeFile(path, std::string(10000, 'b'));
    auto mapped = MapFileRange(path.c_str(), 100, 9000);
    ASSERT_TRUE(mapped);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    WriteWholeFile(path, std::string(10000, 'n'));
    const BookBlob kept = *mapped;
    mapped.reset();
    EXPECT_EQ(kept.Data(), std::string(9000, 'b'));
}

}  // namespace
