#include "common/CRCUnit.h"
#include "common/ResultFiles.h"
#include "common/comtypes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string Int32(int32_t v) {
    TMemoryStream s;
    s.WriteInt(v);
    return s.Data();
}

std::string Str(std::string_view v) {
    TMemoryStream s;
    s.WriteString(v);
    return s.Data();
}

ResultTrailer FullTrailer() {
    ResultTrailer t;
    t.ShowGrades = 0;
    t.ShowTestResult = 1;
    t.ShowSectionResults = 1;
    t.TestComment = std::string("BZh1\0\x01", 6);
    t.SectionComments = {{"\xc0\xeb\xe3\xe5\xe1\xf0\xe0", "c1"}, {"B", std::string("\0z", 2)},
                         {"\xc0\xeb\xe3\xe5\xe1\xf0\xe0", ""}};
    return t;
}

PersonalResultFile SamplePersonal() {
    PersonalResultFile f;
    f.ExtendedProtocolAllowed = 1;
    f.ExamineeName = "\xc8\xe2\xe0\xed\xee\xe2 \xc8.\xc8.";
    f.TestTitle = "Title";
    f.Directory1 = "d1";
    f.Directory3 = "d3";
    f.LevelText = "level";
    f.Date = 46000;
    f.Time = 0.75;
    f.Scored = 7.5;
    f.Possible = 12;
    f.MinutesUsed = 17;
    f.AnsweredCount = 2;
    f.Entries = {{101, 1, 5, 5, "body-1", "A", 3, "line1\r\nline2\r\n", 40},
                 {102, 2, 2.5, 7, std::string("b\0dy", 4), "B", 1, "typed", 0},
                 {103, 3, 0, 0, "", "", 9, "", -1}};
    f.Trailer = FullTrailer();
    return f;
}

FullResultRecord SampleRecord(RecordForm form) {
    FullResultRecord r;
    r.ExamineeName = "Name";
    r.TestTitle = "Test";
    r.Directory2 = "d2";
    r.LevelIndex = 3;
    if (form == RecordForm::Remote)
        r.LevelText = "lvl";
    r.Date = 46001;
    r.Time = 0.5;
    r.Scored = 3;
    r.Possible = 4;
    r.MinutesUsed = 9;
    r.AnsweredCount = 2;
    r.FullMarksCount = 1;
    QuestionResultEntry a{7, 1, 3, 3, 0, "", 0, 0, "", 4, "order", 12};
    QuestionResultEntry b{8, 2, 0, 1, 0, "", 0, 0, "", 2, "pair", 3};
    if (form == RecordForm::Local) {
        a.TextIndex = 5;
        a.SectionIndex = 1;
        b.TextIndex = 6;
        b.SectionIndex = 2;
    } else {
        a.Body = "compressed-a";
        a.BodyCrc = Crc32(a.Body);
        a.GroupName = "S1";
        b.Body = "compressed-b";
        b.BodyCrc = 0xDEADBEEF;
        b.GroupName = "S2";
    }
    r.Entries = {a, b};
    r.Trailer = FullTrailer();
    return r;
}

BookResultRecord SampleBook(const std::string& name) {
    BookResultRecord b;
    b.ExamineeName = name;
    b.TestTitle = "T";
    b.Date = 46002;
    b.Time = 0.25;
    b.Scored = 4;
    b.Possible = 8;
    b.MinutesUsed = 3;
    b.QuestionCount = 5;
    b.AnsweredCount = 4;
    b.FullMarksCount = 2;
    b.ShowGrades = 0;
    b.ShowTestResult = 1;
    b.GradeText = "\xce\xf2\xeb\xe8\xf7\xed\xee";
    return b;
}

}  // namespace

TEST(ResultTrailer, OldTestsGetTheElevenByteDefault) {
    TMemoryStream s;
    ResultTrailer{}.Write(s);
    EXPECT_EQ(s.Data(), std::string("\x01\0\0\0\0\0\0\0\0\0\0", 11));
}

TEST(ResultTrailer, SectionCommentsSizeCountsTheCountFieldAndThePairs) {
    ResultTrailer t;
    t.SectionComments = {{"A", "xy"}};
    TMemoryStream s;
    t.Write(s);
    // 3 flags, empty comment, size, count, str "A", blob "xy".
    const std::string expected = std::string("\x01\0\0", 3) + Int32(0) + Int32(4 + 5 + 6) +
                                 Int32(1) + Str("A") + Str("xy");
    EXPECT_EQ(s.Data(), expected);
}

TEST(PersonalResultFile, RoundTripsEveryField) {
    const PersonalResultFile f = SamplePersonal();
    const std::string bytes = f.ToBytes();
    const PersonalResultFile back = ReadPersonalResultFile(bytes);
    EXPECT_EQ(back.ExtendedProtocolAllowed, 1);
    EXPECT_EQ(back.ExamineeName, f.ExamineeName);
    EXPECT_EQ(back.Directory2, "");
    EXPECT_EQ(back.Time, 0.75);
    EXPECT_EQ(back.Scored, 7.5);
    EXPECT_EQ(back.MinutesUsed, 17);
    ASSERT_EQ(back.Entries.size(), 3u);
    EXPECT_EQ(back.Entries[1].Body, std::string("b\0dy", 4));
    EXPECT_EQ(back.Entries[2].SecondsSpent, -1);
    EXPECT_EQ(back.Trailer.SectionComments[1].Text, std::string("\0z", 2));
    EXPECT_EQ(back, f);
}

TEST(PersonalResultFile, HeaderFieldsSitWhereTheReportLooksForThem) {
    PersonalResultFile f;
    f.ExamineeName = "N";
    f.Scored = 1;
    f.Possible = 2;
    f.MinutesUsed = 3;
    f.AnsweredCount = 0x0102;
    const std::string b = f.ToBytes();
    // 2 ints, 6 strings (5 empty + "N"), 4 doubles, minutes, count, u16, 2 bytes, trailer
    ASSERT_EQ(b.size(), 8u + 6 * 4 + 1 + 32 + 4 + 4 + 2 + 2 + 11);
    EXPECT_EQ(b.substr(8, 5), Str("N"));
    EXPECT_EQ(b.substr(8 + 25 + 32, 4), Int32(3));
    EXPECT_EQ(b.substr(8 + 25 + 32 + 4, 4), Int32(0));
    EXPECT_EQ(b.substr(8 + 25 + 32 + 8, 4), std::string("\x02\x01\0\0", 4));
}

TEST(FullResultRecord, RoundTripsBothForms) {
    for (RecordForm form : {RecordForm::Local, RecordForm::Remote}) {
        const FullResultRecord r = SampleRecord(form);
        EXPECT_EQ(ReadFullResultRecord(r.ToBytes(form), form), r);
    }
}

TEST(FullResultRecord, LevelTextOnlyInTheRemoteForm) {
    FullResultRecord r;
    r.LevelIndex = 2;
    r.LevelText = "abc";
    const std::string local = r.ToBytes(RecordForm::Local);
    const std::string remote = r.ToBytes(RecordForm::Remote);
    EXPECT_EQ(remote.size(), local.size() + 4 + 3);
    EXPECT_EQ(ReadFullResultRecord(local, RecordForm::Local).LevelText, "");
    EXPECT_EQ(ReadFullResultRecord(remote, RecordForm::Remote).LevelText, "abc");
}

TEST(FullResultRecord, EntriesSizeIsTheByteLengthOfTheEntries) {
    const FullResultRecord r = SampleRecord(RecordForm::Local);
    const std::string b = r.ToBytes(RecordForm::Local);
    // Empty record: EntriesSize 0 right before the trailer.
    FullResultRecord empty;
    const std::string e = empty.ToBytes(RecordForm::Local);
    EXPECT_EQ(e.substr(e.size() - 11 - 4, 4), Int32(0));
    // Two local entries of 44 bytes plus their answers.
    const size_t entries = (44 + 5) + (44 + 4);
    TMemoryStream t;
    r.Trailer.Write(t);
    EXPECT_EQ(b.substr(b.size() - t.Data().size() - entries - 4, 4),
              Int32(static_cast<int32_t>(entries)));
}

TEST(BookResultRecord, RoundTripsAndOldTestsEndWithDefaultFlags) {
    const BookResultRecord b = SampleBook("X");
    EXPECT_EQ(ReadBookResultRecord(b.ToBytes()), b);
    // The viewer steps over Date..ShowTestResult as one 48-byte block.
    const std::string bytes1 = b.ToBytes();
    EXPECT_EQ(bytes1.size(), 5 + 5 + 48 + 4 + b.GradeText.size());
    EXPECT_EQ(bytes1.substr(10 + 48), Str(b.GradeText));
    EXPECT_EQ(bytes1.substr(10 + 32, 4), Int32(3));
    BookResultRecord old;
    const std::string bytes = old.ToBytes();
    EXPECT_EQ(bytes.substr(bytes.size() - 6), std::string("\x01\0\0\0\0\0", 6));
}

TEST(UploadResultFile, RoundTripsWithGradeText) {
    UploadResultFile u;
    u.Record = SampleRecord(RecordForm::Remote);
    u.GradeText = "grade";
    const std::string bytes = u.ToBytes();
    EXPECT_EQ(bytes.substr(0, 4), Int32(1));
    EXPECT_EQ(ReadUploadResultFile(bytes), u);
}

// Every strict prefix of a valid file is refused with an error, never read past.
TEST(ResultReaders, RefuseEveryCutOfAValidInput) {
    const std::string personal = SamplePersonal().ToBytes();
    for (size_t n = 0; n < personal.size(); ++n)
        EXPECT_THROW(ReadPersonalResultFile(personal.substr(0, n)), ResultFormatError) << n;
    for (RecordForm form : {RecordForm::Local, RecordForm::Remote}) {
        const std::string rec = SampleRecord(form).ToBytes(form);
        for (size_t n = 0; n < rec.size(); ++n)
            EXPECT_THROW(ReadFullResultRecord(rec.substr(0, n), form), ResultFormatError) << n;
    }
    const std::string book = SampleBook("n").ToBytes();
    for (size_t n = 0; n < book.size(); ++n)
        EXPECT_THROW(ReadBookResultRecord(book.substr(0, n)), ResultFormatError) << n;
}

TEST(ResultReaders, RefuseHostileCountsAndLengths) {
    struct Case {
        const char* name;
        size_t offset;
        int32_t value;
    };
    PersonalResultFile f;
    f.Entries = {{1, 1, 1, 1, "b", "g", 1, "a", 1}};
    const std::string good = f.ToBytes();
    const size_t countAt = 8 + 6 * 4 + 32 + 4;
    const size_t entryAt = countAt + 8;
    const Case cases[] = {
        {"huge question count", countAt, 0x7FFFFFFF},
        {"negative question count", countAt, -1},
        {"huge body blob", entryAt + 24, 0x7FFFFFF0},
        {"negative body blob", entryAt + 24, -5},
        {"huge name", 8, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        std::string bad = good;
        bad.replace(c.offset, 4, Int32(c.value));
        EXPECT_THROW(ReadPersonalResultFile(bad), ResultFormatError) << c.name;
    }
}

// The report reads a result file field by field up to the trailer's last field: what
// follows is not looked at, and the section-comment block's size only says whether
// comments follow, which are then read by their count.
TEST(ResultReaders, PersonalFileIsReadAsTheReportReadsIt) {
    const PersonalResultFile f = SamplePersonal();
    const std::string good = f.ToBytes();
    TMemoryStream trailer;
    f.Trailer.Write(trailer);
    const size_t sizeAt = good.size() - trailer.Data().size() + 3 + 4 + f.Trailer.TestComment.size();
    const int32_t size = static_cast<int32_t>(good.size() - sizeAt - 4);
    ASSERT_EQ(good.substr(sizeAt, 4), Int32(size));

    PersonalResultFile none = f;
    none.Trailer.SectionComments.clear();
    const std::string noComments = none.ToBytes();
    ASSERT_EQ(noComments.substr(noComments.size() - 4), Int32(0));

    const auto withSize = [&](const std::string& bytes, size_t at, int32_t v) {
        std::string s = bytes;
        s.replace(at, 4, Int32(v));
        return s;
    };
    struct Case {
        const char* name;
        std::string bytes;
        const PersonalResultFile& expected;
    };
    const Case cases[] = {
        {"one byte after the trailer", good + "x", f},
        {"a block after the trailer", good + std::string(300, '\xEE'), f},
        {"comment block stated longer than it is", withSize(good, sizeAt, size + 10), f},
        {"comment block stated far past the end", withSize(good, sizeAt, 0x7FFFFFFF), f},
        {"comment block stated shorter than it is", withSize(good, sizeAt, 4), f},
        {"comment block stated as one byte", withSize(good, sizeAt, 1), f},
        {"shorter block and bytes after it", withSize(good, sizeAt, 5) + "tail", f},
        {"negative size: no comments", withSize(noComments, noComments.size() - 4, -7), none},
        {"no comments, then bytes", noComments + Int32(99), none},
    };
    for (const Case& c : cases) {
        try {
            EXPECT_EQ(ReadPersonalResultFile(c.bytes), c.expected) << c.name;
        } catch (const ResultFormatError& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
    }
    // The count still has to fit in what follows.
    std::string hostile = good;
    hostile.replace(sizeAt + 4, 4, Int32(0x7FFFFFFF));
    EXPECT_THROW(ReadPersonalResultFile(hostile), ResultFormatError);
}

// The complete record is read back by this program's own base code, which must
// see a record whose sizes do not agree with its bytes as damaged.
TEST(ResultReaders, CompleteRecordSizesMustAgreeWithTheirBytes) {
    const FullResultRecord r = SampleRecord(RecordForm::Local);
    const std::string good = r.ToBytes(RecordForm::Local);
    TMemoryStream trailer;
    r.Trailer.Write(trailer);
    const size_t sizeAt = good.size() - trailer.Data().size() + 3 + 4 + r.Trailer.TestComment.size();
    std::string longer = good;
    longer.replace(sizeAt, 4, Int32(static_cast<int32_t>(good.size() - sizeAt - 4 + 1)));
    EXPECT_THROW(ReadFullResultRecord(longer + "x", RecordForm::Local), ResultFormatError);
    EXPECT_THROW(ReadFullResultRecord(good + "x", RecordForm::Local), ResultFormatError);
}

TEST(ResultReaders, ErrorsNameTheFieldAndItsOffset) {
    const std::string personal = SamplePersonal().ToBytes();
    // Cut inside the examinee name: its length says more than is left.
    try {
        ReadPersonalResultFile(personal.substr(0, 14));
        ADD_FAILURE() << "cut file read";
    } catch (const ResultFormatError& e) {
        EXPECT_EQ(e.Field(), "ExamineeName");
        EXPECT_EQ(e.Offset(), 12u);
    }
    std::string buffer;
    AppendBookResult(buffer, SampleBook("abc"));
    try {
        // Name (4 + 3), title (4 + 1), Date, Time, Scored: Possible starts at 36.
        ReadBookResultRecord(buffer.substr(4, 40));
        ADD_FAILURE() << "cut record read";
    } catch (const ResultFormatError& e) {
        EXPECT_EQ(e.Field(), "Possible");
        EXPECT_EQ(e.Offset(), 36u);
    }
}

TEST(ResultBuffer, WalkReadsEveryAppendedRecordWithItsExtent) {
    std::string buffer;
    AppendBookResult(buffer, SampleBook("a"));
    AppendBookResult(buffer, SampleBook("bb"));
    const ResultBufferWalk walk = WalkResultBuffer(buffer, 2);
    ASSERT_EQ(walk.Entries.size(), 2u);
    EXPECT_FALSE(walk.Truncated);
    EXPECT_EQ(walk.Entries[0].Record, SampleBook("a"));
    EXPECT_EQ(walk.Entries[1].Record, SampleBook("bb"));
    EXPECT_EQ(walk.Entries[1].Offset, walk.Entries[0].Size);
    EXPECT_EQ(walk.Entries[0].Size + walk.Entries[1].Size, buffer.size());
    EXPECT_EQ(buffer.substr(0, 4), Int32(static_cast<int32_t>(walk.Entries[0].Size - 4)));
}

TEST(ResultBuffer, WalkStopsAtTheCountAndAtACutEntry) {
    std::string buffer;
    for (const char* n : {"a", "b", "c"})
        AppendBookResult(buffer, SampleBook(n));
    EXPECT_EQ(WalkResultBuffer(buffer, 2).Entries.size(), 2u);
    EXPECT_EQ(WalkResultBuffer(buffer, 0).Entries.size(), 0u);
    EXPECT_EQ(WalkResultBuffer(buffer, -3).Entries.size(), 0u);
    const ResultBufferWalk cut = WalkResultBuffer(std::string_view(buffer).substr(0, buffer.size() - 1), 3);
    EXPECT_EQ(cut.Entries.size(), 2u);
    EXPECT_TRUE(cut.Truncated);
    const ResultBufferWalk over = WalkResultBuffer(buffer, 5);
    EXPECT_EQ(over.Entries.size(), 3u);
    EXPECT_TRUE(over.Truncated);
}

TEST(ResultBuffer, RemoveDropsOneEntryAndKeepsTheOthersInOrder) {
    std::string all;
    for (const char* n : {"a", "b", "c"})
        AppendBookResult(all, SampleBook(n));
    struct Case {
        int32_t n;
        std::vector<const char*> left;
    };
    const Case cases[] = {{1, {"b", "c"}}, {2, {"a", "c"}}, {3, {"a", "b"}}};
    for (const Case& c : cases) {
        const auto out = RemoveBookResult(all, 3, c.n);
        ASSERT_TRUE(out) << c.n;
        std::string expected;
        for (const char* n : c.left)
            AppendBookResult(expected, SampleBook(n));
        EXPECT_EQ(out->Buffer, expected) << c.n;
        EXPECT_EQ(out->Count, 2);
    }
    for (int32_t n : {0, 4, -1})
        EXPECT_FALSE(RemoveBookResult(all, 3, n)) << n;
    std::string one;
    AppendBookResult(one, SampleBook("only"));
    const auto none = RemoveBookResult(one, 1, 1);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Buffer, "");
    EXPECT_EQ(none->Count, 0);
}

TEST(QuestionsBase, RecordsAreNumberedFromOneAndACutTailIsReported) {
    const std::string a = QuestionTextRecordBytes("alpha");
    EXPECT_EQ(a.substr(0, 4), Int32(9));
    EXPECT_EQ(a.substr(4, 4), Int32(static_cast<int32_t>(Crc32(std::string_view("alpha")))));
    const std::string base = a + QuestionTextRecordBytes("") + QuestionTextRecordBytes("gamma");
    std::vector<std::pair<int32_t, std::string>> seen;
    const BaseScan scan = ScanQuestionsBase(base, [&](int32_t n, uint32_t crc, std::string_view body) {
        EXPECT_EQ(crc, Crc32(body));
        seen.emplace_back(n, std::string(body));
    });
    EXPECT_EQ(scan.Count, 3);
    EXPECT_FALSE(scan.TornTail);
    EXPECT_EQ(scan.ValidEnd, base.size());
    EXPECT_EQ(seen[2], std::make_pair(3, std::string("gamma")));
    const BaseScan torn = ScanQuestionsBase(base.substr(0, base.size() - 2));
    EXPECT_EQ(torn.Count, 2);
    EXPECT_TRUE(torn.TornTail);
    EXPECT_EQ(torn.ValidEnd, a.size() + 8);
}

TEST(GroupsBase, NamesAreStrRecords) {
    const std::string base = SectionNameRecordBytes("A") + SectionNameRecordBytes("") +
                             SectionNameRecordBytes("\xd0\xe0\xe7\xe4\xe5\xeb");
    std::vector<std::string> names;
    const BaseScan scan =
        ScanGroupsBase(base, [&](int32_t, std::string_view n) { names.emplace_back(n); });
    EXPECT_EQ(scan.Count, 3);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "", "\xd0\xe0\xe7\xe4\xe5\xeb"}));
    EXPECT_TRUE(ScanGroupsBase(base + Int32(10) + "abc").TornTail);
}

TEST(ResultBaseFile, ReadsWithAndWithoutTheHeader) {
    const FullResultRecord r1 = SampleRecord(RecordForm::Local);
    FullResultRecord r2 = r1;
    r2.ExamineeName = "Other";
    const std::string records = ResultBaseRecordBytes(r1) + ResultBaseRecordBytes(r2);
    EXPECT_EQ(ResultBaseHeaderBytes(), Int32(8));

    const ResultBase created = ReadResultBase(ResultBaseHeaderBytes() + records);
    EXPECT_TRUE(created.HasHeader);
    ASSERT_EQ(created.Records.size(), 2u);
    EXPECT_EQ(created.Records[1], r2);

    const ResultBase laidDown = ReadResultBase(records);
    EXPECT_FALSE(laidDown.HasHeader);
    EXPECT_EQ(laidDown.Records.size(), 2u);

    const ResultBase empty = ReadResultBase("");
    EXPECT_EQ(empty.Records.size(), 0u);
    EXPECT_FALSE(empty.Scan.TornTail);

    const std::string cut = ResultBaseHeaderBytes() + records.substr(0, records.size() - 1);
    const BaseScan scan = ScanResultBase(cut);
    EXPECT_EQ(scan.Count, 1);
    EXPECT_TRUE(scan.TornTail);
}

// Damaged copies of valid inputs (bytes flipped, lengths rewritten, cut) are read or
// refused with ResultFormatError; nothing else escapes and nothing reads out of bounds.
TEST(ResultReaders, DamagedInputsAreReadOrRefusedCleanly) {
    std::string buffer;
    AppendBookResult(buffer, SampleBook("a"));
    AppendBookResult(buffer, SampleBook("b"));
    const std::string personal = SamplePersonal().ToBytes();
    const std::string local = SampleRecord(RecordForm::Local).ToBytes(RecordForm::Local);
    UploadResultFile upload;
    upload.Record = SampleRecord(RecordForm::Remote);
    const std::string body = upload.ToBytes();
    const std::string base = ResultBaseHeaderBytes() + ResultBaseRecordBytes(SampleRecord(RecordForm::Local));

    std::mt19937 rng(20061);
    auto damage = [&](std::string s) {
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < edits && !s.empty(); ++i) {
            const size_t at = rng() % s.size();
            switch (rng() % 3) {
            case 0:
                s[at] = static_cast<char>(rng());
                break;
            case 1:
                if (at + 4 <= s.size())
                    s.replace(at, 4, Int32(static_cast<int32_t>(rng())));
                break;
            default:
                s.resize(at);
            }
        }
        return s;
    };
    for (int i = 0; i < 2000; ++i) {
        const auto tryRead = [](auto&& read) {
            try {
                read();
            } catch (const ResultFormatError&) {
            }
        };
        tryRead([&] { ReadPersonalResultFile(damage(personal)); });
        tryRead([&] { ReadFullResultRecord(damage(local), RecordForm::Local); });
        tryRead([&] { ReadUploadResultFile(damage(body)); });
        tryRead([&] { ReadResultBase(damage(base)); });
        const std::string b = damage(buffer);
        const ResultBufferWalk walk = WalkResultBuffer(b, 2);
        for (const ResultBufferEntry& e : walk.Entries)
            ASSERT_LE(e.Offset + e.Size, b.size());
        RemoveBookResult(b, 2, 1);
        ScanQuestionsBase(damage(QuestionTextRecordBytes("text") + QuestionTextRecordBytes("x")));
        ScanGroupsBase(damage(SectionNameRecordBytes("A") + SectionNameRecordBytes("B")));
    }
}
