#pragma once
// The read-only rich edit of the question text, the information pane, explanation
// windows and report comments: loads rich text through the own reader, shows it,
// and answers the questions the forms ask of it (plain text, lines as displayed,
// height of the content).

#include "common/Rtf.h"

#include <QTextEdit>

#include <memory>
#include <string_view>

class RichView : public QTextEdit {
    Q_OBJECT
public:
    explicit RichView(QWidget* parent = nullptr);

    // Shows the bytes: rich text through ReadRtf; bytes that are not rich text are
    // shown as plain code-page-1251 text, as the control loads a plain stream.
    // Throws RtfError for rich text the reader refuses (the view is then empty).
    void LoadRtf(std::string_view bytes);
    void Clear();

    // The text as the control gives it: paragraphs separated by CR LF.
    QString PlainText() const { return plain_; }
    const RtfDocument& Document() const { return doc_; }

    void SetWordWrap(bool on);
    bool WordWrap() const;

    // Pixel height of the default font, used where the content sets no font of its own.
    void SetDefaultFontHeight(int pixels);
    int DefaultFontHeight() const { return fontHeight_; }

    // Lines as displayed at the current width (all lines of every paragraph after
    // wrapping; a table row counts as its tallest cell).
    int DisplayedLineCount();
    // The same at a given text width in pixels (negative: no wrapping).
    int LineCountAtWidth(qreal width);
    // Height of the laid-out content in pixels at the current width.
    int DocumentHeight();

private:
    std::unique_ptr<QTextDocument> LaidOutCopy(qreal width);

    RtfDocument doc_;
    QString plain_;
    int fontHeight_ = 0;
};
