#include "testing/ui/Main.h"

#include "platform/Messages.h"
#include "platform/SingleInstance.h"
#include "tests/support/CaseNames.h"
#include "tests/support/EndSignal.h"
#include "tests/support/ShownTexts.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QLocale>
#include <QProcess>
#include <QThread>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Waits (up to ten seconds) until another process holds the testing module's
// instance lock.
bool WaitUntilInstanceLockHeld() {
    for (int i = 0; i < 400; ++i) {
        if (!AcquireInstanceLock("Veskor BOOK"))
            return true;
        ReleaseInstanceLock("Veskor BOOK");
        QThread::msleep(25);
    }
    return false;
}

TEST(StartUp, SecondStartIsRefusedWhileTheFirstRuns) {
    TempDir dir;
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.Path()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.File("config")));

    QProcess first;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // It is killed below and cannot remove its run folder: that one stays in here.
    env.insert("TMPDIR", QString::fromStdString(dir.Path()));
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(VESKOR_BUILD_DIR "/testing/veskor"), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // Wait until the first instance holds its name.
    ASSERT_TRUE(WaitUntilInstanceLockHeld()) << "the first veskor never took its lock";

    {
        MessageScript script;
        std::unique_ptr<Tmf> second;
        EXPECT_FALSE(VeskorStartUp(second));
        EXPECT_EQ(second, nullptr);
        ASSERT_EQ(script.Shown().size(), 1u);
        EXPECT_EQ(script.Shown()[0].text, QStringLiteral("СТ \"Quorvel\" Тестирование уже запущено."));
        // The program's title, not the name of its file.
        EXPECT_EQ(ShownTitle(script.Shown()[0].caption), QStringLiteral("Тестирование"));
    }

    first.kill();
    first.waitForFinished(10000);
    {
        // Once the first has ended, the start goes through to an empty desktop.
        MessageScript script;
        std::unique_ptr<Tmf> next;
        EXPECT_TRUE(VeskorStartUp(next));
        ASSERT_NE(next, nullptr);
        EXPECT_TRUE(next->isVisible());
        EXPECT_EQ(next->ListView1->count(), 0);
        EXPECT_TRUE(script.Shown().empty());
        next.reset();
        ReleaseInstanceLock("Veskor BOOK");
    }
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

// From its first message box on, the program speaks Russian in the toolkit's
// own texts too and names its boxes with its title: a hive damaged by hand,
// met while the window is made, is told under "Тестирование".
TEST(StartUp, FirstBoxesCarryTheProgramsTitleAndTheToolkitSpeaksRussian) {
    TempDir dir;
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path());
    ScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
    ScopedEnv temp("TMPDIR", dir.Path());
    std::filesystem::create_directories(dir.File("config/quorvel-registry"));
    std::ofstream(dir.File("config/quorvel-registry/HKEY_CURRENT_USER.hive"))
        << "QUORVEL REGISTRY 1\n\nAllCommands=1\n";

    MessageScript script;
    std::unique_ptr<Tmf> form;
    ASSERT_TRUE(VeskorStartUp(form));
    ASSERT_FALSE(script.Shown().empty());
    EXPECT_TRUE(script.Shown()[0].text.contains(QStringLiteral("повреждён")))
        << script.Shown()[0].text.toStdString();
    EXPECT_EQ(ShownTitle(script.Shown()[0].caption), QStringLiteral("Тестирование"));
    EXPECT_EQ(QuestionButtonTexts(), (QStringList{"Да", "Нет"}));
    EXPECT_TRUE(LineEditMenuTexts().contains(QStringLiteral("Копировать")));
    // Dates and numbers the toolkit writes in a language's way are Russian,
    // and so are the file types of its file dialogs.
    EXPECT_EQ(QLocale().language(), QLocale::Russian);
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"),
              QStringLiteral("Папка"));
    form.reset();
    ReleaseInstanceLock("Veskor BOOK");
}

// The session's end (logout, shutdown) signals the program: it ends as after
// "Выход" and its run folder, with what it downloaded, goes with it.
class StartUpEndSignal : public ::testing::TestWithParam<EndSignalCase> {};

TEST_P(StartUpEndSignal, TheProgramEndsAndItsRunFolderGoes) {
    TempDir dir;
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path());
    const std::string temp = dir.File("tmp");
    std::filesystem::create_directory(temp);

    QProcess veskor;
    StartProgram(veskor, QStringLiteral(VESKOR_BUILD_DIR "/testing/veskor"), {}, temp,
                 dir.File("config"));
    ASSERT_TRUE(veskor.waitForStarted(10000));
    // Its instance lock is taken once the program is ready for the signals.
    ASSERT_TRUE(WaitUntilInstanceLockHeld()) << "veskor never took its lock";
    const std::vector<std::string> folders = RunFoldersIn(temp);
    ASSERT_EQ(folders.size(), 1u);

    EXPECT_TRUE(EndsCleanlyOn(veskor, GetParam().signal, 20000));
    EXPECT_TRUE(RunFoldersIn(temp).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, StartUpEndSignal, EndSignals(), testnames::PrintedName());

}  // namespace
