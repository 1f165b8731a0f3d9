#include "testing/ui/Main.h"

#include "platform/Messages.h"
#include "platform/SingleInstance.h"
#include "tests/support/CaseNames.h"
#include "tests/support/EndSignal.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"

#include <QListWidget>
#include <QProcess>
#include <QThread>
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
