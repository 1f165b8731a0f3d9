#pragma once
// Writes the document model as a Windows rich edit streams it out: code page 1251,
// Russian default language, a font table in the Cyrillic character set, Cyrillic
// letters as \'hh and the rest of Unicode as \uN. What is written here reads back
// through ReadRtf to the same model.

#include "common/Rtf.h"

#include <optional>
#include <string>
#include <string_view>

// The whole document, ending with "}" CR LF.
std::string WriteRtf(const RtfDocument& doc);
// What the control's stream-out gives for the same document: WriteRtf followed by
// the terminating zero byte, so that the last four bytes are "}" CR LF NUL.
std::string StreamOutRtf(const RtfDocument& doc);

// Splicing one streamed-out document into another. The header is everything up to
// the brace that closes the font table (the first "}" that brings the brace count
// from 2 back to 1, counting over all bytes but the last); the body is what follows
// it, less one "}" right after the header, up to and excluding the last 4 bytes.
// A piece without a font table has no header and an empty body.
std::string_view RtfSpliceHeader(std::string_view piece);
std::string_view RtfSpliceBody(std::string_view piece);

// Builds a document line by line the way text is typed into a rich edit: the
// formatting set before a line applies to it.
class RtfComposer {
public:
    RtfComposer();

    void SetFont(std::string_view face);  // UTF-8
    void SetSize(int points);
    void SetBold(bool on) { format_.bold = on; }
    void SetItalic(bool on) { format_.italic = on; }
    void SetUnderline(bool on) { format_.underline = on; }
    void SetColor(std::optional<RtfColor> color) { format_.color = color; }
    void SetAlign(RtfAlign align) { align_ = align; }
    const RtfCharFormat& Format() const { return format_; }

    // Text in the current format at the end of the current paragraph; CR LF, LF or a
    // lone CR in it end paragraphs.
    void AddText(std::string_view utf8);
    // AddText of the line, then the paragraph ends.
    void AddLine(std::string_view utf8);
    // Empties the document; the formatting stays.
    void Clear();

    // The document; a paragraph still open counts as the last one.
    RtfDocument Document() const;

private:
    void EndParagraph();

    RtfDocument doc_;
    RtfParagraph open_;
    RtfCharFormat format_;
    RtfAlign align_ = RtfAlign::Left;
};
