// The clock and counter digits of the testing window: their sizes and look.

#include "testing/ui/Digit.h"
#include "testing/ui/Main.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

const QColor kNavy(0, 0, 0x80);

QColor MenuColour() {
    return QApplication::palette("QMenu").color(QPalette::Window);
}

TEST(DigitLook, UprightNavyOnMenuColourWithoutOutlines) {
    TDigit d;
    SetDisplayLook(d);
    EXPECT_EQ(d.Shift(), 0);
    EXPECT_EQ(d.OnBrush().color(), kNavy);
    EXPECT_EQ(d.OffBrush().color(), MenuColour());
    EXPECT_EQ(d.OnPen().style(), Qt::NoPen);
    EXPECT_EQ(d.OffPen().style(), Qt::NoPen);
}

// Drawn at the window's sizes: a lit segment is navy, a dark one in the menu
// colour, and the top row is not moved right (no slant).
TEST(DigitLook, DrawnAtTheWindowSizes) {
    for (const QSize size : {kClockDigitSize, kCounterDigitSize}) {
        TDigit d;
        d.resize(size);
        SetDisplayLook(d);
        d.SetValue('1');  // right segments lit, the others dark
        QImage img(size, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        d.render(&img);
        const QPoint rightUp = d.MapPoint(15, 7);
        const QPoint leftUp = d.MapPoint(2, 7);
        EXPECT_EQ(img.pixelColor(rightUp), kNavy) << size.width();
        EXPECT_EQ(img.pixelColor(leftUp), MenuColour()) << size.width();
        EXPECT_EQ(d.MapPoint(3, 0).x(), d.MapPoint(3, 30).x()) << size.width();
    }
}

TEST(DigitLook, TheTestingWindowSizesItsClockAndCounters) {
    Tmf f;
    for (TDigit* d : {f.Digit1, f.Digit2, f.Digit3, f.Digit4, f.Digit5, f.Digit6}) {
        EXPECT_EQ(d->size(), QSize(13, 21)) << d->objectName().toStdString();
        EXPECT_EQ(d->Shift(), 0);
        EXPECT_EQ(d->OnBrush().color(), kNavy);
    }
    for (TDigit* d : {f.Digit7, f.Digit8, f.Digit9, f.Digit10, f.Digit11, f.Digit12}) {
        EXPECT_EQ(d->size(), QSize(14, 21)) << d->objectName().toStdString();
        EXPECT_EQ(d->Shift(), 0);
        EXPECT_EQ(d->OffPen().style(), Qt::NoPen);
    }
}

}  // namespace
