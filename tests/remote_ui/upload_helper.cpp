// upload_helper URL PROGRAMFOLDER BODYFILE: the testing module as its program
// runs it, at the moment it posts a credit-mode result: the run folder with
// "result.bin", the window, the upload of BODYFILE's bytes to URL. Prints its
// run folder once the upload has started; ends as the program does.
#include "common/HandOff.h"
#include "common/comtypes.h"
#include "platform/Log.h"
#include "platform/TempFiles.h"
#include "platform/Termination.h"
#include "testing/ui/Main.h"

#include <QApplication>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    TempFolder();
    QApplication app(argc, argv);
    RouteCoreLog(&lcVeskor);
    EndRunCleanly();
    TmfEnvironment env;
    env.ProgramFolder = argv[2];
    env.ReadResource = [](const std::string&) -> std::optional<std::string> {
        return std::nullopt;
    };
    auto form = std::make_unique<Tmf>(std::move(env));
    form->show();
    const std::string body = ReadWholeFile(argv[3]);
    WriteWholeFile(TempFolder() + handoff::kUploadBodyFile, body);
    form->UploadResult(argv[1], body);
    std::printf("%s\n", TempPath().c_str());
    std::fflush(stdout);
    return app.exec();
}
