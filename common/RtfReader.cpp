#include "common/Rtf.h"

#include "common/Cp1251.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

namespace {

// Upper halves of the single-byte code pages rich text from Windows uses; 0 marks a
// byte without a character.
static constexpr uint16_t kCp1252[128] = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x017D, 0x0000,
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};
static constexpr uint16_t kCp1250[128] = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0000, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};
static constexpr uint16_t kCp866[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The code page Windows reads a font's bytes in, by the font's character set.
int CodePageOfCharset(int charset, int ansiCodePage) {
    switch (charset) {
    case 0: return 1252;
    case 161: return 1253;
    case 162: return 1254;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 238: return 1250;
    case 255: return 866;  // OEM, as a Russian system has it
    default: return ansiCodePage;
    }
}

enum class Kw : uint8_t {
    Unknown, Rtf, Ansicpg, Deff, Fonttbl, Colortbl, F, Fcharset, Cpg, Red, Green, Blue,
    Cf, Cb, Highlight, B, I, Ul, Ulnone, Strike, Fs, Super, Sub, Nosupersub, Plain,
    Par, Pard, Line, Tab, Ql, Qc, Qr, Qj, Li, Ri, Fi, Sb, Sa, Trowd, Cellx, Cell, Row,
    Intbl, Nestcell, Nestrow, Pict, Pngblip, Jpegblip, Metafile, OtherBlip, Picw, Pich,
    Picwgoal, Pichgoal, Picscalex, Picscaley, Bin, U, Uc, Object, Result, Upr, Ud,
    Shppict, SkipDest, Char
};

struct KwInfo {
    Kw kw;
    uint32_t ch;  // for Kw::Char
};

const std::map<std::string_view, KwInfo>& Keywords() {
    static const std::map<std::string_view, KwInfo> table = [] {
        std::map<std::string_view, KwInfo> t;
        auto k = [&](std::string_view w, Kw kw) { t[w] = {kw, 0}; };
        auto c = [&](std::string_view w, uint32_t ch) { t[w] = {Kw::Char, ch}; };
        k("rtf", Kw::Rtf); k("ansicpg", Kw::Ansicpg); k("deff", Kw::Deff);
        k("fonttbl", Kw::Fonttbl); k("colortbl", Kw::Colortbl); k("f", Kw::F);
        k("fcharset", Kw::Fcharset); k("cpg", Kw::Cpg); k("red", Kw::Red);
        k("green", Kw::Green); k("blue", Kw::Blue); k("cf", Kw::Cf); k("cb", Kw::Cb);
        k("highlight", Kw::Highlight); k("b", Kw::B); k("i", Kw::I); k("ul", Kw::Ul);
        for (auto w : {"uld", "uldb", "uldash", "uldashd", "uldashdd", "ulth", "ulw", "ulwave",
                       "ulhwave", "ululdbwave", "ulthd", "ulthdash", "ulldash", "ulthldash",
                       "ulthdashd", "ulthdashdd"})
            k(w, Kw::Ul);
        k("ulnone", Kw::Ulnone); k("strike", Kw::Strike); k("striked", Kw::Strike);
        k("fs", Kw::Fs); k("super", Kw::Super); k("sub", Kw::Sub);
        k("nosupersub", Kw::Nosupersub); k("plain", Kw::Plain); k("par", Kw::Par);
        k("sect", Kw::Par); k("page", Kw::Par); k("pard", Kw::Pard); k("line", Kw::Line);
        k("tab", Kw::Tab); k("ql", Kw::Ql); k("qc", Kw::Qc); k("qr", Kw::Qr); k("qj", Kw::Qj);
        k("li", Kw::Li); k("ri", Kw::Ri); k("fi", Kw::Fi); k("sb", Kw::Sb); k("sa", Kw::Sa);
        k("trowd", Kw::Trowd); k("cellx", Kw::Cellx); k("cell", Kw::Cell); k("row", Kw::Row);
        k("intbl", Kw::Intbl); k("nestcell", Kw::Nestcell); k("nestrow", Kw::Nestrow);
        k("pict", Kw::Pict); k("pngblip", Kw::Pngblip); k("jpegblip", Kw::Jpegblip);
        k("wmetafile", Kw::Metafile); k("emfblip", Kw::Metafile);
        k("pmmetafile", Kw::Metafile); k("macpict", Kw::OtherBlip);
        k("dibitmap", Kw::OtherBlip); k("wbitmap", Kw::OtherBlip);
        k("picw", Kw::Picw); k("pich", Kw::Pich); k("picwgoal", Kw::Picwgoal);
        k("pichgoal", Kw::Pichgoal); k("picscalex", Kw::Picscalex);
        k("picscaley", Kw::Picscaley); k("bin", Kw::Bin); k("u", Kw::U); k("uc", Kw::Uc);
        k("object", Kw::Object); k("result", Kw::Result); k("upr", Kw::Upr); k("ud", Kw::Ud);
        k("shppict", Kw::Shppict);
        // Destinations whose content is not document text.
        for (auto w : {"author", "buptim", "comment", "creatim", "doccomm", "footer", "footerf",
                       "footerl", "footerr", "footnote", "ftncn", "ftnsep", "ftnsepc", "header",
                       "headerf", "headerl", "headerr", "info", "keywords", "operator",
                       "printim", "private", "revtim", "rxe", "stylesheet", "subject", "tc",
                       "title", "txe", "xe", "fldinst", "listtable", "listoverridetable",
                       "revtbl", "filetbl", "pntext", "pntxta", "pntxtb", "pn", "listtext",
                       "nonshppict", "nonesttables", "objdata", "objclass", "objname",
                       "aftncn", "aftnsep", "aftnsepc", "annotation", "atnid", "atnauthor",
                       "bkmkstart", "bkmkend", "field_instr", "generator", "themedata",
                       "colorschememapping", "datastore", "latentstyles", "xmlnstbl",
                       "rsidtbl", "mmathPr", "docvar", "userprops", "template", "sp", "sn",
                       "sv", "shpinst", "shptxt", "do", "background", "pgdsctbl"})
            k(w, Kw::SkipDest);
        c("emdash", 0x2014); c("endash", 0x2013); c("bullet", 0x2022); c("lquote", 0x2018);
        c("rquote", 0x2019); c("ldblquote", 0x201C); c("rdblquote", 0x201D);
        c("emspace", 0x2003); c("enspace", 0x2002); c("qmspace", 0x2005);
        return t;
    }();
    return table;
}

enum class Dest : uint8_t { Text, FontTable, ColorTable, Picture, Skip, SkipButResult };

struct CharState {
    int font = -1;  // -1 = \deff
    int halfPoints = 24;
    bool bold = false, italic = false, underline = false, strike = false;
    RtfVAlign vertical = RtfVAlign::Normal;
    int color = -1, background = -1;  // colour table indices
};

struct GroupState {
    CharState chr;
    RtfParaFormat para;
    bool inTable = false;
    int uc = 1;
    Dest dest = Dest::Text;
};

struct FontEntry {
    std::string name;
    int charset = -1;
    int codePage = 0;  // \cpg
};

constexpr size_t kMaxFontName = 256;

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int HexVal(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

class Reader {
public:
    Reader(std::string_view in, const RtfReadLimits& limits) : in_(in), limits_(limits) {}

    RtfDocument Run();

private:
    // Input
    std::string_view in_;
    size_t pos_ = 0;
    RtfReadLimits limits_;

    // Group stack; top is back().
    std::vector<GroupState> stack_;
    bool starPending_ = false;
    int skipChars_ = 0;  // characters still to skip after \uN
    uint32_t pendingHigh_ = 0;

    // Tables of the document.
    std::map<int, FontEntry> fonts_;
    int fontTableCurrent_ = -1;
    std::vector<std::optional<RtfColor>> colors_;
    RtfColor colorNext_;
    bool colorSet_ = false;
    int ansiCodePage_ = 1251;
    int deff_ = 0;

    // Font code page cache for \'hh.
    int cachedFont_ = -2;
    int cachedCodePage_ = 1251;

    // Output.
    RtfDocument doc_;
    RtfParagraph cur_;
    bool fmtDirty_ = true;
    RtfCell cell_;
    std::vector<RtfCell> rowCells_;
    std::vector<int> cellx_;
    bool tableOpen_ = false;

    // Picture being read.
    RtfPicture pict_;
    int pictNibble_ = -1;

    GroupState& St() { return stack_.back(); }

    void PushGroup();
    void PopGroup();
    void ControlWord();
    void ControlSymbol(char c);
    void HandleKeyword(std::string_view word, bool hasParam, int param);
    void TextByte(uint8_t byte);
    void TextChunk();
    void FontTableText(char c);
    void EmitCodePoint(uint32_t cp);
    void EmitUtf8(std::string_view s);
    void EnsureRun();
    RtfCharFormat ResolveFormat();
    int CurrentCodePage();
    void EndParagraph();
    void EndCell();
    void EndRow();
    void CloseTable();
    void FinishPicture();
    void SkipBin(int n);
    void FlushSurrogate();
    void FinishDocument();
};

void Reader::PushGroup() {
    if (static_cast<int>(stack_.size()) >= limits_.maxDepth)
        throw RtfError("rich text groups are nested too deeply");
    stack_.push_back(stack_.back());
    starPending_ = false;
    skipChars_ = 0;
}

void Reader::FinishDocument() {
    FlushSurrogate();
    // The last paragraph mark is the control's end mark: only text after it makes a
    // paragraph of its own.
    if (!cur_.runs.empty()) {
        if (St().inTable)
            EndCell();
        else
            EndParagraph();
    }
    if (!rowCells_.empty() || !cell_.paragraphs.empty())
        EndRow();
}

void Reader::PopGroup() {
    if (stack_.size() == 1)
        FinishDocument();
    const Dest was = St().dest;
    stack_.pop_back();
    starPending_ = false;
    skipChars_ = 0;
    fmtDirty_ = true;
    if (stack_.empty())
        return;
    if (was == Dest::Picture && St().dest != Dest::Picture)
        FinishPicture();
    if (was == Dest::FontTable && St().dest != Dest::FontTable)
        fontTableCurrent_ = -1;
}

int Reader::CurrentCodePage() {
    const int f = St().chr.font < 0 ? deff_ : St().chr.font;
    if (f != cachedFont_) {
        cachedFont_ = f;
        cachedCodePage_ = ansiCodePage_;
        auto it = fonts_.find(f);
        if (it != fonts_.end()) {
            if (it->second.codePage > 0)
                cachedCodePage_ = it->second.codePage;
            else if (it->second.charset >= 0)
                cachedCodePage_ = CodePageOfCharset(it->second.charset, ansiCodePage_);
        }
    }
    return cachedCodePage_;
}

RtfCharFormat Reader::ResolveFormat() {
    const CharState& c = St().chr;
    RtfCharFormat f;
    auto it = fonts_.find(c.font < 0 ? deff_ : c.font);
    if (it != fonts_.end())
        f.font = it->second.name;
    f.halfPoints = c.halfPoints;
    f.bold = c.bold;
    f.italic = c.italic;
    f.underline = c.underline;
    f.strike = c.strike;
    f.vertical = c.vertical;
    if (c.color >= 0 && static_cast<size_t>(c.color) < colors_.size())
        f.color = colors_[c.color];
    if (c.background >= 0 && static_cast<size_t>(c.background) < colors_.size())
        f.background = colors_[c.background];
    return f;
}

void Reader::EnsureRun() {
    if (!fmtDirty_ && !cur_.runs.empty() && cur_.runs.back().picture < 0)
        return;
    RtfCharFormat f = ResolveFormat();
    fmtDirty_ = false;
    if (!cur_.runs.empty() && cur_.runs.back().picture < 0 && cur_.runs.back().format == f)
        return;
    cur_.runs.push_back(RtfRun{std::string(), std::move(f), -1});
}

void Reader::FlushSurrogate() {
    if (pendingHigh_) {
        pendingHigh_ = 0;
        EnsureRun();
        AppendUtf8(cur_.runs.back().text, 0xFFFD);
    }
}

void Reader::EmitCodePoint(uint32_t cp) {
    if (St().dest != Dest::Text)
        return;
    if (pendingHigh_) {
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0x10000 + ((pendingHigh_ - 0xD800) << 10) + (cp - 0xDC00);
            pendingHigh_ = 0;
        } else {
            FlushSurrogate();
        }
    }
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        pendingHigh_ = cp;
        return;
    }
    if (cp >= 0xDC00 && cp <= 0xDFFF)
        cp = 0xFFFD;
    if (cp < 0x20 && cp != '\t' && cp != '\v')
        return;
    EnsureRun();
    AppendUtf8(cur_.runs.back().text, cp);
}

void Reader::EmitUtf8(std::string_view s) {
    FlushSurrogate();
    EnsureRun();
    cur_.runs.back().text.append(s);
}

void Reader::CloseTable() {
    tableOpen_ = false;
}

void Reader::EndParagraph() {
    FlushSurrogate();
    cur_.format = St().para;
    if (St().inTable) {
        cell_.paragraphs.push_back(std::move(cur_));
    } else {
        CloseTable();
        doc_.blocks.emplace_back(std::move(cur_));
    }
    cur_ = RtfParagraph();
    fmtDirty_ = true;
}

void Reader::EndCell() {
    FlushSurrogate();
    cur_.format = St().para;
    cell_.paragraphs.push_back(std::move(cur_));
    cur_ = RtfParagraph();
    fmtDirty_ = true;
    rowCells_.push_back(std::move(cell_));
    cell_ = RtfCell();
}

void Reader::EndRow() {
    if (!cur_.runs.empty() || !cell_.paragraphs.empty())
        EndCell();
    RtfRow row;
    row.cells = std::move(rowCells_);
    rowCells_.clear();
    for (size_t i = 0; i < row.cells.size() && i < cellx_.size(); ++i)
        row.cells[i].rightBoundary = cellx_[i];
    if (!tableOpen_ || doc_.blocks.empty() ||
        !std::holds_alternative<RtfTable>(doc_.blocks.back())) {
        doc_.blocks.emplace_back(RtfTable());
        tableOpen_ = true;
    }
    std::get<RtfTable>(doc_.blocks.back()).rows.push_back(std::move(row));
}

void Reader::FinishPicture() {
    RtfPicture p = std::move(pict_);
    pict_ = RtfPicture();
    pictNibble_ = -1;
    if (p.kind != RtfPicture::Kind::Placeholder && p.data.empty())
        p.kind = RtfPicture::Kind::Placeholder;
    if (p.kind == RtfPicture::Kind::Placeholder)
        p.data.clear();
    if (St().dest != Dest::Text)
        return;
    FlushSurrogate();
    const int index = static_cast<int>(doc_.pictures.size());
    doc_.pictures.push_back(std::move(p));
    RtfRun run;
    run.format = ResolveFormat();
    run.picture = index;
    cur_.runs.push_back(std::move(run));
    fmtDirty_ = true;
}

void Reader::SkipBin(int n) {
    const size_t take = std::min<size_t>(n < 0 ? 0 : static_cast<size_t>(n), in_.size() - pos_);
    if (St().dest == Dest::Picture && pict_.kind != RtfPicture::Kind::Placeholder)
        pict_.data.append(in_.substr(pos_, take));
    pos_ += take;
}

void Reader::FontTableText(char c) {
    if (fontTableCurrent_ < 0)
        return;
    FontEntry& f = fonts_[fontTableCurrent_];
    if (c == ';') {
        while (!f.name.empty() && f.name.back() == ' ')
            f.name.pop_back();
        fontTableCurrent_ = -1;
        return;
    }
    if (f.name.size() >= kMaxFontName)
        return;
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20)
        return;
    if (b < 0x80) {
        if (!(f.name.empty() && c == ' '))
            f.name.push_back(c);
        return;
    }
    const int cp = f.codePage > 0 ? f.codePage
                                  : CodePageOfCharset(f.charset < 0 ? 1 : f.charset, ansiCodePage_);
    if (uint32_t u = RtfCodePageChar(cp, b))
        AppendUtf8(f.name, u);
}

void Reader::TextByte(uint8_t b) {
    const Dest d = St().dest;
    if (d == Dest::Picture) {
        if (IsHex(static_cast<char>(b))) {
            if (pict_.kind == RtfPicture::Kind::Placeholder)
                return;  // a placeholder keeps no bytes
            if (pictNibble_ < 0) {
                pictNibble_ = HexVal(static_cast<char>(b));
            } else {
                pict_.data.push_back(static_cast<char>(pictNibble_ << 4 | HexVal(static_cast<char>(b))));
                pictNibble_ = -1;
            }
        }
        return;
    }
    if (d == Dest::FontTable) {
        FontTableText(static_cast<char>(b));
        return;
    }
    if (d == Dest::ColorTable) {
        if (b == ';') {
            colors_.push_back(colorSet_ ? std::optional<RtfColor>(colorNext_) : std::nullopt);
            colorNext_ = RtfColor();
            colorSet_ = false;
        }
        return;
    }
    if (d != Dest::Text)
        return;
    if (b == '\r' || b == '\n')
        return;
    if (skipChars_ > 0) {
        --skipChars_;
        return;
    }
    if (b < 0x80)
        EmitCodePoint(b);
    else if (uint32_t u = RtfCodePageChar(CurrentCodePage(), b))
        EmitCodePoint(u);
}

// Plain ASCII text goes in as one piece: most of a document is this.
void Reader::TextChunk() {
    size_t end = pos_;
    while (end < in_.size()) {
        const auto c = static_cast<uint8_t>(in_[end]);
        if (c < 0x20 || c >= 0x80 || c == '\\' || c == '{' || c == '}')
            break;
        ++end;
    }
    if (end > pos_) {
        EmitUtf8(in_.substr(pos_, end - pos_));
        pos_ = end;
    }
}

void Reader::ControlSymbol(char c) {
    const bool skipping = skipChars_ > 0;
    if (c == '\'') {
        // \'hh: a byte of the current font's code page; a cut or bad escape is dropped.
        int v = -1;
        if (pos_ + 1 < in_.size() && IsHex(in_[pos_]) && IsHex(in_[pos_ + 1])) {
            v = HexVal(in_[pos_]) << 4 | HexVal(in_[pos_ + 1]);
            pos_ += 2;
        } else {
            while (pos_ < in_.size() && IsHex(in_[pos_]))
                ++pos_;
        }
        if (skipping) {
            --skipChars_;
            return;
        }
        if (v < 0)
            return;
        const Dest d = St().dest;
        if (d == Dest::FontTable) {
            FontTableText(static_cast<char>(v));
            return;
        }
        if (d != Dest::Text)
            return;
        if (v < 0x80)
            EmitCodePoint(static_cast<uint32_t>(v));
        else if (uint32_t u = RtfCodePageChar(CurrentCodePage(), static_cast<uint8_t>(v)))
            EmitCodePoint(u);
        return;
    }
    if (c == '*') {
        starPending_ = true;
        return;
    }
    if (skipping) {
        --skipChars_;
        return;
    }
    switch (c) {
    case '\\':
    case '{':
    case '}':
        TextByte(static_cast<uint8_t>(c));
        break;
    case '~':
        EmitCodePoint(0x00A0);
        break;
    case '_':
        EmitCodePoint(0x2011);
        break;
    case '\r':
    case '\n':
        if (St().dest == Dest::Text)
            EndParagraph();
        break;
    case '\t':
        EmitCodePoint('\t');
        break;
    default:
        break;  // \- optional hyphen, \: and the rest show nothing
    }
}

void Reader::ControlWord() {
    const size_t start = pos_;
    while (pos_ < in_.size() && ((in_[pos_] >= 'a' && in_[pos_] <= 'z') ||
                                 (in_[pos_] >= 'A' && in_[pos_] <= 'Z')))
        ++pos_;
    const std::string_view word = in_.substr(start, pos_ - start);
    bool hasParam = false;
    bool negative = false;
    int64_t value = 0;
    if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() &&
        in_[pos_ + 1] >= '0' && in_[pos_ + 1] <= '9') {
        negative = true;
        ++pos_;
    }
    while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') {
        hasParam = true;
        if (value < 100000000000LL)
            value = value * 10 + (in_[pos_] - '0');
        ++pos_;
    }
    if (negative)
        value = -value;
    value = std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
    if (pos_ < in_.size() && in_[pos_] == ' ')
        ++pos_;
    HandleKeyword(word, hasParam, static_cast<int>(value));
}

void Reader::HandleKeyword(std::string_view word, bool hasParam, int param) {
    const auto& table = Keywords();
    auto it = table.find(word);
    const KwInfo info = it == table.end() ? KwInfo{Kw::Unknown, 0} : it->second;
    GroupState& s = St();

    // \bin's bytes are skipped whatever the destination, or they would be read as
    // braces and control words.
    if (info.kw == Kw::Bin) {
        if (skipChars_ > 0)
            --skipChars_;
        SkipBin(hasParam ? param : 0);
        return;
    }
    if (starPending_) {
        starPending_ = false;
        if (info.kw != Kw::Shppict && info.kw != Kw::Ud) {
            s.dest = Dest::Skip;
            return;
        }
    }
    if (skipChars_ > 0) {
        --skipChars_;
        return;
    }
    const int on = hasParam ? param : 1;

    switch (s.dest) {
    case Dest::Skip:
        return;
    case Dest::SkipButResult:
        if (info.kw == Kw::Result || info.kw == Kw::Ud)
            s.dest = Dest::Text;
        return;
    case Dest::FontTable:
        if (info.kw == Kw::F) {
            fontTableCurrent_ = param;
            fonts_[param] = FontEntry();
            cachedFont_ = -2;
        } else if (info.kw == Kw::Fcharset && fontTableCurrent_ >= 0) {
            fonts_[fontTableCurrent_].charset = param;
        } else if (info.kw == Kw::Cpg && fontTableCurrent_ >= 0) {
            fonts_[fontTableCurrent_].codePage = param;
        } else if (info.kw == Kw::SkipDest) {
            s.dest = Dest::Skip;
        }
        return;
    case Dest::ColorTable:
        if (info.kw == Kw::Red || info.kw == Kw::Green || info.kw == Kw::Blue) {
            const auto v = static_cast<uint8_t>(std::clamp(param, 0, 255));
            (info.kw == Kw::Red ? colorNext_.r : info.kw == Kw::Green ? colorNext_.g : colorNext_.b) = v;
            colorSet_ = true;
        }
        return;
    case Dest::Picture:
        switch (info.kw) {
        case Kw::Pngblip: pict_.kind = RtfPicture::Kind::Png; break;
        case Kw::Jpegblip: pict_.kind = RtfPicture::Kind::Jpeg; break;
        case Kw::Metafile:
            pict_.kind = RtfPicture::Kind::Placeholder;
            pict_.metafileUnits = true;
            pict_.data.clear();
            break;
        case Kw::OtherBlip:
            pict_.kind = RtfPicture::Kind::Placeholder;
            pict_.data.clear();
            break;
        case Kw::Picw: pict_.picw = param; break;
        case Kw::Pich: pict_.pich = param; break;
        case Kw::Picwgoal: pict_.picwgoal = param; break;
        case Kw::Pichgoal: pict_.pichgoal = param; break;
        case Kw::Picscalex: pict_.scalex = param; break;
        case Kw::Picscaley: pict_.scaley = param; break;
        case Kw::SkipDest: s.dest = Dest::Skip; break;
        default: break;
        }
        return;
    case Dest::Text:
        break;
    }

    switch (info.kw) {
    case Kw::Unknown:
    case Kw::Rtf:
    case Kw::Shppict:
    case Kw::Result:
    case Kw::Ud:
    case Kw::Fcharset:
    case Kw::Cpg:
    case Kw::Red:
    case Kw::Green:
    case Kw::Blue:
    case Kw::Pngblip:
    case Kw::Jpegblip:
    case Kw::Metafile:
    case Kw::OtherBlip:
    case Kw::Picw:
    case Kw::Pich:
    case Kw::Picwgoal:
    case Kw::Pichgoal:
    case Kw::Picscalex:
    case Kw::Picscaley:
    case Kw::Bin:
        break;
    case Kw::Ansicpg:
        if (param > 0)
            ansiCodePage_ = param;
        cachedFont_ = -2;
        break;
    case Kw::Deff:
        deff_ = param;
        cachedFont_ = -2;
        break;
    case Kw::Fonttbl:
        s.dest = Dest::FontTable;
        fontTableCurrent_ = -1;
        break;
    case Kw::Colortbl:
        s.dest = Dest::ColorTable;
        colors_.clear();
        colorNext_ = RtfColor();
        colorSet_ = false;
        break;
    case Kw::F: s.chr.font = param; fmtDirty_ = true; break;
    case Kw::Cf: s.chr.color = param; fmtDirty_ = true; break;
    case Kw::Cb:
    case Kw::Highlight: s.chr.background = param; fmtDirty_ = true; break;
    case Kw::B: s.chr.bold = on != 0; fmtDirty_ = true; break;
    case Kw::I: s.chr.italic = on != 0; fmtDirty_ = true; break;
    case Kw::Ul: s.chr.underline = on != 0; fmtDirty_ = true; break;
    case Kw::Ulnone: s.chr.underline = false; fmtDirty_ = true; break;
    case Kw::Strike: s.chr.strike = on != 0; fmtDirty_ = true; break;
    case Kw::Fs:
        s.chr.halfPoints = hasParam && param > 0 ? std::min(param, 3276) : 24;
        fmtDirty_ = true;
        break;
    case Kw::Super: s.chr.vertical = RtfVAlign::Super; fmtDirty_ = true; break;
    case Kw::Sub: s.chr.vertical = RtfVAlign::Sub; fmtDirty_ = true; break;
    case Kw::Nosupersub: s.chr.vertical = RtfVAlign::Normal; fmtDirty_ = true; break;
    case Kw::Plain: s.chr = CharState(); fmtDirty_ = true; break;
    case Kw::Par: EndParagraph(); break;
    case Kw::Pard:
        s.para = RtfParaFormat();
        s.inTable = false;
        break;
    case Kw::Line: EmitCodePoint('\v'); break;
    case Kw::Tab: EmitCodePoint('\t'); break;
    case Kw::Ql: s.para.align = RtfAlign::Left; break;
    case Kw::Qc: s.para.align = RtfAlign::Center; break;
    case Kw::Qr: s.para.align = RtfAlign::Right; break;
    case Kw::Qj: s.para.align = RtfAlign::Justify; break;
    case Kw::Li: s.para.leftIndent = param; break;
    case Kw::Ri: s.para.rightIndent = param; break;
    case Kw::Fi: s.para.firstIndent = param; break;
    case Kw::Sb: s.para.spaceBefore = param; break;
    case Kw::Sa: s.para.spaceAfter = param; break;
    case Kw::Trowd: cellx_.clear(); break;
    case Kw::Cellx: cellx_.push_back(param); break;
    case Kw::Cell: EndCell(); break;
    case Kw::Row: EndRow(); break;
    case Kw::Intbl: s.inTable = true; break;
    case Kw::Nestcell: EmitCodePoint('\t'); break;
    case Kw::Nestrow: EmitCodePoint('\v'); break;
    case Kw::Pict:
        FlushSurrogate();
        s.dest = Dest::Picture;
        pict_ = RtfPicture();
        pictNibble_ = -1;
        break;
    case Kw::U: {
        uint32_t cp = static_cast<uint32_t>(param < 0 ? param + 65536 : param) & 0xFFFFFFu;
        if (param < -32768 || param > 0x10FFFF)
            cp = 0xFFFD;
        EmitCodePoint(cp);
        skipChars_ = s.uc;
        break;
    }
    case Kw::Uc: s.uc = std::clamp(param, 0, 1 << 20); break;
    case Kw::Object:
    case Kw::Upr: s.dest = Dest::SkipButResult; break;
    case Kw::SkipDest: s.dest = Dest::Skip; break;
    case Kw::Char: EmitCodePoint(info.ch); break;
    }
}

RtfDocument Reader::Run() {
    size_t start = 0;
    while (start < in_.size() && (in_[start] == ' ' || in_[start] == '\r' ||
                                  in_[start] == '\n' || in_[start] == '\t'))
        ++start;
    if (in_.substr(start, 5) != "{\\rtf")
        throw RtfError("not rich text");
    pos_ = start + 1;
    stack_.reserve(64);
    stack_.push_back(GroupState());

    while (pos_ < in_.size() && !stack_.empty()) {
        const char c = in_[pos_];
        if (c == '{') {
            ++pos_;
            PushGroup();
        } else if (c == '}') {
            ++pos_;
            PopGroup();
        } else if (c == '\\') {
            ++pos_;
            if (pos_ >= in_.size())
                break;
            const char n = in_[pos_];
            if ((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z')) {
                ControlWord();
            } else {
                ++pos_;
                ControlSymbol(n);
            }
        } else {
            starPending_ = false;
            if (St().dest == Dest::Text && skipChars_ == 0 && static_cast<uint8_t>(c) >= 0x20 &&
                static_cast<uint8_t>(c) < 0x80) {
                TextChunk();
            } else {
                ++pos_;
                TextByte(static_cast<uint8_t>(c));
            }
        }
    }
    // A document cut short keeps what was read: close what is open.
    while (stack_.size() > 1)
        PopGroup();
    if (!stack_.empty())
        FinishDocument();
    auto it = fonts_.find(deff_);
    if (it != fonts_.end())
        doc_.defaultFont = it->second.name;
    return std::move(doc_);
}

}  // namespace

uint32_t RtfCodePageChar(int codePage, uint8_t byte) {
    if (byte < 0x80)
        return byte;
    const int i = byte - 0x80;
    switch (codePage) {
    case 1251: {
        const char32_t cp = Cp1251CodePoint(byte);
        return cp == 0xFFFD ? 0 : cp;
    }
    case 1250: return kCp1250[i];
    case 866: return kCp866[i];
    default: return kCp1252[i];
    }
}

int RtfCp1251Byte(uint32_t cp) { return Cp1251ByteOf(cp); }

bool LooksLikeRtf(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\r' || bytes[i] == '\n' ||
                                bytes[i] == '\t'))
        ++i;
    return bytes.substr(i, 5) == "{\\rtf";
}

RtfDocument ReadRtf(std::string_view bytes, const RtfReadLimits& limits) {
    return Reader(bytes, limits).Run();
}

int RtfPicture::DisplayWidthTwips() const {
    int64_t w = picwgoal > 0 ? picwgoal
                : metafileUnits ? int64_t(picw) * 1440 / 2540
                                : int64_t(picw) * 15;
    w = w * std::clamp(scalex, 1, 10000) / 100;
    return static_cast<int>(std::clamp<int64_t>(w, 0, 1440 * 200));
}

int RtfPicture::DisplayHeightTwips() const {
    int64_t h = pichgoal > 0 ? pichgoal
                : metafileUnits ? int64_t(pich) * 1440 / 2540
                                : int64_t(pich) * 15;
    h = h * std::clamp(scaley, 1, 10000) / 100;
    return static_cast<int>(std::clamp<int64_t>(h, 0, 1440 * 200));
}

namespace {

void AppendLine(std::string& out, bool& first, std::string_view line) {
    if (!first)
        out += "\r\n";
    first = false;
    out += line;
}

}  // namespace

std::string RtfParagraph::PlainText() const {
    std::string s;
    for (const RtfRun& r : runs) {
        for (char c : r.text) {
            if (c == '\v')
                s += "\r\n";
            else
                s.push_back(c);
        }
    }
    return s;
}

std::string RtfDocument::PlainText() const {
    std::string out;
    bool first = true;
    for (const RtfBlock& b : blocks) {
        if (const auto* p = std::get_if<RtfParagraph>(&b)) {
            AppendLine(out, first, p->PlainText());
            continue;
        }
        for (const RtfRow& row : std::get<RtfTable>(b).rows) {
            std::string line;
            for (size_t c = 0; c < row.cells.size(); ++c) {
                if (c)
                    line.push_back('\t');
                bool firstPara = true;
                for (const RtfParagraph& p : row.cells[c].paragraphs)
                    AppendLine(line, firstPara, p.PlainText());
            }
            AppendLine(out, first, line);
        }
    }
    return out;
}

std::string RtfDocument::PlainTextCp1251() const {
    return Utf8ToCp1251(PlainText());
}

size_t RtfDocument::ParagraphCount() const {
    size_t n = 0;
    for (const RtfBlock& b : blocks)
        n += std::holds_alternative<RtfParagraph>(b) ? 1 : 0;
    return n;
}

size_t RtfDocument::TableCount() const {
    return blocks.size() - ParagraphCount();
}
