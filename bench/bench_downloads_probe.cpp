// One download flow of the testing module against a server at 127.0.0.1:PORT,
// for the downloads benchmark (bench_downloads):
//   bench_downloads_probe remote PROGRAMFOLDER PORT NODE
//       the remote client of the desktop item "Сервер": the chooser picks the
//       tree's node NODE (1 a credit test, 2 a training test), a sign-in is
//       answered with a name
//   bench_downloads_probe info PROGRAMFOLDER PORT
//       "Обновить информацию" of the server editor
//   bench_downloads_probe update PROGRAMFOLDER PORT KEYHEX
//       "Обновить модуль", with the update's names and key configured
//   bench_downloads_probe upload PROGRAMFOLDER PORT
//       the upload of a credit-mode result
// The probe ends when the flow has shown a message (answered at once) or has
// ended without one; it writes its peak memory (bench/ProbePeak.h) and the
// messages shown, one a line, into the file QUORVEL_PROBE_SAID names, and
// leaves with _exit. Exit 0 when the flow ended, 1 on bad arguments.

#include "bench/ProbePeak.h"
#include "common/Cp1251.h"
#include "platform/Messages.h"
#include "platform/Shell.h"
#include "testing/core/ServerList.h"
#include "testing/ui/Edit97.h"
#include "testing/ui/FIO.h"
#include "testing/ui/Main.h"
#include "testing/ui/VeskorSettings.h"
#include "tests/remote_ui/RemoteFlowParts.h"

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

[[noreturn]] void Leave(const MessageScript& script, int code) {
    procbench::WritePeakMemory();
    if (const char* said = std::getenv("QUORVEL_PROBE_SAID")) {
        std::ofstream out(said);
        for (const MessageRequest& m : script.Shown())
            out << m.text.simplified().toStdString() << "\n";
    }
    _exit(code);
}

// Runs the event loop until `done` holds.
template <class Pred>
void SpinUntil(Pred done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return 1;
    const std::string mode = argv[1];
    std::string folder = argv[2];
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    const std::string port = argv[3];
    const QString base = QStringLiteral("http://127.0.0.1:") + QString::fromStdString(port);
    QApplication app(argc, argv);
    MessageScript script;
    // Nothing downloaded is ever started.
    SetShellResponder([](const ShellRequest&) { return false; });

    TmfEnvironment env;
    env.ProgramFolder = folder;
    env.ReadResource = [](const std::string&) -> std::optional<std::string> {
        return std::nullopt;
    };
    auto f = std::make_unique<Tmf>(std::move(env));

    if (mode == "remote" && argc >= 5) {
        const int node = std::atoi(argv[4]);
        WriteServerList(folder + kServerListFile,
                        {{Utf8ToCp1251("Сервер"), "...", "127.0.0.1", port, "11"}});
        script.Dialog(remoteflow::ChooserPicks(node));
        script.Dialog([](QDialog& d) {
            auto* fio = dynamic_cast<TFIOForm*>(&d);
            if (!fio)
                return int(QDialog::Rejected);
            fio->FormShow();
            fio->FamEdit->setText(QStringLiteral("Иванов Иван"));
            fio->Button1Click();
            return d.result();
        });
        f->StartRemoteTesting(QStringLiteral("Сервер"));
        SpinUntil([&] { return !script.Shown().empty() || f->Session.TestRunning; });
        Leave(script, 0);
    }
    if (mode == "info") {
        f->CheckInfoUpdate(base, false);
        Leave(script, 0);
    }
    if (mode == "update" && argc >= 5) {
        using namespace veskor_settings;
        UpdateSizePath.Set("/updatesize");
        UpdateSizeFile.Set("updsize.bin");
        UpdateFile.Set("update.sh");
        UpdatePath.Set("/update");
        UpdateKey.Set(argv[4]);
        f->CheckModuleUpdate(base, false);
        Leave(script, 0);
    }
    if (mode == "upload") {
        // The report that follows the upload is not there: its message ends the run.
        f->UploadResult(base.toStdString() + "/sendresults", std::string(200, 'r'));
        SpinUntil([&] { return !script.Shown().empty(); });
        Leave(script, 0);
    }
    return 1;
}
