#pragma once
// The progress window of long steps: opening a test, writing the results,
// talking to the test server.

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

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
    // Like ShowProgress, but the window appears only once the step has taken
    // delayMs: a step that ends sooner never flashes a second window over the
    // main one. Reached either by the timer (when the step returns to the
    // event loop) or by SetPosition (when it reads on without returning).
    void ArmProgress(const QString& caption, int delayMs = kNoticeableMs);
    bool Armed() const { return armed_.isValid(); }
    void SetPosition(int percent);
    // "Отмена": asks the running step to stop, and closes the window.
    void Button1Click();
    // Hiding also cancels an armed window.
    void setVisible(bool visible) override;

    // About the time after which a person notices a wait.
    static constexpr int kNoticeableMs = 300;

signals:
    // "Отмена", Esc or the window's close while "Отмена" is enabled.
    void CancelRequested();

protected:
    // Esc and the window's close (which rejects) act as "Отмена" does, and
    // only while it is enabled: a step that cannot be stopped keeps its window.
    void reject() override;

private:
    void ShowArmed();

    QTimer delay_;
    QElapsedTimer armed_;
    int armedDelayMs_ = 0;

    // A repaint per question read cost most of a large test's opening; the
    // eye needs no more than a few frames a second.
    QElapsedTimer lastPaint_;
};

// The one progress window of the program; created on first use.
extern TLoadingForm* LoadingForm;
TLoadingForm* EnsureLoadingForm(QWidget* owner);
// Closes it when it exists.
void CloseLoadingForm();
