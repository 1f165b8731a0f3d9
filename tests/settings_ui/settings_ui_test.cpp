/*
 * Drives the Qt settings windows through their widgets: the server editor, the options dialog with
 * its server list and administrator fields, the login dialog and the main form's settings command.
 * Modal dialogs never run for real. A MessageScript queues answers for message boxes, and handlers
 * that receive each dialog, show it, act on it and return its result. Each test works in a
 * temporary program folder, so it checks both what the widgets show and what reaches the list and
 * credential files.
 */
#include "testing/core/AdminAccess.h"
#include "testing/core/ServerList.h"
#include "testing/ui/Access.h"
#include "testing/ui/EditServer.h"
#include "testing/ui/Main.h"
#include "testing/ui/Options.h"
#include "testing/ui/VeskorSettings.h"

#include "common/comproc.h"
#include "common/comtypes.h"
#include "common/ui/Themed.h"
#include "platform/Messages.h"
#include "tests/support/CaseNames.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

namespace {

// Types text key by key; QTest::keyClicks handles Latin-1 only.
void Type(QWidget* w, const QString& text) {
    for (const QChar ch : text) {
        // The key code is the character's uppercase code point, sent with the character itself as
        // event text so the widget inserts it as typed.
        const auto key = static_cast<Qt::Key>(ch.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Press, w, key, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, key, QString(ch), Qt::NoModifier);
    }
}

// Texts of all message boxes the script has shown, in order.
std::vector<QString> Texts(const MessageScript& script) {
    std::vector<QString> out;
    for (const MessageRequest& m : script.Shown())
        out.push_back(m.text);
    return out;
}

// One column of every top-level row, in row order.
std::vector<QString> Column(QTreeWidget* lv, int column) {
    std::vector<QString> out;
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
        out.push_back(lv->topLevelItem(i)->text(column));
    return out;
}

// Three stored servers that mix address and host-name entries, with distinct ports and flags.
const std::vector<ServerRecord> kThree = {{"One", "10.0.0.1", "", "500", "00"},
                                          {"Two", "...", "two.local", "600", "10"},
                                          {"Three", "10.0.0.3", "", "700", "01"}};

class Settings : public ::testing::Test {
protected:
    // The trailing slash lets folder plus a file name form a path in the tests below.
    Settings() { folder = dir.Path() + "/"; }
    // Deletes what ShowOptions created. Both pointers start null, so a test that never shows the
    // dialog deletes nothing.
    void TearDown() override {
        delete options;
        delete editor;
    }

    // The editor is made first and handed to the options dialog, which uses it for adding and
    // editing. Both read their files from the temporary folder.
    TOptions* ShowOptions() {
        editor = new TEditServerForm;
        editor->SetProgramFolder(folder);
        options = new TOptions;
        options->SetProgramFolder(folder);
        options->SetEditor(editor);
        options->show();
        return options;
    }
    // The next editor is shown and handed to `act` instead of running modally.
    void WhenEditorOpens(std::function<void(TEditServerForm*)> act) {
        // The handler takes the place of the modal run of the next dialog the script receives.
        script.Dialog([act](QDialog& d) {
            // Starting from Rejected means a dialog that act never accepts reports a cancel.
            d.setResult(QDialog::Rejected);
            // Shown so that isVisible after a button click tells whether the dialog closed itself.
            d.show();
            auto* f = qobject_cast<TEditServerForm*>(&d);
            EXPECT_NE(f, nullptr);
            if (f)
                act(f);
            // Hidden before returning, as at the end of a modal run.
            d.hide();
            return d.result();
        });
    }
    void SelectRow(int row) { options->LV->setCurrentItem(options->LV->topLevelItem(row)); }
    // Counts as accepted only with the Accepted result and the window closed.
    bool Accepted(QDialog* d) const { return d->result() == QDialog::Accepted && !d->isVisible(); }

    TempDir dir;
    std::string folder;
    MessageScript script;
    TOptions* options = nullptr;
    TEditServerForm* editor = nullptr;
};

}  // namespace

// ---- the server editor's edits -----------------------------------------------------

struct DigitCase {
    // Object name of a line edit that takes only digits.
    const char* edit;
};

void PrintTo(const DigitCase& c, std::ostream* os) { *os << c.edit; }

class DigitEdits : public ::testing::TestWithParam<DigitCase> {};

// Letters are dropped as typed and Backspace is ignored, but Delete at the start still removes a
// digit: 12 becomes 2.
TEST_P(DigitEdits, IgnoreBackspaceAndLettersButDeleteStillRemoves) {
    TEditServerForm form;
    form.PrepareNew();
    form.show();
    auto* e = form.findChild<QLineEdit*>(GetParam().edit);
    ASSERT_NE(e, nullptr);
    e->clear();
    Type(e, "1a2");
    EXPECT_EQ(e->text(), "12");
    QTest::keyClick(e, Qt::Key_Backspace);
    EXPECT_EQ(e->text(), "12");
    QTest::keyClick(e, Qt::Key_Home);
    QTest::keyClick(e, Qt::Key_Delete);
    EXPECT_EQ(e->text(), "2");
}

INSTANTIATE_TEST_SUITE_P(Cases, DigitEdits,
                         ::testing::Values(DigitCase{"IP1"}, DigitCase{"IP2"}, DigitCase{"IP3"},
                                           DigitCase{"IP4"}, DigitCase{"MainPort1"}),
                         testnames::PrintedName());

TEST(EditServer, AddressPartsTakeThreeDigitsExceptTheFirst) {
    TEditServerForm form;
    form.PrepareNew();
    form.show();
    // IP1 keeps all five digits, while IP2 stops at three.
    Type(form.IP1, "12345");
    Type(form.IP2, "12345");
    EXPECT_EQ(form.IP1->text(), "12345");
    EXPECT_EQ(form.IP2->text(), "123");
}

TEST(EditServer, UpDownStepsWithinItsRangeAndKeepsAStoredPortAsItIs) {
    TEditServerForm form;
    // A stored port of 80 is shown as 80. One step up gives 100, and at 32767 a step up leaves the
    // text as it is.
    form.PrepareEdit(1, {"Old", "10.0.0.7", "", "80", "00"});
    form.show();
    EXPECT_EQ(form.MainPort1->text(), "80");
    form.UpDown1->Step(1);
    EXPECT_EQ(form.MainPort1->text(), "100");
    form.MainPort1->setText("32767");
    form.UpDown1->Step(1);
    EXPECT_EQ(form.MainPort1->text(), "32767");
}

TEST(EditServer, ShowsAHostNameServerWithTheNameOption) {
    TEditServerForm form;
    // Row number 2 appears in the title, and flags 11 check both update boxes.
    form.PrepareEdit(2, {"Srv", "...", "srv.local", "8080", "11"});
    form.show();
    EXPECT_EQ(form.windowTitle(), "Изменить данные сервера №2");
    EXPECT_TRUE(form.RadioButton2->isChecked());
    EXPECT_TRUE(form.ServerName->isEnabled());
    EXPECT_EQ(form.ServerName->text(), "srv.local");
    EXPECT_TRUE(form.UpdateBox->isChecked());
    EXPECT_TRUE(form.InfoBox->isChecked());
    // Choosing the address empties the host name.
    form.RadioButton1->click();
    // Choosing the address option clears the host name.
    EXPECT_EQ(form.ServerName->text(), "");
}

TEST(EditServer, UpdateButtonsUseTheAddressBeingEdited) {
    MessageScript script;
    TEditServerForm form;
    std::vector<std::string> module, info;
    // The update callbacks are replaced by recorders of the URL each button passes.
    form.ModuleUpdate = [&](const std::string& url) { module.push_back(url); };
    form.InfoUpdate = [&](const std::string& url) { info.push_back(url); };
    form.PrepareEdit(1, {"Lab", "10.0.0.7", "", "500", "00"});
    form.show();
    // Button4 runs the module update with the address. Button5 runs the info update after
    // switching to a host name. Both use port 500 from the stored record.
    form.Button4->click();
    form.RadioButton2->click();
    form.ServerName->setText("srv.local");
    form.Button5->click();
    EXPECT_EQ(module, std::vector<std::string>{"http://10.0.0.7:500"});
    EXPECT_EQ(info, std::vector<std::string>{"http://srv.local:500"});
}

TEST(EditServer, AFailedUpdateNamesTheServerWithoutThePasswordInItsHostName) {
    MessageScript script;
    const LogCapture log;
    TEditServerForm form;
    // The info update throws, so the form must log and report the failure.
    form.InfoUpdate = [](const std::string&) { throw std::runtime_error("no connection"); };
    // A host name carrying user and password before the host.
    form.PrepareEdit(1, {"Lab", "...", "user:pa/ss@srv.local", "500", "00"});
    form.show();
    form.Button5->click();
    // Only lines of the quorvel.veskor category are checked.
    const QStringList lines = log.Lines("quorvel.veskor");
    ASSERT_FALSE(lines.isEmpty());
    bool named = false;
    // No line may hold the password text, and at least one must name the URL without the
    // credentials.
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(QStringLiteral("pa/ss"))) << line.toStdString();
        named = named || line.contains(QStringLiteral("http://srv.local:500"));
    }
    EXPECT_TRUE(named) << lines.join('\n').toStdString();
    // No message box shown may hold it either.
    for (const QString& text : Texts(script))
        EXPECT_FALSE(text.contains(QStringLiteral("pa/ss"))) << text.toStdString();
}

// ---- the settings dialog ---------------------------------------------------------------

TEST_F(Settings, EditorOfAServerWithAPortThatIsNoNumberOpensWithTheFieldEmpty) {
    // A stored port that is not a number.
    WriteServerList(folder + kServerListFile, {{"Lab", "10.0.0.7", "", "abc", "10"}});
    ShowOptions();
    SelectRow(0);
    // ToolButton2 opens the editor on the selected row, showing row 1, the address parts and an
    // empty port. OK then shows the port message and keeps the editor open until a number is
    // typed.
    WhenEditorOpens([this](TEditServerForm* f) {
        EXPECT_EQ(f->windowTitle(), "Изменить данные сервера №1");
        EXPECT_EQ(f->Edit1->text(), "Lab");
        EXPECT_EQ(f->IP1->text(), "10");
        EXPECT_EQ(f->IP4->text(), "7");
        EXPECT_EQ(f->MainPort1->text(), "");
        f->Button1->click();
        EXPECT_EQ(Texts(script), std::vector<QString>{"Значения портов заполнены неправильно."});
        EXPECT_TRUE(f->isVisible());
        Type(f->MainPort1, "8080");
        f->Button1->click();
    });
    // The typed port replaces abc in the list, and the flags column keeps 10.
    options->ToolButton2->trigger();
    EXPECT_EQ(Column(options->LV, 4), std::vector<QString>{"8080"});
    EXPECT_EQ(Column(options->LV, 5), std::vector<QString>{"10"});
}

TEST_F(Settings, AddedHostNameServerIsSavedAsItsFiveStrings) {
    ShowOptions();
    // A new entry opens with port 500, and the host name and Button4 stay disabled until chosen.
    WhenEditorOpens([](TEditServerForm* f) {
        EXPECT_EQ(f->windowTitle(), "Новый сервер удаленного тестирования");
        EXPECT_EQ(f->MainPort1->text(), "500");
        EXPECT_FALSE(f->ServerName->isEnabled());
        EXPECT_FALSE(f->Button4->isEnabled());
        f->Edit1->setText(" Кафедра ");
        f->RadioButton2->click();
        f->ServerName->setText(" tests.example.org");
        f->Button1->click();
    });
    options->ToolButton1->trigger();
    EXPECT_EQ(Column(options->LV, 0), std::vector<QString>{"1"});
    // OK on the options dialog writes the list. Name and host are stored trimmed, with an address
    // of three dots and flags 00.
    options->btnOK->click();
    EXPECT_TRUE(Accepted(options));
    EXPECT_EQ(ReadServerList(folder + kServerListFile),
              (std::vector<ServerRecord>{{Cp("Кафедра"), "...", "tests.example.org", "500", "00"}}));
}

TEST_F(Settings, EditorRefusesAnEntryWithoutAName) {
    ShowOptions();
    WhenEditorOpens([](TEditServerForm* f) {
        // OK without a name shows the name message and keeps the editor open. Button2 then
        // cancels, so no row is added.
        f->Button1->click();
        EXPECT_TRUE(f->isVisible());
        f->Button2->click();
    });
    options->ToolButton1->trigger();
    EXPECT_EQ(Texts(script), std::vector<QString>{"Укажите наименование сервера."});
    EXPECT_EQ(options->LV->topLevelItemCount(), 0);
}

TEST_F(Settings, DeletedRowLeavesTheOthersWithTheirNumbersUntilShownAgain) {
    WriteServerList(folder + kServerListFile, kThree);
    ShowOptions();
    SelectRow(1);
    // The confirmation is answered Yes in advance, and ToolButton3 asks once before deleting the
    // selected row.
    script.Answer(QMessageBox::Yes);
    options->ToolButton3->trigger();
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text, "Удалить выбранный удаленный сервер из списка?");
    EXPECT_EQ(script.Shown()[0].caption, "Тестирование");
    // The remaining rows keep numbers 1 and 3 until the dialog is shown again.
    EXPECT_EQ(Column(options->LV, 0), (std::vector<QString>{"1", "3"}));
    EXPECT_EQ(Column(options->LV, 1), (std::vector<QString>{"One", "Three"}));
    // Nothing is written before OK.
    EXPECT_EQ(ReadServerList(folder + kServerListFile), kThree);
    // Only OK writes the list.
    options->btnOK->click();
    EXPECT_EQ(ReadServerList(folder + kServerListFile),
              (std::vector<ServerRecord>{kThree[0], kThree[2]}));
    // Showing again reads the saved file and numbers the rows from 1.
    options->show();
    EXPECT_EQ(Column(options->LV, 0), (std::vector<QString>{"1", "2"}));
}

TEST_F(Settings, AnsweringNoKeepsTheRowsAndNoSelectionAsksNothing) {
    WriteServerList(folder + kServerListFile, kThree);
    ShowOptions();
    // With no row selected, delete asks nothing.
    options->ToolButton3->trigger();
    EXPECT_TRUE(script.Shown().empty());
    SelectRow(0);
    script.Answer(QMessageBox::No);
    options->ToolButton3->trigger();
    // ToolButton5 asks whether to delete all settings. Answering No to both questions keeps all
    // three rows.
    script.Answer(QMessageBox::No);
    options->ToolButton5->trigger();
    EXPECT_EQ(Texts(script), (std::vector<QString>{"Удалить выбранный удаленный сервер из списка?",
                                                   "Удалить все настройки?"}));
    EXPECT_EQ(options->LV->topLevelItemCount(), 3);
}

TEST_F(Settings, OkOnAFailedWriteKeepsTheDialogOpenAndChangesNothing) {
    WriteWholeFile(folder + kAdminUserFile, CredentialFileBytes("old"));
    WriteWholeFile(folder + kAdminPasswordFile, CredentialFileBytes("oldpass"));
    // A directory with content sits at the server list path, so writing the list fails.
    std::filesystem::create_directories(folder + kServerListFile + "/inside");
    ShowOptions();
    options->UserName->setText("boss");
    options->Password->setText("new");
    options->ConfirmPass->setText("new");
    // OK must not accept: a critical message containing tcpip.cf2 is shown, and both credential
    // files keep their old content although their fields changed.
    options->btnOK->click();
    EXPECT_TRUE(options->isVisible());
    EXPECT_NE(options->result(), QDialog::Accepted);
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(script.Shown()[0].text.contains("tcpip.cf2")) << script.Shown()[0].text.toStdString();
    EXPECT_EQ(ReadCredentialFile(folder + kAdminUserFile), "old");
    EXPECT_EQ(ReadCredentialFile(folder + kAdminPasswordFile), "oldpass");
    // The entries stay for another try.
    EXPECT_EQ(options->UserName->text(), "boss");
}

TEST_F(Settings, AdministratorEntriesAreCheckedBeforeSaving) {
    // An empty user name saves even with differing passwords. A named user needs matching password
    // and confirmation; otherwise a message is shown and neither the user file nor the server list
    // is written.
    const struct {
        const char* user;
        const char* password;
        const char* confirmation;
        bool saved;
    } cases[] = {
        {"", "first", "second", true},
        {"admin", "first", "second", false},
        {"admin", "same", "same", true},
    };
    for (const auto& c : cases) {
        TempDir here;
        MessageScript local;
        TOptions form;
        // A separate folder and dialog for each case keep one case's files from affecting the
        // next.
        form.SetProgramFolder(here.Path() + "/");
        form.show();
        form.UserName->setText(c.user);
        form.Password->setText(c.password);
        form.ConfirmPass->setText(c.confirmation);
        form.btnOK->click();
        EXPECT_EQ(form.result() == QDialog::Accepted, c.saved) << c.user << "/" << c.confirmation;
        if (c.saved) {
            EXPECT_TRUE(local.Shown().empty());
            EXPECT_EQ(ReadCredentialFile(here.File(kAdminUserFile)), c.user);
            // The first password field is what is stored.
            EXPECT_EQ(ReadCredentialFile(here.File(kAdminPasswordFile)), c.password);
        } else {
            EXPECT_EQ(Texts(local), std::vector<QString>{"Поля заполнены неправильно."});
            EXPECT_FALSE(std::filesystem::exists(here.File(kAdminUserFile)));
            EXPECT_FALSE(std::filesystem::exists(here.File(kServerListFile)));
        }
    }
}

TEST_F(Settings, ShowingReadsTheStoredAdministratorAndDropsUnsavedRows) {
    // SaveSettings writes the user, password and one server before the dialog is shown.
    SaveSettings(folder, "admin", "secret", {kThree[0]});
    ShowOptions();
    // Showing fills user, password and confirmation from the stored files. The password is masked
    // and the user name is limited to 20 characters.
    EXPECT_EQ(options->UserName->text(), "admin");
    EXPECT_EQ(options->Password->text(), "secret");
    EXPECT_EQ(options->ConfirmPass->text(), "secret");
    EXPECT_EQ(options->Password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(options->UserName->maxLength(), 20);
    // Deleting all rows and then cancelling discards the change, so the next showing reloads the
    // saved server.
    script.Answer(QMessageBox::Yes);
    options->ToolButton5->trigger();
    EXPECT_EQ(options->LV->topLevelItemCount(), 0);
    options->btnCancel->click();
    options->show();
    EXPECT_EQ(Column(options->LV, 1), std::vector<QString>{"One"});
}

// ---- the login ------------------------------------------------------------------------

TEST(AccessDialog, WrongLoginStaysOpenAndTheRightOneIsAccepted) {
    TempDir dir;
    // The stored administrator and password the login is compared against.
    SaveSettings(dir.Path(), "admin", "secret", {});
    MessageScript script;
    TAccess form;
    form.SetProgramFolder(dir.Path());
    form.show();
    form.UserEdit->setText("admin");
    form.PassEdit->setText("wrong");
    // A wrong password shows a message and keeps the dialog open, with the user name kept.
    form.Button1->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Texts(script), std::vector<QString>{"Имя пользователя или пароль введены неправильно."});
    EXPECT_EQ(form.UserEdit->text(), "admin");
    // The password is accepted even with surrounding blanks.
    form.PassEdit->setText(" secret ");
    form.Button1->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Every showing starts with empty fields.
    form.show();
    // A second showing clears both fields.
    EXPECT_EQ(form.UserEdit->text(), "");
    EXPECT_EQ(form.PassEdit->text(), "");
}

TEST(AccessDialog, SettingsCommandAsksForTheLoginOnlyWithAnAdministrator) {
    TempDir dir;
    const std::string prog = dir.File("prog") + "/";
    std::filesystem::create_directories(prog);
    // Config and temp directories point into the test folder, so the main form's environment stays
    // inside it.
    ScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
    ScopedEnv temp("TMPDIR", dir.Path());
    TmfEnvironment env;
    env.ProgramFolder = prog;
    // ReadResource returns no resource for any name.
    env.ReadResource = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    Tmf mf(std::move(env));

    const struct {
        const char* name;
        bool administrator;
    } cases[] = {{"no administrator", false}, {"administrator", true}};
    for (const auto& c : cases) {
        // An empty user name means there is no administrator.
        SaveSettings(prog, c.administrator ? "admin" : "", "", {});
        MessageScript script;
        std::vector<QString> windows;
        // Two handlers are queued so a second dialog would be recorded too. Each records the
        // object name and cancels.
        for (int i = 0; i < 2; ++i)
            script.Dialog([&](QDialog& d) {
                windows.push_back(d.objectName());
                return int(QDialog::Rejected);
            });
        // With an administrator the login opens first and, once cancelled, nothing follows.
        // Without one the settings open directly.
        mf.Options1Click();
        if (c.administrator) {
            // The login was cancelled: no settings.
            EXPECT_EQ(windows, std::vector<QString>{"Access"}) << c.name;
        } else {
            EXPECT_EQ(windows, std::vector<QString>{"Options"}) << c.name;
        }
    }
}

TEST(AccessDialog, OkOfTheSettingsBuildsTheDesktopAgainWithTheNewServer) {
    TempDir dir;
    const std::string prog = dir.File("prog") + "/";
    std::filesystem::create_directories(prog);
    ScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
    ScopedEnv temp("TMPDIR", dir.Path());
    // Every command shown: the desktop has an item per server of the list.
    ASSERT_TRUE(veskor_settings::AllCommandsUser.Set(1));
    TmfEnvironment env;
    env.ProgramFolder = prog;
    env.ReadResource = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    Tmf mf(std::move(env));
    // The desktop starts with no items.
    ASSERT_EQ(mf.ListView1->count(), 0);

    MessageScript script;
    // The options handler adds a server through ToolButton1. The next handler fills that editor
    // with a name and IP1 and presses OK, and then the options handler presses its own OK.
    script.Dialog([](QDialog& d) {
        auto* options = qobject_cast<TOptions*>(&d);
        EXPECT_NE(options, nullptr);
        if (!options)
            return int(QDialog::Rejected);
        d.show();
        options->ToolButton1->trigger();  // the editor below answers
        options->btnOK->click();
        d.hide();
        return d.result();
    });
    script.Dialog([](QDialog& d) {
        auto* editor = qobject_cast<TEditServerForm*>(&d);
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return int(QDialog::Rejected);
        d.show();
        editor->Edit1->setText("Кафедра");
        editor->IP1->setText("10");
        editor->Button1->click();
        d.hide();
        return d.result();
    });
    // After the settings are accepted, the desktop is built again and shows the new server's name.
    mf.Options1Click();
    ASSERT_EQ(mf.ListView1->count(), 1);
    EXPECT_EQ(mf.ListView1->item(0)->text(), "Кафедра");
}
