#pragma once
// The editor of one test server: its name, its address (four parts or a host
// name), its port and the two update choices, and the two updates through it.

#include "testing/core/ServerList.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;
class TXPCheckBox;
class TXPGroupBox;

// An edit that takes only the digits typed into it: every other character,
// Backspace among them, is dropped. The Delete key and the moves still work.
class TDigitEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// Arrows beside an edit that step the number in it within a range (no wrap).
// The edit's text is what counts: an out-of-range number typed or stored stays
// as it is until an arrow is pressed.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    TUpDown(QLineEdit* associate, int min, int max, QWidget* parent = nullptr);
    int Min() const { return min_; }
    int Max() const { return max_; }
    // Sets the edit to the number (not clamped: the stored value is shown as it is).
    void SetPosition(int position);
    void Step(int delta);
    QToolButton* UpButton;
    QToolButton* DownButton;

private:
    QLineEdit* associate_;
    int min_;
    int max_;
};

class TEditServerForm : public QDialog {
    Q_OBJECT
public:
    explicit TEditServerForm(QWidget* owner = nullptr);

    // Program folder of the help file.
    void SetProgramFolder(const std::string& folder) { folder_ = folder; }
    // The updates through the server being edited, given its base address.
    std::function<void(const std::string& baseUrl)> ModuleUpdate;
    std::function<void(const std::string& baseUrl)> InfoUpdate;

    // Before showing: a new server, or the stored one of the row numbered number.
    void PrepareNew();
    void PrepareEdit(int number, const ServerRecord& record);
    // The entries after OK.
    ServerEntry Entry() const;

    QLabel* Label1;
    QLineEdit* Edit1;
    TXPGroupBox* GroupBox1;
    QRadioButton* RadioButton1;  // "IP адрес:"
    TDigitEdit* IP1;
    TDigitEdit* IP2;
    TDigitEdit* IP3;
    TDigitEdit* IP4;
    QLabel* Dot1;
    QLabel* Dot2;
    QLabel* Dot3;
    QRadioButton* RadioButton2;  // "Имя :"
    QLineEdit* ServerName;
    QLabel* Label3;  // the host-name note
    QLabel* Label4;  // "Порт:"
    TDigitEdit* MainPort1;
    TUpDown* UpDown1;
    TXPGroupBox* GroupBox2;
    TXPCheckBox* UpdateBox;
    TXPCheckBox* InfoBox;
    QPushButton* Button4;  // "Обновить модуль"
    QPushButton* Button5;  // "Обновить информацию"
    QPushButton* Button1;  // "ОК"
    QPushButton* Button2;  // "Отмена"
    QPushButton* Button3;  // "Помощь"

    // The address parts put into IP1..IP4 when the editor is shown.
    QString IpPart1, IpPart2, IpPart3, IpPart4;

    void FormShow();
    void RadioButton1Click();
    void RadioButton2Click();
    void Button1Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::string BaseUrl() const;
    void RunUpdate(const QString& caption,
                   const std::function<void(const std::string&)>& update);
    std::string folder_;
};

extern QPointer<TEditServerForm> EditServerForm;
TEditServerForm* EnsureEditServerForm(QWidget* owner);
