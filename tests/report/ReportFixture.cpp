/*
 * Builds personal result files for the report tests and turns the report's rich text back into
 * plain lines and paragraphs. MakeResult fills a fixed header and one entry per Q and sums the
 * points; SaveResult writes the file's bytes; PlainLines, SplitLines and Paragraphs read the
 * output back.
 */
#include "tests/report/ReportFixture.h"

#include "common/Cp1251.h"
#include "common/RtfWriter.h"
#include "common/Tbzip2.h"
#include "common/comtypes.h"

std::string RichText(const std::vector<std::string>& lines) {
    RtfComposer c;
    c.SetSize(10);
    for (const auto& l : lines)
        c.AddLine(l);
    return WriteRtf(c.Document());
}

std::string Compressed(const std::string& bytes) {
    return Tbzip2::Compress(bytes);
}

std::string U(const std::string& cp1251) {
    return Cp1251ToUtf8(cp1251);
}

std::string C(const std::string& utf8) {
    return Utf8ToCp1251(utf8);
}

PersonalResultFile MakeResult(const std::vector<Q>& questions) {
    PersonalResultFile f;
    f.ExtendedProtocolAllowed = 1;
    f.ExamineeName = C("Иванов Иван Иванович");
    f.TestTitle = C("Физика");
    f.Directory1 = C("11-А");
    f.Directory2 = C("Школа №5");
    f.Directory3 = C("Вариант 2");
    f.LevelText = C("Средний");
    f.Date = 46370;         // 14.12.2026
    // Time is a fraction of a day: 0.5 is noon and 1.0/24/60 is one minute.
    f.Time = 0.5 + 1.0 / 24 / 60 * 7;  // 12:07:00
    f.MinutesUsed = 12;
    int n = 0;
    for (const Q& q : questions) {
        ResultFileEntry e;
        // Entries are numbered from 1 and source ids start at 100, so the second question gets
        // Number 2 and SourceId 101.
        e.SourceId = 100 + n;
        e.Number = ++n;
        e.Scored = q.scored;
        e.Possible = q.possible;
        // An empty body stays an empty blob instead of becoming compressed empty rich text.
        e.Body = q.body.empty() ? std::string() : Compressed(RichText({q.body}));
        e.GroupName = C(q.section);
        e.KindCode = q.kind;
        e.Answer = C(q.answer);
        e.SecondsSpent = q.seconds;
        f.Entries.push_back(e);
        f.Scored += q.scored;
        f.Possible += q.possible;
        // Only questions with a positive score count as answered. For questions scored 1 of 1 and
        // 0 of 2, the header gets Scored 1, Possible 3 and AnsweredCount 1.
        if (q.scored > 0)
            ++f.AnsweredCount;
    }
    return f;
}

void SaveResult(const std::string& path, const PersonalResultFile& file) {
    WriteWholeFile(path, file.ToBytes());
}

std::string PlainLines(const std::string& rtf) {
    std::string text = ReadRtf(rtf).PlainText();
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Drops the \r of each \r\n pair, so "a\r\nb" becomes "a\nb"; a lone \r stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return out;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t p = text.find('\n', start);
        // Each piece between newlines is one line, so "a\nb\n" gives "a", "b" and "". Empty text
        // gives one empty line.
        lines.push_back(text.substr(start, p == std::string::npos ? p : p - start));
        if (p == std::string::npos)
            break;
        start = p + 1;
    }
    return lines;
}

std::vector<ReadParagraph> Paragraphs(const RtfDocument& doc) {
    std::vector<ReadParagraph> out;
    for (const RtfBlock& b : doc.blocks) {
        const auto* p = std::get_if<RtfParagraph>(&b);
        // Blocks that are not paragraphs are skipped. A paragraph without runs keeps the default
        // format.
        if (!p)
            continue;
        ReadParagraph r;
        r.text = p->PlainText();
        if (!p->runs.empty())
            r.format = p->runs.front().format;
        out.push_back(std::move(r));
    }
    return out;
}
