// A test that runs in a fresh copy of its program ends with the copy's verdict,
// whatever settings the whole run was started with: a pass stays a pass under
// colour and in a shard, a skip stays a skip with its reason, a failure keeps
// its message, and a copy that hangs is killed and fails the test.

#include "tests/support/CaseNames.h"
#include "tests/support/FreshProcess.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using Kind = fresh_process::Verdict::Kind;

struct ProbeCase {
    const char* name;
    const char* filter;  // the probe's tests to run
    const char* test;    // the one in a fresh copy, whose verdict is checked
    std::vector<std::pair<QString, QString>> env;  // besides the run's own
    Kind outcome;
    const char* message;  // a part of the verdict's message
};

void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.name;
}

// The probe's own settings, then the case's: no shard, no colour, no copy.
QProcessEnvironment ProbeEnvironment(const ProbeCase& c, const QTemporaryDir& folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE",
                             fresh_process::kVariable})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("GTEST_COLOR"), QStringLiteral("no"));
    for (const auto& [name, value] : c.env)
        env.insert(name, QString(value).replace(QStringLiteral("{folder}"), folder.path()));
    return env;
}

class FreshProcessRun : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(FreshProcessRun, EndsWithTheCopysVerdict) {
    const ProbeCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString report = folder.filePath(QStringLiteral("probe.json"));
    QProcess probe;
    probe.setProcessEnvironment(ProbeEnvironment(c, folder));
    probe.setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own, so that a copy it left running goes with it.
    probe.setChildProcessModifier([] { ::setpgid(0, 0); });
    probe.start(QStringLiteral(FRESH_PROCESS_PROBE),
                {QStringLiteral("--gtest_filter=") + QString::fromLatin1(c.filter),
                 QStringLiteral("--gtest_output=json:") + report});
    const int waitMs = int(std::chrono::milliseconds(fresh_process::kLimit).count());
    ASSERT_TRUE(probe.waitForStarted(waitMs)) << probe.errorString().toStdString();
    if (!probe.waitForFinished(waitMs)) {
        ::kill(-pid_t(probe.processId()), SIGKILL);
        probe.waitForFinished(waitMs);
        FAIL() << "the probe did not end; its output:\n" << probe.readAll().toStdString();
    }
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
    const QByteArray out = probe.readAll();
    const fresh_process::Verdict verdict =
        fresh_process::ReadVerdict(QString::fromLatin1(c.test), report, probe.exitCode(), out);
    EXPECT_EQ(verdict.Outcome, c.outcome) << verdict.Message;
    EXPECT_NE(verdict.Message.find(c.message), std::string::npos) << verdict.Message;
    // The probe fails exactly when the fresh test did.
    EXPECT_EQ(probe.exitCode() != 0, c.outcome == Kind::Failed) << out.toStdString();
}

const ProbeCase kCases[] = {
    {"a pass under colour", "Probe.FreshPasses", "Probe.FreshPasses",
     {{QStringLiteral("GTEST_COLOR"), QStringLiteral("yes")}}, Kind::Passed, ""},
    // The fresh test is the second of two, so it falls to the second shard;
    // alone in its copy it would be the first.
    {"a pass in the second shard", "Probe.Before:Probe.FreshPasses", "Probe.FreshPasses",
     {{QStringLiteral("GTEST_TOTAL_SHARDS"), QStringLiteral("2")},
      {QStringLiteral("GTEST_SHARD_INDEX"), QStringLiteral("1")},
      {QStringLiteral("GTEST_SHARD_STATUS_FILE"), QStringLiteral("{folder}/shard")}},
     Kind::Passed, ""},
    {"a skip", "Probe.FreshSkips", "Probe.FreshSkips", {}, Kind::Skipped,
     "nothing to check in the fresh copy"},
    {"a failure", "Probe.FreshFails", "Probe.FreshFails", {}, Kind::Failed,
     "failed in the fresh copy"},
    {"a hang", "Probe.FreshHangs", "Probe.FreshHangs", {}, Kind::Failed,
     "ran for more than 1 s and was killed"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FreshProcessRun, ::testing::ValuesIn(kCases),
                         testnames::PrintedName());

}  // namespace
