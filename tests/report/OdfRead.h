#pragma once
// Reads back the word processor's documents: the entries of a stored zip and the
// paragraphs and runs of an OpenDocument text.

#include <map>
#include <optional>
#include <string>
#include <vector>

struct ZipEntry {
    std::string name;
    std::string data;
    int method = -1;
};

// Entries in archive order, from the local headers; each entry's CRC and sizes are
// checked against the central directory. Empty on any damage.
std::vector<ZipEntry> ReadZip(const std::string& bytes);

struct OdfReadRun {
    std::string text;   // UTF-8
    int size = 0;       // points
    bool bold = false;
    std::string color;  // "#rrggbb", "" automatic
    bool underline = false;
};

struct OdfReadParagraph {
    std::vector<OdfReadRun> runs;
    std::string Text() const;
};

// The paragraphs of content.xml; nullopt when it is not well-formed.
std::optional<std::vector<OdfReadParagraph>> ReadOdfText(const std::string& contentXml);
