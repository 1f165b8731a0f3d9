#include "common/ui/RtfQt.h"

#include <QImage>
#include <QPainter>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextTable>
#include <QUrl>

#include <algorithm>

namespace {

QTextCharFormat CharFormat(const RtfCharFormat& f) {
    QTextCharFormat c;
    if (!f.font.empty())
        c.setFontFamilies(QStringList{RtfQString(f.font)});
    c.setFontPointSize(f.halfPoints / 2.0);
    c.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
    c.setFontItalic(f.italic);
    c.setFontUnderline(f.underline);
    c.setFontStrikeOut(f.strike);
    c.setVerticalAlignment(f.vertical == RtfVAlign::Super ? QTextCharFormat::AlignSuperScript
                           : f.vertical == RtfVAlign::Sub ? QTextCharFormat::AlignSubScript
                                                          : QTextCharFormat::AlignNormal);
    if (f.color)
        c.setForeground(QColor(f.color->r, f.color->g, f.color->b));
    if (f.background)
        c.setBackground(QColor(f.background->r, f.background->g, f.background->b));
    return c;
}

QTextBlockFormat BlockFormat(const RtfParaFormat& p) {
    QTextBlockFormat b;
    switch (p.align) {
    case RtfAlign::Left: b.setAlignment(Qt::AlignLeft); break;
    case RtfAlign::Center: b.setAlignment(Qt::AlignHCenter); break;
    case RtfAlign::Right: b.setAlignment(Qt::AlignRight); break;
    case RtfAlign::Justify: b.setAlignment(Qt::AlignJustify); break;
    }
    b.setLeftMargin(RtfTwipsToPixels(p.leftIndent));
    b.setRightMargin(RtfTwipsToPixels(p.rightIndent));
    b.setTextIndent(RtfTwipsToPixels(p.firstIndent));
    b.setTopMargin(RtfTwipsToPixels(p.spaceBefore));
    b.setBottomMargin(RtfTwipsToPixels(p.spaceAfter));
    return b;
}

// Pictures larger than this on a side are drawn at this size: a hostile size must
// not become a huge image.
constexpr int kMaxPictureSide = 4000;

class Builder {
public:
    Builder(const RtfDocument& rtf, QTextDocument& doc) : rtf_(rtf), doc_(doc) {}

    void Run() {
        QTextCursor cursor(&doc_);
        cursor.beginEditBlock();
        bool fresh = true;  // the cursor's block has not been used yet
        for (const RtfBlock& b : rtf_.blocks) {
            if (const auto* p = std::get_if<RtfParagraph>(&b)) {
                Paragraph(cursor, *p, fresh);
                fresh = false;
            } else {
                Table(cursor, std::get<RtfTable>(b));
                fresh = true;
            }
        }
        cursor.endEditBlock();
    }

private:
    void Paragraph(QTextCursor& cursor, const RtfParagraph& p, bool fresh) {
        const QTextCharFormat first =
            p.runs.empty() ? QTextCharFormat() : CharFormat(p.runs.front().format);
        if (fresh) {
            cursor.setBlockFormat(BlockFormat(p.format));
            cursor.setBlockCharFormat(first);
        } else {
            cursor.insertBlock(BlockFormat(p.format), first);
        }
        for (const RtfRun& r : p.runs) {
            if (r.picture >= 0 && static_cast<size_t>(r.picture) < rtf_.pictures.size()) {
                Picture(cursor, r.picture, CharFormat(r.format));
                continue;
            }
            QString text = RtfQString(r.text);
            text.replace(QChar('\v'), QChar::LineSeparator);
            cursor.insertText(text, CharFormat(r.format));
        }
    }

    void Picture(QTextCursor& cursor, int index, const QTextCharFormat& around) {
        const RtfPicture& pic = rtf_.pictures[index];
        int w = static_cast<int>(RtfTwipsToPixels(pic.DisplayWidthTwips()) + 0.5);
        int h = static_cast<int>(RtfTwipsToPixels(pic.DisplayHeightTwips()) + 0.5);
        QImage image;
        if (pic.kind != RtfPicture::Kind::Placeholder)
            image.loadFromData(reinterpret_cast<const uchar*>(pic.data.data()),
                               static_cast<int>(std::min<size_t>(pic.data.size(), INT32_MAX)),
                               pic.kind == RtfPicture::Kind::Png ? "PNG" : "JPEG");
        if (w <= 0 || h <= 0) {
            w = image.isNull() ? 32 : image.width();
            h = image.isNull() ? 32 : image.height();
        }
        w = std::clamp(w, 1, kMaxPictureSide);
        h = std::clamp(h, 1, kMaxPictureSide);
        if (image.isNull()) {
            image = QImage(w, h, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setPen(QColor(128, 128, 128));
            painter.drawRect(0, 0, w - 1, h - 1);
        }
        const QString name = QStringLiteral("rtfpicture:%1").arg(index);
        doc_.addResource(QTextDocument::ImageResource, QUrl(name), image);
        QTextImageFormat f;
        f.merge(around);
        f.setName(name);
        f.setWidth(w);
        f.setHeight(h);
        cursor.insertImage(f);
    }

    void Table(QTextCursor& cursor, const RtfTable& t) {
        if (t.rows.empty())
            return;
        size_t columns = 1;
        for (const RtfRow& row : t.rows)
            columns = std::max(columns, row.cells.size());
        // Column widths from the first row that has them all.
        QList<QTextLength> widths;
        for (const RtfRow& row : t.rows) {
            if (row.cells.size() != columns)
                continue;
            int left = 0;
            for (const RtfCell& cell : row.cells) {
                const int right = std::max(cell.rightBoundary, left);
                widths.append(right > left
                                  ? QTextLength(QTextLength::FixedLength, RtfTwipsToPixels(right - left))
                                  : QTextLength());
                left = right;
            }
            break;
        }
        QTextTableFormat format;
        format.setBorder(1);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorderCollapse(true);
        format.setCellPadding(2);
        format.setCellSpacing(0);
        if (widths.size() == static_cast<int>(columns))
            format.setColumnWidthConstraints(widths);
        QTextTable* table = cursor.insertTable(static_cast<int>(t.rows.size()),
                                               static_cast<int>(columns), format);
        for (size_t r = 0; r < t.rows.size(); ++r) {
            const RtfRow& row = t.rows[r];
            for (size_t c = 0; c < row.cells.size(); ++c) {
                QTextCursor cell = table->cellAt(static_cast<int>(r), static_cast<int>(c))
                                       .firstCursorPosition();
                bool cellFresh = true;
                for (const RtfParagraph& p : row.cells[c].paragraphs) {
                    Paragraph(cell, p, cellFresh);
                    cellFresh = false;
                }
            }
        }
        cursor = table->lastCursorPosition();
        cursor.movePosition(QTextCursor::NextBlock);
    }

    const RtfDocument& rtf_;
    QTextDocument& doc_;
};

}  // namespace

QString RtfQString(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

void RtfToTextDocument(const RtfDocument& rtf, QTextDocument& target) {
    const bool undo = target.isUndoRedoEnabled();
    target.setUndoRedoEnabled(false);
    target.clear();
    Builder(rtf, target).Run();
    target.setUndoRedoEnabled(undo);
}
