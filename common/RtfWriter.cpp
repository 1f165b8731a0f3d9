/*
 * Converts an RtfDocument of paragraphs, tables and pictures into RTF text, and builds such
 * documents from plain text. WriteRtf creates a one-use Writer whose Run first walks every block
 * to fill the font and color tables, then writes the header and each block, tracking the last
 * written character format so only changed properties are emitted. StreamOutRtf appends a NUL, and
 * RtfSpliceHeader and RtfSpliceBody cut such a piece at the end of its first nested group so that
 * bodies can be joined. RtfComposer gathers runs into an open paragraph and moves it into its
 * document at each line break.
 */
#include "common/RtfWriter.h"

#include <algorithm>

namespace {

// Decodes one UTF-8 sequence at i; malformed bytes give U+FFFD.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
    // The lead byte's high bits give the length and its payload bits. A lone continuation byte, or
    // one of too few trailing bytes, yields U+FFFD. A truncated sequence jumps i to the end. A bad
    // continuation byte advances i by one only, so that byte is decoded again as a lead.
    const auto b = static_cast<uint8_t>(s[i]);
    size_t len = 1;
    uint32_t cp = b;
    if (b >= 0xF0 && b < 0xF8) {
        len = 4;
        cp = b & 0x07;
    } else if (b >= 0xE0) {
        len = 3;
        cp = b & 0x0F;
    } else if (b >= 0xC0) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0x80) {
        ++i;
        return 0xFFFD;
    }
    if (len > 1) {
        if (i + len > s.size()) {
            i = s.size();
            return 0xFFFD;
        }
        for (size_t k = 1; k < len; ++k) {
            const auto c = static_cast<uint8_t>(s[i + k]);
            if ((c & 0xC0) != 0x80) {
                ++i;
                return 0xFFFD;
            }
            cp = cp << 6 | (c & 0x3F);
        }
    }
    i += len;
    return cp;
}

// Single-use: Run moves out_ away. Methods append to out_ in document order, and space_ records
// whether the next literal character needs a space to end the control word before it.
class Writer {
public:
    explicit Writer(const RtfDocument& doc) : doc_(doc) {}
    std::string Run();

private:
    int FontIndex(const std::string& face);
    int ColorIndex(const std::optional<RtfColor>& c);
    void CollectTables();
    void Word(std::string_view w) {
        out_ += '\\';
        out_ += w;
        space_ = true;
    }
    void Word(std::string_view w, int n) {
        out_ += '\\';
        out_ += w;
        out_ += std::to_string(n);
        space_ = true;
    }
    void Text(std::string_view utf8);
    void Literal(char c) {
        if (space_)
            out_ += ' ';
        space_ = false;
        out_ += c;
    }
    void CharFormat(const RtfCharFormat& f);
    void ParaFormat(const RtfParaFormat& p, bool inTable);
    void Runs(const RtfParagraph& p);
    void Picture(const RtfPicture& pic);
    void Table(const RtfTable& t);

    const RtfDocument& doc_;
    std::string out_;
    bool space_ = false;
    // Index 0 is always the default font, so \deff0 and a \plain reset point at it.
    std::vector<std::string> fonts_;
    // Written after an empty first entry, so RTF color n is colors_[n-1] and 0 means the reader's
    // default.
    std::vector<RtfColor> colors_;
    // The format last written to out_; CharFormat emits only the differences from it.
    RtfCharFormat state_;
    int stateFont_ = 0;
    bool started_ = false;
};

int Writer::FontIndex(const std::string& face) {
    // An empty face means the default font, which CollectTables has already placed at index 0.
    const std::string& name = face.empty() ? fonts_.front() : face;
    auto it = std::find(fonts_.begin(), fonts_.end(), name);
    if (it == fonts_.end()) {
        fonts_.push_back(name);
        return static_cast<int>(fonts_.size() - 1);
    }
    return static_cast<int>(it - fonts_.begin());
}

int Writer::ColorIndex(const std::optional<RtfColor>& c) {
    if (!c)
        return 0;
    auto it = std::find(colors_.begin(), colors_.end(), *c);
    if (it == colors_.end()) {
        colors_.push_back(*c);
        // One-based, to skip the empty leading entry of the color table.
        return static_cast<int>(colors_.size());
    }
    return static_cast<int>(it - colors_.begin()) + 1;
}

void Writer::CollectTables() {
    // Runs before any output, because both tables must be complete in the header before the body
    // refers to them.
    fonts_.push_back(doc_.defaultFont.empty() ? std::string("Times New Roman") : doc_.defaultFont);
    auto visit = [&](const RtfParagraph& p) {
        for (const RtfRun& r : p.runs) {
            FontIndex(r.format.font);
            ColorIndex(r.format.color);
            ColorIndex(r.format.background);
        }
    };
    for (const RtfBlock& b : doc_.blocks) {
        if (const auto* p = std::get_if<RtfParagraph>(&b)) {
            visit(*p);
            continue;
        }
        for (const RtfRow& row : std::get<RtfTable>(b).rows)
            for (const RtfCell& cell : row.cells)
                for (const RtfParagraph& p : cell.paragraphs)
                    visit(p);
    }
}

void Writer::Text(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        const uint32_t cp = NextCodePoint(utf8, i);
        if (cp == '\t') {
            Word("tab");
        } else if (cp == '\v') {
            Word("line");
        } else if (cp < 0x20) {
            // Other control characters, including CR and LF, are dropped.
            continue;
        } else if (cp == '\\' || cp == '{' || cp == '}') {
            out_ += '\\';
            out_ += static_cast<char>(cp);
            space_ = false;
        } else if (cp < 0x80) {
            Literal(static_cast<char>(cp));
        } else if (const int b = RtfCp1251Byte(cp); b >= 0) {
            static const char hex[] = "0123456789abcdef";
            out_ += "\\'";
            out_ += hex[(b >> 4) & 15];
            out_ += hex[b & 15];
            space_ = false;
        } else {
            // Outside 1251: \uN with "?" for readers that know no Unicode.
            auto unit = [&](uint32_t u) {
                const int n = u >= 0x8000 ? static_cast<int>(u) - 65536 : static_cast<int>(u);
                out_ += "\\u" + std::to_string(n) + "?";
                space_ = false;
            };
            if (cp >= 0x10000) {
                unit(0xD800 + ((cp - 0x10000) >> 10));
                unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                unit(cp);
            }
        }
    }
}

void Writer::CharFormat(const RtfCharFormat& f) {
    // A body may be spliced after another document's: start from plain text so that
    // nothing of the earlier formatting carries over.
    if (!started_) {
        started_ = true;
        Word("plain");
        state_ = RtfCharFormat();
        stateFont_ = 0;
    }
    // Each property below is compared with state_, so consecutive runs with equal formats produce
    // no control words.
    const int font = FontIndex(f.font);
    if (font != stateFont_)
        Word("f", font);
    if (f.halfPoints != state_.halfPoints)
        Word("fs", f.halfPoints);
    if (f.bold != state_.bold)
        f.bold ? Word("b") : Word("b", 0);
    if (f.italic != state_.italic)
        f.italic ? Word("i") : Word("i", 0);
    if (f.underline != state_.underline)
        f.underline ? Word("ul") : Word("ulnone");
    if (f.strike != state_.strike)
        f.strike ? Word("strike") : Word("strike", 0);
    if (f.vertical != state_.vertical)
        Word(f.vertical == RtfVAlign::Super ? "super"
             : f.vertical == RtfVAlign::Sub ? "sub"
                                            : "nosupersub");
    if (f.color != state_.color)
        Word("cf", ColorIndex(f.color));
    if (f.background != state_.background)
        Word("highlight", ColorIndex(f.background));
    state_ = f;
    stateFont_ = font;
}

void Writer::ParaFormat(const RtfParaFormat& p, bool inTable) {
    // \pard resets every paragraph property, which is why only non-zero indents and spacings are
    // written afterwards.
    Word("pard");
    if (inTable)
        Word("intbl");
    switch (p.align) {
    case RtfAlign::Left: break;
    case RtfAlign::Center: Word("qc"); break;
    case RtfAlign::Right: Word("qr"); break;
    case RtfAlign::Justify: Word("qj"); break;
    }
    if (p.leftIndent)
        Word("li", p.leftIndent);
    if (p.rightIndent)
        Word("ri", p.rightIndent);
    if (p.firstIndent)
        Word("fi", p.firstIndent);
    if (p.spaceBefore)
        Word("sb", p.spaceBefore);
    if (p.spaceAfter)
        Word("sa", p.spaceAfter);
}

void Writer::Picture(const RtfPicture& pic) {
    out_ += "{\\pict";
    space_ = false;
    // PNG and JPEG data are written as is; other kinds are labelled as a metafile when
    // metafileUnits is set, else as a bitmap.
    if (pic.kind == RtfPicture::Kind::Png)
        Word("pngblip");
    else if (pic.kind == RtfPicture::Kind::Jpeg)
        Word("jpegblip");
    else if (pic.metafileUnits)
        Word("wmetafile", 8);
    else
        Word("dibitmap", 0);
    Word("picw", pic.picw);
    Word("pich", pic.pich);
    if (pic.picwgoal)
        Word("picwgoal", pic.picwgoal);
    if (pic.pichgoal)
        Word("pichgoal", pic.pichgoal);
    if (pic.scalex != 100)
        Word("picscalex", pic.scalex);
    if (pic.scaley != 100)
        Word("picscaley", pic.scaley);
    out_ += "\r\n";
    static const char hex[] = "0123456789abcdef";
    // Bytes are written as hex with a line break after every 64 bytes (128 characters). A
    // placeholder writes its size words but no data.
    if (pic.kind != RtfPicture::Kind::Placeholder) {
        for (size_t i = 0; i < pic.data.size(); ++i) {
            const auto b = static_cast<uint8_t>(pic.data[i]);
            out_ += hex[b >> 4];
            out_ += hex[b & 15];
            if (i % 64 == 63)
                out_ += "\r\n";
        }
    }
    out_ += "}";
    space_ = false;
}

void Writer::Runs(const RtfParagraph& p) {
    for (const RtfRun& r : p.runs) {
        CharFormat(r.format);
        // A picture index outside doc_.pictures makes the run fall back to its text.
        if (r.picture >= 0 && static_cast<size_t>(r.picture) < doc_.pictures.size())
            Picture(doc_.pictures[r.picture]);
        else
            Text(r.text);
    }
}

void Writer::Table(const RtfTable& t) {
    for (const RtfRow& row : t.rows) {
        Word("trowd");
        Word("trgaph", 108);
        int left = 0;
        for (const RtfCell& cell : row.cells) {
            // Cell boundaries must rise. A boundary not past the previous one is replaced by
            // previous + 2000. For example, 3000, 0 and 5000 become 3000, 5000 and 7000.
            const int right = cell.rightBoundary > left ? cell.rightBoundary : left + 2000;
            Word("cellx", right);
            left = right;
        }
        for (const RtfCell& cell : row.cells) {
            if (cell.paragraphs.empty()) {
                ParaFormat(RtfParaFormat(), true);
                Word("cell");
                continue;
            }
            for (size_t i = 0; i < cell.paragraphs.size(); ++i) {
                ParaFormat(cell.paragraphs[i].format, true);
                Runs(cell.paragraphs[i]);
                // The last paragraph of a cell ends it with \cell; earlier ones end with \par.
                Word(i + 1 == cell.paragraphs.size() ? "cell" : "par");
            }
        }
        Word("row");
        out_ += "\r\n";
        space_ = false;
    }
}

std::string Writer::Run() {
    CollectTables();
    // Font entries share one charset, matching the code page declared here.
    out_ = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl";
    for (size_t i = 0; i < fonts_.size(); ++i) {
        out_ += "{\\f" + std::to_string(i) + "\\fnil\\fcharset204";
        // Forces a space between the charset word and the name. Text escapes braces and
        // backslashes in the name.
        space_ = true;
        Text(fonts_[i]);
        out_ += ";}";
        space_ = false;
    }
    out_ += "}\r\n";
    if (!colors_.empty()) {
        out_ += "{\\colortbl ;";
        for (const RtfColor& c : colors_)
            out_ += "\\red" + std::to_string(c.r) + "\\green" + std::to_string(c.g) + "\\blue" +
                    std::to_string(c.b) + ";";
        out_ += "}\r\n";
    }
    out_ += "\\viewkind4\\uc1";
    space_ = true;
    for (const RtfBlock& b : doc_.blocks) {
        if (const auto* p = std::get_if<RtfParagraph>(&b)) {
            ParaFormat(p->format, false);
            Runs(*p);
            Word("par");
            out_ += "\r\n";
            space_ = false;
        } else {
            Table(std::get<RtfTable>(b));
        }
    }
    out_ += "}\r\n";
    // Leaves out_ empty, so the Writer cannot usefully run twice.
    return std::move(out_);
}

// Where the header of a streamed-out piece ends: right after the brace that takes the
// count from 2 to 1, scanning all bytes but the last.
size_t SpliceHeaderEnd(std::string_view piece) {
    int depth = 0;
    // The last byte is skipped. The depth only counts braces, so a group closing at depth 2 is the
    // first group nested in the outer one. For example, in {\rtf1{\fonttbl{\f0 X;}}BODY} the cut
    // falls right after the font table's closing brace.
    for (size_t i = 0; i + 1 < piece.size(); ++i) {
        if (piece[i] == '{') {
            ++depth;
        } else if (piece[i] == '}') {
            if (depth == 2)
                return i + 1;
            --depth;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::string WriteRtf(const RtfDocument& doc) {
    return Writer(doc).Run();
}

std::string StreamOutRtf(const RtfDocument& doc) {
    std::string s = WriteRtf(doc);
    // The NUL is one of the four trailing bytes, "}\r\n\0", that RtfSpliceBody removes.
    s.push_back('\0');
    return s;
}

std::string_view RtfSpliceHeader(std::string_view piece) {
    const size_t p = SpliceHeaderEnd(piece);
    return p == std::string_view::npos ? std::string_view() : piece.substr(0, p);
}

std::string_view RtfSpliceBody(std::string_view piece) {
    size_t p = SpliceHeaderEnd(piece);
    if (p == std::string_view::npos)
        return {};
    // A brace right after the header is skipped as well.
    if (p < piece.size() && piece[p] == '}')
        ++p;
    // Drops the final "}\r\n\0" of a StreamOutRtf piece. If nothing remains past the header, the
    // result is empty.
    const size_t end = piece.size() >= 4 ? piece.size() - 4 : 0;
    return end > p ? piece.substr(p, end - p) : std::string_view();
}

RtfComposer::RtfComposer() {
    format_.font = "Times New Roman";
}

void RtfComposer::SetFont(std::string_view face) {
    format_.font = std::string(face);
}

void RtfComposer::SetSize(int points) {
    // Clamped to 1–1638 points, so halfPoints ranges from 2 to 3276.
    format_.halfPoints = std::clamp(points, 1, 1638) * 2;
}

void RtfComposer::AddText(std::string_view utf8) {
    size_t start = 0;
    auto put = [&](std::string_view piece) {
        if (piece.empty())
            return;
        // Text extends the last run only when that run is not a picture and has exactly the
        // current format; otherwise a new run starts.
        if (!open_.runs.empty() && open_.runs.back().picture < 0 &&
            open_.runs.back().format == format_)
            open_.runs.back().text.append(piece);
        else
            open_.runs.push_back(RtfRun{std::string(piece), format_, -1});
    };
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '\r' && utf8[i] != '\n')
            continue;
        put(utf8.substr(start, i - start));
        EndParagraph();
        // CR LF counts as one break, but CR CR or LF LF gives two, the second an empty paragraph.
        // For example, "a\r\nb\nc" closes "a" and "b" and leaves "c" open.
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    put(utf8.substr(start));
}

void RtfComposer::AddLine(std::string_view utf8) {
    AddText(utf8);
    EndParagraph();
}

void RtfComposer::EndParagraph() {
    // The alignment in force at closing applies to the whole paragraph. The first paragraph closed
    // also fixes the document's default font if none is set.
    open_.format.align = align_;
    if (doc_.defaultFont.empty())
        doc_.defaultFont = format_.font;
    doc_.blocks.emplace_back(std::move(open_));
    open_ = RtfParagraph();
}

void RtfComposer::Clear() {
    // Keeps the current character format and alignment.
    doc_ = RtfDocument();
    open_ = RtfParagraph();
}

RtfDocument RtfComposer::Document() const {
    RtfDocument d = doc_;
    // Works on a copy, so the open paragraph stays open. It is included only if it has runs.
    if (!open_.runs.empty()) {
        RtfParagraph p = open_;
        p.format.align = align_;
        if (d.defaultFont.empty())
            d.defaultFont = format_.font;
        d.blocks.emplace_back(std::move(p));
    }
    return d;
}
