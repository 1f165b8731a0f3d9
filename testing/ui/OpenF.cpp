#include "testing/ui/OpenF.h"

#include "platform/Log.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QStringList>
#include <QTreeView>

#include <iterator>

namespace {

// The toolkit's file model writes its dates and sizes in the machine's
// language ("15 Dec 2026"); a Russian program's dialog writes them in its own.
class RussianFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role == Qt::DisplayRole && files && index.isValid()) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == kDateColumn)
                return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
            if (index.column() == kSizeColumn && !files->isDir(source))
                return SizeText(files->size(source));
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    // "512 байт", "3,0 КБ": the toolkit's own units stay English ("KiB").
    static QString SizeText(qint64 bytes) {
        static const char* const kUnits[] = {"КБ", "МБ", "ГБ", "ТБ"};
        if (bytes < 1024)
            return QLocale().toString(bytes) + QStringLiteral(" байт");
        double v = static_cast<double>(bytes) / 1024;
        size_t unit = 0;
        while (v >= 1024 && unit + 1 < std::size(kUnits)) {
            v /= 1024;
            ++unit;
        }
        return QLocale().toString(v, 'f', 1) + QLatin1Char(' ') + QString::fromUtf8(kUnits[unit]);
    }

    // The file model's columns: name, size, type, date of change.
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;
};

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

std::unique_ptr<QFileDialog> MakeFileDialog(const FileDialogRequest& r) {
    auto dialog = std::make_unique<QFileDialog>(r.owner, r.title, r.initialFolder,
                                                DialogFilters(r.filter));
    // A desktop's own dialog speaks the desktop's language, not the program's.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setProxyModel(new RussianFileColumns(dialog.get()));
    // The toolkit gives the columns of its detail list the widths of English
    // samples ("10/29/81 02:02PM", "mp3Folder") and keeps them however wide the
    // dialog grows; the Russian dates, types and captions are longer and would
    // be cut in the middle. Each column takes the width of its longest text;
    // a stretched last column would be squeezed below it in a narrow dialog.
    if (auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        list->header()->setStretchLastSection(false);
        list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    } else {
        qCWarning(lcVeskor)
            << "file dialog: no detail list to size; its columns keep the toolkit's widths";
    }
    dialog->setAcceptMode(r.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog->setFileMode(r.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!r.defaultExtension.isEmpty())
        dialog->setDefaultSuffix(r.defaultExtension);
    if (!r.fileName.isEmpty())
        dialog->selectFile(r.fileName);
    return dialog;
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
        const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(request);
        if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            chosen = dialog->selectedFiles().constFirst();
    }
    if (!chosen)
        return false;
    fileName = *chosen;
    return true;
}
