#pragma once
// The document window: a read-only rich text above a bottom panel with one
// button. The caller sets the caption and the text and shows it modally.

#include <QDialog>

#include <string_view>

class QFrame;
class QPushButton;
class RichView;

class TAbout3Form : public QDialog {
    Q_OBJECT
public:
    explicit TAbout3Form(QWidget* parent = nullptr);

    RichView* RO = nullptr;
    QFrame* Panel1 = nullptr;
    QPushButton* Button1 = nullptr;
};
