#pragma once
// The dialog that asks for a new bookmark's comment.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TNewBookMarkForm : public QDialog {
    Q_OBJECT

public:
    explicit TNewBookMarkForm(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};
