#include "textbook/ui/BookFailure.h"

#include "platform/Log.h"
#include "platform/Messages.h"
#include "textbook/core/BookReader.h"

#include <QApplication>

Failure BookFailure(const std::exception& e) {
    Failure f = PlatformFailure(e);
    if (dynamic_cast<const ContainerError*>(&e))
        f.shown = QStringLiteral("Учебник повреждён или имеет неверный формат.");
    return f;
}

void ReportBookFailure(const QString& context, const Failure& f) {
    LogFailure(lcBook(), context, f);
    if (!f.shown.isEmpty())
        ShowMessage(QApplication::activeWindow(), QApplication::applicationDisplayName(), f.shown,
                    QMessageBox::Critical);
}
