/*
 * Widget tests for the sign-in controls: the seven-segment TDigit, the TSelButton, the information
 * panel and bar, and the themed group box, tab sheet and tool bar. Each test drives a widget
 * through its setters, Qt events or QTest input, then checks its state or pixels in a grab.
 * SetUseThemesOverride switches between the styled and classic looks and is reset to std::nullopt
 * afterwards, so later tests see the default. SaveShot writes PNGs only when SIGNIN_PNG_DIR is
 * set.
 */
#include "common/ui/Themed.h"
#include "platform/Themes.h"
#include "testing/ui/ButtonComps.h"
#include "testing/ui/Digit.h"
#include "testing/ui/XPInformationBar.h"
#include "testing/ui/XPInformationPanel.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

void SaveShot(QWidget* w, const char* name) {
    const QByteArray dir = qgetenv("SIGNIN_PNG_DIR");
    if (!dir.isEmpty())
        w->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// Converting to RGB32 lets pixelColor be compared with plain opaque QColor values whatever format
// the grab produced.
QImage Grab(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// A pixel well inside each segment of an 18 x 30 digit drawn without slant.
constexpr int kInside[7][2] = {{8, 2}, {2, 8}, {15, 8}, {8, 14}, {2, 21}, {15, 21}, {8, 27}};

}  // namespace

TEST(Digit, DigitsLightTheirSegments) {
    // brUp, brLeftUp, brRightUp, brMiddle, brLeftDown, brRightDown, brDown
    const char* lit[10] = {"1110111", "0010010", "1011101", "1011011", "0111010",
                           "1101011", "1101111", "1010010", "1111111", "1111011"};
    TDigit d;
    d.SetShift(0);
    // With no pens, each segment's colour comes from its brush alone, so the sample pixels are
    // exactly the on or off brush colour.
    d.SetOnPen(QPen(Qt::NoPen));
    d.SetOffPen(QPen(Qt::NoPen));
    d.SetOnBrush(QColor(0, 0, 0x80));
    d.SetOffBrush(QColor(0xC0, 0xC0, 0xC0));
    for (int n = 0; n <= 9; ++n) {
        const char c = static_cast<char>('0' + n);
        SCOPED_TRACE(c);
        d.SetValue(c);
        EXPECT_EQ(d.Value(), c);
        const QImage img = Grab(&d);
        for (int s = 0; s < 7; ++s) {
            const bool on = lit[n][s] == '1';
            EXPECT_EQ(d.Bars().Contains(static_cast<TBar>(s)), on) << "segment " << s;
            EXPECT_EQ(img.pixelColor(kInside[s][0], kInside[s][1]),
                      on ? QColor(0, 0, 0x80) : QColor(0xC0, 0xC0, 0xC0))
                << "segment " << s;
        }
    }
    d.resize(54, 90);
    d.SetValue('8');
    SaveShot(&d, "digit_8");
}

// A character with no pattern leaves the segments as they were but clears Value to '\0'. Setting
// bars directly also clears Value. A space lights no segment.
TEST(Digit, UnknownCharacterKeepsTheSegments) {
    TDigit d;
    d.SetValue('8');
    EXPECT_EQ(d.Bars(), TBars::All());
    d.SetValue('G');
    EXPECT_EQ(d.Bars(), TBars::All());
    EXPECT_EQ(d.Value(), '\0');
    d.SetValue('-');
    EXPECT_EQ(d.Bars(), (TBars{brMiddle}));
    d.SetBars({brUp});
    EXPECT_EQ(d.Value(), '\0');
    d.SetValue(' ');
    EXPECT_EQ(d.Bars(), TBars{});
}

TEST(Digit, SlantMovesTheTopOnly) {
    // On the top row, x 3 moves to 5 but x 14 stays at 14, so the slant is not a uniform offset.
    // The bottom row is not moved at all.
    TDigit d;  // 18 x 30, Shift 2
    EXPECT_EQ(d.MapPoint(3, 0), QPoint(5, 0));
    EXPECT_EQ(d.MapPoint(14, 0), QPoint(14, 0));
    EXPECT_EQ(d.MapPoint(3, 29), QPoint(3, 29));
    d.SetShift(0);
    for (int x = 0; x <= 17; ++x)
        EXPECT_EQ(d.MapPoint(x, 15), QPoint(x, 15));
    // The clock's 13 x 21 digits scale the grid.
    d.resize(13, 21);
    // With Shift 0, the grid corner (17, 29) lands on the widget's last pixel (12, 20) at 13 × 21.
    EXPECT_EQ(d.MapPoint(17, 29), QPoint(12, 20));
}

TEST(Digit, MouseMoveReachesTheHandler) {
    TDigit d;
    d.show();
    QPoint seen(-1, -1);
    // The handler gets the sender and the position in the digit's own coordinates.
    d.OnMouseMove = [&](TDigit* sender, Qt::KeyboardModifiers, int x, int y) {
        EXPECT_EQ(sender, &d);
        seen = {x, y};
    };
    QTest::mouseMove(&d, QPoint(4, 7));
    EXPECT_EQ(seen, QPoint(4, 7));
}

TEST(SelButton, LooksAndEvents) {
    QWidget host;
    auto* b = new TSelButton(&host);
    b->setObjectName("SB1");
    // Re-parenting after the object name is set makes the caption take that name.
    b->setParent(nullptr);
    b->setParent(&host);
    EXPECT_EQ(b->Caption(), "SB1");  // a button given a parent shows its name
    b->SetCaption("...");
    host.show();
    int clicks = 0, downs = 0, ups = 0;
    b->OnClick = [&](TSelButton*) { ++clicks; };
    b->OnMouseDown = [&](TSelButton*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        ++downs;
    };
    b->OnMouseUp = [&](TSelButton*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++ups; };

    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(b->Look(), TSelButton::TLook::Pressed);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(3, 3));
    // Release with the pointer still over the button leaves it in Hover, and one click, one down
    // and one up are reported.
    EXPECT_EQ(b->Look(), TSelButton::TLook::Hover);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);

    // Right button: nothing.
    QTest::mouseClick(b, Qt::RightButton, {}, QPoint(3, 3));
    EXPECT_EQ(clicks + downs + ups, 3);

    // While disabled, Leave resets the look to Normal, and Enter and presses leave it there, with
    // no events fired.
    b->SetEnabled(false);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(b, &leave);
    EXPECT_EQ(b->Look(), TSelButton::TLook::Normal);
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QCoreApplication::sendEvent(b, &enter);
    EXPECT_EQ(b->Look(), TSelButton::TLook::Normal);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(b->Look(), TSelButton::TLook::Normal);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(clicks + downs + ups, 3);
}

TEST(SelButton, PressedCaptionMovesByAlignment) {
    TSelButton b;
    b.SetCaption("Abc");
    using A = TSelButton::TAlignment;
    using L = TSelButton::TLook;
    struct Case {
        A align;
        int dx;
    };
    // A pressed caption moves one pixel down and one pixel toward the inside: right for left and
    // centre alignment, left for right alignment. Hover draws the caption where Normal does.
    for (const Case& c : {Case{A::taLeftJustify, 1}, Case{A::taCenter, 1},
                          Case{A::taRightJustify, -1}}) {
        b.SetAlignment(c.align);
        const QPoint n = b.CaptionPos(L::Normal);
        EXPECT_EQ(b.CaptionPos(L::Pressed), n + QPoint(c.dx, 1));
        EXPECT_EQ(b.CaptionPos(L::Hover), n);
    }
    b.SetAlignment(A::taLeftJustify);
    EXPECT_EQ(b.CaptionPos(L::Normal).x(), 5);
}

TEST(SelButton, FrameAndBackgroundArePainted) {
    TSelButton b;
    b.resize(24, 21);
    b.SetCaption("");
    b.SetColor(QColor(10, 20, 30));
    b.SetColorBorder(QColor(200, 0, 0));
    // With a border width of 2, columns 0–1 and the last rows are the border colour; the empty
    // caption keeps text off the centre pixel.
    b.SetBorderWidth(2);
    const QImage img = Grab(&b);
    EXPECT_EQ(img.pixelColor(0, 0), QColor(200, 0, 0));
    EXPECT_EQ(img.pixelColor(1, 10), QColor(200, 0, 0));
    EXPECT_EQ(img.pixelColor(23, 20), QColor(200, 0, 0));
    EXPECT_EQ(img.pixelColor(12, 10), QColor(10, 20, 30));
    b.SetCaption("X");
    b.SetBorderWidth(1);
    b.SetAlignment(TSelButton::TAlignment::taCenter);
    SaveShot(&b, "selbutton");
}

TEST(InformationPanel, HeaderProperties) {
    TXPInformationPanel p;
    p.SetHeaderCaption(QStringLiteral("Параметры теста"));
    EXPECT_EQ(p.HeaderCaption(), QStringLiteral("Параметры теста"));
    // The header label shows the caption with one leading space.
    EXPECT_EQ(p.HeaderLabel()->text(), QStringLiteral(" Параметры теста"));
    p.SetHeaderHeight(24);
    // The label's y is a quarter of the header height: 24 → 6, 40 → 10.
    EXPECT_EQ(p.HeaderLabel()->y(), 6);
    p.SetHeaderHeight(40);
    EXPECT_EQ(p.HeaderLabel()->y(), 10);
    EXPECT_EQ(p.HeaderHeight(), 40);
    p.SetHeaderVisible(false);
    EXPECT_FALSE(p.HeaderVisible());
}

TEST(InformationPanel, BlendRunsFromStartToEnd) {
    const QColor a(0, 100, 200), b(100, 0, 50);
    // Step 0 gives the start colour and step count − 1 gives the end. A step past the end stays at
    // the end colour.
    EXPECT_EQ(TXPInformationPanel::Blend(a, b, 0, 110), a);
    EXPECT_EQ(TXPInformationPanel::Blend(a, b, 109, 110), b);
    // 54 * 100 / 109 = 49.54 -> 50
    EXPECT_EQ(TXPInformationPanel::Blend(a, b, 54, 110).red(), 50);
    EXPECT_EQ(TXPInformationPanel::Blend(a, b, 110, 110), b);
}

TEST(InformationPanel, HeaderCornersAndGradientArePainted) {
    TXPInformationPanel p;
    p.resize(223, 151);
    p.SetHeaderCaption(QStringLiteral("Тест"));
    p.SetHeaderStartColor(QColor(255, 255, 255));
    p.SetHeaderEndColor(QColor(0, 0, 255));
    p.SetHeaderBackgroundColor(QColor(255, 0, 0));
    const QImage img = Grab(&p);
    const int w = p.width();
    // The corner pixels and the right edge show the header background, so the header's corners are
    // cut off.
    EXPECT_EQ(img.pixelColor(0, 0), QColor(255, 0, 0));        // cut-off corner
    EXPECT_EQ(img.pixelColor(0, 2), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(1, 1), QColor(255, 255, 255));    // start colour
    EXPECT_EQ(img.pixelColor(w - 1, 2), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(w - 2, 2), QColor(0, 0, 255));    // end colour
    EXPECT_EQ(img.pixelColor(w - 4, 20), QColor(0, 0, 255));   // gradient's last column
    // The gradient spans 110 columns, from w − 113 to w − 4, matching Blend's step count of 110;
    // its first column is the start colour.
    EXPECT_EQ(img.pixelColor(w - 3 - 110, 20), QColor(255, 255, 255));
    SaveShot(&p, "information_panel");
}

TEST(InformationBar, HeaderProperties) {
    TXPInformationBar bar;
    EXPECT_EQ(bar.HeaderCaption(), "Header");
    EXPECT_EQ(bar.HeaderHeight(), 22);
    bar.SetHeaderCaption(QStringLiteral("Сведения"));
    bar.SetHeaderHeight(30);
    // The content area starts on the row right below the header.
    EXPECT_EQ(bar.ContentRect().top(), bar.Header()->geometry().bottom() + 1);
    EXPECT_EQ(bar.Header()->height(), 30);
    SaveShot(&bar, "information_bar");
}

TEST(ThemedGroupBox, ReEnablingRestoresOnlyThePreviouslyEnabledChildren) {
    TXPGroupBox box(QStringLiteral("Группа"));
    auto* on = new QLineEdit(&box);
    auto* off = new QLineEdit(&box);
    off->setEnabled(false);
    box.setEnabled(false);
    EXPECT_FALSE(on->isEnabled());
    // Enabling the box again restores only the children that were enabled before it was disabled;
    // off stays disabled.
    box.setEnabled(true);
    EXPECT_TRUE(on->isEnabled());
    EXPECT_FALSE(off->isEnabled());
}

TEST(ThemedGroupBox, CaptionGapOnlyWithACaption) {
    TXPGroupBox box;
    box.resize(120, 60);
    EXPECT_EQ(box.CaptionRect().width(), 0);
    box.setTitle("Ab");
    EXPECT_EQ(box.CaptionRect().left(), 7);
    // The caption gap starts 7 pixels in and is the text width plus 2. In right-to-left layout it
    // is mirrored, so its right edge is 120 − 7 − 1, since a QRect's right is inclusive.
    EXPECT_EQ(box.CaptionRect().width(), box.fontMetrics().horizontalAdvance("Ab") + 2);
    box.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(box.CaptionRect().right(), 120 - 7 - 1);
    box.setLayoutDirection(Qt::LeftToRight);
    SaveShot(&box, "groupbox");
}

// The frame's top line is broken exactly where the caption sits, in the
// styled and in the classic look.
TEST(ThemedGroupBox, FrameLeavesAGapForTheCaption) {
    for (bool themed : {true, false}) {
        SCOPED_TRACE(themed);
        SetUseThemesOverride(themed);
        TXPGroupBox box;
        box.resize(120, 60);
        // The classic look draws the frame's top line one pixel below FrameRect's top.
        const int y = box.FrameRect().top() + (themed ? 0 : 1);
        const QColor back = box.palette().color(QPalette::Window);
        const QImage plain = Grab(&box);
        EXPECT_NE(plain.pixelColor(9, y), back);  // unbroken without a caption
        box.setTitle("Ab");
        const QImage titled = Grab(&box);
        const int inGap = box.CaptionRect().left() + 1;
        // Four pixels past the caption the line must be unchanged by the title and still differ
        // from the background.
        const int pastGap = box.CaptionRect().right() + 4;
        EXPECT_NE(titled.pixelColor(inGap, y), plain.pixelColor(inGap, y));
        EXPECT_EQ(titled.pixelColor(pastGap, y), plain.pixelColor(pastGap, y));
        EXPECT_NE(titled.pixelColor(pastGap, y), back);
        if (!themed)
            SaveShot(&box, "groupbox_classic");
    }
    SetUseThemesOverride(std::nullopt);
}

TEST(ThemedTabSheet, BodyTextureShowsThePaneOnlyWithAStyledLook) {
    TXPTabSheet sheet;
    sheet.resize(80, 60);
    const QColor plain = sheet.palette().color(QPalette::Window);
    struct Case {
        bool themed, texture, pane;
    };
    // The pane colour shows at the centre only when the look is styled and the body texture is on.
    for (const Case& c : {Case{true, true, true}, Case{true, false, false},
                          Case{false, true, false}}) {
        SCOPED_TRACE(std::to_string(c.themed) + std::to_string(c.texture));
        SetUseThemesOverride(c.themed);
        sheet.SetBodyTexture(c.texture);
        EXPECT_EQ(Grab(&sheet).pixelColor(40, 30) != plain, c.pane);
    }
    SetUseThemesOverride(std::nullopt);
}

TEST(ThemedToolBar, ClickNeedsPressAndReleaseOnOneButton) {
    TXPToolBar bar;
    QAction* a = bar.addAction("A");
    QAction* b = bar.addAction("B");
    bar.show();
    auto* ba = qobject_cast<QToolButton*>(bar.widgetForAction(a));
    auto* bb = qobject_cast<QToolButton*>(bar.widgetForAction(b));
    ASSERT_TRUE(ba && bb);
    EXPECT_EQ(bar.PressedButton(), nullptr);
    int clicksA = 0, clicksB = 0;
    QObject::connect(a, &QAction::triggered, [&] { ++clicksA; });
    QObject::connect(b, &QAction::triggered, [&] { ++clicksB; });

    QTest::mousePress(ba, Qt::LeftButton);
    EXPECT_EQ(bar.PressedButton(), ba);
    // Released over the other button: the press left the first one.
    QTest::mouseRelease(ba, Qt::LeftButton, {}, ba->mapFrom(&bar, bb->geometry().center()));
    EXPECT_EQ(clicksA + clicksB, 0);

    QTest::mouseClick(bb, Qt::LeftButton);
    // PressedButton still reports B after the click, and only B's action fired.
    EXPECT_EQ(bar.PressedButton(), bb);
    EXPECT_EQ(clicksB, 1);
    EXPECT_EQ(clicksA, 0);
}
