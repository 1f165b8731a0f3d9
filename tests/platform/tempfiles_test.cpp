#include "platform/TempFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

class TempFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        had_ = old != nullptr;
        if (old)
            old_ = old;
        setenv("TMPDIR", dir_.Path().c_str(), 1);
    }
    void TearDown() override {
        if (had_)
            setenv("TMPDIR", old_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    TempDir dir_;
    bool had_ = false;
    std::string old_;
};

}  // namespace

TEST_F(TempFilesTest, TempPathIsTheUsersFolderWithSeparator) {
    EXPECT_EQ(TempPath(), dir_.Path() + "/");
    EXPECT_EQ(TempFolder(), dir_.Path() + "/");
    setenv("TMPDIR", (dir_.Path() + "/missing").c_str(), 1);
    EXPECT_EQ(TempPath(), "/tmp/");
}

TEST_F(TempFilesTest, TempFileNamesAreUniqueCreatedAndCarryTheExtension) {
    std::set<std::string> names;
    for (int i = 0; i < 200; ++i) {
        const std::string name = TempFileName(i % 2 ? ".doc" : ".qbx");
        EXPECT_TRUE(names.insert(name).second) << name;
        const fs::path p(name);
        EXPECT_EQ(p.parent_path(), fs::path(dir_.Path()));
        EXPECT_EQ(p.extension(), i % 2 ? ".doc" : ".qbx");
        EXPECT_EQ(p.filename().string()[0], '~');
        EXPECT_TRUE(fs::is_regular_file(p));
        EXPECT_EQ(fs::file_size(p), 0u);
    }
}

TEST_F(TempFilesTest, ExtensionCannotLeadOutOfTheTempFolder) {
    const struct {
        const char* ext;
        const char* tail;
    } cases[] = {{"", ""}, {".x/../../etc", ".x_.._.._etc"}, {"/", "_"}};
    for (const auto& c : cases) {
        const fs::path p(TempFileName(c.ext));
        EXPECT_EQ(p.parent_path(), fs::path(dir_.Path())) << c.ext;
        const std::string name = p.filename().string();
        EXPECT_EQ(name.substr(name.size() - std::strlen(c.tail)), c.tail) << c.ext;
        EXPECT_TRUE(fs::is_regular_file(p)) << c.ext;
    }
}
