/*
 * Tests the sign-in core: the registration layout file is written and read back, even when cut
 * short, and turned into the rows, labels and sizes the sign-in window shows. Reference-list and
 * examinee files are read until the first damaged record, and everything before it is kept. The
 * tests build byte images with the local Int and Str helpers and feed them to the readers through
 * TMemoryStream. Both the file readers and the in-memory readers are used. Further tests cover
 * filtering examinees by picked ids, the OK-button check with its trimming and focus rules, and
 * chooser sorting.
 */
#include "testing/core/SignIn.h"

#include "common/NameScrambler.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// "Группа" and "Уровень" in code page 1251.
const std::string kGroup = "\xC3\xF0\xF3\xEF\xEF\xE0";
const std::string kLevel = "\xD3\xF0\xEE\xE2\xE5\xED\xFC";

// Every field is set away from its zero default and each flag is mixed on and off, so a round trip
// or a partial read shows which fields survived. The levels include an empty string to check that
// a zero-length level is kept as a real entry.
RegistrationLayout FullLayout() {
    RegistrationLayout l;
    l.List1Caption = kGroup;
    l.List2Caption = "Course";
    l.CodeCaption = "Code";
    l.List1Shown = 1;
    l.List2Shown = 0;
    l.CodeShown = 1;
    l.NameReadOnly = 1;
    l.List1ReadOnly = 0;
    l.List2ReadOnly = 1;
    l.List3Caption = "Faculty";
    l.List3Shown = 1;
    l.List3ReadOnly = 1;
    l.LevelShown = 1;
    l.Levels = {kLevel + " 1", "", "Expert"};
    return l;
}

// The reader gets the bytes from the start, just as it would get them from a file.
LayoutReadResult ReadBytes(const std::string& bytes) {
    TMemoryStream m(bytes);
    return ReadRegistrationLayout(m);
}

// Encodes through the stream's own WriteInt, so the test images use the same integer form the
// readers expect; the layout test counts this as 4 bytes.
std::string Int(int32_t v) {
    TMemoryStream m;
    m.WriteInt(v);
    return m.Data();
}

// A length-prefixed text: the int32 byte count followed by the raw bytes, with no terminator.
std::string Str(const std::string& s) { return Int(static_cast<int32_t>(s.size())) + s; }

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// ---- layout ---------------------------------------------------------------

TEST(RegistrationLayoutFile, EmptyLayoutIsTwentyNineZeroBytes) {
    // The 29 bytes are three empty captions (3 × 4), six flag bytes, an empty fourth caption (4),
    // three more flag bytes and a level count of 0 (4): 12 + 6 + 4 + 3 + 4.
    const std::string bytes = RegistrationLayoutBytes(RegistrationLayout{});
    EXPECT_EQ(bytes, std::string(29, '\0'));
    const LayoutReadResult r = ReadBytes(bytes);
    EXPECT_TRUE(r.Complete);
    // Fifteen fields in all: four captions, nine flags, the level count and the level list taken
    // as one field.
    EXPECT_EQ(r.FieldsRead, 15);
}

TEST(RegistrationLayoutFile, RoundTripsThroughAFile) {
    TempDir dir;
    const RegistrationLayout l = FullLayout();
    WriteRegistrationLayoutFile(dir.File("spr.cf2"), l);
    const auto r = ReadRegistrationLayoutFile(dir.File("spr.cf2"));
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->Complete);
    EXPECT_EQ(r->Layout, l);
    EXPECT_FALSE(ReadRegistrationLayoutFile(dir.File("missing.cf2")).has_value());
}

TEST(RegistrationLayoutFile, WriteToAFolderThatIsNotThereThrows) {
    TempDir dir;
    EXPECT_THROW(WriteRegistrationLayoutFile(dir.File("no/such/spr.cf2"), FullLayout()),
                 StreamError);
}

// Every cut of a whole record keeps exactly the fields before the cut.
TEST(RegistrationLayoutFile, EveryTruncationKeepsTheFieldsBeforeIt) {
    const RegistrationLayout full = FullLayout();
    const std::string bytes = RegistrationLayoutBytes(full);
    // End offsets of the 15 fields in stored order.
    std::vector<size_t> ends;
    size_t pos = 0;
    // Each text field ends 4 length bytes plus its text past the previous end; the flag fields are
    // one byte each.
    auto str = [&](const std::string& s) { ends.push_back(pos += 4 + s.size()); };
    auto byte = [&] { ends.push_back(pos += 1); };
    str(full.List1Caption);
    str(full.List2Caption);
    str(full.CodeCaption);
    for (int i = 0; i < 6; ++i)
        byte();
    str(full.List3Caption);
    for (int i = 0; i < 3; ++i)
        byte();
    // The level count gets its own end; the levels together form the last field, which counts only
    // once every level has been read.
    ends.push_back(pos += 4);
    for (const auto& lv : full.Levels)
        pos += 4 + lv.size();
    ends.push_back(pos);
    ASSERT_EQ(pos, bytes.size());

    // The cut never reaches the full size, so every read must report the record as incomplete.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        const LayoutReadResult r = ReadBytes(bytes.substr(0, cut));
        EXPECT_FALSE(r.Complete);
        // upper_bound counts the fields whose end is at or before the cut. For example, a cut of
        // exactly 4 + List1Caption's length gives 1, and cut 0 gives 0.
        const int expectFields =
            static_cast<int>(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin());
        EXPECT_EQ(r.FieldsRead, expectFields);
        if (r.HasList1Caption()) {
            EXPECT_EQ(r.Layout.List1Caption, full.List1Caption);
        }
        if (r.HasList3Caption()) {
            EXPECT_EQ(r.Layout.List3Caption, full.List3Caption);
        }
        // Levels read before the cut stay, in order.
        ASSERT_LE(r.Layout.Levels.size(), full.Levels.size());
        for (size_t i = 0; i < r.Layout.Levels.size(); ++i)
            EXPECT_EQ(r.Layout.Levels[i], full.Levels[i]);
    }
}

TEST(RegistrationLayoutFile, HostileCountsEndAtTheData) {
    // Head is the shortest valid record up to the level count: three empty captions, six flags, an
    // empty fourth caption and three flags, 25 bytes in all. Each tail starts at the level count.
    const std::string head = std::string(4 * 3, '\0') + std::string(6, '\0') + Int(0) +
                             std::string(3, '\0');
    struct Case {
        const char* name;
        std::string tail;
        bool complete;
        size_t levels;
    };
    // A count larger than the data keeps the levels that were actually present and marks the
    // record incomplete. A negative count means no levels, and the bytes after it are ignored. A
    // level length past the data keeps nothing. A negative level length gives an empty level and
    // uses no bytes, so the following "b" is still read as the second level.
    const Case cases[] = {
        {"level count far beyond the data", Int(0x7FFFFFFF) + Str("a"), false, 1},
        {"negative level count", Int(-3) + Str("a"), true, 0},
        {"level length beyond the data", Int(1) + Int(0x7FFFFFF0) + "abc", false, 0},
        {"negative level length reads as empty", Int(2) + Int(-9) + Str("b"), true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutReadResult r = ReadBytes(head + c.tail);
        EXPECT_EQ(r.Complete, c.complete);
        EXPECT_EQ(r.Layout.Levels.size(), c.levels);
    }
    // A caption longer than the data is damage at the first field.
    const LayoutReadResult r = ReadBytes(Int(1 << 30) + "xyz");
    EXPECT_EQ(r.FieldsRead, 0);
}

// ---- what the window shows for a layout ------------------------------------

TEST(SignInViewRules, RowsHeightsAndFocusFollowTheLayout) {
    RegistrationLayout list1Two;  // only the value 1 counts as set
    list1Two.List1Shown = 2;
    list1Two.List2Shown = 1;
    RegistrationLayout levelOnly;
    levelOnly.LevelShown = 1;
    levelOnly.List3Shown = 1;
    struct Case {
        const char* name;
        std::optional<RegistrationLayout> layout;
        bool l1, l2, l3, code, level;
        int height, panel;
        SignInRow focus;
    };
    // The window height is 136 plus 48 for each shown row, and the first panel is always 71 less.
    // For example, the full layout shows four rows: 136 + 4 × 48 = 328 and 328 − 71 = 257. Without
    // a file, lists 1 and 2 are shown (232/161). Focus goes to the first shown list row, or to
    // Name when no list is shown.
    const Case cases[] = {
        {"no layout file", std::nullopt, true, true, false, false, false, 232, 161,
         SignInRow::List1},
        {"29 zero bytes", RegistrationLayout{}, false, false, false, false, false, 136, 65,
         SignInRow::Name},
        {"flag byte 2", list1Two, false, true, false, false, false, 184, 113, SignInRow::List2},
        {"list 3 and level", levelOnly, false, false, true, false, true, 232, 161,
         SignInRow::List3},
        {"full", FullLayout(), true, false, true, true, true, 328, 257, SignInRow::List1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<LayoutReadResult> read;
        if (c.layout)
            read = ReadBytes(RegistrationLayoutBytes(*c.layout));
        // A null pointer stands for "no layout file", which has its own defaults, unlike the
        // all-zero layout.
        const SignInView v = MakeSignInView(read ? &*read : nullptr);
        EXPECT_EQ(v.List1Shown, c.l1);
        EXPECT_EQ(v.List2Shown, c.l2);
        EXPECT_EQ(v.List3Shown, c.l3);
        EXPECT_EQ(v.CodeShown, c.code);
        EXPECT_EQ(v.LevelShown, c.level);
        EXPECT_EQ(v.WindowHeight, c.height);
        EXPECT_EQ(v.Panel1Height, c.panel);
        EXPECT_EQ(v.FirstFocus, c.focus);
    }
}

TEST(SignInViewRules, CaptionsGetAColonAndDamageResetsOnlyTheFlags) {
    const std::string bytes = RegistrationLayoutBytes(FullLayout());
    const LayoutReadResult whole = ReadBytes(bytes);
    const SignInView v = MakeSignInView(&whole);
    EXPECT_EQ(v.List1Label, kGroup + ":");
    EXPECT_EQ(v.CodeLabel, "Code:");
    EXPECT_EQ(v.List3Label, "Faculty:");
    EXPECT_TRUE(v.NameReadOnly);
    EXPECT_FALSE(v.List1ReadOnly);
    EXPECT_TRUE(v.List2ReadOnly);
    EXPECT_TRUE(v.List3ReadOnly);
    EXPECT_EQ(v.Levels, FullLayout().Levels);

    // Cut inside the last level: the two levels before it and every caption
    // stay, the flags fall back to lists 1 and 2 only.
    const LayoutReadResult cut = ReadBytes(bytes.substr(0, bytes.size() - 2));
    const SignInView d = MakeSignInView(&cut);
    EXPECT_EQ(d.List3Label, "Faculty:");
    EXPECT_EQ(d.Levels, (std::vector<std::string>{kLevel + " 1", ""}));
    EXPECT_TRUE(d.List1Shown);
    EXPECT_TRUE(d.List2Shown);
    EXPECT_FALSE(d.List3Shown);
    EXPECT_FALSE(d.CodeShown);
    EXPECT_FALSE(d.LevelShown);
    EXPECT_FALSE(d.NameReadOnly);
    EXPECT_FALSE(d.List2ReadOnly);

    // Cut after the first caption: only that label changes.
    const LayoutReadResult early = ReadBytes(bytes.substr(0, 4 + kGroup.size() + 2));
    const SignInView e = MakeSignInView(&early);
    EXPECT_EQ(e.List1Label, kGroup + ":");
    EXPECT_FALSE(e.List2Label.has_value());
    EXPECT_FALSE(e.CodeLabel.has_value());
}

// ---- reference lists -----------------------------------------------------

TEST(ReferenceListFile, RoundTripsAndSkipsTinyOrMissingFiles) {
    TempDir dir;
    // The entries include a zero id with empty text, to show that such an entry is stored and read
    // back like any other.
    const std::vector<SprTiIndex> entries = {{5, kGroup}, {0, ""}, {17, "B-2"}};
    TMemoryStream m;
    WriteReferenceList(m, entries);
    WriteFile(dir.File("spr1.dat"), m.Data());
    EXPECT_EQ(ReadReferenceListFile(dir.File("spr1.dat")), entries);

    // A file of 4 bytes or less gives an empty list, as does a missing file (spr4.dat is never
    // written).
    WriteFile(dir.File("spr2.dat"), Int(77));  // exactly 4 bytes
    EXPECT_TRUE(ReadReferenceListFile(dir.File("spr2.dat")).empty());
    EXPECT_TRUE(ReadReferenceListFile(dir.File("spr4.dat")).empty());
}

TEST(ReferenceListFile, DamageKeepsTheEntriesBeforeIt) {
    // Each entry is an int32 id followed by a length-prefixed text.
    const std::string two = Int(1) + Str("one") + Int(2) + Str("two");
    struct Case {
        const char* name;
        std::string bytes;
        size_t count;
    };
    // Reading stops at the first entry whose id or text runs past the data. The entries before it
    // are returned, and the broken entry is not returned even in part. Five bytes hold a whole id
    // but no text length, so they give nothing.
    const Case cases[] = {
        {"cut inside the third text", two + Int(3) + Int(10) + "abc", 2},
        {"cut inside the third id", two + "\x03\x00", 2},
        {"huge length", two + Int(3) + Int(0x7FFFFFFF), 2},
        {"five bytes", Int(1) + "x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream m(c.bytes);
        m.Seek(m.Size());  // the reader starts from the beginning whatever the position
        const auto list = ReadReferenceList(m);
        ASSERT_EQ(list.size(), c.count);
        if (c.count == 2) {
            EXPECT_EQ(list[1], (SprTiIndex{2, "two"}));
        }
    }
}

// ---- examinees -------------------------------------------------------------

TEST(ExamineeFile, ScrambledRecordsRoundTrip) {
    TempDir dir;
    // Each record is a name, a second text, then three int32 ids; the ids may be zero or negative.
    const std::vector<TiIndex> examinees = {
        {"\xC8\xE2\xE0\xED\xEE\xE2 \xC8\xE2\xE0\xED", "Secret1", 5, 7, 9},
        {"A", "", 0, 0, 0},
        {std::string(70, 'z'), "c", -1, 3, 0},  // longer than the key
    };
    TMemoryStream m;
    for (const auto& e : examinees)
        WriteExaminee(m, e);
    WriteFile(dir.File("users21.dat"), m.Data());
    int calls = 0;
    // The callback runs once per record that is read, so 3 calls for 3 records.
    EXPECT_EQ(ReadExamineesFile(dir.File("users21.dat"), [&] { ++calls; }), examinees);
    EXPECT_EQ(calls, 3);
    // Names are not stored in the clear.
    EXPECT_EQ(m.Data().find("Secret1"), std::string::npos);
    EXPECT_TRUE(ReadExamineesFile(dir.File("missing.dat")).empty());
}

// The record form the textbook viewer writes: RecordLength n + 20, three ids
// 0 and no code.
TEST(ExamineeFile, ReadsTheTextbookViewersRecords) {
    std::string bytes;
    for (const std::string name : {"Petrov", "Sidorova A."}) {
        const std::string s = ScrambleName(name);
        ASSERT_EQ(s.size(), name.size() + 1);
        // RecordLength counts the bytes after itself: 4 (name length) + n + 12 (three ids) + 4
        // (code length 0) = n + 20. For "Petrov", n is 7 after scrambling, so the record length is
        // 27.
        bytes += Int(static_cast<int32_t>(s.size()) + 20) + Int(static_cast<int32_t>(s.size())) +
                 s + Int(0) + Int(0) + Int(0) + Int(0);
    }
    TMemoryStream m(bytes);
    const auto list = ReadExaminees(m);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (TiIndex{"Petrov", "", 0, 0, 0}));
    EXPECT_EQ(list[1].Name, "Sidorova A.");
}

TEST(ExamineeFile, OddLengthsAndDamage) {
    // Good has record length 0 yet reads correctly, so the reader does not rely on that field. The
    // name length is 4 because ScrambleName adds one byte to "Ann".
    const std::string good = Int(0) + Int(4) + ScrambleName("Ann") + Int(1) + Int(2) + Int(3) +
                             Int(0);
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<TiIndex> want;
    };
    // A zero name length gives an empty name, and a negative code length means an empty code with
    // no bytes used. A negative name length is treated as damage and ends the list. So does any
    // length or id that runs past the data. Earlier records are kept in every case.
    const Case cases[] = {
        {"zero name length is an empty name",
         Int(20) + Int(0) + Int(1) + Int(2) + Int(3) + Int(0), {{"", "", 1, 2, 3}}},
        {"negative code length: no code bytes follow",
         Int(20) + Int(0) + Int(4) + Int(5) + Int(6) + Int(-8) + good,
         {{"", "", 4, 5, 6}, {"Ann", "", 1, 2, 3}}},
        {"name length beyond the data", good + Int(9) + Int(0x7FFFFFFF) + "abc",
         {{"Ann", "", 1, 2, 3}}},
        {"negative name length", good + Int(9) + Int(-4) + std::string(20, '\0'),
         {{"Ann", "", 1, 2, 3}}},
        {"code length beyond the data", good + good.substr(0, good.size() - 4) + Int(1000) + "x",
         {{"Ann", "", 1, 2, 3}}},
        {"cut inside the ids", good + good.substr(0, 14), {{"Ann", "", 1, 2, 3}}},
        {"four bytes only", Int(5), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream m(c.bytes);
        EXPECT_EQ(ReadExaminees(m), c.want);
    }
}

TEST(NameChooserFilter, ListedByThePickedIds) {
    const std::vector<TiIndex> all = {
        {"a", "", 5, 1, 0}, {"b", "", 5, 2, 0}, {"c", "", 6, 1, 9}, {"d", "", 0, 0, 5}};
    struct Case {
        int32_t id1, id2;
        std::string names;
    };
    // Minus one on either side means "any"; 0 is a real id to match. Matches keep the input order,
    // and id1 and id2 must both match when both are given.
    const Case cases[] = {
        {-1, -1, "abcd"}, {5, -1, "ab"}, {-1, 1, "ac"}, {5, 2, "b"}, {6, 2, ""}, {0, -1, "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id1) + "," + std::to_string(c.id2));
        std::string got;
        for (const TiIndex* e : NameChooserEntries(all, c.id1, c.id2))
            got += e->Name;
        EXPECT_EQ(got, c.names);
    }
}

// ---- OK ------------------------------------------------------------------

TEST(SignInOk, OutcomeFocusAndTrimming) {
    // The base entry passes as it stands; the name and list 1 have spaces and a tab around them,
    // so trimming can be seen on Ok.
    SignInEntries base;
    base.Name = "  Ivanov\t";
    base.List1 = " g1 ";
    base.List1Enabled = true;
    struct Case {
        const char* name;
        std::function<void(SignInEntries&)> edit;
        SignInOutcome outcome;
        std::optional<SignInRow> focus;
    };
    // The checks run in order: list 1, then the other enabled lists, then the name. A blank list 1
    // with an empty name therefore focuses List1. A shown level row with no level chosen is
    // incomplete but moves no focus. The code is compared, case-sensitively, only when its row is
    // enabled, and an empty code matches an empty AccessCode.
    const Case cases[] = {
        {"complete", [](SignInEntries&) {}, SignInOutcome::Ok, std::nullopt},
        {"empty name", [](SignInEntries& e) { e.Name = " \r\n"; }, SignInOutcome::Incomplete,
         SignInRow::Name},
        {"blank enabled list 1 before empty name",
         [](SignInEntries& e) {
             e.List1 = "  ";
             e.Name = "";
         },
         SignInOutcome::Incomplete, SignInRow::List1},
        {"list 3 empty, list 2 filled",
         [](SignInEntries& e) {
             e.List2Enabled = e.List3Enabled = true;
             e.List2 = "x";
         },
         SignInOutcome::Incomplete, SignInRow::List3},
        {"disabled empty lists do not count",
         [](SignInEntries& e) { e.List2Enabled = false; }, SignInOutcome::Ok, std::nullopt},
        {"level row shown, none chosen: focus stays",
         [](SignInEntries& e) { e.LevelShown = true; }, SignInOutcome::Incomplete,
         std::nullopt},
        {"level chosen", [](SignInEntries& e) { e.LevelShown = true; e.LevelIndex = 0; },
         SignInOutcome::Ok, std::nullopt},
        {"code row, nobody picked, empty code",
         [](SignInEntries& e) { e.CodeEnabled = true; }, SignInOutcome::Ok, std::nullopt},
        {"code row, nobody picked, some code",
         [](SignInEntries& e) {
             e.CodeEnabled = true;
             e.Code = "x";
         },
         SignInOutcome::AccessDenied, SignInRow::Code},
        {"code differs in case only",
         [](SignInEntries& e) {
             e.CodeEnabled = true;
             e.AccessCode = "Key";
             e.Code = "key";
         },
         SignInOutcome::AccessDenied, SignInRow::Code},
        {"code matches",
         [](SignInEntries& e) {
             e.CodeEnabled = true;
             e.AccessCode = "Key";
             e.Code = "Key";
         },
         SignInOutcome::Ok, std::nullopt},
        {"code row hidden: picked code does not matter",
         [](SignInEntries& e) { e.AccessCode = "Key"; }, SignInOutcome::Ok, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignInEntries e = base;
        c.edit(e);
        const SignInCheck r = CheckSignIn(e);
        EXPECT_EQ(r.Outcome, c.outcome);
        EXPECT_EQ(r.Focus, c.focus);
        if (r.Outcome == SignInOutcome::Ok) {
            EXPECT_EQ(r.Entries.Name, "Ivanov");
            EXPECT_EQ(r.Entries.List1, "g1");
        }
        // On AccessDenied the entries come back untrimmed.
        if (r.Outcome == SignInOutcome::AccessDenied) {
            EXPECT_EQ(r.Entries.Name, base.Name);  // nothing trimmed yet
        }
    }
}

// ---- chooser order ----------------------------------------------------------

TEST(ChooserOrder, CompareTextFoldsOnlyLatinLetters) {
    // Only a–z are folded to upper case; every other byte, Cyrillic included, compares by its
    // value, and a proper prefix sorts first.
    EXPECT_EQ(CompareText("abc", "ABC"), 0);
    EXPECT_LT(CompareText("ab", "abc"), 0);
    EXPECT_GT(CompareText("b", "A"), 0);
    // Cyrillic "а" (0xE0) and "А" (0xC0) stay apart.
    EXPECT_GT(CompareText("\xE0", "\xC0"), 0);
    // '_' (0x5F) sorts after 'Z' once 'z' is folded to 'Z' (0x5A).
    EXPECT_LT(CompareText("z", "_"), 0);
}

TEST(ChooserOrder, NumbersSortAsTextAfterAHeaderClick) {
    std::vector<ChooserRow> rows;
    for (int i = 0; i < 12; ++i)
        rows.push_back({"", std::string(1, static_cast<char>('a' + i)), i});
    // Sorting by column 1 (text) puts a..l in order, and numbering then gives them "1".."12".
    // Sorting by column 0 compares those numbers as text, so "10", "11" and "12" come right after
    // "1". rows[1] is "10", the tenth letter j.
    SortChooserRows(rows, 1);
    NumberChooserRows(rows);
    SortChooserRows(rows, 0);
    std::vector<std::string> numbers;
    for (const auto& r : rows)
        numbers.push_back(r.Number);
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "10", "11", "12", "2", "3", "4", "5", "6",
                                                  "7", "8", "9"}));
    EXPECT_EQ(rows[1].Text, "j");
}
