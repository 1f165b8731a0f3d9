/*
 * Shows rich text in a read-only QTextEdit: LoadRtf parses the bytes with ReadRtf into doc_, keeps
 * its plain text in plain_ and builds the Qt document through RtfToTextDocument, while bytes that
 * are not rich text are mapped one by one through code page 1251. Line counts and content height
 * are measured on a fully laid-out clone of the document. FrameLines walks the clone's frames
 * recursively, adding each block's line count and counting each table row as its tallest cell.
 */
#include "common/ui/RichView.h"

#include "common/ui/FocusMark.h"
#include "common/ui/RtfQt.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <memory>

namespace {

int BlockLines(const QTextBlock& block) {
    const QTextLayout* layout = block.layout();
    // A block without a layout, or one reporting zero lines, still counts as one line.
    return layout ? std::max(1, layout->lineCount()) : 1;
}

// Declared ahead because frames and tables nest inside each other: TableLines and FrameLines call
// each other.
int FrameLines(QTextFrame* frame);

int TableLines(QTextTable* table) {
    int total = 0;
    // e.g. a row whose cells hold 2 and 5 lines adds 5 to the total.
    for (int r = 0; r < table->rows(); ++r) {
        int tallest = 0;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c)
                continue;  // covered by a spanning cell
            int lines = 0;
            for (auto it = cell.begin(); !it.atEnd(); ++it) {
                if (QTextFrame* f = it.currentFrame())
                    lines += FrameLines(f);
                else
                    lines += BlockLines(it.currentBlock());
            }
            tallest = std::max(tallest, lines);
        }
        total += tallest;
    }
    return total;
}

int FrameLines(QTextFrame* frame) {
    if (auto* table = qobject_cast<QTextTable*>(frame))
        return TableLines(table);
    int lines = 0;
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* f = it.currentFrame())
            lines += FrameLines(f);
        else
            lines += BlockLines(it.currentBlock());
    }
    return lines;
}

}  // namespace

RichView::RichView(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // Taken from the font's actual pixel size, so DefaultFontHeight has a value before any
    // SetDefaultFontHeight call.
    fontHeight_ = QFontInfo(font()).pixelSize();
    // Read-only, it shows no caret: Tab would reach it unseen.
    FrameWhileFocused(*this);
}

void RichView::LoadRtf(std::string_view bytes) {
    // Cleared first, so when ReadRtf throws, doc_ and plain_ hold nothing of the previous content
    // either.
    Clear();
    if (!LooksLikeRtf(bytes)) {
        QString text;
        text.reserve(static_cast<qsizetype>(bytes.size()));
        // NUL bytes are dropped; every other byte becomes one character.
        for (char c : bytes)
            if (c != '\0')
                text.append(QChar(static_cast<char32_t>(RtfCodePageChar(1251, static_cast<uint8_t>(c)))));
        // plain_ keeps the CR LF pairs of the bytes; only the displayed copy turns them into LF.
        plain_ = text;
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        setPlainText(shown);
        return;
    }
    doc_ = ReadRtf(bytes);
    plain_ = RtfQString(doc_.PlainText());
    RtfToTextDocument(doc_, *document());
}

void RichView::Clear() {
    doc_ = RtfDocument();
    plain_.clear();
    clear();
}

void RichView::SetWordWrap(bool on) {
    setLineWrapMode(on ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

bool RichView::WordWrap() const {
    return lineWrapMode() != QTextEdit::NoWrap;
}

void RichView::SetDefaultFontHeight(int pixels) {
    fontHeight_ = pixels;
    QFont f = font();
    // Clamped to at least 1 pixel for the font, while fontHeight_ keeps the value passed.
    f.setPixelSize(std::max(1, pixels));
    setFont(f);
    document()->setDefaultFont(f);
}

std::unique_ptr<QTextDocument> RichView::LaidOutCopy(qreal width) {
    // The view lays out its own document lazily, only as far as it is scrolled; a copy
    // without a viewport is laid out whole.
    std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setDefaultFont(document()->defaultFont());
    copy->setDocumentMargin(document()->documentMargin());
    copy->setTextWidth(width);
    // Asking for the last block's rectangle makes the layout process every block up to it.
    copy->documentLayout()->blockBoundingRect(copy->lastBlock());
    return copy;
}

int RichView::LineCountAtWidth(qreal width) {
    const auto copy = LaidOutCopy(width);
    return FrameLines(copy->rootFrame());
}

int RichView::DisplayedLineCount() {
    // Width -1 turns wrapping off in the copy, so lines come only from explicit breaks.
    return LineCountAtWidth(WordWrap() ? viewport()->width() : -1);
}

int RichView::DocumentHeight() {
    const auto copy = LaidOutCopy(WordWrap() ? viewport()->width() : -1);
    // Rounded to the nearest pixel, e.g. 123.5 becomes 124.
    return static_cast<int>(copy->size().height() + 0.5);
}
