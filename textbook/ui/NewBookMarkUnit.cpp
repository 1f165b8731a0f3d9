#include "textbook/ui/NewBookMarkUnit.h"

#include "platform/DialogRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TNewBookMarkForm::TNewBookMarkForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Добавить закладку"));
    // A dialog box: its size is its own.
    setFixedSize(664, 199);
    Label1 = new QLabel(QStringLiteral("Комментарий к закладке:"), this);
    Memo1 = new QPlainTextEdit(this);
    // Tab walks on to the buttons; Return still begins a new line.
    Memo1->setTabChangesFocus(true);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button2 = new QPushButton(QStringLiteral("Отмена"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Memo1);
    layout->addLayout(buttons);
    SetDefaultButton(*this, Button1);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TNewBookMarkForm::showEvent(QShowEvent* event) {
    Memo1->clear();
    Memo1->setFocus();
    QDialog::showEvent(event);
}
