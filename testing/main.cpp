// The testing module's program entry.

#include "platform/Log.h"
#include "testing/ui/Main.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    RouteCoreLog(&lcVeskor);
    std::unique_ptr<Tmf> form;
    if (!VeskorStartUp(form))
        return 0;
    return app.exec();
}
