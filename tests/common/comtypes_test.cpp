#include "common/comtypes.h"

#include <gtest/gtest.h>

#include <filesystem>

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
