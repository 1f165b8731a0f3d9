#include "report/LumbraFailure.h"

#include "platform/Log.h"
#include "platform/Messages.h"
#include "report/OdfWord.h"

#include <QApplication>

Failure LumbraFailure(const std::exception& e) {
    Failure f = PlatformFailure(e);
    if (dynamic_cast<const WordAutomationError*>(&e))
        f.shown = QStringLiteral("Ошибка при передаче протокола в текстовый процессор.");
    return f;
}

void ReportLumbraFailure(QWidget* parent, const QString& context, const Failure& f) {
    LogFailure(lcLumbra(), context, f);
    if (!f.shown.isEmpty())
        ShowMessage(parent, QApplication::applicationName(), f.shown, QMessageBox::Critical);
}
