/*
 * Builds the verdict dialogs: TVerdictWindow makes the verdict label Panel1 and the rest timer,
 * and its subclasses add AnimatedImage1 and lay the widgets out before calling BuildQuestionPanel
 * for the Yes/No panel. Showing the window runs the virtual FormShow through showEvent; a right
 * verdict plays the tick animation, and Timer1 then rests it on its last frame. Every handler that
 * closes the window goes through done, which stops the timer and the animation. FormShow,
 * Timer1Timer and done use AnimatedImage1 directly, so each subclass must create it in its
 * constructor.
 */
#include "testing/ui/CheckWindows.h"

#include "common/ui/RichView.h"
#include "platform/DialogRules.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QFont VerdictFont() {
    QFont f;
    f.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                   QStringLiteral("DejaVu Sans")});
    f.setPixelSize(19);
    return f;
}

QFont QuestionFont() {
    QFont f = VerdictFont();
    f.setPixelSize(16);
    f.setBold(true);
    return f;
}

QFrame* BlankPanel(QWidget* parent, const char* name) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    return f;
}

// A link under the mouse in the explanation: an anchor of the text, or a word
// that reads as an address, as a rich edit's link detection sees it.
QString LinkAt(RichView* ro, const QPoint& pos) {
    // An anchor in the text wins over a word that only reads as an address.
    const QString anchor = ro->anchorAt(pos);
    if (!anchor.isEmpty())
        return anchor;
    QTextCursor c = ro->cursorForPosition(pos);
    const QString block = c.block().text();
    int at = c.positionInBlock();
    if (block.isEmpty() || at < 0 || at > block.size())
        return {};
    int from = at;
    while (from > 0 && !block.at(from - 1).isSpace())
        --from;
    int to = at;
    while (to < block.size() && !block.at(to).isSpace())
        ++to;
    const QString word = block.mid(from, to - from);
    static const char* const schemes[] = {"http://", "https://", "ftp://", "mailto:", "www.",
                                          "file://"};
    for (const char* s : schemes)
        if (word.startsWith(QLatin1String(s), Qt::CaseInsensitive))
            return word;
    return {};
}

}  // namespace

// ---------------------------------------------------------------- TAnimatedImage

TAnimatedImage::TAnimatedImage(QWidget* parent) : QWidget(parent) {
    // Seven frames at 85 ms take about 595 ms, just under the 600 ms of Timer1, which then pins
    // the last frame.
    ticker_.setInterval(85);
    // After the last frame the ticker wraps to frame 0.
    connect(&ticker_, &QTimer::timeout, this, [this] { SetFrameIndex((frame_ + 1) % kFrames); });
}

void TAnimatedImage::SetFrameIndex(int frame) {
    // Out-of-range frames are clamped, so -1 shows frame 0 and 9 shows frame 6.
    frame_ = std::clamp(frame, 0, kFrames - 1);
    update();
}

void TAnimatedImage::Start() {
    ticker_.start();
}

void TAnimatedImage::Stop() {
    ticker_.stop();
}

void TAnimatedImage::paintEvent(QPaintEvent*) {
    // A tick that is drawn stroke by stroke: frame 6 shows it whole.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The circle is inset 2 pixels on each side: a 39 by 37 widget gives s = 33 and origin (3, 2).
    const qreal s = std::min(width(), height()) - 4.0;
    const QPointF o((width() - s) / 2.0, (height() - s) / 2.0);
    p.setPen(QPen(QColor(0x00, 0x80, 0x00), 1.5));
    p.setBrush(QColor(0xE8, 0xF5, 0xE8));
    p.drawEllipse(QRectF(o, QSizeF(s, s)));
    const QPointF a = o + QPointF(s * 0.24, s * 0.52);
    const QPointF b = o + QPointF(s * 0.43, s * 0.72);
    const QPointF c = o + QPointF(s * 0.78, s * 0.28);
    // Progress t runs from 1/7 at frame 0 to 1 at frame 6; the first stroke a to b takes the first
    // 0.4 of it, so frame 2 (t about 0.43) is the first to start the second stroke.
    const qreal t = (frame_ + 1) / qreal(kFrames);
    QPainterPath path(a);
    if (t <= 0.4) {
        path.lineTo(a + (b - a) * (t / 0.4));
    } else {
        path.lineTo(b);
        path.lineTo(b + (c - b) * ((t - 0.4) / 0.6));
    }
    p.setBrush(Qt::NoBrush);
    // The stroke widens with the picture but never falls under 2 pixels: s = 33 gives about 3.7.
    p.setPen(QPen(QColor(0x00, 0x80, 0x00), std::max(2.0, s / 9), Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.drawPath(path);
}

void TAnimatedImage::mousePressEvent(QMouseEvent*) {
    if (OnClick)
        OnClick();
}

// ---------------------------------------------------------------- TVerdictWindow

TVerdictWindow::TVerdictWindow(QWidget* parent) : QDialog(parent) {
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(600);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TVerdictWindow::Timer1Timer);

    Panel1 = new QLabel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFont(VerdictFont());
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFocusPolicy(Qt::StrongFocus);
    // Panel2 does not exist yet here, so this call only sets the caption and colour and leaves the
    // question panel alone.
    SetVerdict(QStringLiteral("Неправильно!"), kVerdictWrong, false);
}

void TVerdictWindow::BuildQuestionPanel(int height) {
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(height);
    Label1 = new QLabel(QStringLiteral("Показать правильный ответ?"), Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(QuestionFont());
    Label1->adjustSize();
    Button1 = new QPushButton(QStringLiteral("Да"), Panel2);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->resize(92, 27);
    Button2 = new QPushButton(QStringLiteral("Нет"), Panel2);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->resize(92, 27);
    SetDefaultButton(*this, Button1);
    connect(Button1, &QPushButton::clicked, this, [this] { done(kModalYes); });
    connect(Button2, &QPushButton::clicked, this, [this] { done(kModalCancel); });
    // The question panel stays hidden until SetVerdict is called with offerRightAnswer.
    Panel2->hide();
    CloseOnClick(Panel2);
}

void TVerdictWindow::CloseOnClick(QWidget* w) {
    w->installEventFilter(this);
}

bool TVerdictWindow::eventFilter(QObject* watched, QEvent* e) {
    // Any press on a watched widget closes the window and is swallowed, so the widget itself never
    // sees it.
    if (e->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        done(kModalCancel);
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TVerdictWindow::mousePressEvent(QMouseEvent*) {
    done(kModalCancel);
}

// Escape and the close box take the same kModalCancel path as a click.
void TVerdictWindow::reject() {
    done(kModalCancel);
}

void TVerdictWindow::SetVerdict(const QString& caption, const QColor& colour, bool offerRightAnswer) {
    colour_ = colour;
    Panel1->setText(caption);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::WindowText, colour);
    Panel1->setPalette(pal);
    if (Panel2)
        Panel2->setVisible(offerRightAnswer);
}

void TVerdictWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TVerdictWindow::FormShow() {
    // The verdict is told apart only by its colour, so any colour other than kVerdictRight hides
    // the animation.
    if (colour_ == kVerdictRight) {
        AnimatedImage1->setVisible(true);
        AnimatedImage1->SetFrameIndex(0);
        AnimatedImage1->Start();
        Timer1->start();
    } else {
        AnimatedImage1->setVisible(false);
    }
}

void TVerdictWindow::Timer1Timer() {
    Timer1->stop();
    AnimatedImage1->Stop();
    AnimatedImage1->SetFrameIndex(TAnimatedImage::kFrames - 1);
}

void TVerdictWindow::done(int r) {
    // Stopping both here means a closed window does not keep animating; the next show restarts
    // from frame 0.
    Timer1->stop();
    AnimatedImage1->Stop();
    QDialog::done(r);
}

// ---------------------------------------------------------------- TDopForm

TDopForm::TDopForm(QWidget* parent) : TVerdictWindow(parent) {
    setObjectName(QStringLiteral("DopForm"));
    setWindowTitle(QStringLiteral("Пояснение к ответу"));
    resize(756, 503);
    setSizeGripEnabled(true);

    Panel1->setFixedHeight(41);
    AnimatedImage1 = new TAnimatedImage(Panel1);
    AnimatedImage1->setObjectName(QStringLiteral("AnimatedImage1"));
    AnimatedImage1->setGeometry(0, 2, 39, 37);

    RO = new RichView(this);
    RO->setObjectName(QStringLiteral("RO"));
    RO->setFrameShape(QFrame::NoFrame);
    RO->viewport()->setCursor(Qt::ArrowCursor);
    RO->viewport()->installEventFilter(this);

    // Called after AnimatedImage1 and RO exist and before the layout, which needs Panel2.
    BuildQuestionPanel(70);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(Panel1);
    lay->addWidget(RO, 1);
    lay->addWidget(Panel2);

    CloseOnClick(Panel1);
}

void TDopForm::FormShow() {
    Panel1->setFocus();
    TVerdictWindow::FormShow();
    // Runs after the base FormShow, so the picture's visibility is already settled when widgets
    // are placed.
    FormResize();
    // Centred on the desktop.
    if (QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect a = scr->availableGeometry();
        move(a.center() - QPoint(width() / 2, height() / 2));
    }
}

void TDopForm::resizeEvent(QResizeEvent* e) {
    TVerdictWindow::resizeEvent(e);
    FormResize();
}

void TDopForm::FormResize() {
    // Places are measured from the middle: at the starting width 756, h is 378, the picture goes
    // to 282, Label1 and Button1 to 268 and Button2 to 396.
    const int h = width() / 2;
    if (AnimatedImage1->isVisible())
        AnimatedImage1->move(h - 96, AnimatedImage1->y());
    if (Panel2->isVisible()) {
        Label1->move(h - 110, 8);
        Button1->move(h - 110, 36);
        Button2->move(h + 18, 36);
    }
}

bool TDopForm::eventFilter(QObject* watched, QEvent* e) {
    // Every event on the text area returns false before reaching the base filter, so clicks there
    // never close the window and still select text.
    if (watched == RO->viewport()) {
        if (e->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::LeftButton) {
                const QString link = LinkAt(RO, me->position().toPoint());
                if (!link.isEmpty()) {
                    const QUrl url = link.startsWith(QLatin1String("www."), Qt::CaseInsensitive)
                                         ? QUrl(QStringLiteral("http://") + link)
                                         : QUrl(link);
                    QDesktopServices::openUrl(url);
                }
            }
        }
        return false;
    }
    return TVerdictWindow::eventFilter(watched, e);
}

// ---------------------------------------------------------------- TDopForm2

TDopForm2::TDopForm2(QWidget* parent) : TVerdictWindow(parent) {
    setObjectName(QStringLiteral("DopForm2"));
    setWindowTitle(QStringLiteral("Проверка"));
    setFixedSize(391, 143);

    Panel3 = BlankPanel(this, "Panel3");
    Panel3->setFixedWidth(105);
    Panel4 = BlankPanel(this, "Panel4");
    Panel4->setFixedWidth(103);
    Panel11 = BlankPanel(this, "Panel11");
    AnimatedImage1 = new TAnimatedImage(Panel11);
    AnimatedImage1->setObjectName(QStringLiteral("AnimatedImage1"));
    AnimatedImage1->setFixedSize(56, 45);
    // The verdict label moves from the dialog into the centre panel, beside the picture.
    Panel1->setParent(Panel11);
    Panel1->setFrameStyle(QFrame::NoFrame);
    auto* inner = new QHBoxLayout(Panel11);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(AnimatedImage1, 0, Qt::AlignVCenter);
    inner->addWidget(Panel1, 1);

    BuildQuestionPanel(98);
    // Label1 is centred across the fixed 391-pixel width; the buttons sit 110 to the left of and
    // 18 to the right of 195, that width halved.
    Label1->move((391 - Label1->width()) / 2, 14);
    Button1->move(195 - 110, 52);
    Button2->move(195 + 18, 52);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(Panel3);
    row->addWidget(Panel11, 1);
    row->addWidget(Panel4);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addLayout(row, 1);
    lay->addWidget(Panel2);

    CloseOnClick(Panel1);
    CloseOnClick(Panel3);
    CloseOnClick(Panel4);
    CloseOnClick(Panel11);
    // The picture takes its own presses, so it closes the window through its callback rather than
    // the filter.
    AnimatedImage1->OnClick = [this] { done(kModalCancel); };
}

void TDopForm2::FormShow() {
    TVerdictWindow::FormShow();
    // With a right verdict the text moves to the left, next to the tick; otherwise the picture is
    // hidden and the text is centred.
    Panel1->setAlignment(VerdictColour() == kVerdictRight ? (Qt::AlignLeft | Qt::AlignVCenter)
                                                          : Qt::AlignCenter);
    // Centred on the window that owns it.
    if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect g = owner->frameGeometry();
        move(g.center() - QPoint(width() / 2, height() / 2));
    }
}
