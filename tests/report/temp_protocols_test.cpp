// Protocol files handed to the desktop are removed by a later call, once old.

#include "report/TempProtocols.h"

#include "common/comtypes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <utime.h>

namespace {

TEST(TempProtocols, Names) {
    const std::pair<const char*, bool> cases[] = {
        {"~a1B2c3.doc", true},  {"~XXXXXX.doc", true},   {"~a1B2c.doc", false},
        {"~a1B2c34.doc", false}, {"~a1B2c3.odt", true},  {"a1B2c3~.doc", false},
        {"~a1-2c3.doc", false},  {"~a1B2c3.docx", false}, {"~$report.doc", false},
        {"~a1B2c.odt", false},   {"~a1B2c3.ods", false},  {"~a1B2c3.odtx", false},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(IsProtocolTempName(name), expected) << name;
}

void Touch(const std::string& path, std::time_t mtime) {
    WriteWholeFile(path, "{\\rtf1}");
    utimbuf t{mtime, mtime};
    ASSERT_EQ(::utime(path.c_str(), &t), 0);
}

TEST(TempProtocols, OnlyOldProtocolFilesAreRemoved) {
    TempDir dir;
    const std::time_t now = 2'000'000'000;
    Touch(dir.File("~old001.doc"), now - kProtocolKeepSeconds - 1);
    Touch(dir.File("~new001.doc"), now - 5);
    // The word processor's documents of the export go the same way.
    Touch(dir.File("~old002.odt"), now - 100000);
    Touch(dir.File("~new002.odt"), now - 5);
    Touch(dir.File("report.doc"), now - 100000);
    std::filesystem::create_directory(dir.File("~dir001.doc"));
    Touch(dir.File("target.rtf"), now - 100000);
    std::filesystem::create_symlink(dir.File("target.rtf"), dir.File("~lnk001.doc"));

    EXPECT_EQ(RemoveStaleProtocolFiles(dir.Path(), kProtocolKeepSeconds, now), 2);
    for (const char* removed : {"~old001.doc", "~old002.odt"})
        EXPECT_FALSE(std::filesystem::exists(dir.File(removed))) << removed;
    for (const char* kept : {"~new001.doc", "~new002.odt", "report.doc", "~dir001.doc",
                             "target.rtf", "~lnk001.doc"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir.File(kept))))
            << kept;
    EXPECT_EQ(RemoveStaleProtocolFiles(dir.File("missing"), 0, now), 0);
}

}  // namespace
