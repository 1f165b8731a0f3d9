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
//
// The test here then passes, fails or is skipped as the copy's run of it was.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace fresh_process {

// Names the test the copy was started for.
inline constexpr const char* kVariable = "QUORVEL_TEST_IN_FRESH_PROCESS";

// How long a copy may run before it is taken for hung, kept below ctest's limit
// for a test so that the failure says which copy hung. A sanitizer build runs
// several times slower and has a longer limit.
#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_FRESH_PROCESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_FRESH_PROCESS_SANITIZED 1
#endif
#endif
#ifdef QUORVEL_FRESH_PROCESS_SANITIZED
inline constexpr std::chrono::seconds kLimit{1200};
#else
inline constexpr std::chrono::seconds kLimit{240};
#endif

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

struct Verdict {
    enum Kind { Passed, Failed, Skipped } Outcome = Failed;
    std::string Message;  // why it failed, or the copy's reason to skip
};

// The copy's reason to skip, out of its plain output: the lines after the
// "...: Skipped" line, up to the "[  SKIPPED ]" one.
inline std::string SkipMessage(const QByteArray& out) {
    const int mark = out.indexOf(": Skipped\n");
    if (mark < 0)
        return out.toStdString();
    const int from = mark + int(sizeof ": Skipped\n") - 1;
    const int to = out.indexOf("[  SKIPPED ]", from);
    return out.mid(from, to < 0 ? -1 : to - from).trimmed().toStdString();
}

// The verdict of the copy's run of `name` out of its JSON report; the copy's
// exit code and output go into a failure's message.
inline Verdict ReadVerdict(const QString& name, const QString& reportPath, int exitCode,
                           const QByteArray& out) {
    const std::string tail = "\nexit code " + std::to_string(exitCode) + ", output:\n" +
                             out.toStdString();
    QFile file(reportPath);
    if (!file.open(QIODevice::ReadOnly))
        return {Verdict::Failed, "the fresh process left no report of its run" + tail};
    QJsonParseError error{};
    const QJsonDocument report = QJsonDocument::fromJson(file.readAll(), &error);
    if (report.isNull())
        return {Verdict::Failed, "the fresh process' report does not read (" +
                                     error.errorString().toStdString() + ")" + tail};
    const QString suite = name.section(QLatin1Char('.'), 0, 0);
    const QString test = name.section(QLatin1Char('.'), 1);
    for (const QJsonValue s : report.object().value(QLatin1String("testsuites")).toArray()) {
        if (s.toObject().value(QLatin1String("name")).toString() != suite)
            continue;
        for (const QJsonValue t : s.toObject().value(QLatin1String("testsuite")).toArray()) {
            const QJsonObject run = t.toObject();
            if (run.value(QLatin1String("name")).toString() != test)
                continue;
            if (run.value(QLatin1String("status")).toString() != QLatin1String("RUN"))
                break;
            std::string failures;
            for (const QJsonValue f : run.value(QLatin1String("failures")).toArray())
                failures += f.toObject().value(QLatin1String("failure")).toString().toStdString() +
                            "\n";
            if (!failures.empty())
                return {Verdict::Failed, "in a fresh process:\n" + failures + tail};
            // A clean test whose process then failed (a leak found at exit).
            if (exitCode != 0)
                return {Verdict::Failed, "the fresh process failed after the test" + tail};
            if (run.value(QLatin1String("result")).toString() == QLatin1String("SKIPPED"))
                return {Verdict::Skipped, "in a fresh process: " + SkipMessage(out)};
            return {Verdict::Passed, {}};
        }
    }
    return {Verdict::Failed, "the fresh process did not run the test" + tail};
}

// Runs the running test alone in a fresh copy of this program, for at most
// `limit`, and gives its verdict.
inline Verdict RunInFreshProcess(std::chrono::seconds limit) {
    const QString name = CurrentTestName();
    QTemporaryDir folder;
    if (!folder.isValid())
        return {Verdict::Failed, "no folder for the fresh process' report: " +
                                     folder.errorString().toStdString()};
    const QString report = folder.filePath(QStringLiteral("verdict.json"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kVariable), name);
    // A sharded run hands its shard to every process it starts: the copy, given
    // one test, would find it in another shard and run nothing.
    for (const char* shard : {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE"})
        env.remove(QString::fromLatin1(shard));
    // Its output is read for a reason to skip, not shown on a terminal.
    env.insert(QStringLiteral("GTEST_COLOR"), QStringLiteral("no"));
    QProcess copy;
    copy.setProcessEnvironment(env);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=") + name,
                QStringLiteral("--gtest_output=json:") + report});
    const int waitMs = int(std::chrono::milliseconds(limit).count());
    if (!copy.waitForStarted(waitMs))
        return {Verdict::Failed, "the copy of the test program did not start: " +
                                     copy.errorString().toStdString()};
    if (!copy.waitForFinished(waitMs)) {
        const std::string overrun =
            "the fresh process ran for more than " + std::to_string(limit.count()) + " s";
        copy.kill();
        if (!copy.waitForFinished(waitMs))
            return {Verdict::Failed, overrun + " and did not end when killed"};
        return {Verdict::Failed, overrun + " and was killed; its output:\n" +
                                     copy.readAll().toStdString()};
    }
    const QByteArray out = copy.readAll();
    if (copy.exitStatus() != QProcess::NormalExit)
        return {Verdict::Failed, "the fresh process crashed; its output:\n" + out.toStdString()};
    return ReadVerdict(name, report, copy.exitCode(), out);
}

}  // namespace fresh_process

// Outside the copy: runs the test in one, for at most `limit`, and ends it here
// with the copy's verdict.
#define RUN_IN_FRESH_PROCESS_WITHIN(limit)                                                      \
    do {                                                                                        \
        if (!fresh_process::InFreshProcess()) {                                                 \
            const fresh_process::Verdict verdict_ = fresh_process::RunInFreshProcess(limit);    \
            if (verdict_.Outcome == fresh_process::Verdict::Skipped)                            \
                GTEST_SKIP() << verdict_.Message;                                               \
            if (verdict_.Outcome != fresh_process::Verdict::Passed)                             \
                ADD_FAILURE() << verdict_.Message;                                              \
            return;                                                                             \
        }                                                                                       \
    } while (false)

#define RUN_IN_FRESH_PROCESS() RUN_IN_FRESH_PROCESS_WITHIN(fresh_process::kLimit)
