// The picture button: pictures per state, sizes, and clicks.
#include "textbook/ui/ImageButton.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each state picture in these tests gets its own size and colour, so the button's size alone tells
// which picture it shows.
QPixmap Solid(int w, int h, Qt::GlobalColor c) {
    QPixmap p(w, h);
    p.fill(c);
    return p;
}

// The normal picture is 30x20 red, over is 31x21 green, down is 32x22 blue and up is 33x23 yellow.
// The second button at x=100 inside the 200x100 host gives a release point that lies off the first
// button.
struct Buttons {
    QWidget host;
    TImageButton* button = nullptr;
    TImageButton* other = nullptr;
    Buttons() {
        host.resize(200, 100);
        button = new TImageButton(&host);
        other = new TImageButton(&host);
        other->move(100, 0);
        button->SetBitmap(Solid(30, 20, Qt::red));
        button->SetBitmapOver(Solid(31, 21, Qt::green));
        button->SetBitmapDown(Solid(32, 22, Qt::blue));
        button->SetBitmapUp(Solid(33, 23, Qt::yellow));
    }
};

}  // namespace

// A button with no picture is 50x50, then takes the size of the picture it is given.
TEST(ImageButton, WithoutPicturesItIsFiftyPixelsSquare) {
    TImageButton b;
    EXPECT_EQ(b.size(), QSize(50, 50));
    b.SetBitmap(Solid(24, 16, Qt::red));
    EXPECT_EQ(b.size(), QSize(24, 16));
    EXPECT_EQ(b.CurrentPicture().size(), QSize(24, 16));
}

TEST(ImageButton, DisabledShowsItsDisabledPictureWhenItHasOne) {
    struct Case {
        bool withDisabled;
        QSize size;
    };
    // With a disabled picture, the 40x12 gray one is shown; without one, the normal 30x20 red
    // picture stands in.
    for (const Case& c : {Case{true, QSize(40, 12)}, Case{false, QSize(30, 20)}}) {
        Buttons b;
        if (c.withDisabled)
            b.button->SetBitmapDisabled(Solid(40, 12, Qt::gray));
        b.button->setEnabled(false);
        EXPECT_EQ(b.button->size(), c.size);
        // Grabbing paints the widget, so pixel (1,1) checks the colour actually drawn and not just
        // the stored picture.
        const QImage shown = b.button->grab().toImage();
        EXPECT_EQ(shown.pixelColor(1, 1), c.withDisabled ? QColor(Qt::gray) : QColor(Qt::red));
    }
}

// Pressing shows the 32x22 blue down picture; releasing over the button emits one click and
// switches to the 33x23 yellow up picture.
TEST(ImageButton, PressAndReleaseOverTheButtonClicksAndShowsTheReleasedPicture) {
    Buttons b;
    QSignalSpy clicked(b.button, &TImageButton::clicked);
    QTest::mousePress(b.button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(b.button->size(), QSize(32, 22));
    EXPECT_EQ(b.button->CurrentPicture().toImage().pixelColor(0, 0), QColor(Qt::blue));
    QTest::mouseRelease(b.button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(b.button->size(), QSize(33, 23));
    EXPECT_EQ(b.button->ReleasePicture().toImage().pixelColor(0, 0), QColor(Qt::yellow));
}

TEST(ImageButton, ReleaseOutsideShowsTheNormalPictureWithoutAClick) {
    Buttons b;
    QSignalSpy clicked(b.button, &TImageButton::clicked);
    QTest::mousePress(b.button, Qt::LeftButton, {}, QPoint(5, 5));
    // The point (150,5) lies beyond even the 33-pixel-wide picture, so the release counts as
    // outside: no click, and the 30x20 normal picture comes back.
    QTest::mouseRelease(b.button, Qt::LeftButton, {}, QPoint(150, 5));
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(b.button->size(), QSize(30, 20));
    EXPECT_EQ(b.button->ReleasePicture().toImage().pixelColor(0, 0), QColor(Qt::red));
}

TEST(ImageButton, DisabledButtonIgnoresTheMouse) {
    Buttons b;
    b.button->setEnabled(false);
    QSignalSpy clicked(b.button, &TImageButton::clicked);
    // Watching mouseDown as well as clicked shows that the disabled button ignores the press, not
    // just the click.
    QSignalSpy down(b.button, &TImageButton::mouseDown);
    QTest::mouseClick(b.button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(down.count(), 0);
}

TEST(ImageButton, RightButtonDoesNotPressIt) {
    Buttons b;
    QSignalSpy down(b.button, &TImageButton::mouseDown);
    QTest::mousePress(b.button, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(down.count(), 0);
    EXPECT_EQ(b.button->size(), QSize(30, 20));
}

TEST(ImageButton, HoverShowsTheOverPictureAndLeavingTheNormalOne) {
    Buttons b;
    QSignalSpy entered(b.button, &TImageButton::mouseEnter);
    QSignalSpy left(b.button, &TImageButton::mouseLeave);
    // The enter and leave events go straight to the button, so the test does not depend on where
    // the real cursor is.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(b.button, &enter);
    EXPECT_EQ(b.button->size(), QSize(31, 21));
    EXPECT_EQ(entered.count(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(b.button, &leave);
    EXPECT_EQ(b.button->size(), QSize(30, 20));
    EXPECT_EQ(left.count(), 1);
}
