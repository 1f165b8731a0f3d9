#pragma once
// The test properties window: the test's icon, title, kind, path and size, with
// "Открыть тест" (accepted) and "Закрыть" (rejected). The desktop's properties
// command fills the labels and the icon and opens the test on acceptance.

#include <QDialog>

class QLabel;
class QPushButton;
class QWidget;

class TTestPropForm : public QDialog {
    Q_OBJECT
public:
    explicit TTestPropForm(QWidget* parent = nullptr);

    QWidget* TabControl1 = nullptr;
    QLabel* Image1 = nullptr;  // 32 x 32: the test's icon
    QLabel* Label7 = nullptr;  // "Наименование теста:"
    QLabel* Label1 = nullptr;  // the test's title
    QLabel* Label2 = nullptr;  // the kind of test
    QLabel* Label3 = nullptr;  // "Путь на диске:"
    QLabel* Label4 = nullptr;  // the file's path
    QLabel* Label5 = nullptr;  // "Размер теста:"
    QLabel* Label6 = nullptr;  // the size
    QPushButton* Button2 = nullptr;  // "Открыть тест"
    QPushButton* Button1 = nullptr;  // "Закрыть"
};
