#pragma once
// Message boxes and modal dialogs. Every one goes through a single routine that
// tests replace with a scripted responder, so that no test waits on a modal loop.

#include <QMessageBox>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

struct MessageRequest {
    QWidget* parent = nullptr;
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

using MessageResponder = std::function<QMessageBox::StandardButton(const MessageRequest&)>;
using ModalResponder = std::function<int(QDialog&)>;

// Installs a responder in place of the real boxes (an empty one restores them);
// returns the one it replaces.
MessageResponder SetMessageResponder(MessageResponder responder);
ModalResponder SetModalResponder(ModalResponder responder);

// The one routine under every message box: the button the user chose.
QMessageBox::StandardButton ShowMessage(const MessageRequest& request);
QMessageBox::StandardButton ShowMessage(QWidget* parent, const QString& caption,
                                        const QString& text,
                                        QMessageBox::Icon icon = QMessageBox::NoIcon,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton =
                                            QMessageBox::NoButton);
// Runs a modal dialog (QDialog::exec) through the same kind of hook; the result
// is the dialog's result code.
int ExecModal(QDialog& dialog);

// True while a message box or a dialog run by ExecModal is open, or a test's
// responder answers it in its place: work that must not run under a modal
// window's loop (whose caller may hold what that work frees) waits for this.
bool ModalLoopRunning();

// Code page 1251 bytes to text, for messages built from core strings.
QString FromCp1251(const std::string& bytes);

// The class library's plain message: the application's name as caption, no
// icon, one OK button.
void ShowPlainMessage(const QString& text);
void ShowPlainMessage(const std::string& cp1251Text);

// The testing module's message box: caption "Тестирование", owned by the
// active window; kind 0 information, 1 warning, 2 error (stop); one OK button.
// Any other kind shows nothing.
void TestingMessage(const QString& text, int kind);
void TestingMessage(const std::string& cp1251Text, int kind);

// "Ошибка 0" + (code + 1) + ": " + the code's text, for codes 0..7; empty for others.
QString ErrorMessageText(int code);
// The numbered error box (error icon, one OK button); codes outside 0..7 show nothing.
void ShowErrorMessage(int code);

// For tests: while it lives, every message box and modal dialog is answered
// from a script and recorded instead of shown.
class MessageScript {
public:
    MessageScript();
    ~MessageScript();
    MessageScript(const MessageScript&) = delete;
    MessageScript& operator=(const MessageScript&) = delete;

    // The next boxes' answers, in order; when none is queued a box is answered
    // with its default button, else with its first button.
    void Answer(QMessageBox::StandardButton button) { answers_.push_back(button); }
    // The next dialogs' handling: fn gets the dialog (fill it in) and returns
    // its result code. Unscripted dialogs are rejected.
    void Dialog(std::function<int(QDialog&)> fn) { dialogs_.push_back(std::move(fn)); }

    const std::vector<MessageRequest>& Shown() const { return shown_; }
    int DialogsRun() const { return dialogsRun_; }

private:
    std::vector<QMessageBox::StandardButton> answers_;
    std::vector<std::function<int(QDialog&)>> dialogs_;
    std::vector<MessageRequest> shown_;
    int dialogsRun_ = 0;
    MessageResponder previous_;
    ModalResponder previousModal_;
};
