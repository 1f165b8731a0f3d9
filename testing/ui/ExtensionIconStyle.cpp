/*
 * Replaces the toolkit's chevron on the extension buttons of tool bars and the menu bar with one
 * drawn here. The icon is painted in code, so no image file has to be read for it.
 * InstallExtensionIconStyle puts the proxy over the application's current style once, and
 * standardIcon hands every other icon to that base style.
 */
#include "testing/ui/ExtensionIconStyle.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace {

// Two small chevrons pointing along the bar, in the text colour.
QIcon Chevrons(bool vertical, const QColor& colour) {
    QIcon icon;
    // Each size gets its own pixmap so the icon stays sharp at 8, 16 and 32 pixels. The pen width
    // and every point scale with side through u = side / 8.
    for (const int side : {8, 16, 32}) {
        QPixmap p(side, side);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(colour);
        pen.setWidthF(side / 8.0);
        painter.setPen(pen);
        const double u = side / 8.0;
        // Two strokes, 2.5u apart. At side 8 they run (1.5,2)→(3.5,4)→(1.5,6) and
        // (4,2)→(6,4)→(4,6), which makes two right-pointing chevrons.
        for (const double offset : {1.5 * u, 4.0 * u}) {
            QPointF a(offset, 2 * u), b(offset + 2 * u, 4 * u), c(offset, 6 * u);
            // Swapping x and y mirrors the strokes across the diagonal, so on a vertical bar the
            // chevrons point down.
            if (vertical) {
                a = {a.y(), a.x()};
                b = {b.y(), b.x()};
                c = {c.y(), c.x()};
            }
            painter.drawPolyline(QPolygonF({a, b, c}));
        }
        painter.end();
        icon.addPixmap(p);
    }
    return icon;
}

}  // namespace

QIcon TExtensionIconStyle::standardIcon(StandardPixmap which, const QStyleOption* option,
                                        const QWidget* widget) const {
    if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton) {
        // Without a widget, the colour comes from the application palette.
        const QColor colour = widget ? widget->palette().color(QPalette::ButtonText)
                                     : QApplication::palette().color(QPalette::ButtonText);
        return Chevrons(which == SP_ToolBarVerticalExtensionButton, colour);
    }
    return QProxyStyle::standardIcon(which, option, widget);
}

void InstallExtensionIconStyle() {
    if (qobject_cast<TExtensionIconStyle*>(QApplication::style()))
        return;
    // The proxy takes the application's style as its base and keeps its look.
    QApplication::setStyle(new TExtensionIconStyle(QApplication::style()->name()));
}
