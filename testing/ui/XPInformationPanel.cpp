#include "testing/ui/XPInformationPanel.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace {
constexpr int kCorner = 3;
constexpr int kGradient = 110;
constexpr int kPicture = 16;

// Win32 MulDiv: a * b / c rounded to the nearest integer (halves away from 0).
int MulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    const long long p = static_cast<long long>(a) * b;
    const double q = static_cast<double>(p) / c;
    return static_cast<int>(q < 0 ? std::ceil(q - 0.5) : std::floor(q + 0.5));
}
}  // namespace

TXPInformationPanel::TXPInformationPanel(QWidget* parent) : QFrame(parent) {
    resize(223, 151);
    setFrameShape(QFrame::NoFrame);
    QFont f("Tahoma");
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xD7, 0xE1, 0xFA));
    pal.setColor(QPalette::WindowText, QColor(0x20, 0x5C, 0xC0));
    setPalette(pal);

    header_ = new QWidget(this);
    header_->resize(width(), 24);
    header_->installEventFilter(this);
    headerPicture_ = new QLabel(header_);
    headerPicture_->setAlignment(Qt::AlignCenter);
    headerPicture_->setAttribute(Qt::WA_TranslucentBackground);
    headerLabel_ = new QLabel(QStringLiteral(" Header"), header_);
    headerLabel_->setAttribute(Qt::WA_TranslucentBackground);
    QFont hf = font();
    hf.setBold(true);
    headerLabel_->setFont(hf);
    SetHeaderFontColor(QColor(0x20, 0x5C, 0xC0));
    headerLabel_->move(kPicture, 5);
    headerLabel_->adjustSize();
    backgroundPart_ = new QWidget(this);
    backgroundPart_->installEventFilter(this);
    PlaceParts();
}

QColor TXPInformationPanel::Blend(const QColor& a, const QColor& b, int i, int n) {
    if (i == n)
        return b;
    auto ch = [&](int ca, int cb) { return (ca + MulDiv(i, cb - ca, n - 1)) & 0xFF; };
    return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()));
}

QPixmap TXPInformationPanel::HeaderBitmap() const { return headerBitmap_; }

void TXPInformationPanel::SetHeaderBitmap(const QPixmap& bmp) {
    headerBitmap_ = bmp;
    headerPicture_->setPixmap(bmp);
    PlaceParts();
    headerLabel_->move(headerPicture_->width(), headerLabel_->y());
}

bool TXPInformationPanel::HeaderVisible() const { return !header_->isHidden(); }

void TXPInformationPanel::SetHeaderVisible(bool on) {
    header_->setVisible(on);
    PlaceParts();
}

QString TXPInformationPanel::HeaderCaption() const { return headerLabel_->text().mid(1); }

void TXPInformationPanel::SetHeaderCaption(const QString& s) {
    headerLabel_->setText(QStringLiteral(" ") + s);
    headerLabel_->adjustSize();
    headerLabel_->move(headerPicture_->width(), headerLabel_->y());
}

void TXPInformationPanel::SetHeaderStartColor(const QColor& c) {
    headerStartColor_ = c;
    update();
    header_->update();
}

void TXPInformationPanel::SetHeaderEndColor(const QColor& c) {
    headerEndColor_ = c;
    header_->update();
}

QFont TXPInformationPanel::HeaderFont() const { return headerLabel_->font(); }

void TXPInformationPanel::SetHeaderFont(const QFont& f) {
    headerLabel_->setFont(f);
    headerLabel_->adjustSize();
}

QColor TXPInformationPanel::HeaderFontColor() const {
    return headerLabel_->palette().color(QPalette::WindowText);
}

void TXPInformationPanel::SetHeaderFontColor(const QColor& c) {
    QPalette pal = headerLabel_->palette();
    pal.setColor(QPalette::WindowText, c);
    headerLabel_->setPalette(pal);
}

int TXPInformationPanel::HeaderHeight() const { return header_->height(); }

void TXPInformationPanel::SetHeaderHeight(int h) {
    header_->resize(header_->width(), h);
    headerLabel_->move(headerLabel_->x(), h / 4);
    PlaceParts();
}

void TXPInformationPanel::SetHeaderBackgroundColor(const QColor& c) {
    headerBackgroundColor_ = c;
    header_->update();
}

void TXPInformationPanel::SetBackgroundBitmap(const QPixmap& bmp) {
    background_ = bmp;
    backgroundPart_->update();
}
void TXPInformationPanel::SetBackgroundBitmapTransparent(bool on) {
    bgTransparent_ = on;
    backgroundPart_->update();
}
void TXPInformationPanel::SetBackgroundBitmapCenter(bool on) {
    bgCenter_ = on;
    backgroundPart_->update();
}
void TXPInformationPanel::SetBackgroundBitmapStretch(bool on) {
    bgStretch_ = on;
    backgroundPart_->update();
}

void TXPInformationPanel::PlaceParts() {
    const int hh = header_->isHidden() ? 0 : header_->height();
    header_->setGeometry(0, 0, width(), header_->height());
    const int pw = headerBitmap_.isNull() ? kPicture : headerBitmap_.width();
    headerPicture_->setGeometry(kCorner, 0, pw, header_->height());
    backgroundPart_->setGeometry(0, hh, width(), std::max(0, height() - hh));
}

void TXPInformationPanel::resizeEvent(QResizeEvent*) { PlaceParts(); }

void TXPInformationPanel::paintEvent(QPaintEvent*) {
    // The parts cover the panel; its own background and caption are not drawn.
}

void TXPInformationPanel::PaintHeader() {
    QPainter p(header_);
    const int w = header_->width();
    const int h = header_->height();
    p.fillRect(0, 0, w, h, headerStartColor_);
    // Gradient, right-aligned left of the right corner.
    const int gx = std::max(0, w - kCorner - kGradient);
    for (int x = 0; x < kGradient; ++x) {
        p.setPen(QPen(Blend(headerStartColor_, headerEndColor_, x, kGradient), 1));
        p.drawLine(gx + x, 0, gx + x, h);
    }
    // Corners with the cut-off pixels in the surrounding colour.
    p.fillRect(0, 0, kCorner, h, headerStartColor_);
    p.fillRect(w - kCorner, 0, kCorner, h, headerEndColor_);
    p.setPen(headerBackgroundColor_);
    for (const QPoint pt : {QPoint(0, 0), QPoint(1, 0), QPoint(2, 0), QPoint(0, 1), QPoint(0, 2)})
        p.drawPoint(pt);
    for (const QPoint pt : {QPoint(0, 0), QPoint(1, 0), QPoint(2, 0), QPoint(2, 1), QPoint(2, 2)})
        p.drawPoint(pt + QPoint(w - kCorner, 0));
}

bool TXPInformationPanel::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::Paint && o == header_) {
        PaintHeader();
        return true;
    }
    if (e->type() == QEvent::Paint && o == backgroundPart_) {
        QPainter p(backgroundPart_);
        const QRect r = backgroundPart_->rect();
        if (!bgTransparent_)
            p.fillRect(r, palette().color(QPalette::Window));
        if (!background_.isNull()) {
            if (bgStretch_)
                p.drawPixmap(r, background_);
            else if (bgCenter_)
                p.drawPixmap((r.width() - background_.width()) / 2,
                             (r.height() - background_.height()) / 2, background_);
            else
                p.drawPixmap(0, 0, background_);
        }
        return true;
    }
    return QFrame::eventFilter(o, e);
}
