#include "testing/ui/OpenF.h"

#include "platform/Log.h"

#include <QFileDialog>
#include <QStringList>

namespace {

FileDialogResponder& Responder() {
    static FileDialogResponder responder;
    return responder;
}

}  // namespace

FileDialogResponder SetFileDialogResponder(FileDialogResponder responder) {
    FileDialogResponder old = std::move(Responder());
    Responder() = std::move(responder);
    return old;
}

QString ReplaceChar(QString text, QChar oldChar, QChar newChar) {
    return text.replace(oldChar, newChar);
}

QString DialogFilters(const QString& filter) {
    const QStringList parts = ReplaceChar(filter, QLatin1Char('|'), QChar(0)).split(QChar(0));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString patterns = ReplaceChar(parts[i + 1], QLatin1Char(';'), QLatin1Char(' '));
        // The toolkit takes its patterns from the brackets of the entry; a
        // description that already shows them is used as it stands.
        out << (description.contains(QLatin1Char('(')) && description.contains(patterns)
                    ? description
                    : description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    if (parts.size() % 2 == 1 && !parts.back().isEmpty())
        qCWarning(lcVeskor) << "file dialog: a description without its pattern is left out:"
                            << parts.back();
    return out.join(QStringLiteral(";;"));
}

bool OpenSaveDialog(QWidget* owner, const QString& defaultExtension, const QString& filter,
                    bool open, QString& fileName, const QString& title,
                    const QString& initialFolder) {
    FileDialogRequest request{owner, defaultExtension, filter, open, fileName, title,
                              initialFolder};
    std::optional<QString> chosen;
    if (Responder()) {
        chosen = Responder()(request);
    } else {
        QFileDialog dialog(owner, title, initialFolder, DialogFilters(filter));
        dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        if (!defaultExtension.isEmpty())
            dialog.setDefaultSuffix(defaultExtension);
        if (!fileName.isEmpty())
            dialog.selectFile(fileName);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    if (!chosen)
        return false;
    fileName = *chosen;
    return true;
}
