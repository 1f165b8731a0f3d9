/*
 * Holds the administrator login dialog and its entry point. AdminLoginPassed skips the dialog when
 * no administrator is stored; otherwise it reuses one dialog, points it at the program folder and
 * runs it modally. OK accepts only when the typed name and password match the stored ones; a
 * mismatch is logged and shown, and the dialog stays open for another try.
 */
#include "testing/ui/Access.h"

#include "common/comproc.h"
#include "platform/DialogRules.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "testing/core/AdminAccess.h"
#include "testing/ui/CpText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Held by QPointer, so it reads null once the dialog is destroyed with its owner, and the next
// EnsureAccessForm call makes a new one.
QPointer<TAccess> Access;

TAccess::TAccess(QWidget* owner) : QDialog(owner) {
    setObjectName("Access");
    setWindowTitle(QStringLiteral("Доступ"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
    setFixedSize(297, 116);

    Label1 = new QLabel(QStringLiteral("Имя пользователя:"), this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(12, 16, 124, 16);
    UserEdit = new QLineEdit(this);
    UserEdit->setObjectName("UserEdit");
    UserEdit->setGeometry(140, 12, 145, 21);
    Label1->setBuddy(UserEdit);

    Label2 = new QLabel(QStringLiteral("Пароль:"), this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(12, 46, 124, 16);
    PassEdit = new QLineEdit(this);
    PassEdit->setObjectName("PassEdit");
    PassEdit->setGeometry(140, 42, 145, 21);
    MakePasswordField(*PassEdit);
    Label2->setBuddy(PassEdit);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(66, 78, 75, 25);
    Button2 = new QPushButton(QStringLiteral("Отмена"), this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(152, 78, 75, 25);

    SetDefaultButton(*this, Button1);

    setTabOrder(UserEdit, PassEdit);
    setTabOrder(PassEdit, Button1);
    setTabOrder(Button1, Button2);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TAccess::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TAccess::FormShow() {
    // Runs at every showing, so a reused dialog never shows the text of the last attempt.
    UserEdit->clear();
    PassEdit->clear();
    UserEdit->setFocus();
}

void TAccess::Button1Click() {
    // The stored credentials are read again at each OK, so a change to them counts at the next
    // try.
    const AdminCredentials stored = ReadAdminCredentials(folder_);
    if (LoginAccepted(stored, ToCp(UserEdit->text()), ToCp(PassEdit->text()))) {
        accept();
        return;
    }
    const QString message = QString::fromUtf8(kLoginMismatchMessage);
    qCInfo(lcVeskor).noquote() << "login refused:" << message;
    ShowPlainMessage(message);
}

TAccess* EnsureAccessForm(QWidget* owner) {
    // owner is used only when the dialog is made; later callers get the existing dialog whatever
    // owner they pass.
    if (!Access)
        Access = new TAccess(owner);
    return Access;
}

bool AdminLoginPassed(QWidget* owner, const std::string& programFolder) {
    if (!AdminProtected(programFolder))
        return true;
    TAccess* form = EnsureAccessForm(owner);
    form->SetProgramFolder(programFolder);
    return ExecModal(*form) == QDialog::Accepted;
}
