#include "report/WordExport.h"

#include "common/Cp1251.h"
#include "common/WarningTally.h"

namespace {

constexpr int32_t kBlack = 0;
constexpr int32_t kBlue = 0xFF0000;
constexpr int32_t kRed = 0x0000FF;
constexpr int kTrue = -1;
const std::string kCrLf = "\r\n";

std::string Cp(std::string_view utf8) {
    return Utf8ToCp1251(utf8);
}

}  // namespace

void TypeGeneralProtocol(const ProtocolView& view, const std::string& resultPanePlain,
                         TWordApplication& word) {
    word.Documents().Add();
    TWordSelection& sel = word.Selection();
    TWordFont& font = sel.Font();

    font.Size(14);
    font.Bold(kTrue);
    font.Color(kBlack);
    sel.TypeText(kCrLf + TitleLines(view.Title));
    sel.TypeText(kCrLf + Cp("Фамилия, Имя, Отчество: ") + view.Name);
    for (size_t i = 0; i < 3; ++i)
        if (view.RefCaption[i].size() > 1)
            sel.TypeText(kCrLf + view.RefCaption[i] + " " + view.RefValue[i]);
    font.Color(kBlue);
    sel.TypeText(kCrLf + kCrLf + Cp("Данные по разделам (темам):"));

    // A result file can carry a comment for every section.
    WarningTally unread("CommentPlainText", "comments shown empty");
    for (const ReportRow& row : view.Rows) {
        font.Color(kBlack);
        font.Size(14);
        font.Underline(0);
        font.Bold(kTrue);
        font.Color(kBlack);
        sel.TypeText(kCrLf + Cp("№") + row.Caption + ". ");
        font.Color(kBlue);
        sel.TypeText(row.SubItem(0) + " ");
        font.Color(kBlack);
        font.Size(11);
        font.Bold(kTrue);
        const std::string points = kCrLf + Cp("Количество баллов : ") + row.SubItem(4) + " (" +
                                   row.SubItem(5) + Cp(") из ") + row.SubItem(3);
        if (view.ShowGrades == 1) {
            sel.TypeText(points + Cp(". Итоговая оценка: "));
            font.Color(kRed);
            font.Size(14);
            sel.TypeText(row.SubItem(6));
            font.Color(kBlack);
        } else {
            sel.TypeText(points);
        }
        if (view.ShowSectionResults == 1 && view.GroupResults) {
            if (const TGroupResult* g = FindGroupResult(*view.GroupResults, row.SubItem(0))) {
                font.Color(kBlack);
                font.Size(14);
                font.Bold(kTrue);
                sel.TypeText(kCrLf + CommentPlainText(g->Text.Data(), &unread));
            }
        }
    }

    const ProtocolTotals t = SumSectionRows(view.Rows);
    const std::string totals = kCrLf + Cp("Итоговое количество баллов : ") + t.ScoredText + " (" +
                               t.PercentText + Cp("%) из ") + t.MaxText;
    if (view.ShowGrades == 1) {
        font.Color(kBlack);
        sel.TypeText(kCrLf + kCrLf + Cp("Итоговая оценка по всем разделам(темам): "));
        font.Color(kRed);
        sel.TypeText(view.GradeWord);
        font.Color(kBlack);
        font.Size(11);
        font.Bold(kTrue);
        sel.TypeText(totals + Cp(". Итоговая оценка: "));
        font.Color(kRed);
        sel.TypeText(view.FiveGrade);
    } else {
        font.Color(kBlack);
        font.Size(11);
        font.Bold(kTrue);
        sel.TypeText(totals);
    }

    if (view.ShowTestResult == 1) {
        font.Size(14);
        font.Bold(0);
        font.Color(kRed);
        sel.TypeText(kCrLf + kCrLf + Cp("Результат теста : "));
        font.Color(kBlack);
        font.Size(14);
        font.Bold(kTrue);
        sel.TypeText(kCrLf + resultPanePlain);
    }
}
