#include "common/Cp1251.h"
#include "common/NameScrambler.h"
#include "common/RandomGen.h"
#include "common/comtypes.h"
#include "textbook/core/BookPages.h"
#include "textbook/core/BookResults.h"
#include "textbook/core/TestHandOff.h"

#include <gtest/gtest.h>

namespace {

struct Rec {
    std::string name, title;
    double scored = 5, possible = 10;
    std::string grade = "4";
    int32_t questions = 10, fullMarks = 5;
};

std::string RecordBytes(const Rec& r) {
    TMemoryStream rec;
    rec.WriteString(r.name);
    rec.WriteString(r.title);
    rec.WriteDouble(45000);  // Date
    rec.WriteDouble(0.5);    // Time
    rec.WriteDouble(r.scored);
    rec.WriteDouble(r.possible);
    rec.WriteInt(7);  // MinutesUsed
    rec.WriteInt(r.questions);
    rec.WriteWord(9);
    rec.WriteInt(r.fullMarks);
    rec.WriteByte(1);
    rec.WriteByte(0);
    rec.WriteString(r.grade);
    TMemoryStream out;
    out.WriteInt(static_cast<int32_t>(rec.Size()));
    out.WriteBytes(rec.Data());
    return out.Data();
}

StoredResults Store(const std::vector<Rec>& recs) {
    StoredResults s;
    for (const Rec& r : recs)
        s.ResultBuffer += RecordBytes(r);
    s.ResultCnt = static_cast<int32_t>(recs.size());
    s.ResultLength = static_cast<int32_t>(s.ResultBuffer.size());
    return s;
}

TEST(StoredResults, WalkStopsAtAnEntryPastTheEnd) {
    StoredResults s = Store({{"A", "T1"}, {"B", "T2"}});
    EXPECT_EQ(ReadStoredResults(s).size(), 2u);
    s.ResultLength -= 1;  // the second entry now runs past the declared length
    const auto e = ReadStoredResults(s);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].ExamineeName, "A");
    s.ResultCnt = 1000;
    s.ResultLength = 1 << 30;  // more than the buffer holds
    EXPECT_EQ(ReadStoredResults(s).size(), 2u);
}

StoredValue Int(int32_t v) {
    TMemoryStream m;
    m.WriteInt(v);
    return {StoredValue::Kind::Integer, m.Data()};
}

// Values of an unexpected type or missing do not hide the stored results: the
// count and the length are recounted from the buffer's whole records.
TEST(StoredResults, MistypedOrMissingCountAndLengthAreRecounted) {
    const std::string two = RecordBytes({"A", "T1"}) + RecordBytes({"B", "T2"});
    const StoredValue buffer{StoredValue::Kind::Binary, two + "\x05\0\0"};
    const StoredValue missing{};
    const StoredValue text{StoredValue::Kind::Other, "2"};
    struct Case {
        const char* name;
        StoredValue count, length, buffer;
        bool found;
        int32_t cnt;
        size_t len;
        bool repaired;
    };
    const Case cases[] = {
        {"both usable", Int(2), Int(int32_t(two.size())), buffer, true, 2, two.size(), false},
        {"count as text", text, Int(int32_t(two.size())), buffer, true, 2, two.size(), true},
        {"no count", missing, Int(int32_t(two.size())), buffer, true, 2, two.size(), true},
        {"no length", Int(2), missing, buffer, true, 2, two.size(), true},
        {"negative length", Int(2), Int(-4), buffer, true, 2, two.size(), true},
        {"length as text", Int(7), text, buffer, true, 2, two.size(), true},
        {"count as text, length cuts the second", text, Int(int32_t(two.size() - 1)), buffer,
         true, 1, two.size() / 2, true},
        {"buffer as text", Int(2), Int(int32_t(two.size())),
         StoredValue{StoredValue::Kind::Other, two}, false, 0, 0, false},
        {"nothing stored", missing, missing, missing, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string repair;
        const std::optional<StoredResults> r =
            StoredResultsFromValues(c.count, c.length, c.buffer, &repair);
        ASSERT_EQ(r.has_value(), c.found);
        EXPECT_EQ(!repair.empty(), c.repaired);
        if (!r)
            continue;
        EXPECT_EQ(r->ResultCnt, c.cnt);
        EXPECT_EQ(size_t(r->ResultLength), c.len);
        EXPECT_EQ(ReadStoredResults(*r).size(), size_t(c.cnt));
    }
    // The results page lists them.
    const std::optional<StoredResults> shown =
        StoredResultsFromValues(text, missing, buffer);
    ASSERT_TRUE(shown);
    const std::string page = ResultsPage(&*shown, 0);
    EXPECT_NE(page.find("T1"), std::string::npos);
    EXPECT_NE(page.find("T2"), std::string::npos);
}

TEST(StoredResults, ExamineeNamesFoldLetterCase) {
    // "Иванов" in capitals and not: one name, in the form met first.
    const std::string upper = "\xC8\xC2\xC0\xCD\xCE\xC2", mixed = "\xC8\xE2\xE0\xED\xEE\xE2";
    const StoredResults s = Store({{upper, "T"}, {"Petrov", "T"}, {mixed, "T"}, {"PETROV", "T"}});
    EXPECT_EQ(CollectExamineeNames(s), (std::vector<std::string>{upper, "Petrov"}));
}

TEST(HandOff, BookUserHoldsOneScrambledRecordPerName) {
    const StoredResults s = Store({{"Anna", "T"}, {"ANNA", "T"}, {"Boris", "T"}});
    const std::string user = BookUserResource(&s);
    TMemoryStream r(user);
    std::vector<std::string> names;
    while (r.Remaining() > 0) {
        const int32_t recordLength = r.ReadInt();
        const int32_t n = r.ReadInt();
        EXPECT_EQ(recordLength, n + 20);
        std::string scrambled(static_cast<size_t>(n), '\0');
        r.Read(scrambled.data(), scrambled.size());
        names.push_back(UnscrambleName(scrambled));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(r.ReadInt(), 0);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Anna", "Boris"}));
    EXPECT_EQ(BookUserResource(nullptr), "");
    const StoredResults none = Store({});
    EXPECT_EQ(BookUserResource(&none), "");
}

TEST(HandOff, NameAndLayoutResources) {
    EXPECT_EQ(BookNameResource("Book"), std::string("\x04\x00\x00\x00" "Book", 8));
    EXPECT_EQ(BookCfgResource(), std::string(29, '\0'));
}

TEST(NameScrambler, FormAndRoundTrip) {
    RandomGen::Instance().Seed(7);
    const std::string name = "\xCF\xE5\xF2\xF0\xEE\xE2 Long name that runs past the key's 31 characters";
    const std::string s = ScrambleName(name);
    ASSERT_EQ(s.size(), name.size() + 1);
    const auto k = static_cast<uint8_t>(~static_cast<uint8_t>(s[0]));
    EXPECT_GE(k, 50);
    EXPECT_LE(k, 99);
    EXPECT_EQ(static_cast<uint8_t>(s[1]), static_cast<uint8_t>(name[0] ^ kNameKey[0] ^ k));
    EXPECT_EQ(static_cast<uint8_t>(s[32]), static_cast<uint8_t>(name[31] ^ kNameKey[0] ^ k));
    EXPECT_EQ(UnscrambleName(s), name);
    EXPECT_EQ(UnscrambleName(""), "");
    RandomGen::Instance().Unseed();
}

TEST(DeleteResult, Cases) {
    StoredResults s = Store({{"A", "T1"}, {"B", "T2"}, {"C", "T3"}});
    EXPECT_EQ(DeleteResult(s, "2"), DeleteOutcome::Deleted);
    EXPECT_EQ(s.ResultCnt, 2);
    EXPECT_EQ(s.ResultBuffer, RecordBytes({"A", "T1"}) + RecordBytes({"C", "T3"}));
    EXPECT_EQ(s.ResultLength, static_cast<int32_t>(s.ResultBuffer.size()));

    const StoredResults before = s;
    for (const char* bad : {"0", "3", "-1"}) {
        EXPECT_EQ(DeleteResult(s, bad), DeleteOutcome::NoSuchEntry) << bad;
        EXPECT_EQ(s.ResultBuffer, before.ResultBuffer);
    }
    for (const char* bad : {"", "x", "1.5", " 1", "1 "}) {
        EXPECT_EQ(DeleteResult(s, bad), DeleteOutcome::NotANumber) << bad;
        EXPECT_EQ(s.ResultCnt, 2);
    }
}

TEST(DeleteResult, TheOnlyResultLeavesAnEmptyBuffer) {
    StoredResults s = Store({{"A", "T1"}});
    EXPECT_EQ(DeleteResult(s, "1"), DeleteOutcome::Deleted);
    EXPECT_EQ(s.ResultCnt, 0);
    EXPECT_EQ(s.ResultLength, 0);
    EXPECT_TRUE(s.ResultBuffer.empty());
    // The page then has the heading and no table.
    const std::string page = ResultsPage(&s, 0);
    EXPECT_EQ(page.find("border=\"1\""), std::string::npos);
}

TEST(ResultsPage, RowsFromTheBuffer) {
    const StoredResults s = Store({{"Ann <b>", "Test & Co", 7.5, 10, "good"},
                                   {"Bob", "T2", 3, 0, ""}});
    const std::string page = ResultsPage(&s, 2);
    EXPECT_NE(page.find("bgcolor=\"#86BCDC\""), std::string::npos);
    EXPECT_NE(page.find("Ann &lt;b&gt;"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"quorvel://Test %26 Co/\">Test &amp; Co</a>"), std::string::npos);
    EXPECT_NE(page.find("<td align=\"center\">75.00</td>"), std::string::npos);
    EXPECT_NE(page.find("<td align=\"center\">7.50</td>"), std::string::npos);
    // Possible 0: an empty percent cell.
    EXPECT_NE(page.find("<td align=\"center\">0.00</td><td align=\"center\">3.00</td>"
                        "<td align=\"center\"></td>"),
              std::string::npos);
    EXPECT_NE(page.find("rrest://1/"), std::string::npos);
    EXPECT_NE(page.find("rrest://2/"), std::string::npos);
    EXPECT_EQ(page.find("rrest://3/"), std::string::npos);
}

TEST(ResultsPage, NoTableWithoutResults) {
    const StoredResults none = Store({});
    for (const StoredResults* r : {static_cast<const StoredResults*>(nullptr), &none}) {
        const std::string page = ResultsPage(r, 0);
        EXPECT_EQ(page.find("rrest://"), std::string::npos);
        EXPECT_EQ(page.find("border=\"1\""), std::string::npos);
    }
}

TEST(ResultsPage, TitleAndHeadingNameTheResultsAlike) {
    const std::string page = ResultsPage(nullptr, 0);
    const std::string name = Utf8ToCp1251("Результаты выполнения тестов");
    EXPECT_NE(page.find("<title>" + name + "</title>"), std::string::npos);
    EXPECT_NE(page.find("<center><b>" + name + "</b></center>"), std::string::npos);
}

TEST(ResultsPage, TableBackgroundFollowsTheScheme) {
    const StoredResults s = Store({{"A", "T"}});
    const std::string table = "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"0\"";
    const std::pair<uint8_t, std::string> cases[] = {{0, " bgcolor=\"#FFFFFF\">"},
                                                     {1, " bgcolor=\"#BEC0DA\">"},
                                                     {3, " bgcolor=\"#FFF5A6\">"},
                                                     {4, ">"}};
    for (const auto& [scheme, rest] : cases)
        EXPECT_NE(ResultsPage(&s, scheme).find(table + rest), std::string::npos) << int(scheme);
}

}  // namespace
