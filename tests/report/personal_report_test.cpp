// The report's figures from a result file: rows, totals, grades, title, comments.

#include "report/PersonalReport.h"
#include "testing/core/SignIn.h"
#include "tests/report/ReportFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<std::string> RowTexts(const ReportRow& r) {
    std::vector<std::string> t{U(r.Caption)};
    for (const auto& s : r.SubItems)
        t.push_back(U(s));
    return t;
}

using Texts = std::vector<std::string>;

TEST(PersonalReport, SectionRunsMakeRowsAndTheTotalRowSumsThem) {
    // A, A, B, A: a name that comes back starts a row of its own.
    PersonalResultFile f = MakeResult({{"A", 1, 1, 3},
                                       {"A", 0.5, 1, 1},
                                       {"B", 0, 2, 2},
                                       {"A", 2, 2, 4}});
    const PersonalReport r = BuildPersonalReport(f);
    ASSERT_EQ(r.Rows.size(), 4u);
    EXPECT_EQ(RowTexts(r.Rows[0]), (Texts{"1", "A", "2", "2", "2.00", "1.50", "75.00%", "3.75"}));
    EXPECT_EQ(RowTexts(r.Rows[1]), (Texts{"2", "B", "1", "0", "2.00", "0.00", "0.00%", "0.00"}));
    EXPECT_EQ(RowTexts(r.Rows[2]), (Texts{"3", "A", "1", "1", "2.00", "2.00", "100.00%", "5.00"}));
    EXPECT_EQ(RowTexts(r.Rows[3]),
              (Texts{"", "Итог за весь тест", "4", "3", "6.00", "3.50", "58.33%", "2.92"}));
    EXPECT_EQ(r.QuestionTotal, 4);
    EXPECT_EQ(r.CorrectTotal, 3);  // 0.5 of 1 counts as correct
    EXPECT_DOUBLE_EQ(r.TotalMax, 6);
    EXPECT_DOUBLE_EQ(r.TotalScored, 3.5);
}

// A damaged result file can carry a comment that does not decompress for
// every section: each is left out, and one line says how many.
TEST(PersonalReport, CommentsLeftOutAreLoggedOnceWithTheirCount) {
    const size_t comments = 2000;
    PersonalResultFile f = MakeResult({{"A", 1, 1}});
    f.Trailer.ShowSectionResults = 1;
    f.Trailer.SectionComments.assign(comments, {C("A"), "not bzip2"});
    ScopedLogCapture log;
    const PersonalReport r = BuildPersonalReport(f);
    EXPECT_EQ(r.GroupResults.size(), comments);
    const std::vector<std::string> lines = log.From("BuildPersonalReport");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(std::to_string(comments) + " times"), std::string::npos) << lines[0];
}

TEST(PersonalReport, KindCountsIgnoreUnknownCodes) {
    const PersonalReport r = BuildPersonalReport(
        MakeResult({{"A", 1, 1, 1}, {"A", 1, 1, 2}, {"A", 1, 1, 3}, {"A", 1, 1, 3},
                    {"A", 1, 1, 4}, {"A", 1, 1, 7}, {"A", 1, 1, 0}}));
    EXPECT_EQ(r.KindCount[1], 1);
    EXPECT_EQ(r.KindCount[2], 1);
    EXPECT_EQ(r.KindCount[3], 2);
    EXPECT_EQ(r.KindCount[4], 1);
    EXPECT_EQ(r.QuestionTotal, 7);
}

TEST(PersonalReport, ZeroMaximumLeavesPercentAndGradeEmpty) {
    const PersonalReport r = BuildPersonalReport(MakeResult({{"A", 0, 0}, {"B", 1, 2}}));
    ASSERT_EQ(r.Rows.size(), 3u);
    EXPECT_EQ(RowTexts(r.Rows[0]), (Texts{"1", "A", "1", "0", "0.00", "0.00", "", ""}));

    PersonalResultFile none = MakeResult({{"A", 0, 0}});
    const PersonalReport z = BuildPersonalReport(none);
    EXPECT_EQ(RowTexts(z.Rows.back()),
              (Texts{"", "Итог за весь тест", "1", "0", "0.00", "0.00", "", ""}));
    EXPECT_FALSE(z.Grades);  // header maximum 0: the grade block keeps its design
}

TEST(PersonalReport, NoQuestionsGiveTheTotalRowAlone) {
    const PersonalReport r = BuildPersonalReport(MakeResult({}));
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(U(r.Rows[0].SubItem(0)), "Итог за весь тест");
    EXPECT_EQ(r.Rows[0].SubItem(1), "0");
}

struct GradeCase {
    double scored, possible;
    const char* five;
    const char* ten;
    const char* twenty;
    const char* hundred;
    const char* word;  // nullptr: no word
};

void PrintTo(const GradeCase& c, std::ostream* os) {
    *os << "scored " << (c.scored < 0 ? "minus " : "") << std::abs(c.scored) << " of "
        << c.possible;
}

class Grades : public ::testing::TestWithParam<GradeCase> {};

TEST_P(Grades, FromHeaderPoints) {
    const GradeCase& c = GetParam();
    PersonalResultFile f = MakeResult({{"A", 1, 1}});
    f.Scored = c.scored;
    f.Possible = c.possible;
    const PersonalReport r = BuildPersonalReport(f);
    ASSERT_TRUE(r.Grades);
    EXPECT_EQ(r.Grades->Five, c.five);
    EXPECT_EQ(r.Grades->Ten, c.ten);
    EXPECT_EQ(r.Grades->Twenty, c.twenty);
    EXPECT_EQ(r.Grades->Hundred, c.hundred);
    EXPECT_EQ(r.Grades->Percent, std::string(c.hundred) + "%");
    if (c.word) {
        ASSERT_TRUE(r.Grades->Word);
        EXPECT_EQ(U(*r.Grades->Word), c.word);
    } else {
        EXPECT_FALSE(r.Grades->Word);
    }
}

INSTANTIATE_TEST_SUITE_P(
    PersonalReport, Grades,
    ::testing::Values(
        // 2.5 and 3.5 are ties: to the even neighbour.
        GradeCase{2.5, 5, "2.50", "5.00", "10.00", "50.00", "Неудовлетворительно"},
        GradeCase{3.5, 5, "3.50", "7.00", "14.00", "70.00", "Хорошо"},
        GradeCase{3, 5, "3.00", "6.00", "12.00", "60.00", "Удовлетворительно"},
        GradeCase{4.6, 5, "4.60", "9.20", "18.40", "92.00", "Отлично"},
        GradeCase{0, 5, "0.00", "0.00", "0.00", "0.00", "Неудовлетворительно"},
        GradeCase{1, 3, "1.67", "3.33", "6.67", "33.33", "Неудовлетворительно"},
        GradeCase{7, 5, "7.00", "14.00", "28.00", "140.00", nullptr},
        GradeCase{-1, 5, "-1.00", "-2.00", "-4.00", "-20.00", nullptr}),
    testnames::PrintedName());

TEST(PersonalReport, TitleNamesTestDateTimeMinutesAnsweredAndLevel) {
    PersonalResultFile f = MakeResult({{"A", 1, 1}, {"A", 1, 1}, {"A", 0, 1}});
    EXPECT_EQ(U(BuildPersonalReport(f).Title),
              "Протокол проведения зачетного тестирования\n\r"
              "Наименование теста: Физика\n\r"
              " от 14.12.2026 12:07:00 за 12 мин. отвечено на 2 вопр."
              " Уровень контроля знаний: Средний");

    f.LevelText = C("Не выбран");
    f.MinutesUsed = -3;
    const PersonalReport r = BuildPersonalReport(f);
    EXPECT_EQ(r.LevelText, "");
    EXPECT_EQ(U(r.Title),
              "Протокол проведения зачетного тестирования\n\r"
              "Наименование теста: Физика\n\r"
              " от 14.12.2026 12:07:00 за 0 мин. отвечено на 2 вопр.");
}

TEST(PersonalReport, TestCommentBecomesTheTotalRowsCellWithoutGrades) {
    PersonalResultFile f = MakeResult({{"A", 1, 1}, {"B", 0, 1}});
    f.Trailer.ShowGrades = 0;
    f.Trailer.ShowTestResult = 1;
    f.Trailer.TestComment = Compressed(RichText({"Тест пройден", "\tхорошо"}));
    const PersonalReport r = BuildPersonalReport(f);
    EXPECT_EQ(U(r.Rows.back().SubItem(6)), "Тест пройденхорошо");
    EXPECT_EQ(r.Rows.back().SubItems.size(), 7u);
    EXPECT_EQ(U(CommentPlainText(r.TestComment)), "Тест пройден\r\n\tхорошо");

    f.Trailer.ShowGrades = 1;  // with grades the cell keeps the grade
    EXPECT_EQ(BuildPersonalReport(f).Rows.back().SubItem(6), "2.50");
}

TEST(PersonalReport, SectionCommentsGoToRowsByPosition) {
    PersonalResultFile f = MakeResult({{"A", 1, 1}, {"B", 0, 1}});
    f.Trailer.ShowGrades = 0;
    f.Trailer.ShowSectionResults = 1;
    // Names do not decide the row; a third comment has no section row to go to.
    f.Trailer.SectionComments = {{C("B"), Compressed(RichText({"первый"}))},
                                 {C("A"), Compressed(RichText({"второй", "строка"}))},
                                 {C("C"), Compressed(RichText({"лишний"}))}};
    const PersonalReport r = BuildPersonalReport(f);
    ASSERT_EQ(r.Rows.size(), 3u);
    EXPECT_EQ(U(r.Rows[0].SubItem(6)), "первый");
    EXPECT_EQ(U(r.Rows[1].SubItem(6)), "второйстрока");
    EXPECT_EQ(r.Rows[2].SubItems.size(), 6u);  // the total row is never a comment's row
    ASSERT_EQ(r.GroupResults.size(), 3u);
    EXPECT_EQ(r.GroupResults[1]->GroupName, C("A"));
    EXPECT_EQ(U(CommentPlainText(r.GroupResults[1]->Text.Data())), "второй\r\nстрока");
    EXPECT_EQ(FindGroupResult(r.GroupResults, C("A")), r.GroupResults[1].get());
    EXPECT_EQ(FindGroupResult(r.GroupResults, C("a")), nullptr);

    f.Trailer.ShowGrades = 1;  // with grades the rows keep their grades
    EXPECT_EQ(BuildPersonalReport(f).Rows[0].SubItem(6), "5.00");
}

TEST(PersonalReport, CommentThatDoesNotDecompressIsLeftOut) {
    PersonalResultFile f = MakeResult({{"A", 1, 1}});
    f.Trailer.ShowGrades = 0;
    f.Trailer.ShowTestResult = 1;
    f.Trailer.ShowSectionResults = 1;
    f.Trailer.TestComment = "BZh1 not a stream";
    f.Trailer.SectionComments = {{C("A"), "garbage"}};
    const PersonalReport r = BuildPersonalReport(f);
    EXPECT_EQ(r.TestComment, "");
    EXPECT_EQ(r.Rows.back().SubItems.size(), 6u);
    ASSERT_EQ(r.GroupResults.size(), 1u);
    EXPECT_EQ(r.GroupResults[0]->Text.Data(), "");
}

TEST(LayoutCaptions, FromTheSignInLayout) {
    TempDir dir;
    RegistrationLayout l;
    l.List1Caption = C("Группа");
    l.List2Caption = "";
    l.CodeCaption = C("Код");
    l.List3Caption = C("Поток");
    WriteRegistrationLayoutFile(dir.File("spr.cf2"), l);
    LayoutCaptions c = ReadLayoutCaptions(dir.File("spr.cf2"));
    ASSERT_TRUE(c.Caption[0] && c.Caption[1] && c.Caption[2]);
    EXPECT_EQ(U(*c.Caption[0]), "Группа:");
    EXPECT_EQ(*c.Caption[1], "");
    EXPECT_EQ(U(*c.Caption[2]), "Поток:");

    // The textbook's empty layout: 29 zero bytes, every caption empty.
    WriteWholeFile(dir.File("book.cf2"), std::string(29, '\0'));
    c = ReadLayoutCaptions(dir.File("book.cf2"));
    ASSERT_TRUE(c.Caption[0] && c.Caption[1] && c.Caption[2]);
    EXPECT_EQ(*c.Caption[2], "");

    // A file that ends after the first caption keeps the other design captions.
    const std::string bytes = RegistrationLayoutBytes(l);
    WriteWholeFile(dir.File("short.cf2"), bytes.substr(0, 4 + l.List1Caption.size() + 2));
    c = ReadLayoutCaptions(dir.File("short.cf2"));
    EXPECT_TRUE(c.Caption[0]);
    EXPECT_FALSE(c.Caption[1]);
    EXPECT_FALSE(c.Caption[2]);

    c = ReadLayoutCaptions(dir.File("missing.cf2"));
    EXPECT_FALSE(c.Caption[0] || c.Caption[1] || c.Caption[2]);
}

}  // namespace
