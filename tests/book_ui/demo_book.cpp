// Writes a demonstration textbook container and, when asked, a copy of the
// viewer carrying it:  book_ui_demo OUT_CONTAINER [BOOK_PROGRAM OUT_PROGRAM]
// [scheme] [nocopy]. Used to look at the real window under an X server.
#include "common/Cp1251.h"
#include "common/Log.h"
#include "common/ResBundle.h"
#include "common/comtypes.h"
#include "common/ResultFiles.h"
#include "platform/Registry.h"
#include "tests/support/ContainerWriter.h"
#include "tests/support/TestStreamWriter.h"
#include "tests/support/TestHelpers.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

std::string PageHtml(const std::string& heading, const std::string& body,
                     const std::string& picture = {}) {
    std::string html =
        "<html><head><meta http-equiv='Content-Type' content='text/html; charset=windows-1251'>"
        "<title>" + heading + "</title></head>"
        "<body style='font-family: DejaVu Sans, sans-serif; margin: 16px'><h2>" + heading +
        "</h2><p>" + body + "</p>";
    if (!picture.empty())
        html += "<p><img src='" + picture + "' alt=''></p>";
    html += "</body></html>";
    return Cp(html);
}

// A short credit-mode test of two choice questions.
std::string DemoTest(const std::string& title) {
    using namespace teststream;
    TestSpec t;
    t.Title = Cp(title);
    t.Mode = 0;
    GroupSpec g;
    g.GroupTitle = Cp("Основной раздел");
    g.SectionName = Cp("Основной раздел");
    const char* questions[2][3] = {
        {"Какая величина векторная?", "Скорость", "Масса"},
        {"В каких единицах измеряют силу?", "В ньютонах", "В джоулях"},
    };
    for (int i = 0; i < 2; ++i) {
        QuestionSpec q;
        q.Caption = Cp(std::string("Вопрос ") + char('1' + i));
        q.Id = i + 1;
        q.Body = Bz(Rtf(Cp(questions[i][0])));
        q.KindCode = 3;
        q.Variants = {{Cp(questions[i][1]), 1}, {Cp(questions[i][2]), 0}};
        q.VariantsShown = 2;
        g.Questions.push_back(q);
    }
    t.Groups.push_back(g);
    return WriteTestStream(t);
}

// Two stored results of the book, as the testing module leaves them.
void StoreDemoResults(const std::string& title) {
    std::string buffer;
    const char* names[2] = {"Петров Пётр", "Сидорова Анна"};
    for (int i = 0; i < 2; ++i) {
        BookResultRecord r;
        r.ExamineeName = Cp(names[i]);
        r.TestTitle = Cp(i ? "Тест по динамике" : "Тест по кинематике");
        r.Date = 46000 + i;
        r.Scored = 3 + i;
        r.Possible = 5;
        r.QuestionCount = 5;
        r.FullMarksCount = 3 + i;
        r.GradeText = Cp(i ? "хорошо" : "удовлетворительно");
        AppendBookResult(buffer, r);
    }
    Registry reg;
    reg.OpenKey("\\Software\\Quorvel\\EBook\\" + title, true);
    reg.WriteInteger("ResultCnt", 2);
    reg.WriteInteger("ResultLength", int32_t(buffer.size()));
    reg.WriteBinaryData("ResultBuffer", buffer);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc < 4) {
        std::cerr << "usage: book_ui_demo OUT_CONTAINER [BOOK_PROGRAM OUT_PROGRAM [scheme [nocopy]]]\n";
        return 2;
    }
    using namespace container;
    Book b;
    b.Title = Cp("Основы механики");
    b.Authors = Cp("Иванов И. И.");
    b.Organisation = Cp("Школа № 1");
    b.Email = "teacher@example.org";
    b.Phone = "+7 000 000-00-00";
    b.BookVersion = "1.0";
    b.Description = Cp("Учебник для самостоятельной работы.");
    b.UpdateDate = 46000;
    b.ColorScheme = argc > 4 ? uint8_t(std::atoi(argv[4])) : 0;
    b.NoCopy = argc > 5 ? uint8_t(std::atoi(argv[5])) : 0;

    std::string picture;
    try {
        picture = ReadWholeFile(std::string(VESKOR_SOURCE_DIR) + "/textbook/res/logo.gif");
    } catch (const std::exception&) {
        LogWarning("demo_book", "the book goes without its logo: " + CurrentExceptionText());
    }
    Node intro = Page(Cp("Введение"),
                      PageHtml("Введение",
                               "Механика изучает движение тел и причины, вызывающие его. "
                               "Перейдите к разделу <a href=\"quorvel://Скорость\">Скорость</a> "
                               "или выполните <a href=\"quorvel://Тест по кинематике\">тест по "
                               "кинематике</a>.",
                               "figure1.gif"));
    intro.Start = 1;
    intro.Files = {{"figure1.gif", picture}};
    Node speed = Page(Cp("Скорость"), PageHtml("Скорость",
                                               "Скорость — векторная величина, равная "
                                               "отношению перемещения ко времени."));
    Node accel = Page(Cp("Ускорение"), PageHtml("Ускорение",
                                                "Ускорение показывает, как быстро меняется "
                                                "скорость тела."));
    Node newton1 = Page(Cp("Первый закон Ньютона"),
                        PageHtml("Первый закон Ньютона",
                                 "Тело сохраняет состояние покоя или равномерного движения, "
                                 "пока на него не действуют другие тела."));
    Node newton2 = Page(Cp("Второй закон Ньютона"),
                        PageHtml("Второй закон Ньютона", "F = m a: сила равна произведению "
                                                         "массы на ускорение."));
    b.Nodes = {
        intro,
        Section(Cp("Кинематика"), {speed, accel, TestNode(Cp("Тест по кинематике"), DemoTest("Тест по кинематике"))}),
        Section(Cp("Динамика"), {newton1, newton2, TestNode(Cp("Тест по динамике"), DemoTest("Тест по динамике"))}),
        TestNode(Cp("Итоговый тест"), DemoTest("Итоговый тест")),
    };
    try {
        if (std::getenv("DEMO_RESULTS"))
            StoreDemoResults(b.Title);
        const std::string bytes = WriteBook(b);
        WriteWholeFile(argv[1], bytes);
        if (argc >= 4)
            WriteResources(argv[2], argv[3],
                           std::vector<ResourceChange>{{RT_RCDATA_TYPE, "BOOK", bytes}});
    } catch (const std::exception& e) {
        std::cerr << "book_ui_demo: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
