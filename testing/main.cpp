// The testing module's program entry.

#include "platform/Log.h"
#include "platform/TempFiles.h"
#include "platform/Termination.h"
#include "testing/ui/Main.h"

#include <QApplication>

int main(int argc, char** argv) {
    // The run's folder (the viewer's, when it started this program) is taken
    // before any thread starts.
    TempFolder();
    QApplication app(argc, argv);
    RouteCoreLog(&lcVeskor);
    EndRunCleanly();
    std::unique_ptr<Tmf> form;
    if (!VeskorStartUp(form))
        return 0;
    return app.exec();
}
