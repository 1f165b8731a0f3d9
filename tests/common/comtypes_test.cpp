#include "common/comtypes.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

TEST(TypedStream, RoundTripsEveryTypedValue) {
    TMemoryStream s;
    s.WriteByte(0xAB);
    s.WriteInt(-2);
    s.WriteInt(0x12345678);
    s.WriteString("");
    s.WriteString(std::string("\xC0\xC1\0z", 4));
    s.WriteDouble(45000.5);
    s.WriteWord(0xBEEF);
    s.Seek(0);
    EXPECT_EQ(s.ReadByte(), 0xAB);
    EXPECT_EQ(s.ReadInt(), -2);
    EXPECT_EQ(s.ReadInt(), 0x12345678);
    EXPECT_EQ(s.ReadString(), "");
    EXPECT_EQ(s.ReadString(), std::string("\xC0\xC1\0z", 4));
    EXPECT_EQ(s.ReadDouble(), 45000.5);
    EXPECT_EQ(s.ReadWord(), 0xBEEF);
    EXPECT_EQ(s.Remaining(), 0);
}

TEST(TypedStream, LayoutIsLittleEndianAndEmptyStringIsFourZeros) {
    TMemoryStream s;
    s.WriteInt(0x01020304);
    s.WriteString("");
    EXPECT_EQ(s.Data(), std::string("\x04\x03\x02\x01\0\0\0\0", 8));
}

TEST(TypedStream, NegativeLengthConsumesOnlyTheLength) {
    TMemoryStream s;
    s.WriteInt(-5);
    s.WriteByte(7);
    s.Seek(0);
    EXPECT_EQ(s.ReadString(), "");
    EXPECT_EQ(s.Position(), 4);
    EXPECT_EQ(s.ReadByte(), 7);
}

TEST(TypedStream, ShortReadsGiveZerosAndHugeLengthsAllocateNothing) {
    TMemoryStream s(std::string("\x01\x02", 2));
    EXPECT_EQ(s.ReadInt(), 0x0201);
    EXPECT_EQ(s.Position(), 2);
    TMemoryStream t;
    t.WriteInt(0x7FFFFFFF);
    t.WriteBytes("abc");
    t.Seek(0);
    EXPECT_EQ(t.ReadString(), "abc");
}

TEST(TypedStream, WholeFileWriteReplacesAtomically) {
    for (const Durability d : {Durability::Lasting, Durability::Temporary}) {
        const std::string folder = ::testing::TempDir() + "/whole-" +
                                   std::to_string(static_cast<int>(d));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/whole.bin";
        WriteWholeFile(path, "first", d);
        WriteWholeFile(path, "second", d);
        EXPECT_EQ(ReadWholeFile(path), "second");
        // Nothing is left beside it: the temp file became the file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                                std::filesystem::directory_iterator()),
                  1);
        EXPECT_THROW(WriteWholeFile("/nonexistent-dir/x.bin", "x", d), StreamError);
    }
    EXPECT_THROW(ReadWholeFile("/nonexistent-dir/x.bin"), StreamError);
}

namespace {

// The process's umask for one scope.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

struct SharedFolderCase {
    const char* name;
    FileAccess access;
    mode_t mode;  // of the written file, under umask 0
};
void PrintTo(const SharedFolderCase& c, std::ostream* os) { *os << c.name; }

class SharedFolderWrite : public ::testing::TestWithParam<SharedFolderCase> {};

// Another user of a shared temp folder can foresee "<name>.tmp-<pid>" and put
// a link there before the write, or a file of its own.
TEST_P(SharedFolderWrite, NeitherAPlantedLinkNorAPlantedFileIsWritten) {
    const SharedFolderCase& c = GetParam();
    TempDir dir, outside;
    const std::string shared = dir.File("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string victim = outside.File("victim");
    WriteWholeFile(victim, "untouched");
    const std::string target = shared + "/~protocol.doc";
    const std::string foreseen = target + ".tmp-" + std::to_string(::getpid());
    std::filesystem::create_symlink(victim, foreseen);
    const std::string other = shared + "/~other.doc";
    const std::string otherForeseen = other + ".tmp-" + std::to_string(::getpid());
    WriteWholeFile(otherForeseen, "planted");
    ASSERT_EQ(::chown(otherForeseen.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(otherForeseen.c_str(), 0666), 0);

    ScopedUmask open(0);
    WriteWholeFile(target, "result", Durability::Lasting, c.access);
    WriteWholeFile(other, "result", Durability::Lasting, c.access);

    EXPECT_EQ(ReadWholeFile(victim), "untouched");
    EXPECT_TRUE(std::filesystem::is_symlink(foreseen));
    EXPECT_EQ(ReadWholeFile(otherForeseen), "planted");
    for (const std::string& written : {target, other}) {
        struct stat st {};
        ASSERT_EQ(::lstat(written.c_str(), &st), 0) << written;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << written;
        EXPECT_EQ(st.st_uid, ::geteuid()) << written;
        EXPECT_EQ(st.st_mode & 07777, c.mode) << written;
        EXPECT_EQ(ReadWholeFile(written), "result") << written;
    }
    // No temp file is left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared),
                            std::filesystem::directory_iterator()),
              4);
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedFolderWrite,
                         ::testing::Values(SharedFolderCase{"shared", FileAccess::Shared, 0644},
                                           SharedFolderCase{"owner_only", FileAccess::OwnerOnly,
                                                            0600}),
                         testnames::PrintedName());

}  // namespace
