/*
 * Runs the program's one progress dialog, made by the first EnsureLoadingForm call. ShowProgress
 * puts it up at once, centred on its parent. ArmProgress instead starts a single-shot timer and an
 * elapsed clock, and ShowArmed shows the window when the timer fires or when SetPosition finds the
 * delay passed. Any hide stops both, so a late timeout shows nothing.
 */
#include "testing/ui/Loading.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TLoadingForm* LoadingForm = nullptr;

TLoadingForm::TLoadingForm(QWidget* owner) : QDialog(owner) {
    setObjectName("LoadingForm");
    setWindowTitle(QStringLiteral("Загрузка теста..."));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(429, 87);
    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Panel1);
    auto* rows = new QVBoxLayout(Panel1);
    Label1 = new QLabel(Panel1);
    Label1->setObjectName("Label1");
    PB = new QProgressBar(Panel1);
    PB->setObjectName("PB");
    PB->setRange(0, 100);
    PB->setTextVisible(false);
    Button1 = new QPushButton(QStringLiteral("Отмена"), Panel1);
    Button1->setObjectName("Button1");
    Button1->setEnabled(false);
    rows->addWidget(Label1);
    rows->addWidget(PB);
    rows->addWidget(Button1, 0, Qt::AlignRight);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    delay_.setSingleShot(true);
    connect(&delay_, &QTimer::timeout, this, [this] { ShowArmed(); });
}

// Clearing armed_ is what makes a timeout arriving after the hide return early in ShowArmed.
void TLoadingForm::setVisible(bool visible) {
    if (!visible) {
        delay_.stop();
        armed_.invalidate();
    }
    QDialog::setVisible(visible);
}

void TLoadingForm::ArmProgress(const QString& caption, int delayMs) {
    // The hide goes through setVisible, so any earlier armed state is cleared before the new one
    // starts.
    hide();
    setWindowTitle(caption);
    Label1->clear();
    Button1->setEnabled(false);
    PB->setValue(0);
    armedDelayMs_ = delayMs;
    armed_.start();
    delay_.start(delayMs);
}

void TLoadingForm::ShowArmed() {
    if (!armed_.isValid())
        return;
    // ShowProgress resets the bar to 0, so the value stored while armed is kept and put back.
    const int value = PB->value();
    ShowProgress(windowTitle());
    PB->setValue(value);
    repaint();
}

void TLoadingForm::ShowProgress(const QString& caption) {
    delay_.stop();
    armed_.invalidate();
    setWindowTitle(caption);
    Label1->clear();
    Button1->setEnabled(false);
    PB->setValue(0);
    if (parentWidget()) {
        const QRect r = parentWidget()->geometry();
        move(r.center() - rect().center());
    }
    show();
    repaint();
    // User input is excluded, so the caller's step keeps running and no click reaches it during
    // this pass.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // That was a frame: the first positions need not paint another at once.
    lastPaint_.restart();
}

void TLoadingForm::SetPosition(int percent) {
    if (armed_.isValid()) {
        PB->setValue(percent);  // not visible yet: nothing paints
        // A step that never returns to the event loop leaves the timer unfired, so the delay is
        // checked here; with delayMs 300, a call at 320 ms shows the window.
        if (armed_.elapsed() >= armedDelayMs_)
            ShowArmed();
        return;
    }
    // A value 20 ms after the last paint is only stored; one at 60 ms repaints and restarts the
    // clock.
    if (!lastPaint_.isValid() || lastPaint_.elapsed() >= 50) {
        PB->setValue(percent);
        repaint();
        lastPaint_.restart();
        return;
    }
    // The bar repaints itself at once on every new value; between frames it
    // takes the value and is only marked for the next paint.
    PB->setUpdatesEnabled(false);
    PB->setValue(percent);
    PB->setUpdatesEnabled(true);
}

void TLoadingForm::Button1Click() {
    emit CancelRequested();
    // The result 2 differs from both Accepted (1) and Rejected (0).
    done(2);
}

void TLoadingForm::reject() {
    // QDialog::reject is never called, so the window closes only through done(2).
    if (Button1->isEnabled())
        Button1Click();
}

TLoadingForm* EnsureLoadingForm(QWidget* owner) {
    if (!LoadingForm)
        LoadingForm = new TLoadingForm(owner);
    return LoadingForm;
}

void CloseLoadingForm() {
    // Hiding runs through setVisible, so an armed window is cancelled as well.
    if (LoadingForm)
        LoadingForm->hide();
}
