// The entry points inside a program that has its own application, as the testing
// module calls them at the end of a test.

#include "report/PersonalCalls.h"

#include "common/ui/Themed.h"
#include "platform/Messages.h"
#include "report/Personal.h"
#include "testing/core/SignIn.h"
#include "tests/report/ReportFixture.h"
#include "tests/support/ShownTexts.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QLabel>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(ExecutePersonal, ShowsTheReportOfTheWorkFolderModally) {
    TempDir dir;
    const std::string folder = dir.File("Тест");  // reaches the library in code page 1251
    std::filesystem::create_directory(folder);
    SaveResult(folder + "/oneres.bin", MakeResult({{"A", 1, 1}, {"B", 0, 1}}));
    RegistrationLayout layout;
    layout.List1Caption = C("Класс");
    WriteRegistrationLayoutFile(dir.File("spr.cf2"), layout);

    MessageScript script;
    std::string name, caption;
    int rows = -1;
    bool modal = false;
    script.Dialog([&](QDialog& d) {
        auto* form = qobject_cast<TPersonalForm*>(&d);
        if (!form)
            return 0;
        modal = true;
        form->show();  // the show event loads the result
        QApplication::processEvents();
        name = form->Label18->text().toStdString();
        caption = form->Label4->text().toStdString();
        rows = form->lv->topLevelItemCount();
        return int(QDialog::Rejected);
    });
    // No trailing separator: the folder is taken as a folder all the same.
    ExecutePersonalCall(C(folder).c_str(), C(dir.File("spr.cf2")).c_str());
    EXPECT_TRUE(modal);
    EXPECT_EQ(script.DialogsRun(), 1);
    EXPECT_EQ(name, "Иванов Иван Иванович");
    EXPECT_EQ(caption, "Класс:");
    EXPECT_EQ(rows, 3);
    EXPECT_TRUE(script.Shown().empty());
}

// A caller without translations of its own gets the toolkit's texts of the
// report in Russian, and its application back as it was.
TEST(ExecutePersonal, TheReportsToolkitTextsAreRussianForTheCallOnly) {
    TempDir dir;
    SaveResult(dir.File("oneres.bin"), MakeResult({{"A", 1, 1}}));
    ASSERT_EQ(QuestionButtonTexts(), (QStringList{"Yes", "No"}));
    MessageScript script;
    QStringList buttons, menu;
    script.Dialog([&](QDialog&) {
        buttons = QuestionButtonTexts();
        menu = LineEditMenuTexts();
        return 0;
    });
    ExecutePersonalCall(C(dir.Path()).c_str(), "");
    ASSERT_EQ(script.DialogsRun(), 1);
    EXPECT_EQ(buttons, (QStringList{"Да", "Нет"}));
    EXPECT_TRUE(menu.contains(QStringLiteral("Копировать"))) << menu.join('|').toStdString();
    EXPECT_EQ(QuestionButtonTexts(), (QStringList{"Yes", "No"}));
}

TEST(ExecutePersonal, NullArgumentsGiveTheOpenErrorNotACrash) {
    MessageScript script;
    script.Dialog([](QDialog& d) {
        d.show();
        QApplication::processEvents();
        return 0;
    });
    ExecutePersonalCall(nullptr, nullptr);
    GetRtfPersonalCall(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(script.Shown().size(), 2u);
    for (const auto& m : script.Shown())
        EXPECT_EQ(m.text.toStdString(), "Ошибка при открытии файлов базы данных.");
}

}  // namespace
