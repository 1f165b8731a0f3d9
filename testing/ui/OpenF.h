#pragma once
// The open and save dialog of the testing module. Every file dialog goes
// through one routine that tests replace with a scripted answer, so that no
// test waits on a modal loop.

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

struct FileDialogRequest {
    QWidget* owner = nullptr;
    QString defaultExtension;  // without the dot; empty for none
    QString filter;            // "description|pattern|description|pattern..."
    bool open = true;          // false: the save dialog
    QString fileName;          // the name the dialog starts with
    QString title;
    QString initialFolder;
};

// The chosen path, or nullopt when the user cancelled.
using FileDialogResponder = std::function<std::optional<QString>(const FileDialogRequest&)>;

// Installs a responder in place of the real dialog (an empty one restores it);
// returns the one it replaces.
FileDialogResponder SetFileDialogResponder(FileDialogResponder responder);

// The toolkit's dialog for the request, as OpenSaveDialog shows it: its file
// types, dates and sizes in Russian.
std::unique_ptr<QFileDialog> MakeFileDialog(const FileDialogRequest& request);

// Shows the dialog; true when the user confirmed, and fileName is then the
// chosen path.
bool OpenSaveDialog(QWidget* owner, const QString& defaultExtension, const QString& filter,
                    bool open, QString& fileName, const QString& title,
                    const QString& initialFolder);

// The text with every oldChar replaced by newChar.
QString ReplaceChar(QString text, QChar oldChar, QChar newChar);

// "description|pattern|..." as the toolkit's dialog takes it:
// "description (pattern)" entries joined by ";;".
QString DialogFilters(const QString& filter);
