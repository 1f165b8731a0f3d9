#pragma once
// Some checks hold for a whole process: which libraries it has loaded, what a
// first use of the toolkit set up. Tests that ran before in the same program
// change that, so such a test runs its check in a fresh copy of the test
// program, alone, whatever ran before it here.
//
//     TEST(Area, Check) {
//         RUN_IN_FRESH_PROCESS();
//         ... the check, run in the copy only ...
//     }

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

namespace fresh_process {

// Names the test the copy was started for.
inline constexpr const char* kVariable = "QUORVEL_TEST_IN_FRESH_PROCESS";

// The running test's full name, as a test filter takes it.
inline QString CurrentTestName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') +
                      QString::fromUtf8(info->name())
                : QString();
}

// True inside the copy started for the running test.
inline bool InFreshProcess() {
    return qEnvironmentVariable(kVariable) == CurrentTestName();
}

// Runs the running test alone in a fresh copy of this program. Passes when the
// copy ran it and it passed; otherwise the copy's output is the message.
inline ::testing::AssertionResult RanInFreshProcess() {
    const QString name = CurrentTestName();
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kVariable), name);
    copy.setProcessEnvironment(env);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=") + name});
    if (!copy.waitForStarted(-1))
        return ::testing::AssertionFailure()
               << "the copy of the test program did not start: "
               << copy.errorString().toStdString();
    copy.waitForFinished(-1);
    const QByteArray out = copy.readAll();
    // One test, and it passed: a filter that matched nothing passes as well.
    if (copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0 &&
        out.contains("[  PASSED  ] 1 test."))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "in a fresh process, exit code " << copy.exitCode()
                                         << ":\n"
                                         << out.toStdString();
}

}  // namespace fresh_process

// Outside the copy: runs the test in one and ends it here with its verdict.
#define RUN_IN_FRESH_PROCESS()                                      \
    do {                                                            \
        if (!fresh_process::InFreshProcess()) {                     \
            EXPECT_TRUE(fresh_process::RanInFreshProcess());        \
            return;                                                 \
        }                                                           \
    } while (false)
