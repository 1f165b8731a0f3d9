#include "report/Protocol.h"

#include "common/Cp1251.h"
#include "common/NumFormat.h"
#include "common/Tbzip2.h"

#include <exception>

namespace {

std::string Cp(std::string_view utf8) {
    return Utf8ToCp1251(utf8);
}

constexpr RtfColor kBlack{0, 0, 0};

}  // namespace

std::string TitleLines(std::string_view title) {
    std::string s;
    for (size_t i = 0; i < title.size(); ++i) {
        if (title[i] == '\n' && i + 1 < title.size() && title[i + 1] == '\r') {
            s += "\r\n";
            ++i;
        } else {
            s += title[i];
        }
    }
    return s;
}

RtfDocument LoadRichText(std::string_view bytes, int plainSize) {
    if (LooksLikeRtf(bytes))
        return ReadRtf(bytes);
    RtfComposer c;
    c.SetSize(plainSize);
    c.SetColor(kBlack);
    std::string text;
    for (char ch : bytes)
        if (ch != '\0')
            text += ch;
    if (!text.empty())
        c.AddText(Cp1251ToUtf8(text));
    return c.Document();
}

ProtocolView ReportProtocolView(const PersonalReport& report, const LayoutCaptions& layout) {
    ProtocolView v;
    v.Title = report.Title;
    v.Name = report.ExamineeName;
    v.RefCaption = ReferenceCaptions(layout, report.Directory);
    v.RefValue = report.Directory;
    v.Rows = report.Rows;
    v.GradeWord = report.GradeWordText();
    v.FiveGrade = report.FiveGradeText();
    v.ShowGrades = report.ShowGrades;
    v.ShowTestResult = report.ShowTestResult;
    v.ShowSectionResults = report.ShowSectionResults;
    v.GroupResults = &report.GroupResults;
    v.MainResult = report.TestComment;
    return v;
}

ProtocolTotals SumSectionRows(const std::vector<ReportRow>& rows) {
    ProtocolTotals t;
    // The last row is the total row: it already holds these sums.
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
        t.Scored += CellNumber(rows[i].SubItem(4));
        t.Max += CellNumber(rows[i].SubItem(3));
    }
    t.ScoredText = FormatGeneral(t.Scored);
    t.MaxText = FormatGeneral(t.Max);
    if (t.Max != 0)
        t.PercentText = FormatFixed2(t.Scored / t.Max * 100);
    return t;
}

std::string AnswerTimeText(int32_t seconds) {
    return std::to_string(seconds / 60) + Cp(" мин. ") + std::to_string(seconds % 60) +
           Cp(" сек.");
}

void TProtocolWriter::Bold(int size) {
    ro_.SetFont("Times New Roman");
    ro_.SetSize(size);
    ro_.SetBold(true);
    ro_.SetColor(kBlack);
}

void TProtocolWriter::Plain(int size) {
    ro_.SetFont("Times New Roman");
    ro_.SetSize(size);
    ro_.SetBold(false);
    ro_.SetColor(kBlack);
}

void TProtocolWriter::Line(std::string_view cp1251) {
    ro_.AddLine(Cp1251ToUtf8(cp1251));
}

void TProtocolWriter::AppendRtfFirst(const RtfDocument& piece) {
    const std::string bytes = StreamOutRtf(piece);
    out_.append(RtfSpliceHeader(bytes));
    out_.append(RtfSpliceBody(bytes));
}

void TProtocolWriter::AppendRtfNext(const RtfDocument& piece) {
    const std::string bytes = StreamOutRtf(piece);
    out_.append(RtfSpliceBody(bytes));
}

void TProtocolWriter::HeadLines() {
    ro_.Clear();
    Bold(12);
    Line(TitleLines(view_.Title));
    Line("");
    Bold(11);
    Line(Cp("Фамилия, Имя, Отчество: ") + view_.Name);
    for (size_t i = 0; i < 3; ++i)
        if (view_.RefCaption[i].size() > 1)
            Line(view_.RefCaption[i] + " " + view_.RefValue[i]);
    Line("");
    Plain(12);
    Line(Cp("Данные по разделам (темам):"));
    Line("");
}

void TProtocolWriter::RowLines(const ReportRow& row, uint8_t showGrades) {
    Bold(11);
    Line(Cp("№") + row.Caption + ". " + row.SubItem(0));
    Plain(11);
    std::string points = Cp(" Количество баллов : ") + row.SubItem(4) + " (" + row.SubItem(5) +
                         Cp(") из ") + row.SubItem(3);
    if (showGrades == 1)
        points += Cp(". Итоговая оценка: ") + row.SubItem(6);
    Line(points);
}

void TProtocolWriter::TotalsLines(uint8_t showGrades, uint8_t showTestResult) {
    const ProtocolTotals t = SumSectionRows(view_.Rows);
    if (showGrades == 1) {
        Bold(12);
        Line(Cp("Итоговая оценка по всем разделам(темам): ") + view_.GradeWord);
    }
    Plain(11);
    std::string line = Cp("Итоговое количество баллов : ") + t.ScoredText + " (" +
                       t.PercentText + Cp("%) из ") + t.MaxText;
    if (showGrades == 1)
        line += Cp(". Итоговая оценка: ") + view_.FiveGrade;
    Line(line);
    if (showTestResult == 1)
        Line(Cp("Результат теста:"));
}

void TProtocolWriter::WriteProtocolSummary(uint8_t showGrades, uint8_t showTestResult) {
    HeadLines();
    for (const ReportRow& row : view_.Rows) {
        RowLines(row, showGrades);
        Line("");
    }
    Line("");
    TotalsLines(showGrades, showTestResult);
    AppendRtfFirst(ro_.Document());
}

void TProtocolWriter::WriteProtocolHead() {
    HeadLines();
    AppendRtfFirst(ro_.Document());
}

void TProtocolWriter::WriteSectionLine(const ReportRow& row, uint8_t showGrades) {
    ro_.Clear();
    RowLines(row, showGrades);
    AppendRtfNext(ro_.Document());
}

void TProtocolWriter::WriteProtocolTotals(uint8_t showGrades) {
    ro_.Clear();
    Line("");
    TotalsLines(showGrades, view_.ShowTestResult);
    AppendRtfNext(ro_.Document());
}

void TProtocolWriter::WriteProtocolTitle(std::string_view text) {
    ro_.Clear();
    Bold(11);
    Line(text);
    AppendRtfNext(ro_.Document());
}

void TProtocolWriter::AppendRtfStream(std::string_view richText) {
    // A comment that does not read as rich text is left out; the rest of the
    // protocol still goes out.
    try {
        AppendRtfNext(LoadRichText(richText, 11));
    } catch (const RtfError& e) {
        commentsLeftOut_.Add(e.what());
    }
}

void TProtocolWriter::WriteQuestionBlock(std::string_view body, int number) {
    try {
        RtfDocument doc;
        if (body.empty()) {
            ro_.Clear();
            Plain(12);
            Line(Cp("Вопрос не найден."));
            doc = ro_.Document();
        } else {
            doc = LoadRichText(Tbzip2::Decompress(body), 12);
        }
        const std::string piece = StreamOutRtf(doc);
        std::string block =
            "\\viewkind4\\uc1\\pard\\ql\\f0\\fs24\\'c2\\'ee\\'ef\\'f0\\'ee\\'f1 \\'b9 " +
            std::to_string(number) + "\\b0\\f1\\fs16" + "\\par ";
        block.append(RtfSpliceBody(piece));
        out_ += block;
    } catch (const std::exception& e) {
        questionsLeftOut_.Add(
            [&] { return "question " + std::to_string(number) + ": " + e.what(); });
    }
}

void TProtocolWriter::WriteAnswerLine(std::string_view answerText, int32_t seconds, double max,
                                      double scored) {
    try {
        ro_.Clear();
        const std::string time = AnswerTimeText(seconds);
        Bold(12);
        if (scored != max)
            Line(Cp("Ответ неправильный (набрано баллов: ") + FormatFixed2(scored) + Cp(" из ") +
                 FormatFixed2(max) + Cp("; время ответа: ") + time + ").");
        else
            Line(Cp("Ответ правильный (набрано баллов: ") + FormatFixed2(scored) +
                 Cp("; время ответа: ") + time + ").");
        Plain(11);
        Line(answerText);
        AppendRtfNext(ro_.Document());
    } catch (const std::exception& e) {
        answersLeftOut_.Add(e.what());
    }
}

void TProtocolWriter::SummaryPart() {
    out_.clear();
    if (view_.ShowSectionResults == 1) {
        WriteProtocolHead();
        for (const ReportRow& row : view_.Rows) {
            WriteSectionLine(row, view_.ShowGrades);
            if (view_.GroupResults)
                if (const TGroupResult* g = FindGroupResult(*view_.GroupResults, row.SubItem(0)))
                    AppendRtfStream(g->Text.Data());
        }
        WriteProtocolTotals(view_.ShowGrades);
    } else {
        WriteProtocolSummary(view_.ShowGrades, view_.ShowTestResult);
    }
    if (view_.ShowTestResult == 1)
        AppendRtfStream(view_.MainResult);
}

std::string TProtocolWriter::General() {
    SummaryPart();
    WriteStreamText("}");
    FlushWarnings();
    return out_;
}

void TProtocolWriter::FlushWarnings() {
    commentsLeftOut_.Flush();
    questionsLeftOut_.Flush();
    answersLeftOut_.Flush();
}

std::string TProtocolWriter::Extended(const PersonalResultFile& file) {
    SummaryPart();
    WriteProtocolTitle(Cp("Анализ ответов:"));
    std::string previous;
    int n = 0;
    for (const ResultFileEntry& e : file.Entries) {
        ++n;
        if (e.GroupName != previous)
            WriteProtocolTitle(Cp("Раздел (тема): ") + e.GroupName);
        previous = e.GroupName;
        if (view_.OnlyWrong && e.Scored == e.Possible)
            continue;
        WriteQuestionBlock(e.Body, n);
        WriteAnswerLine(e.Answer, e.SecondsSpent, e.Possible, e.Scored);
    }
    WriteStreamText("}");
    FlushWarnings();
    return out_;
}
