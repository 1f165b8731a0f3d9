#pragma once
// The about window: the picture "TESTER" from the about library beside the
// program, with two caption lines over it. The second line also serves the
// download checks as a status line.

#include <QDialog>

#include <string>

class QLabel;

class TAbout2Form : public QDialog {
    Q_OBJECT
public:
    // Loads the picture from the about library in folder (with its trailing
    // '/'); when the library cannot be loaded it says so and the window has
    // no picture.
    explicit TAbout2Form(const std::string& folder, QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* RxLabel1 = nullptr;
    QLabel* Label2 = nullptr;

    // Whether the picture came from the library.
    bool HasPicture() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void FormCreate(const std::string& folder);
};
