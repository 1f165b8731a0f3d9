// The hive file as text, in the style of an exported registry file, so that an
// administrator can read and change a value with any editor:
//
//   QUORVEL REGISTRY 1
//
//   [HKEY_CURRENT_USER\Software\Quorvel\RemoteModule]
//   "Server"="10.0.0.1"
//   "Port"=dword:00000050
//   "ResultBuffer"=hex:01,02,ff
//   @="the key's default value"
//
// The file is UTF-8; names and strings are code page 1251 bytes in memory. In
// quoted names and strings \\ and \" stand for themselves and \xHH for a byte
// that has no character of its own here (control bytes, DEL, 0x98, which code
// page 1251 leaves undefined). In key paths, where the backslash separates
// names, such a byte and the percent sign itself are written %HH. A long hex
// value goes on over several lines, each but the last ending in a backslash.
#include "platform/Registry.h"

#include "common/Cp1251.h"
#include "common/NumFormat.h"

#include <cctype>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// Parse compares the trimmed first line with this exactly, case included.
constexpr std::string_view kHeader = "QUORVEL REGISTRY 1";
// A hex value is broken after the comma that brings its line to this column or beyond.
constexpr size_t kHexLineWidth = 76;

const char* RootName(RootKey root) {
    return root == RootKey::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

bool NeedsEscape(unsigned char b) { return b < 0x20 || b == 0x7F || b == 0x98; }

// Writes one, two or three UTF-8 bytes, chosen by whether the code point is below 0x80, below
// 0x800, or neither.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// Writes lower-case digits. Reading accepts whatever HexDigitValue accepts.
void AppendHexByte(std::string& out, unsigned char b) {
    static const char digits[] = "0123456789abcdef";
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
}

// A backslash or quote gets a backslash before it, and an escaped byte becomes \xHH. Every other
// byte becomes its code page 1251 character in UTF-8, which TakeChar turns back into the same
// byte.
void AppendQuoted(std::string& out, std::string_view cp1251) {
    out.push_back('"');
    for (char c : cp1251) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (NeedsEscape(b)) {
            out += "\\x";
            AppendHexByte(out, b);
        } else {
            AppendUtf8(out, Cp1251CodePoint(b));
        }
    }
    out.push_back('"');
}

// Backslashes pass through as separators, since a normalized path cannot hold one inside a name.
// The percent sign itself is escaped, so that each %HH reads back as one byte.
void AppendKeyPath(std::string& out, std::string_view cp1251) {
    for (char c : cp1251) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '%' || NeedsEscape(b)) {
            out.push_back('%');
            AppendHexByte(out, b);
        } else {
            AppendUtf8(out, Cp1251CodePoint(b));
        }
    }
}

void AppendValue(std::string& out, const RegValue& v) {
    // The default value has the empty name and is written as @. Parse reads @ back as the empty
    // name and refuses "" written in quotes.
    if (v.name.empty())
        out.push_back('@');
    else
        AppendQuoted(out, v.name);
    out.push_back('=');
    switch (v.type) {
    case RegDataType::String:
        AppendQuoted(out, v.data);
        break;
    case RegDataType::Integer: {
        // Reads up to four bytes, little-endian, and treats missing high bytes as zero. The bytes
        // 2a 00 00 00 give dword:0000002a.
        uint32_t n = 0;
        for (size_t i = 0; i < 4 && i < v.data.size(); ++i)
            n |= uint32_t(static_cast<unsigned char>(v.data[i])) << (8 * i);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", unsigned(n));
        out += buf;
        break;
    }
    case RegDataType::Binary: {
        out += "hex:";
        // The column at which "hex:" ends on the current output line. For "Buf"=hex: it is 10, and
        // each byte followed by a comma adds 3. The first line therefore breaks after 22 bytes (10
        // + 66 = 76), and each following line, which starts at 2, breaks after 25 bytes.
        size_t width = out.size() - out.rfind('\n') - 1;
        for (size_t i = 0; i < v.data.size(); ++i) {
            AppendHexByte(out, static_cast<unsigned char>(v.data[i]));
            width += 2;
            // No comma follows the last byte, so the value never ends in a continuation backslash.
            // Empty data writes "hex:" alone.
            if (i + 1 == v.data.size())
                break;
            out.push_back(',');
            ++width;
            if (width >= kHexLineWidth) {
                out += "\\\n  ";
                width = 2;
            }
        }
        break;
    }
    }
    out.push_back('\n');
}

// ---- reading ------------------------------------------------------------------

struct LineError {
    int line;
    std::string what;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Trailing carriage returns are dropped too, so a file with CRLF line ends reads the same.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (IsBlank(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Decodes one UTF-8 character at s[pos] into its code page 1251 byte.
void TakeChar(std::string_view s, size_t& pos, std::string& out, int line) {
    // Lead bytes 0x80–0xC1 and 0xF5 and above are refused outright. The rest give the sequence
    // length, and the leading bits of the code point.
    const auto b = static_cast<unsigned char>(s[pos]);
    size_t len = 0;
    char32_t cp = 0;
    if (b < 0x80) {
        len = 1;
        cp = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
    } else {
        throw LineError{line, "байты не в кодировке UTF-8"};
    }
    if (s.size() - pos < len)
        throw LineError{line, "байты не в кодировке UTF-8"};
    // Each continuation byte must be 10xxxxxx and adds six bits. For example, D0 AF gives (0x10 <<
    // 6) | 0x2F = 0x42F.
    for (size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[pos + k]);
        if ((c & 0xC0) != 0x80)
            throw LineError{line, "байты не в кодировке UTF-8"};
        cp = (cp << 6) | (c & 0x3F);
    }
    const char32_t least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    // Overlong forms, surrogates and code points beyond 0x10FFFF are refused, so each character
    // has exactly one accepted encoding.
    if (len > 1 && (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
        throw LineError{line, "байты не в кодировке UTF-8"};
    // The character must stand for a single byte of the code page. Otherwise the whole line is
    // refused.
    const int byte = Cp1251ByteOf(cp);
    if (byte < 0)
        throw LineError{line, "символ, которого нет в кодовой странице 1251"};
    out.push_back(char(byte));
    pos += len;
}

// A quoted name or string starting at s[pos] == '"'; pos ends past the closing
// quote.
std::string TakeQuoted(std::string_view s, size_t& pos, int line) {
    std::string out;
    ++pos;
    for (;;) {
        // A line that ends inside the quotes is an error. A quoted string never goes on to the
        // next line.
        if (pos >= s.size())
            throw LineError{line, "не закрыта кавычка"};
        const char c = s[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        if (c != '\\') {
            TakeChar(s, pos, out, line);
            continue;
        }
        if (pos + 1 >= s.size())
            throw LineError{line, "не закрыта кавычка"};
        const char e = s[pos + 1];
        // Only \\, \" and \xHH with two hex digits are escapes. Any other character after a
        // backslash refuses the line.
        if (e == '\\' || e == '"') {
            out.push_back(e);
            pos += 2;
        } else if (e == 'x' && pos + 3 < s.size() && HexDigitValue(s[pos + 2]) >= 0 &&
                   HexDigitValue(s[pos + 3]) >= 0) {
            out.push_back(char(HexDigitValue(s[pos + 2]) * 16 + HexDigitValue(s[pos + 3])));
            pos += 4;
        } else {
            throw LineError{line, "неизвестная последовательность после обратной косой черты"};
        }
    }
}

// Compares byte by byte through std::tolower. Parse uses it so that "DWORD:" and "Hex:" are
// accepted.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// "[ROOT\path]" without its brackets: the key's path under the root.
std::string TakeKeyPath(std::string_view inner, RootKey root, int line) {
    const std::string_view rootName = RootName(root);
    // The root name is matched without regard to case. It must be followed by the end or a
    // backslash, so "[HKEY_CURRENT_USERX]" is refused.
    if (!StartsWithNoCase(inner, rootName) ||
        (inner.size() > rootName.size() && inner[rootName.size()] != '\\'))
        throw LineError{line, "раздел не в корне " + std::string(rootName)};
    inner.remove_prefix(rootName.size());
    std::string path;
    size_t pos = 0;
    while (pos < inner.size()) {
        if (inner[pos] != '%') {
            TakeChar(inner, pos, path, line);
            continue;
        }
        // Exactly two hex digits must follow a percent sign. "%4" at the end of the path is
        // refused.
        if (pos + 2 >= inner.size() || HexDigitValue(inner[pos + 1]) < 0 ||
            HexDigitValue(inner[pos + 2]) < 0)
            throw LineError{line, "после знака % в имени раздела нет двух шестнадцатеричных цифр"};
        path.push_back(char(HexDigitValue(inner[pos + 1]) * 16 + HexDigitValue(inner[pos + 2])));
        pos += 3;
    }
    // Decoding comes before normalizing, so %5C becomes a separator like a plain backslash.
    // "[HKEY_CURRENT_USER]" gives the root key "".
    return RegistryHive::NormalizePath(path);
}

// A value's text after "=": a physical line each, with the number of its line.
struct Piece {
    std::string_view text;
    int line;
};

std::string TakeHex(const std::vector<Piece>& pieces) {
    std::string joined;
    std::vector<std::pair<size_t, int>> starts;  // offset in joined -> its line
    // Every piece but the last loses its final character, the continuation backslash. Each piece's
    // starting offset in the joined text is recorded with its line.
    for (size_t p = 0; p < pieces.size(); ++p) {
        std::string_view t = pieces[p].text;
        if (p + 1 < pieces.size())
            t.remove_suffix(1);  // the continuation backslash
        starts.emplace_back(joined.size(), pieces[p].line);
        joined += t;
    }
    auto lineAt = [&](size_t offset) {
        int line = starts.front().second;
        for (const auto& [at, l] : starts)
            if (at <= offset)
                line = l;
        return line;
    };
    std::string out;
    // A hex value that is blank, or that has no text at all, is an empty binary value.
    if (Trim(joined).empty())
        return out;
    for (size_t pos = 0;;) {
        const size_t comma = joined.find(',', pos);
        const size_t end = comma == std::string::npos ? joined.size() : comma;
        size_t first = pos;
        while (first < end && IsBlank(joined[first]))
            ++first;
        const std::string_view token = Trim(std::string_view(joined).substr(pos, end - pos));
        // Each token between commas, trimmed, must be exactly two hex digits. A trailing comma
        // ("01,") leaves an empty last token and is refused. The error names the line on which the
        // token's first non-blank character lies.
        if (token.size() != 2 || HexDigitValue(token[0]) < 0 || HexDigitValue(token[1]) < 0)
            throw LineError{lineAt(first), "байт не из двух шестнадцатеричных цифр"};
        out.push_back(char(HexDigitValue(token[0]) * 16 + HexDigitValue(token[1])));
        if (comma == std::string::npos)
            return out;
        pos = comma + 1;
    }
}

}  // namespace

// Keys come out in the order of their folded paths, so a parent is written before the keys under
// it. Values come out in the order of their folded names.
std::string RegistryHive::Serialize(RootKey root) const {
    std::string out(kHeader);
    out += "\n";
    for (const auto& [folded, key] : keys) {
        out += "\n[";
        out += RootName(root);
        if (!key.path.empty()) {
            out.push_back('\\');
            AppendKeyPath(out, key.path);
        }
        out += "]\n";
        for (const auto& [n, v] : key.values)
            AppendValue(out, v);
    }
    return out;
}

bool RegistryHive::Parse(std::string_view text, RootKey root, HiveTextError* error) {
    // The hive is emptied before reading and again on any line error. The caller never gets a
    // partly read hive together with a false result.
    keys.clear();
    try {
        // A UTF-8 byte order mark before the header is skipped.
        if (text.substr(0, 3) == "\xEF\xBB\xBF")
            text.remove_prefix(3);
        // Physical lines, each with its number from 1.
        std::vector<Piece> lines;
        // The condition pos <= size also yields the empty line after a final newline. Empty text
        // still gives one line, which then fails the header check.
        for (size_t pos = 0, n = 1; pos <= text.size(); ++n) {
            size_t end = text.find('\n', pos);
            if (end == std::string_view::npos)
                end = text.size();
            lines.push_back({text.substr(pos, end - pos), int(n)});
            pos = end + 1;
        }
        if (lines.empty() || Trim(lines[0].text) != kHeader)
            throw LineError{1, "нет заголовка «" + std::string(kHeader) + "»"};
        RegKey* key = nullptr;
        for (size_t i = 1; i < lines.size(); ++i) {
            const std::string_view t = Trim(lines[i].text);
            const int line = lines[i].line;
            // Blank lines and lines starting with ';' are skipped.
            if (t.empty() || t.front() == ';')
                continue;
            if (t.front() == '[') {
                // "[" alone ends in '[' and is refused here too.
                if (t.back() != ']' || t.size() < 2)
                    throw LineError{line, "не закрыта квадратная скобка"};
                // A repeated block for the same folded path returns the existing key, so the
                // values of both blocks are merged into it. The pointer stays valid as later
                // blocks insert keys.
                key = &CreateKey(TakeKeyPath(t.substr(1, t.size() - 2), root, line));
                continue;
            }
            if (!key)
                throw LineError{line, "значение до первого раздела"};
            RegValue v;
            size_t pos = 0;
            // @ names the default value, leaving v.name empty.
            if (t.front() == '@') {
                pos = 1;
            } else if (t.front() == '"') {
                v.name = TakeQuoted(t, pos, line);
                if (v.name.empty())
                    throw LineError{line, "пустое имя значения (значение по умолчанию пишется @)"};
            } else {
                throw LineError{line, "строка не похожа ни на раздел, ни на значение"};
            }
            while (pos < t.size() && IsBlank(t[pos]))
                ++pos;
            if (pos >= t.size() || t[pos] != '=')
                throw LineError{line, "после имени значения нет знака ="};
            ++pos;
            while (pos < t.size() && IsBlank(t[pos]))
                ++pos;
            // The prefix of the data decides the type: a quote means String, "dword:" means
            // Integer, "hex:" means Binary.
            const std::string_view rest = t.substr(pos);
            if (!rest.empty() && rest.front() == '"') {
                size_t q = 0;
                v.type = RegDataType::String;
                v.data = TakeQuoted(rest, q, line);
                // Nothing may follow the closing quote, since t is already trimmed.
                if (q != rest.size())
                    throw LineError{line, "после закрывающей кавычки лишний текст"};
            } else if (StartsWithNoCase(rest, "dword:")) {
                // Blanks after "dword:" are not allowed. One to eight digits are read as
                // big-endian text and stored as four little-endian bytes.
                const std::string_view digits = rest.substr(6);
                if (digits.empty() || digits.size() > 8)
                    throw LineError{line, "dword не из 1-8 шестнадцатеричных цифр"};
                uint32_t n = 0;
                for (char c : digits) {
                    if (HexDigitValue(c) < 0)
                        throw LineError{line, "dword не из 1-8 шестнадцатеричных цифр"};
                    n = n * 16 + uint32_t(HexDigitValue(c));
                }
                v.type = RegDataType::Integer;
                for (int k = 0; k < 4; ++k)
                    v.data.push_back(char((n >> (8 * k)) & 0xFF));
            } else if (StartsWithNoCase(rest, "hex:")) {
                std::vector<Piece> pieces{{rest.substr(4), line}};
                // Lines are taken while the last piece ends in a backslash, and each taken line is
                // trimmed. Advancing i means the loop never reads a taken line again as a key or a
                // value. A blank next line, or none at all, refuses the value at the line that
                // asked to go on.
                while (!pieces.back().text.empty() && pieces.back().text.back() == '\\') {
                    if (i + 1 >= lines.size() || Trim(lines[i + 1].text).empty())
                        throw LineError{pieces.back().line,
                                        "значение hex продолжено, а следующей строки нет"};
                    ++i;
                    pieces.push_back({Trim(lines[i].text), lines[i].line});
                }
                v.type = RegDataType::Binary;
                v.data = TakeHex(pieces);
            } else {
                throw LineError{line, "неизвестный тип значения"};
            }
            // A later value whose name folds the same replaces the earlier one whole, name
            // spelling included.
            key->values[Fold(v.name)] = std::move(v);
        }
    } catch (const LineError& e) {
        // Only a LineError ends reading this way. Its line and text go to error when one was
        // given.
        keys.clear();
        if (error) {
            error->line = e.line;
            error->what = e.what;
        }
        return false;
    }
    return true;
}
