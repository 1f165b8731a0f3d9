// Draws the viewer's own pictures: the tool-bar and panel button glyphs, the
// panel backgrounds, the logos and the help-page bitmaps. Run by
// make_pictures.sh; its outputs are kept beside it so that a build needs no
// painting step.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>

namespace {

enum Glyph { Back, Home, Forward, Content, Seek, Bookmark, Help, Tests };
const char* const kGlyphNames[8] = {"BACK", "HOME", "FORWARD", "CONTENT",
                                    "SEEK", "BOOKMARK", "HELP", "TESTS"};

// Draws one glyph into a square of side s at the origin.
void DrawGlyph(QPainter& p, Glyph g, double s, const QColor& ink) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(ink, s * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(ink);
    switch (g) {
        case Back:
        case Forward: {
            QPolygonF arrow{{0.15, 0.5}, {0.5, 0.18}, {0.5, 0.36}, {0.85, 0.36},
                            {0.85, 0.64}, {0.5, 0.64}, {0.5, 0.82}};
            for (auto& pt : arrow) {
                if (g == Forward)
                    pt.setX(1.0 - pt.x());
                pt *= s;
            }
            p.setPen(Qt::NoPen);
            p.drawPolygon(arrow);
            break;
        }
        case Home: {
            QPolygonF roof{{0.12, 0.5}, {0.5, 0.14}, {0.88, 0.5}};
            for (auto& pt : roof)
                pt *= s;
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(roof);
            p.setBrush(ink);
            p.setPen(Qt::NoPen);
            p.drawRect(QRectF(0.24 * s, 0.48 * s, 0.52 * s, 0.38 * s));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(0.43 * s, 0.62 * s, 0.14 * s, 0.24 * s));
            break;
        }
        case Content: {
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(0.18 * s, 0.12 * s, 0.64 * s, 0.76 * s), 0.05 * s, 0.05 * s);
            for (double y : {0.32, 0.5, 0.68})
                p.drawLine(QPointF(0.3 * s, y * s), QPointF(0.7 * s, y * s));
            break;
        }
        case Seek: {
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(0.42 * s, 0.42 * s), 0.22 * s, 0.22 * s);
            QPen thick(ink, s * 0.14, Qt::SolidLine, Qt::RoundCap);
            p.setPen(thick);
            p.drawLine(QPointF(0.58 * s, 0.58 * s), QPointF(0.84 * s, 0.84 * s));
            break;
        }
        case Bookmark: {
            QPolygonF ribbon{{0.28, 0.1}, {0.72, 0.1}, {0.72, 0.9}, {0.5, 0.7}, {0.28, 0.9}};
            for (auto& pt : ribbon)
                pt *= s;
            p.setPen(Qt::NoPen);
            p.drawPolygon(ribbon);
            break;
        }
        case Help: {
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(0.5 * s, 0.5 * s), 0.38 * s, 0.38 * s);
            QPainterPath q;
            q.moveTo(0.38 * s, 0.4 * s);
            q.cubicTo(0.38 * s, 0.22 * s, 0.64 * s, 0.22 * s, 0.63 * s, 0.39 * s);
            q.cubicTo(0.62 * s, 0.5 * s, 0.5 * s, 0.5 * s, 0.5 * s, 0.6 * s);
            p.drawPath(q);
            p.setBrush(ink);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(0.5 * s, 0.73 * s), 0.05 * s, 0.05 * s);
            break;
        }
        case Tests: {
            p.setBrush(Qt::NoBrush);
            for (int i = 0; i < 3; ++i) {
                const double y = (0.2 + 0.25 * i) * s;
                p.drawRect(QRectF(0.14 * s, y, 0.16 * s, 0.16 * s));
                p.drawLine(QPointF(0.42 * s, y + 0.08 * s), QPointF(0.86 * s, y + 0.08 * s));
            }
            QPen check(QColor(0xC0, 0x10, 0x10), s * 0.08, Qt::SolidLine, Qt::RoundCap,
                       Qt::RoundJoin);
            p.setPen(check);
            p.drawPolyline(QPolygonF{{0.12 * s, 0.27 * s}, {0.22 * s, 0.37 * s}, {0.36 * s, 0.13 * s}});
            break;
        }
    }
    p.restore();
}

bool Save(const QImage& img, const QString& name, const char* format) {
    if (!img.save(name, format)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
        return false;
    }
    return true;
}

struct PanelLook {
    QColor Light, Dark, Ink;
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) + "/" : QString();
    bool ok = true;

    // The standard tool bar's glyphs (also the help page's pictures of the
    // plain look), 24 x 24 on the button face.
    const QColor face(0xF0, 0xF0, 0xF0);
    for (int g = 0; g < 8; ++g) {
        QImage img(24, 24, QImage::Format_RGB32);
        img.fill(face);
        QPainter p(&img);
        p.translate(2, 2);
        DrawGlyph(p, Glyph(g), 20, QColor(0x20, 0x40, 0x80));
        p.end();
        ok &= Save(img, out + QString("tb_%1.bmp").arg(kGlyphNames[g]).toLower(), "BMP");
    }

    // The three image-button panels: a background strip and eight buttons each.
    const PanelLook looks[3] = {
        {QColor(0xBE, 0xC0, 0xDA), QColor(0x5E, 0x6E, 0xBB), QColor(0x1E, 0x24, 0x50)},
        {QColor(0xDC, 0xEE, 0xFA), QColor(0x86, 0xBC, 0xDC), QColor(0x0A, 0x40, 0x78)},
        {QColor(0xFF, 0xF5, 0xA6), QColor(0xFF, 0x88, 0x79), QColor(0x80, 0x20, 0x10)},
    };
    for (int panel = 0; panel < 3; ++panel) {
        const PanelLook& l = looks[panel];
        QImage bg(16, 52, QImage::Format_RGB32);
        QPainter bp(&bg);
        QLinearGradient grad(0, 0, 0, 52);
        grad.setColorAt(0, l.Light);
        grad.setColorAt(1, l.Dark);
        bp.fillRect(bg.rect(), grad);
        bp.end();
        ok &= Save(bg, out + QString("panel%1_bg.png").arg(panel + 4), "PNG");
        for (int g = 0; g < 8; ++g) {
            QImage img(44, 44, QImage::Format_RGB32);
            QPainter p(&img);
            QLinearGradient bgrad(0, 0, 0, 44);
            bgrad.setColorAt(0, l.Light);
            bgrad.setColorAt(1, l.Dark);
            p.fillRect(img.rect(), bgrad);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(l.Ink, 1.5));
            p.setBrush(QColor(255, 255, 255, 190));
            p.drawRoundedRect(QRectF(3, 3, 38, 38), 8, 8);
            p.translate(9, 9);
            DrawGlyph(p, Glyph(g), 26, l.Ink);
            p.end();
            ok &= Save(img, out + QString("panel%1_%2.png").arg(panel + 4).arg(kGlyphNames[g]).toLower(),
                       "PNG");
        }
    }

    // The logos: 53 x 45 for the tool bar and the panels, a larger one for the
    // About and Help pages, and frames of the small animated one.
    auto drawLogo = [](QPainter& p, double w, double h, double turn) {
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRectF(0, 0, w, h), Qt::white);
        const QPointF c(w / 2, h / 2);
        const double r = std::min(w, h) * 0.42;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1E, 0x4E, 0x9E));
        p.drawEllipse(c, r, r);
        p.setBrush(QColor(0xF2, 0xB2, 0x1C));
        p.drawPie(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), int(turn * 16), 90 * 16);
        p.setBrush(Qt::white);
        p.drawEllipse(c, r * 0.45, r * 0.45);
        p.setPen(QPen(QColor(0x1E, 0x4E, 0x9E), r * 0.16, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(r * 0.15, r * 0.15), c + QPointF(r * 0.55, r * 0.55));
    };
    {
        QImage img(53, 45, QImage::Format_RGB32);
        QPainter p(&img);
        drawLogo(p, 53, 45, 45);
        p.end();
        ok &= Save(img, out + "logom.bmp", "BMP");
    }
    {
        QImage img(160, 45, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        drawLogo(p, 53, 45, 45);
        p.setPen(QColor(0x1E, 0x4E, 0x9E));
        QFont f("DejaVu Sans", 14, QFont::Bold);
        p.setFont(f);
        p.drawText(QRectF(56, 0, 104, 45), Qt::AlignVCenter | Qt::AlignLeft, "Quorvel");
        p.end();
        ok &= Save(img, out + "logo.png", "PNG");
    }
    for (int frame = 0; frame < 8; ++frame) {
        QImage img(53, 45, QImage::Format_RGB32);
        QPainter p(&img);
        drawLogo(p, 53, 45, 45 * frame);
        p.end();
        ok &= Save(img, out + QString("logomovie_%1.png").arg(frame), "PNG");
    }
    // The testing module's about picture ("TESTER" of about.dll), 731 x 471:
    // the window lays its two caption lines over the pale band at y 300..370
    // between x 192 and 705, so nothing but the band's colour is drawn there.
    {
        QImage img(731, 471, QImage::Format_RGB32);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, 471);
        sky.setColorAt(0, QColor(0x1E, 0x4E, 0x9E));
        sky.setColorAt(0.55, QColor(0x6F, 0x9C, 0xD8));
        sky.setColorAt(1, QColor(0xE8, 0xF0, 0xFA));
        p.fillRect(img.rect(), sky);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 40));
        for (int i = 0; i < 6; ++i)
            p.drawEllipse(QPointF(620 - i * 40, 60 + i * 18), 180 - i * 22, 180 - i * 22);
        p.setBrush(QColor(0xF6, 0xF9, 0xFD));
        p.drawRoundedRect(QRectF(180, 296, 537, 74), 10, 10);
        p.save();
        p.translate(40, 40);
        QImage logo(150, 128, QImage::Format_ARGB32);
        logo.fill(Qt::transparent);
        QPainter lp(&logo);
        drawLogo(lp, 150, 128, 45);
        lp.end();
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(-6, -6, 162, 140), 14, 14);
        p.drawImage(0, 0, logo);
        p.restore();
        p.setPen(Qt::white);
        p.setFont(QFont("DejaVu Sans", 44, QFont::Bold));
        p.drawText(QRectF(220, 40, 490, 80), Qt::AlignLeft | Qt::AlignVCenter, "Quorvel");
        p.setFont(QFont("DejaVu Sans", 22));
        p.drawText(QRectF(222, 118, 490, 44), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Тестирование"));
        // A sheet of answers with ticks, under the caption band's left end.
        p.setPen(QPen(QColor(0x30, 0x40, 0x60), 2));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(48, 250, 104, 150), 6, 6);
        for (int row = 0; row < 4; ++row) {
            const double y = 276 + row * 32;
            p.setPen(QPen(QColor(0x30, 0x40, 0x60), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(62, y - 8, 16, 16));
            p.drawLine(QPointF(88, y), QPointF(138, y));
            if (row != 2) {
                p.setPen(QPen(QColor(0x28, 0x90, 0x40), 3.5, Qt::SolidLine, Qt::RoundCap,
                              Qt::RoundJoin));
                p.drawPolyline(QPolygonF{{64, y}, {69, y + 6}, {80, y - 10}});
            }
        }
        p.setPen(QColor(0x1E, 0x4E, 0x9E));
        p.setFont(QFont("DejaVu Sans", 9));
        p.drawText(QRectF(180, 420, 537, 30), Qt::AlignRight | Qt::AlignVCenter, "quorvel");
        p.end();
        ok &= Save(img, out + "tester.png", "PNG");
    }
    return ok ? 0 : 1;
}
