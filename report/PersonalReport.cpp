#include "report/PersonalReport.h"

#include "common/Cp1251.h"
#include "common/DateUtil.h"
#include "common/Log.h"
#include "common/NumFormat.h"
#include "common/Rtf.h"
#include "common/Tbzip2.h"
#include "common/WarningTally.h"
#include "testing/core/SignIn.h"

#include <cstdlib>

namespace {

std::string Cp(std::string_view utf8) {
    return Utf8ToCp1251(utf8);
}

// Multiplication before division, in extended precision, as the grades were
// always worked out; the result is then formatted as a double.
double Scaled(double part, double factor, double whole) {
    return static_cast<double>(static_cast<long double>(part) * factor /
                               static_cast<long double>(whole));
}

std::optional<std::string> Decompressed(std::string_view blob, WarningTally& leftOut) {
    if (blob.empty())
        return std::nullopt;
    try {
        return Tbzip2::Decompress(blob);
    } catch (const Bzip2Error& e) {
        leftOut.Add(e.what());
        return std::nullopt;
    }
}

// Running sums of one section row.
struct OpenRow {
    size_t index = 0;
    int32_t questions = 0;
    int32_t correct = 0;
    double max = 0;
    double scored = 0;
};

void CloseRow(ReportRow& row, const OpenRow& sums) {
    row.SubItems.push_back(std::to_string(sums.questions));
    row.SubItems.push_back(std::to_string(sums.correct));
    row.SubItems.push_back(FormatFixed2(sums.max));
    row.SubItems.push_back(FormatFixed2(sums.scored));
    if (sums.max == 0) {
        row.SubItems.emplace_back();
        row.SubItems.emplace_back();
    } else {
        row.SubItems.push_back(FormatFixed2(Scaled(sums.scored, 100, sums.max)) + "%");
        row.SubItems.push_back(FormatFixed2(Scaled(sums.scored, 5, sums.max)));
    }
}

}  // namespace

const std::string& ReportRow::SubItem(size_t index) const {
    static const std::string empty;
    return index < SubItems.size() ? SubItems[index] : empty;
}

LayoutCaptions ReadLayoutCaptions(const std::string& fileName) {
    LayoutCaptions c;
    const auto read = ReadRegistrationLayoutFile(fileName);
    if (!read)
        return c;
    auto caption = [](const std::string& text) { return text.empty() ? text : text + ":"; };
    const RegistrationLayout& l = read->Layout;
    if (read->HasList1Caption())
        c.Caption[0] = caption(l.List1Caption);
    if (read->HasList2Caption())
        c.Caption[1] = caption(l.List2Caption);
    if (read->HasList3Caption())
        c.Caption[2] = caption(l.List3Caption);
    return c;
}

std::array<std::string, 3> ReferenceCaptions(const LayoutCaptions& layout,
                                             const std::array<std::string, 3>& values) {
    std::array<std::string, 3> captions = {Cp("Справочник №1:"), Cp("Справочник №2:"),
                                           Cp("Справочник №3:")};
    for (size_t i = 0; i < 3; ++i) {
        if (layout.Caption[i])
            captions[i] = *layout.Caption[i];
        if (values[i].empty())
            captions[i].clear();
    }
    return captions;
}

std::string PersonalReport::FiveGradeText() const {
    return Grades ? Grades->Five : std::string("0");
}

std::string PersonalReport::GradeWordText() const {
    return Grades && Grades->Word ? *Grades->Word : std::string();
}

std::optional<std::string> GradeWord(int64_t grade) {
    if (grade >= 0 && grade <= 2)
        return Cp("Неудовлетворительно");
    if (grade == 3)
        return Cp("Удовлетворительно");
    if (grade == 4)
        return Cp("Хорошо");
    if (grade == 5)
        return Cp("Отлично");
    return std::nullopt;
}

std::string ReportTitle(const PersonalResultFile& file, std::string_view levelText) {
    const std::string lfcr = "\n\r";
    std::string t = Cp("Протокол проведения зачетного тестирования") + lfcr +
                    Cp("Наименование теста: ") + file.TestTitle + lfcr + Cp(" от ") +
                    FormatDate(file.Date) + " " + FormatTime(file.Time) + Cp(" за ") +
                    std::to_string(file.MinutesUsed < 0 ? 0 : file.MinutesUsed) +
                    Cp(" мин. отвечено на ") + std::to_string(file.AnsweredCount) +
                    Cp(" вопр.");
    if (!levelText.empty())
        t += Cp(" Уровень контроля знаний: ") + std::string(levelText);
    return t;
}

std::string CommentPlainText(std::string_view bytes, WarningTally* unread) {
    if (!LooksLikeRtf(bytes)) {
        std::string plain;
        for (char ch : bytes)
            if (ch != '\0')
                plain += ch;
        return plain;
    }
    try {
        return ReadRtf(bytes).PlainTextCp1251();
    } catch (const RtfError& e) {
        if (unread)
            unread->Add(e.what());
        else
            LogWarning("CommentPlainText", std::string("comment shown empty: ") + e.what());
        return {};
    }
}

std::string CommentCellText(std::string_view bytes, WarningTally* unread) {
    std::string cell;
    for (char ch : CommentPlainText(bytes, unread))
        if (ch != '\r' && ch != '\n' && ch != '\t')
            cell += ch;
    return cell;
}

const TGroupResult* FindGroupResult(const TGroupResultList& list, std::string_view name) {
    for (const auto& g : list)
        if (g && g->GroupName == name)
            return g.get();
    return nullptr;
}

double CellNumber(std::string_view text) {
    std::string s(text);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    return end == s.c_str() ? 0 : v;
}

PersonalReport BuildPersonalReport(const PersonalResultFile& file) {
    PersonalReport r;
    r.ExtendedProtocolAllowed = file.ExtendedProtocolAllowed == 1;
    r.ExamineeName = file.ExamineeName;
    r.TestName = file.TestTitle;
    r.Directory = {file.Directory1, file.Directory2, file.Directory3};
    r.LevelText = file.LevelText == Cp("Не выбран") ? std::string() : file.LevelText;
    r.Title = ReportTitle(file, r.LevelText);

    // Consecutive questions of one section make one row; a name that comes back
    // after another section starts a row of its own.
    std::optional<OpenRow> open;
    const std::string* previousName = nullptr;
    for (const ResultFileEntry& e : file.Entries) {
        if (!previousName || e.GroupName != *previousName) {
            if (open)
                CloseRow(r.Rows[open->index], *open);
            ReportRow row;
            row.Caption = std::to_string(r.Rows.size() + 1);
            row.SubItems.push_back(e.GroupName);
            r.Rows.push_back(std::move(row));
            open = OpenRow{r.Rows.size() - 1};
        }
        previousName = &e.GroupName;
        open->scored += e.Scored;
        open->max += e.Possible;
        r.TotalScored += e.Scored;
        r.TotalMax += e.Possible;
        ++open->questions;
        ++r.QuestionTotal;
        if (e.Scored > 0) {
            ++open->correct;
            ++r.CorrectTotal;
        }
        if (e.KindCode >= 1 && e.KindCode <= 4)
            ++r.KindCount[static_cast<size_t>(e.KindCode)];
    }
    if (open)
        CloseRow(r.Rows[open->index], *open);
    const size_t sectionRows = r.Rows.size();
    // A result file can carry a comment for every section.
    WarningTally leftOut("BuildPersonalReport", "comments left out");
    WarningTally unread("CommentPlainText", "comments shown empty");

    ReportRow total;
    total.SubItems = {Cp("Итог за весь тест"), std::to_string(r.QuestionTotal),
                      std::to_string(r.CorrectTotal), FormatFixed2(r.TotalMax),
                      FormatFixed2(r.TotalScored),
                      r.TotalMax == 0
                          ? std::string()
                          : FormatFixed2(Scaled(r.TotalScored, 100, r.TotalMax)) + "%"};

    const ResultTrailer& t = file.Trailer;
    r.ShowGrades = t.ShowGrades;
    r.ShowTestResult = t.ShowTestResult;
    r.ShowSectionResults = t.ShowSectionResults;
    if (r.ShowGrades == 1)
        total.SubItems.push_back(
            r.TotalMax == 0 ? std::string() : FormatFixed2(Scaled(r.TotalScored, 5, r.TotalMax)));

    if (auto text = Decompressed(t.TestComment, leftOut)) {
        r.TestComment = std::move(*text);
        if (r.ShowGrades == 0 && r.ShowTestResult == 1)
            total.SubItems.push_back(CommentCellText(r.TestComment, &unread));
    }

    // Section comments go to the rows by position, not by name, as they always have.
    for (size_t i = 0; i < t.SectionComments.size(); ++i) {
        const SectionComment& c = t.SectionComments[i];
        auto item = std::make_unique<TGroupResult>();
        item->GroupName = c.Name;
        std::string text = Decompressed(c.Text, leftOut).value_or(std::string());
        item->Text.Write(text.data(), text.size());
        item->Text.Seek(0);
        if (r.ShowGrades == 0 && r.ShowSectionResults == 1 && i < sectionRows) {
            auto& items = r.Rows[i].SubItems;
            if (items.size() < 7)
                items.resize(7);
            items[6] = CommentCellText(text, &unread);
        }
        r.GroupResults.push_back(std::move(item));
    }
    r.Rows.push_back(std::move(total));

    if (file.Possible != 0) {
        const double s = file.Scored;
        const double m = file.Possible;
        ReportGrades g;
        g.Five = FormatFixed2(Scaled(s, 5, m));
        g.Ten = FormatFixed2(Scaled(s, 10, m));
        g.Twenty = FormatFixed2(Scaled(s, 20, m));
        g.Hundred = FormatFixed2(Scaled(s, 100, m));
        g.Percent = g.Hundred + "%";
        const long double five = static_cast<long double>(s) * 5 / static_cast<long double>(m);
        // Far outside 0..5 the rounding would not fit; the word stays unset anyway.
        if (five > -1e6L && five < 1e6L)
            g.Word = GradeWord(Round(static_cast<double>(five)));
        r.Grades = std::move(g);
    }
    return r;
}
