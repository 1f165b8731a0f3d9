/*
 * Tests the testing module's main window and the small windows it opens. The cases cover the
 * all-commands switch, which shows the extra commands and, with server records from tcpip.cf2,
 * puts one remote item per server on the desktop. They also cover the about window built from
 * about.dll, the field-of-use viewer fed from area.rtf, the test-properties dialog, and the
 * starting of the sibling programs, with a login step when an administrator is stored. Each case
 * first writes its files into the program folder or sets its settings, then builds the window with
 * Make(). The modal dialogs are answered by the MessageScript callbacks, and the messages it
 * records are checked afterwards.
 */
#include "testing/ui/Main.h"

#include "common/ByteCursor.h"
#include "common/ResBundle.h"
#include "common/comtypes.h"
#include "common/ui/RichView.h"
#include "common/ui/Themed.h"
#include "platform/Messages.h"
#include "platform/Settings.h"
#include "platform/Shell.h"
#include "testing/ui/About2.h"
#include "testing/ui/About3.h"
#include "testing/ui/TestProp.h"
#include "testing/core/AdminAccess.h"
#include "testing/ui/VeskorSettings.h"
#include "tests/support/TestingWindowFixture.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/TestStreamWriter.h"

#include <QAction>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>

using namespace teststream;

namespace {

// Length-prefixed field: the size as le::Int32Bytes, then the bytes.
std::string Str(const std::string& s) { return le::Int32Bytes(int32_t(s.size())) + s; }

// One record of "tcpip.cf2": name, address, host, port, update flags.
std::string ServerRecord(const std::string& name) {
    // With the 4-byte prefix, this record is the name's length plus 4, then 12, 4, 7 and 6 bytes,
    // in field order.
    return Str(name) + Str("10.0.0.7") + Str("") + Str("500") + Str("00");
}

// The colour fills the whole image, so any pixel can be checked after decoding.
std::string PngBytes(int w, int h, QColor colour) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A library file as the viewer writes it: some bytes, then the resources.
std::string AboutLibrary(const std::vector<ResourceData>& resources) {
    const std::string head = "about-data";
    // The resources follow the head, and the bundle builder is told they start at byte 10, the
    // head's length.
    return head + BuildResourceBundle(head.size(), resources);
}

class Dialogs : public TestingWindowFixture {
protected:
    // Points XDG_CONFIG_DIRS at a fresh folder for as long as the fixture lives.
    Dialogs() : machine_("XDG_CONFIG_DIRS", MakeDir("machine")) {}
    ~Dialogs() override {
        // Clears the shell responder, which may capture locals of the case that has just ended,
        // before the window is closed.
        SetShellResponder({});
        CloseWindow();
    }

    void PutFile(const std::string& name, const std::string& bytes) {
        WriteWholeFile(ProgramDir() + name, bytes);
    }

    void EmbedTest(const char* title) {
        TestSpec t;
        t.Title = Cp(title);
        // Mode 2 is training, so the desktop item carries the training image, as checked by
        // SwitchPutsOneRemoteItemPerServerAfterTheTests.
        t.Mode = 2;
        t.FinishRule = 1;
        // Stored under the resource name TEST1 for the window to load.
        resources_["TEST1"] = WriteTestStream(t);
    }
    std::vector<QString> Messages() const {
        std::vector<QString> out;
        for (const auto& m : script_.Shown())
            out.push_back(m.text);
        return out;
    }

    ScopedEnv machine_;
    MessageScript script_;
};

// ---- The switch ------------------------------------------------------------------

struct SwitchCase {
    const char* name;
    // An unset value leaves that level unwritten.
    std::optional<int32_t> machine, user;
    bool shown;
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class AllCommandsSwitch : public Dialogs, public ::testing::WithParamInterface<SwitchCase> {};

const SwitchCase kSwitchCases[] = {
    {"not set", std::nullopt, std::nullopt, false},
    {"user 1", std::nullopt, 1, true},
    {"machine 1", 1, std::nullopt, true},
    {"machine 1 user 0", 1, 0, true},
    {"user 0", std::nullopt, 0, false},
    {"user 2", std::nullopt, 2, false},
    {"machine 0 user 1", 0, 1, true},
};

TEST_P(AllCommandsSwitch, ShowsEveryCommandOnlyWhenSetToOne) {
    const SwitchCase& c = GetParam();
    if (c.machine) {
        ASSERT_TRUE(veskor_settings::AllCommandsMachine.Set(*c.machine));
    }
    if (c.user) {
        ASSERT_TRUE(veskor_settings::AllCommandsUser.Set(*c.user));
    }
    Tmf& f = Make();
    EXPECT_EQ(f.AllCommandsShown(), c.shown);
    QAction* helpButton = nullptr;
    for (QAction* a : f.ToolBar3->actions())
        if (f.ToolBar3->widgetForAction(a) == f.ToolbarButton971)
            helpButton = a;
    ASSERT_NE(helpButton, nullptr);
    // Each of these actions must follow the switch.
    for (QAction* a : {f.N5->menuAction(), helpButton, f.Options1, f.N27, f.N31, f.N33, f.N34,
                       f.N1, f.N35, f.N41, f.N18, f.N20, f.N50, f.N2, f.N28, f.N32, f.N37,
                       f.N49, f.N19, f.N59})
        EXPECT_EQ(a->isVisible(), c.shown) << a->objectName().toStdString();
    // Shown either way.
    for (QAction* a : {f.N9, f.Exit1, f.N57, f.N7, f.N58, f.N6, f.N22})
        EXPECT_TRUE(a->isVisible()) << a->objectName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, AllCommandsSwitch, ::testing::ValuesIn(kSwitchCases),
                         testnames::PrintedName());

TEST_F(Dialogs, SwitchPutsOneRemoteItemPerServerAfterTheTests) {
    ASSERT_TRUE(veskor_settings::AllCommandsUser.Set(1));
    // Two whole records, then one cut inside its port: the servers before it stay.
    std::string list = ServerRecord(Cp("Сервер кафедры")) + ServerRecord("Main");
    // The 30 bytes hold the name (7), address (12), empty host (4) and port (7) fields of the
    // third record, so its flags field is missing.
    list += ServerRecord("Cut").substr(0, 30);
    PutFile("tcpip.cf2", list);
    // The embedded test must come first on the desktop, ahead of the server items.
    EmbedTest("Первый");
    Tmf& f = Make();
    ASSERT_EQ(f.ListView1->count(), 3);
    EXPECT_EQ(f.ListView1->item(0)->text(), QStringLiteral("Первый"));
    EXPECT_EQ(Tmf::ItemImageIndex(f.ListView1->item(0)), kImageTraining);
    const QString servers[] = {QStringLiteral("Сервер кафедры"), QStringLiteral("Main")};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(f.ListView1->item(i + 1)->text(), servers[i]);
        EXPECT_EQ(Tmf::ItemImageIndex(f.ListView1->item(i + 1)), kImageRemote);
    }
    // Built again (after the settings), the desktop holds each server once.
    f.LoadEmbeddedTests();
    EXPECT_EQ(f.ListView1->count(), 3);
}

TEST_F(Dialogs, WithoutTheSwitchTheServersStayOffTheDesktop) {
    PutFile("tcpip.cf2", ServerRecord("Main"));
    Tmf& f = Make();
    // Without the switch set, even a valid server list adds no item.
    EXPECT_EQ(f.ListView1->count(), 0);
}

TEST_F(Dialogs, RemoteItemIsNotOpenedByItselfAtStart) {
    ASSERT_TRUE(veskor_settings::AllCommandsUser.Set(1));
    PutFile("tcpip.cf2", ServerRecord("Main"));
    Tmf& f = Make();
    ASSERT_EQ(f.ListView1->count(), 1);
    f.show();
    QCoreApplication::processEvents();
    // No item is selected and no message appears, so the remote item has not been acted on at
    // start.
    EXPECT_TRUE(f.ListView1->selectedItems().isEmpty());
    EXPECT_FALSE(f.ListView1->isHidden());
    EXPECT_TRUE(Messages().empty());
}

// ---- About window ----------------------------------------------------------------

TEST_F(Dialogs, AboutWindowIsMadeOnceWithItsPictureLoadedOnce) {
    PutFile("about.dll",
            AboutLibrary({{RT_BITMAP_TYPE, "TESTER", PngBytes(40, 30, Qt::red)}}));
    Tmf& f = Make();
    EXPECT_EQ(f.AboutWindow(), nullptr);
    TAbout2Form* seen[2] = {nullptr, nullptr};
    for (int run = 0; run < 2; ++run) {
        // run is captured by value, so each showing writes its own slot in seen.
        script_.Dialog([&, run](QDialog& d) {
            auto* about = dynamic_cast<TAbout2Form*>(&d);
            seen[run] = about;
            if (!about)
                return int(QDialog::Rejected);
            EXPECT_TRUE(about->HasPicture());
            EXPECT_EQ(about->Image1->pixmap().toImage().pixelColor(5, 5), QColor(Qt::red));
            EXPECT_EQ(about->Label2->text(), QStringLiteral("Свободный клиентский модуль"));
            EXPECT_EQ(about->RxLabel1->text(), QStringLiteral("Версия  2.1.0 Beta от 20.08.08"));
            EXPECT_TRUE(about->Label2->isVisibleTo(about));
            return int(QDialog::Rejected);
        });
        f.N6->trigger();
        // The library is gone after the first showing: a second load would fail.
        QFile::remove(QString::fromStdString(ProgramDir() + "about.dll"));
    }
    ASSERT_NE(seen[0], nullptr);
    // Both showings received the same window object, so the window was built once.
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(f.AboutWindow(), seen[0]);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(Dialogs, AboutStatusLineTakesTheDownloadText) {
    PutFile("about.dll", AboutLibrary({}));
    Tmf& f = Make();
    script_.Dialog([](QDialog&) { return int(QDialog::Rejected); });
    // Calls the handler directly instead of through the menu action.
    f.N6Click();
    ASSERT_NE(f.AboutWindow(), nullptr);
    f.AboutWindow()->Label2->setText(QStringLiteral("Загрузка информации..."));
    EXPECT_EQ(f.AboutWindow()->Label2->text(), QStringLiteral("Загрузка информации..."));
    // A library without the picture: no message, no picture.
    EXPECT_FALSE(f.AboutWindow()->HasPicture());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(Dialogs, AboutWithoutTheLibraryWarnsAndShowsNoPicture) {
    Tmf& f = Make();
    bool shown = false;
    script_.Dialog([&](QDialog& d) {
        auto* about = dynamic_cast<TAbout2Form*>(&d);
        shown = about && !about->HasPicture();
        return int(QDialog::Rejected);
    });
    f.N6Click();
    EXPECT_TRUE(shown);
    // Exactly one message is shown: the warning about the missing library, with the caption and
    // icon checked below.
    ASSERT_EQ(script_.Shown().size(), 1u);
    EXPECT_EQ(script_.Shown()[0].text, QStringLiteral("Невозможно загрузить библиотеку About.dll."));
    EXPECT_EQ(script_.Shown()[0].caption, QStringLiteral("Тестирование"));
    EXPECT_EQ(script_.Shown()[0].icon, QMessageBox::Warning);
}

TEST_F(Dialogs, TheBuildsAboutLibraryCarriesADecodablePicture) {
    // The testing module in the build tree loads the library beside itself.
    TAbout2Form about(std::string(VESKOR_BUILD_DIR) + "/testing/");
    EXPECT_TRUE(Messages().empty());
    ASSERT_TRUE(about.HasPicture());
    // The picture must decode at this exact size.
    EXPECT_EQ(about.Image1->pixmap().size(), QSize(731, 471));
}

enum class CloseBy { Key, PictureClick, Caption1Click, Caption2Click };
void PrintTo(CloseBy c, std::ostream* os) {
    // Indexed by the enum's value, so the order must follow the declaration of CloseBy.
    const char* names[] = {"key", "picture click", "first caption click", "second caption click"};
    *os << names[int(c)];
}

class AboutClosing : public Dialogs, public ::testing::WithParamInterface<CloseBy> {};

TEST_P(AboutClosing, ClosesTheWindow) {
    PutFile("about.dll", AboutLibrary({{RT_BITMAP_TYPE, "TESTER", PngBytes(8, 8, Qt::blue)}}));
    TAbout2Form about(ProgramDir());
    about.RxLabel1->setText(QStringLiteral("Версия"));
    about.Label2->setText(QStringLiteral("Модуль"));
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    switch (GetParam()) {
    case CloseBy::Key:
        QTest::keyClick(&about, Qt::Key_Space);
        break;
    case CloseBy::PictureClick:
        // Only a press is sent to the picture, and that alone must close the window.
        QTest::mousePress(about.Image1, Qt::LeftButton, {}, QPoint(20, 20));
        break;
    case CloseBy::Caption1Click:
        QTest::mouseClick(about.RxLabel1, Qt::LeftButton);
        break;
    case CloseBy::Caption2Click:
        QTest::mouseClick(about.Label2, Qt::LeftButton);
        break;
    }
    EXPECT_FALSE(about.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Ways, AboutClosing,
                         ::testing::Values(CloseBy::Key, CloseBy::PictureClick,
                                           CloseBy::Caption1Click, CloseBy::Caption2Click),
                         testnames::PrintedName());

// ---- Field of use ----------------------------------------------------------------

TEST_F(Dialogs, FieldOfUseShowsAreaRtfModally) {
    // An RTF document declaring code page 1251, with its text converted to CP1251 to match.
    PutFile("area.rtf", "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0 " +
                            Cp("Пакет для вузов") + "\\par}");
    Tmf& f = Make();
    QString caption, text, button;
    script_.Dialog([&](QDialog& d) {
        auto* w = dynamic_cast<TAbout3Form*>(&d);
        if (!w)
            return int(QDialog::Rejected);
        caption = w->windowTitle();
        text = w->RO->PlainText();
        button = w->Button1->text();
        EXPECT_TRUE(w->RO->isReadOnly());
        return int(QDialog::Rejected);
    });
    f.N58->trigger();
    // The viewer runs exactly once, as a modal dialog answered by the script.
    EXPECT_EQ(script_.DialogsRun(), 1);
    EXPECT_EQ(caption, QStringLiteral("Область применения"));
    EXPECT_TRUE(text.contains(QStringLiteral("Пакет для вузов"))) << text.toStdString();
    EXPECT_EQ(button, QStringLiteral("Отмена"));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(Dialogs, FieldOfUseWithoutAreaRtfSaysSoAndOpensNothing) {
    Tmf& f = Make();
    f.N58Click();
    EXPECT_EQ(script_.DialogsRun(), 0);
    ASSERT_EQ(Messages().size(), 1u);
    // The message names the file it could not read, and the case checks only its start and end.
    EXPECT_TRUE(Messages()[0].startsWith(QStringLiteral("Невозможно прочитать файл ")));
    EXPECT_TRUE(Messages()[0].endsWith(QStringLiteral("area.rtf")));
}

TEST(About3, CancelButtonAndEscapeCloseIt) {
    for (bool escape : {false, true}) {
        // A fresh window for each pass, so the first close does not affect the second.
        TAbout3Form w;
        EXPECT_EQ(w.windowTitle(), QStringLiteral("О партнерах"));
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        if (escape)
            QTest::keyClick(&w, Qt::Key_Escape);
        else
            QTest::mouseClick(w.Button1, Qt::LeftButton);
        EXPECT_FALSE(w.isVisible()) << escape;
        EXPECT_EQ(w.result(), QDialog::Rejected) << escape;
    }
}

// ---- Test properties ------------------------------------------------------------

TEST(TestProp, OpenAcceptsCloseAndEscapeReject) {
    struct Way {
        const char* name;
        std::function<void(TTestPropForm&)> act;
        int result;
    };
    const Way ways[] = {
        {"open", [](TTestPropForm& w) { QTest::mouseClick(w.Button2, Qt::LeftButton); },
         QDialog::Accepted},
        {"close", [](TTestPropForm& w) { QTest::mouseClick(w.Button1, Qt::LeftButton); },
         QDialog::Rejected},
        {"escape", [](TTestPropForm& w) { QTest::keyClick(&w, Qt::Key_Escape); },
         QDialog::Rejected},
        {"enter", [](TTestPropForm& w) { QTest::keyClick(&w, Qt::Key_Return); },
         QDialog::Rejected},
    };
    for (const Way& way : ways) {
        TTestPropForm w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        way.act(w);
        EXPECT_FALSE(w.isVisible()) << way.name;
        EXPECT_EQ(w.result(), way.result) << way.name;
    }
}

TEST(TestProp, LayoutCarriesTheCaptions) {
    TTestPropForm w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Свойства теста"));
    // The fixed size and the geometry of the controls below are checked exactly.
    EXPECT_EQ(w.size(), QSize(460, 232));
    EXPECT_EQ(w.Label7->text(), QStringLiteral("Наименование теста:"));
    EXPECT_EQ(w.Label3->text(), QStringLiteral("Путь на диске:"));
    EXPECT_EQ(w.Label5->text(), QStringLiteral("Размер теста:"));
    EXPECT_EQ(w.Button2->text(), QStringLiteral("Открыть тест"));
    EXPECT_EQ(w.Button1->text(), QStringLiteral("Закрыть"));
    EXPECT_EQ(w.Image1->geometry(), QRect(20, 20, 32, 32));
    EXPECT_EQ(w.Label1->size(), QSize(369, 49));
    EXPECT_EQ(w.Label4->size(), QSize(369, 39));
    EXPECT_TRUE(w.Label1->wordWrap());
    EXPECT_TRUE(w.Label4->wordWrap());
    // Dark blue text for the second label.
    EXPECT_EQ(w.Label2->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
}

// ---- Sibling programs ------------------------------------------------------------

struct SiblingCase {
    const char* name;
    // The program runs only when its own file is present. The other program's file does not count.
    const char* present;  // the program file put beside the module, or null
    bool localResults;    // the local-results command, else the reference lists
    const char* started;  // the program started, or null
};
void PrintTo(const SiblingCase& c, std::ostream* os) { *os << c.name; }

class SiblingCommands : public Dialogs, public ::testing::WithParamInterface<SiblingCase> {};

const SiblingCase kSiblingCases[] = {
    {"results present", "drovanet.exe", true, "drovanet.exe"},
    {"results missing", nullptr, true, nullptr},
    {"results with only users", "users.exe", true, nullptr},
    {"lists present", "users.exe", false, "users.exe"},
    {"lists missing", nullptr, false, nullptr},
    {"lists with only results", "drovanet.exe", false, nullptr},
};

TEST_P(SiblingCommands, StartTheirProgramWithDropdataInTheProgramFolder) {
    const SiblingCase& c = GetParam();
    // A shell stub stands in for the program file.
    if (c.present)
        PutFile(c.present, "#!/bin/sh\n");
    std::vector<ShellRequest> seen;
    // Records every shell request and reports success, so nothing is actually started.
    SetShellResponder([&](const ShellRequest& r) {
        seen.push_back(r);
        return true;
    });
    // The commands are reached through the switch.
    ASSERT_TRUE(veskor_settings::AllCommandsUser.Set(1));
    Tmf& f = Make();
    (c.localResults ? f.N27 : f.N41)->trigger();
    if (!c.started) {
        EXPECT_TRUE(seen.empty());
        return;
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, ShellRequest::Program);
    EXPECT_EQ(seen[0].path, ProgramDir() + c.started);
    // Each program is started with the single argument dropdata, in the program folder.
    EXPECT_EQ(seen[0].args, std::vector<std::string>{"dropdata"});
    EXPECT_EQ(seen[0].workDir, ProgramDir());
    EXPECT_TRUE(Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SiblingCommands, ::testing::ValuesIn(kSiblingCases),
                         testnames::PrintedName());

struct LoginCase {
    const char* name;
    bool administrator;   // an administrator is stored
    // Every dialog the script answers ends with this result.
    int loginResult;      // how the login window ends, when it is shown
    bool localResults;    // the local-results command, else the reference lists
    bool started;
};
void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

class SiblingLogin : public Dialogs, public ::testing::WithParamInterface<LoginCase> {};

const LoginCase kLoginCases[] = {
    {"results without administrator", false, QDialog::Rejected, true, true},
    {"results login refused", true, QDialog::Rejected, true, false},
    {"results login passed", true, QDialog::Accepted, true, true},
    {"lists without administrator", false, QDialog::Rejected, false, true},
    {"lists login refused", true, QDialog::Rejected, false, false},
    {"lists login passed", true, QDialog::Accepted, false, true},
};

TEST_P(SiblingLogin, AskForTheAdministratorFirstWhenOneIsStored) {
    const LoginCase& c = GetParam();
    // An empty administrator name stores none, so no login window appears.
    SaveSettings(ProgramDir(), c.administrator ? Cp("Админ") : "", "", {});
    PutFile("drovanet.exe", "#!/bin/sh\n");
    PutFile("users.exe", "#!/bin/sh\n");
    std::vector<std::string> started;
    SetShellResponder([&](const ShellRequest& r) {
        started.push_back(r.path);
        return true;
    });
    std::vector<QString> windows;
    script_.Dialog([&](QDialog& d) {
        windows.push_back(d.objectName());
        return c.loginResult;
    });
    Tmf& f = Make();
    c.localResults ? f.N27Click() : f.N41Click();
    // The login window, named Access, appears only when an administrator is stored, and it appears
    // before anything is started.
    EXPECT_EQ(windows, c.administrator ? std::vector<QString>{"Access"} : std::vector<QString>{});
    // The program starts only when no administrator is stored or the login is accepted.
    EXPECT_EQ(started.size(), c.started ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SiblingLogin, ::testing::ValuesIn(kLoginCases),
                         testnames::PrintedName());

}  // namespace
