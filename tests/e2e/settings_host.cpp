// The testing module with its settings command shown, for the whole-system run
// of the settings windows: the main window of the program over a program
// folder given on the command line (where the settings files are written).
// The program itself hides the command; a switch that shows every command
// will let the run use the program instead.

#include "platform/Log.h"
#include "platform/TempFiles.h"
#include "testing/ui/Main.h"

#include <QAction>
#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    TempFolder();
    QApplication app(argc, argv);
    RouteCoreLog(&lcVeskor);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM_FOLDER\n", argv[0]);
        return 2;
    }
    TmfEnvironment env;
    env.ProgramFolder = argv[1];
    std::unique_ptr<Tmf> form;
    if (!VeskorStartUp(form, std::move(env)))
        return 0;
    form->Options1->setVisible(true);
    return app.exec();
}
