// Window and message-box titles of the testing module and of the report it
// shows, as the window system gets them once the program has started: each
// carries its own caption or the program's title, and nothing appended.

#include "platform/Messages.h"
#include "report/Personal.h"
#include "testing/core/RemoteTree.h"
#include "testing/ui/Access.h"
#include "testing/ui/About3.h"
#include "testing/ui/CheckWindows.h"
#include "testing/ui/CloseTest.h"
#include "testing/ui/EditServer.h"
#include "testing/ui/FIO.h"
#include "testing/ui/InfoForm.h"
#include "testing/ui/LoadTest.h"
#include "testing/ui/Loading.h"
#include "testing/ui/Options.h"
#include "testing/ui/TestProp.h"
#include "tests/support/CaseNames.h"
#include "tests/support/ShownTexts.h"
#include "tests/support/TestingWindowFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

// The title one window or message box of the started program shows.
using TitleOf = std::function<QString(Tmf& mf, MessageScript& script)>;

template <typename Window>
TitleOf WindowMade(std::function<void(Window&)> prepare = {}) {
    return [prepare](Tmf& mf, MessageScript&) {
        Window w(&mf);
        if (prepare)
            prepare(w);
        return ShownTitle(w);
    };
}

TitleOf BoxShown(std::function<void(Tmf&)> show) {
    return [show](Tmf& mf, MessageScript& script) {
        show(mf);
        return script.Shown().empty() ? QStringLiteral("(no box)")
                                      : ShownTitle(script.Shown().back().caption);
    };
}

struct TitleCase {
    const char* name;
    TitleOf title;
    const char* expected;
};
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class Titles : public TestingWindowFixture, public ::testing::WithParamInterface<TitleCase> {
protected:
    ~Titles() override { CloseWindow(); }
    MessageScript script_;
};

TEST_P(Titles, AreTheCaptionAloneOrTheProgramsTitle) {
    Tmf& mf = Make();
    EXPECT_EQ(GetParam().title(mf, script_), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Titles,
    ::testing::Values(
        TitleCase{"main_window", [](Tmf& mf, MessageScript&) { return ShownTitle(mf); },
                  "Тестирование"},
        TitleCase{"access", WindowMade<TAccess>(), "Доступ"},
        TitleCase{"sign_in", WindowMade<TFIOForm>(), "Регистрация..."},
        TitleCase{"explanation", WindowMade<TDopForm>(), "Пояснение к ответу"},
        TitleCase{"check", WindowMade<TDopForm2>(), "Проверка"},
        TitleCase{"picture", WindowMade<TInfoForm>(), "Информация"},
        TitleCase{"settings", WindowMade<TOptions>(), "Параметры..."},
        TitleCase{"new_server",
                  WindowMade<TEditServerForm>([](TEditServerForm& w) { w.PrepareNew(); }),
                  "Новый сервер удаленного тестирования"},
        TitleCase{"server_2",
                  WindowMade<TEditServerForm>(
                      [](TEditServerForm& w) { w.PrepareEdit(2, ServerRecord{}); }),
                  "Изменить данные сервера №2"},
        TitleCase{"finish", WindowMade<TCloseTestForm>(), "Тестирование"},
        TitleCase{"progress", WindowMade<TLoadingForm>(), "Загрузка теста..."},
        TitleCase{"chooser",
                  [](Tmf& mf, MessageScript&) {
                      TLoadTestForm w(mf.ProgramFolder(), &mf);
                      w.Prepare(RemoteTree{});
                      return ShownTitle(w);
                  },
                  "Выберите тест или учебник"},
        TitleCase{"test_properties", WindowMade<TTestPropForm>(), "Свойства теста"},
        TitleCase{"partners", WindowMade<TAbout3Form>(), "О партнерах"},
        TitleCase{"report_window",
                  [](Tmf&, MessageScript&) {
                      TPersonalForm w;
                      return ShownTitle(w);
                  },
                  "Результаты тестирования (персонально)"},
        TitleCase{"testing_message",
                  BoxShown([](Tmf&) { TestingMessage(QStringLiteral("Идет тестирование!"), 0); }),
                  "Тестирование"},
        TitleCase{"error_message", BoxShown([](Tmf&) { ShowErrorMessage(7); }), "Ошибка"},
        TitleCase{"plain_message",
                  BoxShown([](Tmf&) { ShowPlainMessage(QStringLiteral("Текст")); }),
                  "Тестирование"},
        TitleCase{"report_open_error",
                  BoxShown([](Tmf& mf) {
                      TPersonalForm w;
                      w.WorkFolder = mf.ProgramFolder() + "нет/";
                      w.LoadPersonalResult(0);
                  }),
                  "Тестирование"}),
    testnames::PrintedName());

}  // namespace
