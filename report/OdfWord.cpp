#include "report/OdfWord.h"

#include "common/Cp1251.h"
#include "common/Log.h"
#include "report/StoredZip.h"

#include <cstdio>
#include <map>

namespace {

constexpr const char* kMimeType = "application/vnd.oasis.opendocument.text";

void Escape(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // XML 1.0 has no place for the other control characters.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
                out += c;
        }
    }
}

// Text of one run: blanks after the first of a run of them and tabs are elements
// of their own in the format, or they would collapse when read.
void RunText(std::string& out, std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\t') {
            out += "<text:tab/>";
            ++i;
            continue;
        }
        if (text[i] == ' ') {
            size_t n = 0;
            while (i + n < text.size() && text[i + n] == ' ')
                ++n;
            const bool leading = out.empty() || out.back() == '>';
            size_t extra = n;
            if (!leading) {
                out += ' ';
                extra = n - 1;
            }
            if (extra == 1)
                out += "<text:s/>";
            else if (extra > 1)
                out += "<text:s text:c=\"" + std::to_string(extra) + "\"/>";
            i += n;
            continue;
        }
        size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t')
            ++j;
        Escape(out, text.substr(i, j - i));
        i = j;
    }
}

std::string HexColor(int32_t bgr) {
    const uint32_t v = static_cast<uint32_t>(bgr);
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
    return buf;
}

std::string TextProperties(const OdfRunFormat& f) {
    std::string p = "<style:text-properties fo:font-size=\"" + std::to_string(f.size) + "pt\"" +
                    " style:font-size-asian=\"" + std::to_string(f.size) + "pt\"" +
                    " style:font-size-complex=\"" + std::to_string(f.size) + "pt\"";
    const char* weight = f.bold ? "bold" : "normal";
    p += std::string(" fo:font-weight=\"") + weight + "\" style:font-weight-asian=\"" + weight +
         "\" style:font-weight-complex=\"" + weight + "\"";
    if (f.color)
        p += " fo:color=\"" + HexColor(*f.color) + "\"";
    else
        p += " style:use-window-font-color=\"true\"";
    if (f.underline)
        p += " style:text-underline-style=\"solid\" style:text-underline-width=\"auto\""
             " style:text-underline-color=\"font-color\"";
    else
        p += " style:text-underline-style=\"none\"";
    p += "/>";
    return p;
}

const char* kNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " office:version=\"1.2\"";

}  // namespace

std::string OdfContentXml(const OdfTextDocument& doc) {
    // One automatic style per distinct run format, numbered in order of use.
    std::vector<OdfRunFormat> formats;
    auto styleOf = [&](const OdfRunFormat& f) {
        for (size_t i = 0; i < formats.size(); ++i)
            if (formats[i] == f)
                return i + 1;
        formats.push_back(f);
        return formats.size();
    };
    std::string body;
    for (const OdfParagraph& p : doc.paragraphs) {
        body += "<text:p text:style-name=\"Standard\">";
        for (const OdfRun& r : p.runs) {
            const size_t style = styleOf(r.format);
            body += "<text:span text:style-name=\"T" + std::to_string(style) + "\">";
            std::string text;
            RunText(text, r.text);
            body += text;
            body += "</text:span>";
        }
        body += "</text:p>\n";
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content";
    out += kNamespaces;
    out += ">\n<office:font-face-decls><style:font-face style:name=\"Times New Roman\""
           " svg:font-family=\"&apos;Times New Roman&apos;\" style:font-family-generic=\"roman\""
           " style:font-pitch=\"variable\"/></office:font-face-decls>\n<office:automatic-styles>\n";
    for (size_t i = 0; i < formats.size(); ++i)
        out += "<style:style style:name=\"T" + std::to_string(i + 1) +
               "\" style:family=\"text\">" + TextProperties(formats[i]) + "</style:style>\n";
    out += "</office:automatic-styles>\n<office:body><office:text>\n";
    out += body;
    out += "</office:text></office:body></office:document-content>\n";
    return out;
}

std::string OdfStylesXml() {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles";
    out += kNamespaces;
    out += ">\n<office:font-face-decls><style:font-face style:name=\"Times New Roman\""
           " svg:font-family=\"&apos;Times New Roman&apos;\" style:font-family-generic=\"roman\""
           " style:font-pitch=\"variable\"/></office:font-face-decls>\n"
           "<office:styles>\n"
           "<style:default-style style:family=\"paragraph\"><style:text-properties"
           " style:font-name=\"Times New Roman\" fo:font-size=\"12pt\" fo:language=\"ru\""
           " fo:country=\"RU\"/></style:default-style>\n"
           "<style:style style:name=\"Standard\" style:family=\"paragraph\""
           " style:class=\"text\"/>\n"
           "</office:styles>\n</office:document-styles>\n";
    return out;
}

std::string OdfManifestXml() {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<manifest:manifest"
        " xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\""
        " manifest:version=\"1.2\">\n"
        " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\""
        " manifest:media-type=\"";
    out += kMimeType;
    out += "\"/>\n"
           " <manifest:file-entry manifest:full-path=\"content.xml\""
           " manifest:media-type=\"text/xml\"/>\n"
           " <manifest:file-entry manifest:full-path=\"styles.xml\""
           " manifest:media-type=\"text/xml\"/>\n"
           "</manifest:manifest>\n";
    return out;
}

std::string OdfPackage(const OdfTextDocument& doc) {
    return StoredZip({{"mimetype", kMimeType},
                      {"content.xml", OdfContentXml(doc)},
                      {"styles.xml", OdfStylesXml()},
                      {"META-INF/manifest.xml", OdfManifestXml()}});
}

TOdfWordApplication::TOdfWordApplication(FileMaker make, Opener open)
    : make_(std::move(make)), open_(std::move(open)) {}

void TOdfWordApplication::Selection_::TypeText(std::string_view text) {
    if (app_.docs_.empty())
        throw WordAutomationError("no document is open");
    OdfTextDocument& doc = app_.docs_.back();
    const std::string utf8 = Cp1251ToUtf8(text);
    auto put = [&](std::string_view piece) {
        if (piece.empty())
            return;
        auto& runs = doc.paragraphs.back().runs;
        if (!runs.empty() && runs.back().format == font_.format)
            runs.back().text.append(piece);
        else
            runs.push_back(OdfRun{std::string(piece), font_.format});
    };
    // CR LF, a lone CR or a lone LF each end the paragraph at the cursor.
    size_t start = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '\r' && utf8[i] != '\n')
            continue;
        put(std::string_view(utf8).substr(start, i - start));
        doc.paragraphs.emplace_back();
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    put(std::string_view(utf8).substr(start));
}

bool TOdfWordApplication::Publish() {
    if (!visible_)
        return true;
    bool all = true;
    for (const OdfTextDocument& doc : docs_) {
        std::string path;
        try {
            path = make_(OdfPackage(doc));
        } catch (const std::exception& e) {
            LogWarning("TOdfWordApplication::Publish",
                       std::string("document not written: ") + e.what());
            all = false;
            continue;
        }
        if (!open_(path)) {
            LogWarning("TOdfWordApplication::Publish",
                       "no application opened " + path + "; the file is kept");
            unopened_.push_back(path);
            all = false;
        }
    }
    docs_.clear();
    return all;
}
