#pragma once
// What the personal report shows of one result file, worked out without widgets:
// the section rows and the total row, the question-kind counts, the grades, the
// title and the decompressed result comments. The window only copies it into its
// controls. Texts are code-page-1251 bytes.

#include "common/ResultFiles.h"
#include "common/Results.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class WarningTally;

// One row of the list: its caption and the sub-items [0] section name, [1]
// questions, [2] correct, [3] maximum, [4] scored, [5] percent, [6] grade (or
// comment). A row may hold fewer sub-items than seven.
struct ReportRow {
    std::string Caption;
    std::vector<std::string> SubItems;
    // The sub-item, or "" when the row has none at that index.
    const std::string& SubItem(size_t index) const;
    bool operator==(const ReportRow&) const = default;
};

// Reference-row captions taken from a sign-in layout file: a caption that the file
// held becomes caption + ":" (or nothing when it is empty); nullopt keeps the
// design caption (file missing or ending before that caption).
struct LayoutCaptions {
    std::array<std::optional<std::string>, 3> Caption;
};
LayoutCaptions ReadLayoutCaptions(const std::string& fileName);

// The captions of the three reference rows as the window shows them: the design
// caption ("Справочник №1:" ..), or the layout's, and none for an empty value.
std::array<std::string, 3> ReferenceCaptions(const LayoutCaptions& layout,
                                             const std::array<std::string, 3>& values);

// Grade block values; only set when the header's possible points are not 0.
struct ReportGrades {
    std::string Five, Ten, Twenty, Hundred;  // "0.00"
    std::string Percent;                     // "0.00%"
    std::optional<std::string> Word;         // nullopt: the grade is out of 0..5
};

struct PersonalReport {
    bool ExtendedProtocolAllowed = false;
    std::string ExamineeName;
    std::string TestName;
    std::array<std::string, 3> Directory;
    std::string LevelText;  // "" also when the file says "Не выбран"
    // The title with its lines separated by LF CR (bytes 10, 13), as the window
    // has always joined them.
    std::string Title;

    std::vector<ReportRow> Rows;  // the section rows, then the total row
    double TotalMax = 0;
    double TotalScored = 0;
    int32_t QuestionTotal = 0;
    int32_t CorrectTotal = 0;
    std::array<int32_t, 5> KindCount{};  // by kind code 1..4; [0] unused

    uint8_t ShowGrades = 1;
    uint8_t ShowTestResult = 0;
    uint8_t ShowSectionResults = 0;
    std::string TestComment;  // decompressed rich text; "" when none
    TGroupResultList GroupResults;  // section comments, decompressed, in file order

    std::optional<ReportGrades> Grades;

    // The five-point grade and the grade word as the grade block shows them: the
    // design "0" and no word when the header's possible points are 0.
    std::string FiveGradeText() const;
    std::string GradeWordText() const;
};

// Fills the report from a read result file. A comment whose bytes do not
// decompress is left out.
PersonalReport BuildPersonalReport(const PersonalResultFile& file);

// The title line of the report (lines joined by LF CR).
std::string ReportTitle(const PersonalResultFile& file, std::string_view levelText);

// Grade word of a five-point grade already rounded; nullopt outside 0..5.
std::optional<std::string> GradeWord(int64_t grade);

// Plain text of a comment as a rich edit gives it (code page 1251): rich text is
// rendered, other bytes are taken as plain text. Rich text that does not read
// gives "" and a log line, or one more count in unread when a reading of many
// comments gives one.
std::string CommentPlainText(std::string_view bytes, WarningTally* unread = nullptr);
// The same with every CR, LF and TAB removed: a comment as one list cell.
std::string CommentCellText(std::string_view bytes, WarningTally* unread = nullptr);

// The first section comment named exactly name, or nullptr.
const TGroupResult* FindGroupResult(const TGroupResultList& list, std::string_view name);

// A number back from a "0.00" cell of the list; 0 for an empty or foreign text.
double CellNumber(std::string_view text);
