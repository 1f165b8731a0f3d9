#include "testing/ui/CloseTest.h"

#include "platform/DialogRules.h"
#include "platform/Messages.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <functional>

TCloseTestForm* CloseTestForm = nullptr;

// ---------------------------------------------------------------- TCloseTestAnimation

TCloseTestAnimation::TCloseTestAnimation(QWidget* parent) : QWidget(parent) {
    ticker_.setInterval(kFrameInterval);
    connect(&ticker_, &QTimer::timeout, this, [this] { SetFrameIndex((frame_ + 1) % kFrames); });
}

void TCloseTestAnimation::SetFrameIndex(int frame) {
    frame_ = std::clamp(frame, 0, kFrames - 1);
    update();
}

void TCloseTestAnimation::Start() { ticker_.start(); }

void TCloseTestAnimation::Stop() { ticker_.stop(); }

void TCloseTestAnimation::paintEvent(QPaintEvent*) {
    // A question mark in a circle that fills up frame by frame.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().window());
    const qreal s = std::min(width(), height()) - 2.0;
    const QRectF box((width() - s) / 2.0, (height() - s) / 2.0, s, s);
    p.setPen(QPen(QColor(0x00, 0x00, 0x80), 1.5));
    p.setBrush(QColor(0xE0, 0xE8, 0xFF));
    p.drawEllipse(box);
    const int span = static_cast<int>(std::lround(360.0 * 16 * (frame_ + 1) / kFrames));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x40, 0x60, 0xC0));
    p.drawPie(box.adjusted(2, 2, -2, -2), 90 * 16, -span);
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(std::max(8, static_cast<int>(s * 0.7)));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
}

// ---------------------------------------------------------------- TCloseTestForm

TCloseTestForm::TCloseTestForm(QWidget* owner) : QDialog(owner) {
    setObjectName("CloseTestForm");
    setWindowTitle(QStringLiteral("Тестирование"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(324, 131);
    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setGeometry(0, 0, 324, 131);

    Label2 = new QLabel(Panel1);
    Label2->setObjectName("Label2");
    Label2->setGeometry(62, 22, 254, 49);
    // Plain text: an ampersand is shown, never taken as an accelerator.
    Label2->setTextFormat(Qt::PlainText);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(19);
    Label2->setFont(f);

    AnimatedImage1 = new TCloseTestAnimation(Panel1);
    AnimatedImage1->setObjectName("AnimatedImage1");
    AnimatedImage1->setGeometry(17, 26, 32, 32);

    QFont bf(QStringLiteral("MS Sans Serif"));
    bf.setBold(true);
    bf.setPixelSize(13);
    Button1 = new QPushButton(QStringLiteral("Да"), Panel1);
    Button1->setObjectName("Button1");
    Button1->setGeometry(51, 86, 107, 31);
    Button1->setFont(bf);
    Button2 = new QPushButton(QStringLiteral("Нет"), Panel1);
    Button2->setObjectName("Button2");
    Button2->setGeometry(171, 86, 107, 31);
    Button2->setFont(bf);
    SetDefaultButton(*this, Button2);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1100);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void TCloseTestForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TCloseTestForm::FormShow() {
    AnimatedImage1->SetFrameIndex(0);
    AnimatedImage1->Start();
    Timer1->start();
    Button2->setFocus();
}

void TCloseTestForm::Timer1Timer() {
    Timer1->stop();
    AnimatedImage1->Stop();
    AnimatedImage1->SetFrameIndex(TCloseTestAnimation::kFrames - 1);
}

void TCloseTestForm::Button1Click() {
    Timer1->stop();
    AnimatedImage1->Stop();
    done(kYes);
}

void TCloseTestForm::Button2Click() {
    Timer1->stop();
    AnimatedImage1->Stop();
    done(kNo);
}

// Esc and the close box.
void TCloseTestForm::reject() {
    Timer1->stop();
    AnimatedImage1->Stop();
    done(kNo);
}

TCloseTestForm* EnsureCloseTestForm(QWidget* owner) {
    if (!CloseTestForm)
        CloseTestForm = new TCloseTestForm(owner);
    return CloseTestForm;
}

bool FinishCommand(TCloseTestForm& form, const std::function<void()>& stopClock,
                   const std::function<void()>& finishTest) {
    form.Label2->setText(QStringLiteral("Завершить тестирование?"));
    if (ExecModal(form) != TCloseTestForm::kYes)
        return false;
    if (stopClock)
        stopClock();
    if (finishTest)
        finishTest();
    return true;
}
