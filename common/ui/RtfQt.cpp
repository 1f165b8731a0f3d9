/*
 * Converts an RtfDocument into a QTextDocument: RtfToTextDocument clears the target and runs a
 * Builder with undo off, then restores the undo setting. Builder walks the blocks with one cursor,
 * mapping character and paragraph formats onto Qt formats, adding pictures as image resources, and
 * inserting tables as QTextTables, or as tab-separated lines when they are too wide or too large.
 * One pixel budget per conversion caps the decoded picture and placeholder pixels the document
 * holds.
 */
#include "common/ui/RtfQt.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QSet>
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
    // An empty font name leaves the family unset, so the document's default font applies.
    if (!f.font.empty())
        c.setFontFamilies(QStringList{RtfQString(f.font)});
    // Below a point Qt rounds sizes to zero and complains; nothing that small is legible.
    c.setFontPointSize(std::max(f.halfPoints / 2.0, 1.0));
    c.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
    c.setFontItalic(f.italic);
    c.setFontUnderline(f.underline);
    c.setFontStrikeOut(f.strike);
    c.setVerticalAlignment(f.vertical == RtfVAlign::Super ? QTextCharFormat::AlignSuperScript
                           : f.vertical == RtfVAlign::Sub ? QTextCharFormat::AlignSubScript
                                                          : QTextCharFormat::AlignNormal);
    // Without a color the run keeps the document's default foreground or background.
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
    // Indents and spacing come in twips and are converted to pixels; firstIndent becomes the
    // first-line text indent.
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
// Pixels of decoded pictures and boxes one document may hold in memory.
constexpr qint64 kPixelBudget = qint64(64) << 20;
// A rich edit table has at most 63 cells a row.
constexpr size_t kMaxColumns = 63;
// Upper bound on rows times columns laid out as a real table.
constexpr size_t kMaxCells = 100000;

class Builder {
public:
    Builder(const RtfDocument& rtf, QTextDocument& doc) : rtf_(rtf), doc_(doc) {}

    void Run() {
        QTextCursor cursor(&doc_);
        cursor.beginEditBlock();
        // The new document already holds one empty block; the first paragraph takes it over
        // instead of leaving a blank line above.
        bool fresh = true;  // the cursor's block has not been used yet
        for (const RtfBlock& b : rtf_.blocks) {
            if (const auto* p = std::get_if<RtfParagraph>(&b)) {
                Paragraph(cursor, *p, fresh);
                fresh = false;
            } else {
                // Table updates fresh itself through the reference, since after a QTextTable the
                // cursor sits in an empty block the next paragraph can reuse.
                Table(cursor, std::get<RtfTable>(b), fresh);
            }
        }
        cursor.endEditBlock();
    }

private:
    void Paragraph(QTextCursor& cursor, const RtfParagraph& p, bool fresh) {
        // The first run's format becomes the block's char format, so the block's height follows
        // that font even before any text.
        const QTextCharFormat first =
            p.runs.empty() ? QTextCharFormat() : CharFormat(p.runs.front().format);
        if (fresh) {
            cursor.setBlockFormat(BlockFormat(p.format));
            cursor.setBlockCharFormat(first);
        } else {
            cursor.insertBlock(BlockFormat(p.format), first);
        }
        for (const RtfRun& r : p.runs) {
            // A picture index outside the document's pictures is not drawn; the run's text is
            // inserted instead.
            if (r.picture >= 0 && static_cast<size_t>(r.picture) < rtf_.pictures.size()) {
                Picture(cursor, r.picture, CharFormat(r.format));
                continue;
            }
            QString text = RtfQString(r.text);
            // '\v' marks a line break inside the paragraph and becomes Qt's line separator.
            text.replace(QChar('\v'), QChar::LineSeparator);
            cursor.insertText(text, CharFormat(r.format));
        }
    }

    // Decodes a picture of the given format when its size fits the pixel budget.
    QImage Decode(const RtfPicture& pic, const char* format) {
        // fromRawData wraps pic.data without copying, capped at INT32_MAX bytes.
        QByteArray bytes = QByteArray::fromRawData(
            pic.data.data(), static_cast<qsizetype>(std::min<size_t>(pic.data.size(), INT32_MAX)));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        // size() reads only the header, so an oversized picture is refused before its pixels are
        // decoded: 10000 x 10000 is 100000000 pixels, above the 67108864 budget.
        const QSize size = reader.size();
        const qint64 pixels = qint64(size.width()) * size.height();
        if (!size.isValid() || pixels > budget_)
            return {};
        QImage image = reader.read();
        // Only a successful decode spends the budget.
        if (!image.isNull())
            budget_ -= pixels;
        return image;
    }

    // The picture's image: its own bytes decoded while the pixel budget lasts, else
    // a framed box (shared between boxes of one size; one small scaled box once the
    // budget is spent).
    QString PictureImage(const RtfPicture& pic, int index, int& w, int& h) {
        QImage image;
        if (pic.kind != RtfPicture::Kind::Placeholder) {
            image = Decode(pic, pic.kind == RtfPicture::Kind::Png ? "PNG" : "JPEG");
            // Some writers label one kind as the other.
            if (image.isNull())
                image = Decode(pic, pic.kind == RtfPicture::Kind::Png ? "JPEG" : "PNG");
        }
        // Without a display size the image's own size is used, or 32 x 32 for a box.
        if (w <= 0 || h <= 0) {
            w = image.isNull() ? 32 : image.width();
            h = image.isNull() ? 32 : image.height();
        }
        // e.g. a declared 100000 x 5 becomes 4000 x 5; this bounds the displayed size, while a
        // decoded image keeps its own pixels.
        w = std::clamp(w, 1, kMaxPictureSide);
        h = std::clamp(h, 1, kMaxPictureSide);
        if (!image.isNull()) {
            // Named by picture index, so each decoded picture is its own resource.
            const QString name = QStringLiteral("rtfpicture:%1").arg(index);
            doc_.addResource(QTextDocument::ImageResource, QUrl(name), image);
            return name;
        }
        QSize boxSize(w, h);
        // A box that would overdraw the budget is replaced by a 16 x 16 one, which the image
        // format later scales to w x h.
        if (qint64(w) * h > budget_)
            boxSize = QSize(16, 16);
        // The name carries the box size, e.g. "rtfbox:32x32", so boxes of one size share one image
        // and one charge against the budget.
        const QString name = QStringLiteral("rtfbox:%1x%2").arg(boxSize.width()).arg(boxSize.height());
        if (!boxes_.contains(name)) {
            boxes_.insert(name);
            budget_ -= qint64(boxSize.width()) * boxSize.height();
            QImage box(boxSize, QImage::Format_RGB32);
            box.fill(Qt::white);
            QPainter painter(&box);
            painter.setPen(QColor(128, 128, 128));
            painter.drawRect(0, 0, boxSize.width() - 1, boxSize.height() - 1);
            painter.end();
            doc_.addResource(QTextDocument::ImageResource, QUrl(name), box);
        }
        return name;
    }

    void Picture(QTextCursor& cursor, int index, const QTextCharFormat& around) {
        const RtfPicture& pic = rtf_.pictures[index];
        // Display size in twips rounded to whole pixels; zero or negative sizes leave the choice
        // to PictureImage.
        int w = static_cast<int>(RtfTwipsToPixels(pic.DisplayWidthTwips()) + 0.5);
        int h = static_cast<int>(RtfTwipsToPixels(pic.DisplayHeightTwips()) + 0.5);
        const QString name = PictureImage(pic, index, w, h);
        QTextImageFormat f;
        // The surrounding run's character format carries over onto the image.
        f.merge(around);
        f.setName(name);
        f.setWidth(w);
        f.setHeight(h);
        cursor.insertImage(f);
    }

    // A table wider than a rich edit allows, or too big to lay out, is shown as
    // lines: one paragraph a row, cells separated by tabs.
    void TableAsLines(QTextCursor& cursor, const RtfTable& t, bool& fresh) {
        for (const RtfRow& row : t.rows) {
            RtfParagraph line;
            for (size_t c = 0; c < row.cells.size(); ++c) {
                // e.g. cells A and B, where B has two paragraphs, become "A", tab, "B1", "\v",
                // "B2" in one paragraph.
                if (c) {
                    RtfRun tab;
                    tab.text = "\t";
                    line.runs.push_back(tab);
                }
                for (size_t p = 0; p < row.cells[c].paragraphs.size(); ++p) {
                    const RtfParagraph& para = row.cells[c].paragraphs[p];
                    // The line takes the paragraph format of the first cell's first paragraph.
                    if (c == 0 && p == 0)
                        line.format = para.format;
                    if (p) {
                        RtfRun br;
                        br.text = "\v";
                        line.runs.push_back(br);
                    }
                    line.runs.insert(line.runs.end(), para.runs.begin(), para.runs.end());
                }
            }
            Paragraph(cursor, line, fresh);
            fresh = false;
        }
    }

    void Table(QTextCursor& cursor, const RtfTable& t, bool& fresh) {
        if (t.rows.empty())
            return;
        // The widest row sets the column count, at least 1; shorter rows leave their trailing
        // cells empty.
        size_t columns = 1;
        for (const RtfRow& row : t.rows)
            columns = std::max(columns, row.cells.size());
        // e.g. a row of 70 cells, or 2000 rows of 60 cells (120000 cells), falls back to lines.
        if (columns > kMaxColumns || t.rows.size() * columns > kMaxCells) {
            TableAsLines(cursor, t, fresh);
            return;
        }
        // After the table the cursor lands in the empty block that follows it, so the next
        // paragraph reuses that block.
        fresh = true;
        // Column widths from the first row that has them all.
        QList<QTextLength> widths;
        for (const RtfRow& row : t.rows) {
            if (row.cells.size() != columns)
                continue;
            int left = 0;
            for (const RtfCell& cell : row.cells) {
                // rightBoundary is a cell's right edge in twips; each width is the gap from the
                // previous edge, e.g. edges 1440 and 4320 give 1440 and 2880 twips. An edge not
                // beyond the previous one gives an unconstrained width.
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
        // widths is short of the column count only when no row has that many cells, i.e. when
        // every row is empty.
        if (widths.size() == static_cast<int>(columns))
            format.setColumnWidthConstraints(widths);
        QTextTable* table = cursor.insertTable(static_cast<int>(t.rows.size()),
                                               static_cast<int>(columns), format);
        for (size_t r = 0; r < t.rows.size(); ++r) {
            const RtfRow& row = t.rows[r];
            for (size_t c = 0; c < row.cells.size(); ++c) {
                QTextCursor cell = table->cellAt(static_cast<int>(r), static_cast<int>(c))
                                       .firstCursorPosition();
                // Each new cell already holds one empty block, which its first paragraph takes
                // over.
                bool cellFresh = true;
                for (const RtfParagraph& p : row.cells[c].paragraphs) {
                    Paragraph(cell, p, cellFresh);
                    cellFresh = false;
                }
            }
        }
        // Moves the outer cursor past the table into the block after it.
        cursor = table->lastCursorPosition();
        cursor.movePosition(QTextCursor::NextBlock);
    }

    const RtfDocument& rtf_;
    QTextDocument& doc_;
    qint64 budget_ = kPixelBudget;
    QSet<QString> boxes_;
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
