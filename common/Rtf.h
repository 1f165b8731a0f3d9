#pragma once
// Rich text as the rich-edit control holds it: a small document model, an RTF reader
// into it and plain-text extraction. No toolkit here; the Qt adapter lives in common/ui.
//
// Text in the model is UTF-8 (RTF may carry \uN characters that have no place in
// code page 1251). Plain text follows what the control returns for its window text:
// - paragraphs are separated by CR LF; the paragraph mark that ends the stream is the
//   control's own end mark, so "a\par}" gives "a" and "a\par\par}" gives "a" CR LF;
// - a line break (\line) inside a paragraph gives CR LF as well;
// - a table row gives its cell texts joined by TAB, rows separated by CR LF like
//   paragraphs (paragraphs inside one cell are joined by CR LF);
// - a picture contributes nothing.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The bytes are not rich text, or not rich text this reader can hold safely.
class RtfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RtfColor {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const RtfColor&) const = default;
};

enum class RtfVAlign : uint8_t { Normal, Super, Sub };
enum class RtfAlign : uint8_t { Left, Center, Right, Justify };

struct RtfCharFormat {
    std::string font;                 // face name, UTF-8; "" = the document's default
    int halfPoints = 24;              // \fs
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    RtfVAlign vertical = RtfVAlign::Normal;
    std::optional<RtfColor> color;       // none = automatic (window text)
    std::optional<RtfColor> background;  // none = transparent
    bool operator==(const RtfCharFormat&) const = default;
};

struct RtfParaFormat {
    RtfAlign align = RtfAlign::Left;
    int leftIndent = 0;   // twips
    int rightIndent = 0;  // twips
    int firstIndent = 0;  // twips, relative to the left indent
    int spaceBefore = 0;  // twips
    int spaceAfter = 0;   // twips
    bool operator==(const RtfParaFormat&) const = default;
};

struct RtfPicture {
    // Png and Jpeg keep their bytes; every other kind (metafiles, bitmaps) is kept
    // as a box of its size only.
    enum class Kind : uint8_t { Png, Jpeg, Placeholder };
    Kind kind = Kind::Placeholder;
    std::string data;
    int picw = 0, pich = 0;          // pixels for PNG/JPEG, 0.01 mm for metafiles
    int picwgoal = 0, pichgoal = 0;  // twips, 0 = not given
    int scalex = 100, scaley = 100;  // percent
    bool metafileUnits = false;      // picw/pich are in 0.01 mm
    bool operator==(const RtfPicture&) const = default;

    // The size the picture is shown at, in twips (1/1440 inch).
    int DisplayWidthTwips() const;
    int DisplayHeightTwips() const;
};

// A run is text in one format, or one picture (then text is empty).
struct RtfRun {
    std::string text;  // UTF-8; "\t" tab, "\v" line break
    RtfCharFormat format;
    int picture = -1;  // index into RtfDocument::pictures
    bool operator==(const RtfRun&) const = default;
};

struct RtfParagraph {
    RtfParaFormat format;
    std::vector<RtfRun> runs;
    bool operator==(const RtfParagraph&) const = default;
    // The paragraph's text in UTF-8, line breaks as CR LF, pictures as nothing.
    std::string PlainText() const;
};

struct RtfCell {
    std::vector<RtfParagraph> paragraphs;
    int rightBoundary = 0;  // twips from the row's left edge (\cellx), 0 = not given
    bool operator==(const RtfCell&) const = default;
};

struct RtfRow {
    std::vector<RtfCell> cells;
    bool operator==(const RtfRow&) const = default;
};

struct RtfTable {
    std::vector<RtfRow> rows;
    bool operator==(const RtfTable&) const = default;
};

using RtfBlock = std::variant<RtfParagraph, RtfTable>;

struct RtfDocument {
    std::vector<RtfBlock> blocks;
    std::vector<RtfPicture> pictures;
    std::string defaultFont;  // face of \deff, UTF-8
    bool operator==(const RtfDocument&) const = default;

    // Plain text as the control gives it (see the top of this file), UTF-8.
    std::string PlainText() const;
    // The same in code page 1251; characters outside it become '?'.
    std::string PlainTextCp1251() const;
    size_t ParagraphCount() const;  // paragraphs outside tables
    size_t TableCount() const;
    size_t PictureCount() const { return pictures.size(); }
};

struct RtfReadLimits {
    int maxDepth = 1000;  // group nesting
};

// True when the bytes start like rich text ("{\rtf", blanks allowed before it).
bool LooksLikeRtf(std::string_view bytes);

// Reads any bytes into a document or throws RtfError. Never reads past the input,
// never allocates more than a small multiple of it, always ends. Text after the
// document's closing brace is ignored; a document cut short keeps what was read.
RtfDocument ReadRtf(std::string_view bytes, const RtfReadLimits& limits = {});

// One code page byte to a Unicode code point (0 when the byte has no meaning there).
// Code pages known: 1251, 1252, 1250, 866; any other reads as 1252.
uint32_t RtfCodePageChar(int codePage, uint8_t byte);
// The 1251 byte of a code point, or -1 when 1251 has none.
int RtfCp1251Byte(uint32_t codePoint);
