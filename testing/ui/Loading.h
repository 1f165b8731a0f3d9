#pragma once
// The progress window of long steps: opening a test, writing the results,
// talking to the test server.

#include <QDialog>
#include <QElapsedTimer>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

class TLoadingForm : public QDialog {
    Q_OBJECT
public:
    explicit TLoadingForm(QWidget* owner = nullptr);

    QFrame* Panel1;
    QLabel* Label1;
    QProgressBar* PB;
    QPushButton* Button1;  // "Отмена"

    // Shown without a modal loop; the callers repaint it as they go.
    void ShowProgress(const QString& caption);
    void SetPosition(int percent);
    void Button1Click();

private:
    // A repaint per question read cost most of a large test's opening; the
    // eye needs no more than a few frames a second.
    QElapsedTimer lastPaint_;
};

// The one progress window of the program; created on first use.
extern TLoadingForm* LoadingForm;
TLoadingForm* EnsureLoadingForm(QWidget* owner);
// Closes it when it exists.
void CloseLoadingForm();
