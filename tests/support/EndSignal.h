#pragma once
// The signals with which the session's end (logout, shutdown) ends the
// programs, as a table of test cases, and the run folders a program made in a
// temp folder.

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>

struct EndSignalCase {
    const char* name;
    int signal;
};
inline void PrintTo(const EndSignalCase& c, std::ostream* os) { *os << c.name; }

inline auto EndSignals() {
    return ::testing::Values(EndSignalCase{"sigterm", SIGTERM}, EndSignalCase{"sighup", SIGHUP});
}

// The run folders right in dir.
inline std::vector<std::string> RunFoldersIn(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().starts_with("quorvel-"))
            found.push_back(e.path().string());
    return found;
}

// Starts one of the programs as a session starts it, offscreen, with a temp
// folder and settings of its own and no run folder handed over.
inline void StartProgram(QProcess& program, const QString& path, const QStringList& args,
                         const std::string& temp, const std::string& config) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TMPDIR", QString::fromStdString(temp));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(config));
    env.remove("QUORVEL_RUN_FOLDER");
    program.setProcessEnvironment(env);
    program.start(path, args);
}

// Sends the signal and waits for the program: it must end by itself, with
// code 0, and not by the signal.
inline ::testing::AssertionResult EndsCleanlyOn(QProcess& program, int signal, int waitMs) {
    if (::kill(pid_t(program.processId()), signal) != 0)
        return ::testing::AssertionFailure() << "the program is not there";
    if (!program.waitForFinished(waitMs))
        return ::testing::AssertionFailure() << "the program did not end";
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
        return ::testing::AssertionFailure()
               << "the program ended by the signal or with code " << program.exitCode();
    return ::testing::AssertionSuccess();
}
