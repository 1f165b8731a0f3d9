#include "textbook/core/BookPages.h"

#include "textbook/core/BookLinks.h"
#include "textbook/core/PageText.h"

using pagetext::Cp;
using pagetext::Lines;

namespace {

std::string PageHead(std::string_view title) {
    Lines l;
    l << "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">"
      << "<html>"
      << "<head>"
      << "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
      << "<meta http-equiv=\"Content-Language\" content=\"ru\">"
      << "<title>" + std::string(title) + "</title>"
      << "</head>"
      << "<body bgcolor=\"#FFFFFF\" text=\"#000000\" leftmargin=\"0\" topmargin=\"0\" "
         "marginwidth=\"0\" marginheight=\"0\">";
    return l.Text();
}

std::string PageTail() {
    Lines l;
    l << "</body>"
      << "</html>";
    return l.Text();
}

std::string OpenLink(std::string_view name) {
    return "<a href=\"quorvel://" + LinkEscape(name) + "/\">" + HtmlEscape(name) + "</a>";
}

void AddSectionTests(const THTMLDoc& n, const THTMLDoc* selected, const THTMLDoc& parent,
                     Lines& out) {
    if (n.Kind == kNodeTest) {
        if (selected == nullptr || &parent == selected)
            out << "<li>" + OpenLink(n.Name) + "</li>";
        return;
    }
    for (const auto& c : n.Children)
        AddSectionTests(*c, selected, n, out);
}

}  // namespace

std::string PageFrameBegin(std::string_view title) {
    Lines l;
    l << "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"10\">"
      << "<tr><td>"
      << "<font face=\"Tahoma,Arial\" size=\"2\">";
    return PageHead(title) + l.Text();
}

std::string PageFrameEnd() {
    Lines l;
    l << "</font>"
      << "</td></tr>"
      << "</table>";
    return l.Text() + PageTail();
}

std::string ShowTestsPage(const TBook& book, const THTMLDoc* section) {
    Lines l;
    if (section)
        l << "<b>" + Cp("Тестовые задания раздела (темы) ") + "\"" + HtmlEscape(section->Name) +
                 "\":</b>";
    else
        l << "<b>" + Cp("Все тестовые задания") + "</b>";
    l << "<ol>";
    for (size_t i = 0; i < book.Count(); ++i) {
        const THTMLDoc& top = *book.Items(i);
        if (top.Kind == kNodeTest) {
            if (section == nullptr)
                l << "<li>" + OpenLink(top.Name) + "</li>";
            continue;
        }
        for (const auto& c : top.Children)
            AddSectionTests(*c, section, top, l);
    }
    l << "</ol>";
    return PageFrameBegin(Cp("Тестовые задания")) + l.Text() + PageFrameEnd();
}

std::string ResultsPage(const StoredResults* results, uint8_t colorScheme) {
    static const char* const kBackground[] = {"#FFFFFF", "#BEC0DA", "#86BCDC", "#FFF5A6"};
    const std::string bg =
        colorScheme < 4 ? std::string(" bgcolor=\"") + kBackground[colorScheme] + "\"" : "";
    Lines l;
    l << "<center><b>" + Cp("Результаты выполнения тестов") + "</b></center><br>";
    if (results && results->ResultCnt > 0) {
        l << "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"0\"" + bg + ">";
        std::string header = "<tr>";
        for (const char* h : {"№", "Фамилия Имя Отчество", "Наименование теста", "Дата",
                              "Всего вопросов", "Отвечено правильно", "Всего баллов",
                              "Набрано баллов", "Процент", "Оценка", ""})
            header += "<td align=\"center\" valign=\"middle\"><b>" + Cp(h) + "</b></td>";
        l << header + "</tr>";
        int n = 0;
        for (const BookResultRecord& e : ReadStoredResults(*results)) {
            ++n;
            const std::string c = "<td align=\"center\">";
            const std::string percent =
                e.Possible == 0 ? std::string() : pagetext::Fixed2(e.Scored / e.Possible * 100);
            l << "<tr>" + c + std::to_string(n) + "</td>" + "<td>" + HtmlEscape(e.ExamineeName) +
                     "</td>" + "<td>" + OpenLink(e.TestTitle) + "</td>" + c +
                     pagetext::ShortDate(e.Date) + "</td>" + c + std::to_string(e.QuestionCount) +
                     "</td>" + c + std::to_string(e.FullMarksCount) + "</td>" + c +
                     pagetext::Fixed2(e.Possible) + "</td>" + c + pagetext::Fixed2(e.Scored) +
                     "</td>" + c + percent + "</td>" + "<td>" + HtmlEscape(e.GradeText) + "</td>" +
                     "<td><a href=\"rrest://" + std::to_string(n) + "/\">" + Cp("Удалить") +
                     "</a></td></tr>";
        }
    }
    l << "</table>"
      << "<hr>";
    return PageFrameBegin(Cp("Результаты выполнения тестов")) + l.Text() + PageFrameEnd();
}

std::string AboutPage(const AboutInfo& a) {
    Lines l;
    l << "<table align=\"center\"><tr>"
      << "<td><img src=\"logomovie.gif\" width=\"53\" height=\"45\" border=\"0\"></td>"
      << "<td><a href=\"" + HtmlEscape(a.MakerAddress) +
             "\"><img src=\"logo.gif\" border=\"0\"></a></td>"
      << "</tr></table>"
      << "<hr>"
      << "<table width=\"100%\" border=\"0\" cellpadding=\"10\"><tr><td align=\"center\">"
      << "<font face=\"Tahoma,Arial\" size=\"2\">"
      << "<b><u>" + Cp("О программе \"Quorvel Электронный учебник\"") + "</u></b><br>"
      << "<b>" + Cp("Наименование и версия учебника:") + "<br>"
      << HtmlEscape(a.Caption) + " " + HtmlEscape(a.BookVersion) + ";<br>"
      << Cp("Составители учебника: ") + "<a href=\"mailto:" + LinkEscape(a.Email) +
             "\" target=\"_blank\">" + HtmlEscape(a.Authors) + " (" + HtmlEscape(a.Organisation) +
             " " + HtmlEscape(a.OrganisationNote) + ")</a>" + Cp(" Телефон: ") +
             HtmlEscape(a.Phone) + ";<br>"
      << Cp("Краткое описание учебника:") + "<br>"
      << HtmlEscape(a.Description) + ";<br>"
      << Cp("Дата последнего обновления: ") + pagetext::ShortDate(a.UpdateDate) + ".</b>"
      << "</font>"
      << "</td></tr></table>"
      << "<hr>";
    return PageHead(Cp("О Программе")) + l.Text() + PageTail();
}
