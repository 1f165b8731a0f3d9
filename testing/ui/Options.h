#pragma once
// The settings dialog: the list of test servers and the administrator's name
// and password, saved into the program folder by OK.

#include "testing/core/ServerList.h"

#include <QDialog>
#include <QPointer>

#include <string>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidgetItem;
class TEditServerForm;
class TXPListView;
class TXPPageControl;
class TXPTabSheet;
class TXPToolBar;

class TOptions : public QDialog {
    Q_OBJECT
public:
    explicit TOptions(QWidget* owner = nullptr);

    // Where the three files are read at every showing and written by OK.
    void SetProgramFolder(const std::string& folder) { folder_ = folder; }
    // The server editor it opens (made on first use when none is given).
    void SetEditor(TEditServerForm* editor) { editor_ = editor; }
    TEditServerForm* Editor();

    // The rows of the list as shown, with their first numbers.
    const std::vector<ServerRow>& Rows() const { return rows_; }

    TXPPageControl* PageControl1;
    TXPTabSheet* TabSheet1;  // "Сервер"
    TXPTabSheet* TabSheet2;  // "Доступ"
    TXPToolBar* ToolBar1;
    QAction* ToolButton1;  // add
    QAction* ToolButton2;  // edit
    QAction* ToolButton3;  // remove
    QAction* ToolButton4;  // the separator
    QAction* ToolButton5;  // clear the list
    TXPListView* LV;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLineEdit* UserName;
    QLineEdit* Password;
    QLineEdit* ConfirmPass;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* Button1;  // "Помощь"

    void FormShow();
    void btnOKClick();
    void Button1Click();
    void ToolButton1Click();
    void ToolButton2Click();
    void LVDblClick() { ToolButton2Click(); }
    void ToolButton3Click();
    void ToolButton5Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FillList(int selectRow);
    int SelectedRow() const;

    std::string folder_;
    TEditServerForm* editor_ = nullptr;
    std::vector<ServerRow> rows_;
};

extern QPointer<TOptions> OptionsForm;
TOptions* EnsureOptionsForm(QWidget* owner);
