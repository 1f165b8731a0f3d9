/*
 * Parses, for the tests, a zip written without compression and the content.xml of an OpenDocument
 * text. ReadZip walks the central directory and, for each record, the local header it points at,
 * and returns nothing at the first mismatch. ReadOdfText reads the XML in one pass: it collects
 * character formats from named styles and copies them into each span's run when the span opens.
 */
#include "tests/report/OdfRead.h"

#include "common/CRCUnit.h"

#include <QXmlStreamReader>

namespace {

// Reads n bytes at `at` as a little-endian number, so the bytes 0x01 0x02 with n 2 give 0x0201. It
// checks no bounds, so callers test the size first.
uint32_t Get(const std::string& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}

}  // namespace

std::vector<ZipEntry> ReadZip(const std::string& b) {
    std::vector<ZipEntry> entries;
    // End of central directory: the last 22 bytes, as no comment is written.
    if (b.size() < 22 || Get(b, b.size() - 22, 4) != 0x06054b50)
        return {};
    // The entry count comes from offset 10 of the end record and the start of the central
    // directory from offset 16.
    const uint32_t count = Get(b, b.size() - 22 + 10, 2);
    size_t central = Get(b, b.size() - 22 + 16, 4);
    size_t local = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (central + 46 > b.size() || Get(b, central, 4) != 0x02014b50)
            return {};
        const uint32_t crc = Get(b, central + 16, 4);
        const uint32_t size = Get(b, central + 24, 4);
        const uint32_t nameLen = Get(b, central + 28, 2);
        const uint32_t offset = Get(b, central + 42, 4);
        const std::string name = b.substr(central + 46, nameLen);
        // The next central record follows this one's name, extra field and comment.
        central += 46 + nameLen + Get(b, central + 30, 2) + Get(b, central + 32, 2);
        // Entries must lie back to back from byte 0: each local header has to start where the
        // previous entry's data ended.
        if (offset != local || local + 30 > b.size() || Get(b, local, 4) != 0x04034b50)
            return {};
        ZipEntry e;
        e.method = static_cast<int>(Get(b, local + 8, 2));
        const uint32_t lnameLen = Get(b, local + 26, 2);
        const uint32_t extra = Get(b, local + 28, 2);
        e.name = b.substr(local + 30, lnameLen);
        const size_t data = local + 30 + lnameLen + extra;
        // The local size is compared with the central size, and that many raw bytes are taken.
        // Nothing is inflated, so only stored entries come out as their content.
        if (e.name != name || Get(b, local + 18, 4) != size || data + size > b.size())
            return {};
        e.data = b.substr(data, size);
        // The CRC is computed over the raw bytes and must match both headers.
        if (Crc32(e.data) != crc || Get(b, local + 14, 4) != crc)
            return {};
        local = data + size;
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string OdfReadParagraph::Text() const {
    std::string t;
    for (const auto& r : runs)
        t += r.text;
    return t;
}

std::optional<std::vector<OdfReadParagraph>> ReadOdfText(const std::string& contentXml) {
    QXmlStreamReader x(QByteArray::fromStdString(contentXml));
    std::map<QString, OdfReadRun> styles;  // formats by style name, text empty
    std::vector<OdfReadParagraph> paras;
    QString style;
    OdfReadRun* run = nullptr;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            const QString n = x.qualifiedName().toString();
            const auto a = x.attributes();
            if (n == "style:style") {
                style = a.value("style:name").toString();
                styles[style] = {};
            } else if (n == "style:text-properties" && !style.isEmpty()) {
                OdfReadRun& f = styles[style];
                // Drops a two-character unit, so "12pt" gives 12.
                f.size = a.value("fo:font-size").toString().chopped(2).toInt();
                f.bold = a.value("fo:font-weight") == QLatin1String("bold");
                f.color = a.value("fo:color").toString().toStdString();
                f.underline = a.hasAttribute("style:text-underline-style") &&
                              a.value("style:text-underline-style") != QLatin1String("none");
            } else if (n == "text:p") {
                paras.emplace_back();
            } else if (n == "text:span" && !paras.empty()) {
                // Copies the style's format by value; an unknown or missing style name inserts a
                // default run and copies that.
                OdfReadRun r = styles[a.value("text:style-name").toString()];
                paras.back().runs.push_back(r);
                run = &paras.back().runs.back();
            } else if (n == "text:s" && run) {
                // A text:c of 3 adds three spaces; without the attribute, one space is added.
                const int c = a.hasAttribute("text:c") ? a.value("text:c").toInt() : 1;
                run->text.append(static_cast<size_t>(c), ' ');
            } else if (n == "text:tab" && run) {
                run->text += '\t';
            }
        } else if (x.isEndElement()) {
            const QString n = x.qualifiedName().toString();
            if (n == "text:span")
                run = nullptr;
            else if (n == "style:style")
                style.clear();
        } else if (x.isCharacters() && run) {
            // Only text inside a span is kept; text lying directly in a paragraph is dropped.
            run->text += x.text().toString().toStdString();
        }
    }
    if (x.hasError())
        return std::nullopt;
    return paras;
}
