/*
 * Implements the drawing and set-up of the themed controls: a tab page that fills itself with
 * either the style's tab pane or the plain window colour, a group box that draws its own frame and
 * caption, a read-only report list whose columns are added one at a time, and a flat tool bar that
 * records which button took the last left press. Each paint asks UseThemes() afresh, so a change
 * of look shows at the next repaint without any state kept here.
 */
#include "common/ui/Themed.h"

#include "platform/Themes.h"

#include <QActionEvent>
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>

// ---- TXPTabSheet ------------------------------------------------------------

TXPTabSheet::TXPTabSheet(QWidget* parent) : QWidget(parent) {}

void TXPTabSheet::SetBodyTexture(bool on) {
    // An unchanged setting returns before update(), so no repaint is queued for it.
    if (on == bodyTexture_)
        return;
    bodyTexture_ = on;
    update();
}

void TXPTabSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (UseThemes() && bodyTexture_) {
        // The pane drawn 4 pixels larger on every side, so only its body shows.
        QStyleOptionTabWidgetFrame opt;
        opt.initFrom(this);
        opt.rect = rect().adjusted(-4, -4, 4, 4);
        // The Base fill goes down first, so any area the pane leaves unpainted shows the base
        // colour.
        p.fillRect(rect(), palette().color(QPalette::Base));
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &opt, &p, this);
    } else {
        p.fillRect(rect(), palette().color(QPalette::Window));
    }
}

// ---- TXPGroupBox ------------------------------------------------------------

QRect TXPGroupBox::FrameRect() const {
    // The frame's top sits half a font height down, so the caption drawn from y=0 straddles its
    // top line; a 14-pixel font puts that line at y=7.
    const int h = fontMetrics().height();
    return QRect(QPoint(0, h / 2), QPoint(width() - 1, height() - 1));
}

QRect TXPGroupBox::CaptionRect() const {
    const QFontMetrics fm = fontMetrics();
    // A non-empty title gets one pixel of padding on each side, so a 40-pixel title gives w=42 at
    // x=7, or at x=151 in a 200-pixel box laid out right to left; an empty title gives a
    // zero-width caption and no gap.
    const int pad = title().isEmpty() ? 0 : 1;
    const int tw = title().isEmpty() ? 0 : fm.horizontalAdvance(title());
    const int w = tw + 2 * pad;
    if (layoutDirection() == Qt::RightToLeft)
        return QRect(width() - 7 - w, 0, w, fm.height());
    return QRect(7, 0, w, fm.height());
}

void TXPGroupBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    QRect r = FrameRect();
    const QRect t = CaptionRect();
    const int pad = title().isEmpty() ? 0 : 1;
    // The caption's gap in the frame.
    QRegion clip(rect());
    // Clipping is turned off again before the caption is drawn, or the text would be clipped away
    // with the gap.
    clip -= QRegion(t);
    p.setClipRegion(clip);
    if (UseThemes()) {
        // The styled frame: one soft rounded line in the style's frame colour.
        QColor line = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                      QPalette::Window).darker(140);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(line, 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the one-pixel antialiased line on pixel centres, so it is not
        // smeared over two pixels.
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setClipping(false);
        style()->drawItemText(&p, t.adjusted(pad, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                              palette(), isEnabled(), title(), QPalette::WindowText);
        return;
    }
    // Classic etched frame: light below-right, shadow above-left.
    p.setBrush(Qt::NoBrush);
    // The light outline is drawn first, one pixel right and down; the dark one is drawn over it at
    // the frame's own position, and the -1 on each drawRect offsets the extra pixel a one-pixel
    // pen adds to its size.
    r.adjust(1, 1, 0, 0);
    p.setPen(palette().color(QPalette::Light));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    r.translate(-1, -1);
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setClipping(false);
    if (title().isEmpty())
        return;
    QRect tt = t.adjusted(pad, 0, 0, 0);
    // A disabled caption is embossed: a light copy one pixel down and right, then the dark text
    // over it.
    if (!isEnabled()) {
        p.setPen(palette().color(QPalette::Light));
        p.drawText(tt.translated(1, 1), Qt::AlignLeft | Qt::AlignVCenter, title());
        p.setPen(palette().color(QPalette::Dark));
    } else {
        p.setPen(palette().color(QPalette::WindowText));
    }
    p.drawText(tt, Qt::AlignLeft | Qt::AlignVCenter, title());
}

// ---- TXPListView ------------------------------------------------------------

TXPListView::TXPListView(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Columns come only from AddColumn, and with no stretched last section the widths it sets are
    // kept.
    setColumnCount(0);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setIconSize(QSize(16, 16));
}

void TXPListView::AddColumn(const QString& caption, int width) {
    // Each call appends at the current count, so columns appear in call order.
    const int c = columnCount();
    setColumnCount(c + 1);
    QTreeWidgetItem* h = headerItem();
    h->setText(c, caption);
    h->setIcon(c, QIcon());
    setColumnWidth(c, width);
}

// ---- TXPToolBar -------------------------------------------------------------

TXPToolBar::TXPToolBar(QWidget* parent) : QToolBar(parent) {
    setMovable(false);
    setAutoFillBackground(false);
}

void TXPToolBar::actionEvent(QActionEvent* e) {
    // The base handler runs first, so widgetForAction already has the new action's button.
    QToolBar::actionEvent(e);
    if (e->type() == QEvent::ActionAdded) {
        if (auto* b = qobject_cast<QToolButton*>(widgetForAction(e->action()))) {
            b->setAutoRaise(true);
            // The filter is what lets eventFilter see presses on every button added after
            // construction.
            b->installEventFilter(this);
        }
    }
}

bool TXPToolBar::eventFilter(QObject* o, QEvent* e) {
    // Double clicks count as presses; the field keeps the last left-pressed button, and
    // qobject_cast yields null for any watched object that is not a QToolButton.
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton)
            pressedButton_ = qobject_cast<QToolButton*>(o);
    }
    // The event is always passed on, never consumed, so the buttons still handle their clicks.
    return QToolBar::eventFilter(o, e);
}
