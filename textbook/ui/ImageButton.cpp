#include "textbook/ui/ImageButton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

TImageButton::TImageButton(QWidget* parent) : QWidget(parent) {
    setFixedSize(50, 50);
    setAttribute(Qt::WA_Hover);
}

void TImageButton::TakeSize(const QPixmap& p) {
    if (!Empty(p))
        setFixedSize(p.size() / p.devicePixelRatio());
}

void TImageButton::SetBitmap(const QPixmap& picture) {
    bitmap_ = picture;
    current_ = picture;
    release_ = QPixmap();
    TakeSize(picture);
    update();
}

void TImageButton::SetBitmapOver(const QPixmap& picture) { over_ = picture; update(); }
void TImageButton::SetBitmapDown(const QPixmap& picture) { down_ = picture; update(); }
void TImageButton::SetBitmapUp(const QPixmap& picture) { up_ = picture; update(); }
void TImageButton::SetBitmapDisabled(const QPixmap& picture) { disabled_ = picture; update(); }

void TImageButton::paintEvent(QPaintEvent*) {
    if (Empty(current_))
        current_ = bitmap_;
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    if (!isEnabled() && !Empty(disabled_)) {
        p.drawPixmap(0, 0, disabled_);
        return;
    }
    p.drawPixmap(0, 0, Empty(release_) || !isEnabled() ? current_ : release_);
}

void TImageButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled() && !Empty(disabled_))
            TakeSize(disabled_);
        else
            TakeSize(Empty(current_) ? bitmap_ : current_);
        update();
    }
    QWidget::changeEvent(event);
}

void TImageButton::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    pressed_ = true;
    emit mouseDown();
    if (!Empty(down_)) {
        current_ = down_;
        release_ = QPixmap();
        TakeSize(down_);
        update();
    }
}

void TImageButton::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    const bool wasPressed = pressed_;
    pressed_ = false;
    emit mouseUp();
    const bool over = rect().contains(event->position().toPoint());
    if (!Empty(up_)) {
        release_ = over ? up_ : bitmap_;
        TakeSize(release_);
        update();
    }
    // The click: a press and a release over the button.
    if (wasPressed && over && isEnabled())
        emit clicked();
}

void TImageButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (!isEnabled())
        return;
    if (!Empty(over_)) {
        current_ = over_;
        release_ = QPixmap();
        TakeSize(over_);
        update();
    }
    emit mouseEnter(this);
}

void TImageButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (!isEnabled())
        return;
    if (!Empty(bitmap_)) {
        current_ = bitmap_;
        release_ = QPixmap();
        TakeSize(bitmap_);
        update();
    }
    emit mouseLeave(this);
}
