/*
 * Draws a flat button whose look (Normal, Hover, Pressed) is kept in look_ and redrawn at once
 * through Draw. Mouse and key handlers move between looks and raise the OnMouseDown, OnClick and
 * OnMouseUp callbacks. The button's own enabled_ flag gates hover and callbacks but not painting.
 * The caption colour lives in canvasTextColor_, which only the Normal and Hover looks refresh, so
 * what Pressed shows depends on the look drawn before it.
 */
#include "testing/ui/ButtonComps.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

TSelButton::TSelButton(QWidget* parent) : QWidget(parent) {
    resize(105, 20);
    // Each new button starts with the palette's button colour as its background.
    color_ = palette().color(QPalette::Button);
    QFont f("Arial");
    f.setPointSize(8);
    setFont(f);
    setAttribute(Qt::WA_Hover);
    // Tab reaches it and Space or Return press it; a click leaves the focus
    // where it was (in the field beside it).
    setFocusPolicy(Qt::TabFocus);
    if (parent)
        caption_ = objectName();
}

void TSelButton::SetCaption(const QString& s) {
    // Each setter that goes through Draw puts the button back to the Normal look, even while the
    // mouse is over it.
    caption_ = s;
    Draw(TLook::Normal);
}
void TSelButton::SetColor(const QColor& c) {
    color_ = c;
    Draw(TLook::Normal);
}
void TSelButton::SetColorBorder(const QColor& c) {
    colorBorder_ = c;
    Draw(TLook::Normal);
}
void TSelButton::SetAlignment(TAlignment a) {
    alignment_ = a;
    Draw(TLook::Normal);
}
void TSelButton::SetBorderWidth(int w) {
    borderWidth_ = w;
    Draw(TLook::Normal);
}
void TSelButton::SetFontColor(const QColor& c) {
    // Only schedules a repaint, so the current look is kept; the new colour shows once Normal is
    // next drawn.
    fontColor_ = c;
    update();
}

// repaint paints synchronously, so Look() and the screen agree as soon as this returns.
void TSelButton::Draw(TLook look) {
    look_ = look;
    repaint();
}

// For example, with a 105 by 20 button, a 40-pixel caption and a 14-pixel line height, y is 3,
// left gives x 5, centre 32 and right 59.
QPoint TSelButton::CaptionPos(TLook look) const {
    const QFontMetrics fm(font());
    const int tw = fm.horizontalAdvance(caption_);
    const int th = fm.height();
    const int y = height() / 2 - th / 2;
    int x = 5;
    if (alignment_ == TAlignment::taCenter)
        x = width() / 2 - tw / 2;
    else if (alignment_ == TAlignment::taRightJustify)
        x = width() - tw - 6;
    // Pressed moves the caption one pixel down and one pixel toward the middle: left for
    // right-justified text, right otherwise.
    if (look == TLook::Pressed)
        return {alignment_ == TAlignment::taRightJustify ? x - 1 : x + 1, y + 1};
    return {x, y};
}

bool TSelButton::event(QEvent* e) {
    // A button given a parent shows its name until a caption is set.
    if (e->type() == QEvent::ParentChange && parentWidget())
        caption_ = objectName();
    return QWidget::event(e);
}

void TSelButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor back = color_;
    if (look_ == TLook::Normal) {
        canvasTextColor_ = fontColor_;
    } else if (look_ == TLook::Hover) {
        back = colorOver_;
        canvasTextColor_ = colorOverCaption_;
    } else {
        // A press keeps whatever caption colour the last look left behind.
        back = colorDown_;
    }
    const QColor text = canvasTextColor_;
    p.fillRect(QRect(1, 1, width() - 2, height() - 2), back);
    const QFontMetrics fm(font());
    const QPoint at = CaptionPos(look_);
    const QRect textRect(at, QSize(fm.horizontalAdvance(caption_), fm.height()));
    p.fillRect(textRect, back);
    p.setPen(text);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, caption_);
    p.setPen(colorBorder_);
    p.setBrush(Qt::NoBrush);
    // Borders are nested one-pixel rectangles, each one pixel further in; a width of 0 draws none.
    for (int i = 0; i < borderWidth_; ++i)
        p.drawRect(QRect(i, i, width() - 2 * i - 1, height() - 2 * i - 1));
    if (hasFocus()) {
        // The focus is marked as on every button: a dotted frame inside.
        QPen dots(text, 1, Qt::DotLine);
        p.setPen(dots);
        // The focus frame sits one pixel inside the innermost border ring.
        const int in = borderWidth_ + 1;
        p.drawRect(QRect(in, in, width() - 2 * in - 1, height() - 2 * in - 1));
    }
}

void TSelButton::keyPressEvent(QKeyEvent* e) {
    const bool press = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return ||
                       e->key() == Qt::Key_Enter;
    // Keypad Enter carries KeypadModifier, so that modifier is masked out before checking that no
    // other modifier is held.
    if (!press || (e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(e);
        return;
    }
    // The key is accepted even when enabled_ is false, so it does not travel on to the parent.
    e->accept();
    if (enabled_ && OnClick)
        OnClick(this);
}

void TSelButton::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    update();
}

void TSelButton::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

void TSelButton::enterEvent(QEnterEvent*) {
    if (enabled_)
        Draw(TLook::Hover);
}

void TSelButton::leaveEvent(QEvent*) { Draw(TLook::Normal); }

void TSelButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    // pressed_ is set even when disabled, so the release still draws Normal, though no callback
    // runs.
    pressed_ = true;
    if (!enabled_)
        return;
    const QPoint pos = e->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(this, e->button(), e->modifiers(), pos.x(), pos.y());
    Draw(TLook::Pressed);
}

void TSelButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint pos = e->position().toPoint();
    const bool wasPressed = pressed_;
    pressed_ = false;
    // The click comes first, on release over the button that was pressed.
    if (wasPressed && rect().contains(pos)) {
        Draw(TLook::Normal);
        if (enabled_ && OnClick)
            OnClick(this);
    }
    // enabled_ is read again after OnClick, so a click handler that disables the button also
    // suppresses OnMouseUp.
    if (!enabled_)
        return;
    if (OnMouseUp)
        OnMouseUp(this, e->button(), e->modifiers(), pos.x(), pos.y());
    // Either the live cursor or the release point being inside brings back the hover look.
    if (rect().contains(mapFromGlobal(QCursor::pos())) || rect().contains(pos))
        Draw(TLook::Hover);
}
