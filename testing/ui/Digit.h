#pragma once
// One seven-segment digit drawn as seven filled polygons, optionally slanted.

#include <QBrush>
#include <QPen>
#include <QPoint>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <functional>

enum TBar { brUp, brLeftUp, brRightUp, brMiddle, brLeftDown, brRightDown, brDown };

// A set of TBar, one bit per segment.
class TBars {
public:
    constexpr TBars() = default;
    constexpr TBars(std::initializer_list<TBar> bars) {
        for (TBar b : bars)
            bits_ |= Bit(b);
    }
    static constexpr TBars All() { return FromBits(0x7F); }
    static constexpr TBars FromBits(uint8_t bits) {
        TBars s;
        s.bits_ = bits & 0x7F;
        return s;
    }
    constexpr bool Contains(TBar b) const { return (bits_ & Bit(b)) != 0; }
    constexpr uint8_t Bits() const { return bits_; }
    constexpr bool operator==(const TBars&) const = default;

private:
    static constexpr uint8_t Bit(TBar b) { return static_cast<uint8_t>(1u << b); }
    uint8_t bits_ = 0;
};

class TDigit : public QWidget {
    Q_OBJECT
public:
    explicit TDigit(QWidget* parent = nullptr);

    TBars Bars() const { return bars_; }
    void SetBars(TBars bars);
    char Value() const { return value_; }
    void SetValue(char c);
    int Shift() const { return shift_; }
    void SetShift(int shift);

    const QPen& OnPen() const { return onPen_; }
    const QPen& OffPen() const { return offPen_; }
    const QBrush& OnBrush() const { return onBrush_; }
    const QBrush& OffBrush() const { return offBrush_; }
    void SetOnPen(const QPen& p);
    void SetOffPen(const QPen& p);
    void SetOnBrush(const QBrush& b);
    void SetOffBrush(const QBrush& b);

    // sender, modifiers, x, y
    std::function<void(TDigit*, Qt::KeyboardModifiers, int, int)> OnMouseMove;

    // The segments a character lights; false when it has no pattern.
    static bool Pattern(char c, TBars& bars);
    // Where a point of the 18 x 30 design grid is drawn at the present size.
    QPoint MapPoint(int x0, int y0) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    TBars bars_;
    char value_ = '\0';
    int shift_ = 2;
    QPen onPen_{QColor(0, 0, 0)};
    QPen offPen_{QColor(0x80, 0x80, 0x80)};
    QBrush onBrush_{QColor(0x80, 0x80, 0x80)};
    QBrush offBrush_{QColor(0xC0, 0xC0, 0xC0)};
};

// The testing window's remaining-time clock and question counters.
inline constexpr QSize kClockDigitSize{13, 21};
inline constexpr QSize kCounterDigitSize{14, 21};
// Their look: upright, navy lit segments, dark segments in the menu colour, no
// outlines.
void SetDisplayLook(TDigit& digit);
