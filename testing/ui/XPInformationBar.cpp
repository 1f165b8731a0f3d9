#include "testing/ui/XPInformationBar.h"

#include <QLabel>

TXPInformationBar::TXPInformationBar(QWidget* parent) : QFrame(parent) {
    resize(250, 200);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x7B, 0xA2, 0xEF));
    pal.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    setPalette(pal);
    setFont(QFont("Tahoma"));

    header_ = new QFrame(this);
    header_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    header_->setLineWidth(1);
    header_->setAutoFillBackground(true);
    QPalette hp = header_->palette();
    hp.setColor(QPalette::Window, hp.color(QPalette::Button));
    hp.setColor(QPalette::WindowText, Qt::black);
    header_->setPalette(hp);
    header_->resize(width(), 22);
    headerLabel_ = new QLabel(QStringLiteral("Header"), header_);
    headerLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    PlaceHeader();
}

bool TXPInformationBar::HeaderVisible() const { return !header_->isHidden(); }
void TXPInformationBar::SetHeaderVisible(bool on) { header_->setVisible(on); }
QString TXPInformationBar::HeaderCaption() const { return headerLabel_->text(); }
void TXPInformationBar::SetHeaderCaption(const QString& s) { headerLabel_->setText(s); }
QColor TXPInformationBar::HeaderColor() const {
    return header_->palette().color(QPalette::Window);
}
void TXPInformationBar::SetHeaderColor(const QColor& c) {
    QPalette hp = header_->palette();
    hp.setColor(QPalette::Window, c);
    header_->setPalette(hp);
}
QFont TXPInformationBar::HeaderFont() const { return headerLabel_->font(); }
void TXPInformationBar::SetHeaderFont(const QFont& f) { headerLabel_->setFont(f); }
int TXPInformationBar::HeaderHeight() const { return header_->height(); }
void TXPInformationBar::SetHeaderHeight(int h) {
    header_->resize(header_->width(), h);
    PlaceHeader();
}

QRect TXPInformationBar::ContentRect() const {
    const QRect c = contentsRect();
    const int top = header_->isHidden() ? c.top() : header_->geometry().bottom() + 1;
    return QRect(c.left(), top, c.width(), std::max(0, c.bottom() + 1 - top));
}

void TXPInformationBar::PlaceHeader() {
    const QRect c = contentsRect();
    header_->setGeometry(c.left(), c.top(), c.width(), header_->height());
    // Border width 3 inside the raised bevel.
    headerLabel_->setGeometry(4, 1, std::max(0, c.width() - 8), header_->height() - 2);
}

void TXPInformationBar::resizeEvent(QResizeEvent*) { PlaceHeader(); }
