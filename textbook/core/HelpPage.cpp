#include "textbook/core/HelpPage.h"

#include "textbook/core/PageText.h"

using pagetext::Cp;
using pagetext::Lines;

namespace {

std::string Row(const char* picture, const char* utf8Text) {
    return "<tr><td valign=\"top\"><img src=\"" + std::string(picture) + "\" border=\"0\"></td><td>" +
           Cp(utf8Text) + "</td></tr>";
}

}  // namespace

std::string HelpPageHtml() {
    Lines l;
    l << "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"
      << "<html>"
      << "<head>"
      << "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
      << "<title>" + Cp("Справка") + "</title>"
      << "</head>"
      << "<body>"
      << "<p><img src=\"logo.gif\" border=\"0\"></p>"
      << "<font face=\"Tahoma,Arial\" size=\"2\">"
      << "<p><b>" + Cp("Как работать с электронным учебником") + "</b></p>"
      << "<p>" +
             Cp("Слева находится содержание учебника: разделы и страницы. Щелчок по странице "
                "открывает её справа. Переключатель над содержанием показывает либо содержание, "
                "либо тестовые задания по разделам. Ссылки на страницах ведут к другим страницам "
                "учебника или запускают тесты.") +
             "</p>"
      << "<table border=\"0\" cellpadding=\"4\">"
      << Row("back.bmp", "Назад: вернуться к предыдущей странице.")
      << Row("home.bmp", "Домой: открыть начальную страницу учебника.")
      << Row("content.bmp", "Содержание: показать или скрыть содержание.")
      << Row("seek.bmp",
             "Поиск: найти слово или фразу на страницах учебника. Введите текст и нажмите "
             "кнопку «Поиск»; прописные и строчные буквы различаются.")
      << Row("bookmark.bmp",
             "Закладки: список закладок. Чтобы добавить закладку на открытую страницу, нажмите "
             "Ctrl+B или выберите «Новая закладка» в меню, которое открывается правой кнопкой "
             "мыши на странице в содержании, и введите комментарий. Ссылка «удалить закладку» "
             "на странице закладок удаляет её.")
      << Row("tests.bmp",
             "Результаты (Ctrl+T): результаты выполненных зачетных тестов. Ссылка «Удалить» в "
             "строке результата удаляет его.")
      << "</table>"
      << "</font>"
      << "</body>"
      << "</html>";
    return l.Text();
}
