#pragma once
// The administrator's login, asked before the settings and the local results
// when an administrator name or password is stored.

#include <QDialog>
#include <QPointer>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class TAccess : public QDialog {
    Q_OBJECT
public:
    explicit TAccess(QWidget* owner = nullptr);

    // Where "user.cfg" and "pass.cfg" are read, at every OK.
    void SetProgramFolder(const std::string& folder) { folder_ = folder; }

    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* UserEdit;
    QLineEdit* PassEdit;
    QPushButton* Button1;  // "OK"
    QPushButton* Button2;  // "Отмена"

    void FormShow();
    void Button1Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::string folder_;
};

// Made on first use and kept; gone with its owner.
extern QPointer<TAccess> Access;
TAccess* EnsureAccessForm(QWidget* owner);

// True when no administrator is stored, or when the login shown modally ends
// with OK.
bool AdminLoginPassed(QWidget* owner, const std::string& programFolder);
