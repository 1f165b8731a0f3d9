#pragma once
// The protocols of the personal report as rich text. Each piece is composed as
// formatted lines, streamed out as a rich edit would, and its body spliced into one
// output; the first piece also gives the header with the font table, a final "}"
// closes the document. Texts are code-page-1251 bytes.

#include "common/ResultFiles.h"
#include "common/Results.h"
#include "common/RtfWriter.h"
#include "common/WarningTally.h"
#include "report/PersonalReport.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the protocols read of the report window.
struct ProtocolView {
    std::string Title;  // Label26: lines separated by LF CR
    std::string Name;   // Label18
    std::array<std::string, 3> RefCaption;  // Label4, Label5, Label27
    std::array<std::string, 3> RefValue;    // Label16, Label17, Label28
    std::vector<ReportRow> Rows;            // section rows, then the total row
    std::string GradeWord;                  // Label23
    std::string FiveGrade;                  // Label20
    uint8_t ShowGrades = 1;
    uint8_t ShowTestResult = 0;
    uint8_t ShowSectionResults = 0;
    const TGroupResultList* GroupResults = nullptr;
    std::string MainResult;  // ROMainResult: the test's comment as rich text
    bool OnlyWrong = false;  // Box "Только неверные ответы"
};

// The view of a loaded result: everything but the window's own state (the
// "Только неверные ответы" box and the comments it keeps).
ProtocolView ReportProtocolView(const PersonalReport& report, const LayoutCaptions& layout);

class TProtocolWriter {
public:
    explicit TProtocolWriter(const ProtocolView& view) : view_(view) {}

    // The general protocol: the summary part and the comments.
    std::string General();
    // The general part, then the analysis of every question of the result file
    // (only the wrong ones when the view asks for that).
    std::string Extended(const PersonalResultFile& file);

    // Pieces, each appended to the output.
    void WriteProtocolSummary(uint8_t showGrades, uint8_t showTestResult);
    void WriteProtocolHead();
    void WriteSectionLine(const ReportRow& row, uint8_t showGrades);
    void WriteProtocolTotals(uint8_t showGrades);
    void WriteProtocolTitle(std::string_view text);
    void AppendRtfStream(std::string_view richText);
    // Leaves the block out when the body does not decompress or read.
    void WriteQuestionBlock(std::string_view body, int number);
    void WriteAnswerLine(std::string_view answerText, int32_t seconds, double max, double scored);

    // Splicing of the piece composed so far: with its header, or its body only.
    void AppendRtfFirst(const RtfDocument& piece);
    void AppendRtfNext(const RtfDocument& piece);
    void WriteStreamText(std::string_view text) { out_.append(text); }

    const std::string& Output() const { return out_; }

private:
    void SummaryPart();
    void HeadLines();
    void RowLines(const ReportRow& row, uint8_t showGrades);
    void TotalsLines(uint8_t showGrades, uint8_t showTestResult);
    void Bold(int size);
    void Plain(int size);
    void Line(std::string_view cp1251);

    // Logs what the pieces left out, a line per kind: a result file can
    // carry thousands of questions that do not read.
    void FlushWarnings();

    const ProtocolView& view_;
    RtfComposer ro_;  // the hidden rich edit every piece is composed in
    std::string out_;
    WarningTally commentsLeftOut_{"TProtocolWriter::AppendRtfStream", "comments left out"};
    WarningTally questionsLeftOut_{"TProtocolWriter::WriteQuestionBlock", "questions left out"};
    WarningTally answersLeftOut_{"TProtocolWriter::WriteAnswerLine", "answers left out"};
};

// The rich text a rich edit holds after loading the bytes: rich text as read,
// other bytes as plain lines in the given size of Times New Roman. Throws RtfError
// for rich text that cannot be read.
RtfDocument LoadRichText(std::string_view bytes, int plainSize);

// The totals line of both protocols and of the word export: S and M are the sums
// of the section rows' [4] and [3] cells.
struct ProtocolTotals {
    double Scored = 0;
    double Max = 0;
    std::string ScoredText;   // general number format
    std::string MaxText;      // general number format
    std::string PercentText;  // "0.00", empty when Max is 0
};
ProtocolTotals SumSectionRows(const std::vector<ReportRow>& rows);

// The title label joins its lines with LF CR; as typed lines each pair is one
// break (CR LF).
std::string TitleLines(std::string_view title);

// "2 мин. 5 сек." (code page 1251).
std::string AnswerTimeText(int32_t seconds);
