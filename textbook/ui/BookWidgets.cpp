#include "textbook/ui/BookWidgets.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

TCaptionBar::TCaptionBar(const QString& caption, QWidget* parent)
    : QWidget(parent), caption_(caption), color_(palette().color(QPalette::Button)) {
    setFixedHeight(24);
}

void TCaptionBar::SetGradientColor(const QColor& color) {
    color_ = color;
    update();
}

void TCaptionBar::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void TCaptionBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient grad(0, 0, 0, height());
    grad.setColorAt(0, color_.lighter(135));
    grad.setColorAt(1, color_);
    p.fillRect(rect(), grad);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(rect().adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, caption_);
}

void TCaptionBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit resized();
}

TToolPanel::TToolPanel(QWidget* parent) : QWidget(parent) {}

void TToolPanel::SetBackground(const QPixmap& picture) {
    background_ = picture;
    update();
}

void TToolPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (background_.isNull())
        p.fillRect(rect(), palette().color(QPalette::Button));
    else
        p.drawPixmap(rect(), background_);
}

TLogoLabel::TLogoLabel(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
}

void TLogoLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}

TInactiveInput::TInactiveInput(QWidget* window) : QObject(window), window_(window) {
    qApp->installEventFilter(this);
}

bool TInactiveInput::TakeClick() {
    const bool pressed = pressed_;
    pressed_ = false;
    return pressed;
}

bool TInactiveInput::RunShortcut(const QKeyEvent& key) {
    const QKeyCombination pressed(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key()));
    for (QAction* action : window_->findChildren<QAction*>()) {
        if (!action->isEnabled() || action->shortcutContext() == Qt::WidgetShortcut ||
            action->shortcutContext() == Qt::WidgetWithChildrenShortcut)
            continue;
        for (const QKeySequence& shortcut : action->shortcuts()) {
            if (shortcut.count() == 1 && shortcut[0] == pressed) {
                action->trigger();
                return true;
            }
        }
    }
    return false;
}

bool TInactiveInput::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::KeyPress) &&
        !window_->isActiveWindow()) {
        const auto* w = qobject_cast<const QWidget*>(watched);
        if (w && w->window() == window_) {
            if (type == QEvent::MouseButtonPress)
                pressed_ = true;
            else if (RunShortcut(*static_cast<QKeyEvent*>(event)))
                return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
