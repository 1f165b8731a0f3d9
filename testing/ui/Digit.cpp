#include "testing/ui/Digit.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <cmath>

namespace {

// Outlines in the 18 x 30 design grid, in segment order.
constexpr int kSegments[7][6][2] = {
    {{3, 0}, {14, 0}, {15, 1}, {12, 4}, {5, 4}, {2, 1}},
    {{1, 2}, {4, 5}, {4, 10}, {1, 13}, {0, 12}, {0, 3}},
    {{16, 2}, {17, 3}, {17, 12}, {16, 13}, {13, 10}, {13, 5}},
    {{4, 12}, {13, 12}, {15, 14}, {13, 16}, {4, 16}, {2, 14}},
    {{1, 15}, {4, 18}, {4, 24}, {1, 27}, {0, 26}, {0, 16}},
    {{16, 15}, {17, 16}, {17, 26}, {16, 27}, {13, 24}, {13, 18}},
    {{5, 25}, {12, 25}, {15, 28}, {14, 29}, {3, 29}, {2, 28}},
};

// Nearest integer, ties to even (the default rounding mode).
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

TDigit::TDigit(QWidget* parent) : QWidget(parent) {
    resize(18, 30);
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
}

bool TDigit::Pattern(char c, TBars& bars) {
    switch (c) {
    case ' ':
        bars = {};
        return true;
    case '0': case 'D': case 'O':
        bars = {brUp, brLeftUp, brRightUp, brLeftDown, brRightDown, brDown};
        return true;
    case '1': case 'I': case 'l': case '|':
        bars = {brRightUp, brRightDown};
        return true;
    case '2':
        bars = {brUp, brRightUp, brMiddle, brLeftDown, brDown};
        return true;
    case '3':
        bars = {brUp, brRightUp, brMiddle, brRightDown, brDown};
        return true;
    case '4':
        bars = {brLeftUp, brRightUp, brMiddle, brRightDown};
        return true;
    case '5': case 'S': case 's':
        bars = {brUp, brLeftUp, brMiddle, brRightDown, brDown};
        return true;
    case '6':
        bars = {brUp, brLeftUp, brMiddle, brLeftDown, brRightDown, brDown};
        return true;
    case '7':
        bars = {brUp, brRightUp, brRightDown};
        return true;
    case '8': case 'B':
        bars = TBars::All();
        return true;
    case '9':
        bars = {brUp, brLeftUp, brRightUp, brMiddle, brRightDown, brDown};
        return true;
    case 'A': case 'R':
        bars = {brUp, brLeftUp, brRightUp, brMiddle, brLeftDown, brRightDown};
        return true;
    case 'C': case '(': case '[':
        bars = {brUp, brLeftUp, brLeftDown, brDown};
        return true;
    case ')': case ']':
        bars = {brUp, brRightUp, brRightDown, brDown};
        return true;
    case 'E':
        bars = {brUp, brLeftUp, brMiddle, brLeftDown, brDown};
        return true;
    case 'F': case 'f':
        bars = {brUp, brLeftUp, brMiddle, brLeftDown};
        return true;
    case 'H':
        bars = {brLeftUp, brRightUp, brMiddle, brLeftDown, brRightDown};
        return true;
    case 'L':
        bars = {brLeftUp, brLeftDown, brDown};
        return true;
    case 'P': case 'p':
        bars = {brUp, brLeftUp, brRightUp, brMiddle, brLeftDown};
        return true;
    case 'U':
        bars = {brLeftUp, brRightUp, brLeftDown, brRightDown, brDown};
        return true;
    case 'b':
        bars = {brLeftUp, brMiddle, brLeftDown, brRightDown, brDown};
        return true;
    case 'c':
        bars = {brMiddle, brLeftDown, brDown};
        return true;
    case 'd':
        bars = {brRightUp, brMiddle, brLeftDown, brRightDown, brDown};
        return true;
    case 'e':
        bars = {brUp, brLeftUp, brRightUp, brMiddle, brLeftDown, brDown};
        return true;
    case 'h':
        bars = {brLeftUp, brMiddle, brLeftDown, brRightDown};
        return true;
    case 'i':
        bars = {brRightDown};
        return true;
    case 'o':
        bars = {brMiddle, brLeftDown, brRightDown, brDown};
        return true;
    case 'q':
        bars = {brUp, brLeftUp, brRightUp, brMiddle, brRightDown};
        return true;
    case 'r':
        bars = {brMiddle, brLeftDown};
        return true;
    case 'u':
        bars = {brLeftDown, brRightDown, brDown};
        return true;
    case '-':
        bars = {brMiddle};
        return true;
    case '_':
        bars = {brDown};
        return true;
    case '~':
        bars = {brUp};
        return true;
    default:
        return false;
    }
}

void TDigit::SetValue(char c) {
    if (c == value_)
        return;
    value_ = c;
    TBars bars;
    if (Pattern(c, bars))
        bars_ = bars;
    else
        value_ = '\0';  // the previous segments stay lit
    repaint();
}

void TDigit::SetBars(TBars bars) {
    if (bars == bars_)
        return;
    bars_ = bars;
    value_ = '\0';
    repaint();
}

void TDigit::SetShift(int shift) {
    if (shift == shift_)
        return;
    shift_ = shift;
    repaint();
}

void TDigit::SetOnPen(const QPen& p) {
    onPen_ = p;
    update();
}
void TDigit::SetOffPen(const QPen& p) {
    offPen_ = p;
    update();
}
void TDigit::SetOnBrush(const QBrush& b) {
    onBrush_ = b;
    update();
}
void TDigit::SetOffBrush(const QBrush& b) {
    offBrush_ = b;
    update();
}

QPoint TDigit::MapPoint(int x0, int y0) const {
    const double sx = (width() - shift_) / 18.0;
    const double sy = height() / 30.0;
    return {RoundEven(x0 * sx - shift_ * (y0 / 30.0 - 1)), RoundEven(y0 * sy)};
}

void TDigit::paintEvent(QPaintEvent*) {
    QPainter p(this);
    for (int seg = brUp; seg <= brDown; ++seg) {
        const bool lit = bars_.Contains(static_cast<TBar>(seg));
        p.setPen(lit ? onPen_ : offPen_);
        p.setBrush(lit ? onBrush_ : offBrush_);
        QPolygon poly;
        for (const auto& pt : kSegments[seg])
            poly << MapPoint(pt[0], pt[1]);
        p.drawPolygon(poly);
    }
}

void TDigit::mouseMoveEvent(QMouseEvent* e) {
    // The digit answers mouse moves itself; nothing else (hints included) runs.
    if (OnMouseMove) {
        const QPoint pos = e->position().toPoint();
        OnMouseMove(this, e->modifiers(), static_cast<int16_t>(pos.x()),
                    static_cast<int16_t>(pos.y()));
    }
    e->accept();
}

void SetDisplayLook(TDigit& digit) {
    digit.SetShift(0);
    digit.SetOnBrush(QColor(0, 0, 0x80));  // clNavy
    // clMenu: the face of the menus in the running style.
    digit.SetOffBrush(QApplication::palette("QMenu").color(QPalette::Window));
    digit.SetOnPen(QPen(Qt::NoPen));
    digit.SetOffPen(QPen(Qt::NoPen));
}
