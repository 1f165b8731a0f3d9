// The chooser's section rows of a test: the input split in two at its first
// byte 0xFF gives the names and the counts. Row i is line i of the names with
// line i of the counts (or ""), each cut to the caption limit, lines broken at
// CR LF, CR or LF; no rows without names; never more than the row limit. The log
// has one line when the rows are cut and one when any of their texts is.

#include "fuzz/FuzzSupport.h"
#include "testing/core/RemoteTree.h"

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz::Check;

// The lines of a text, a final break adding none.
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.push_back(line);
            line.clear();
            open = false;
        } else {
            line.push_back(c);
            open = true;
        }
    }
    if (open)
        lines.push_back(line);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::LogCounter log;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t cut = bytes.find('\xFF');
    TLeaf leaf;
    leaf.Title = "t";
    leaf.SectionNames = std::string(bytes.substr(0, cut));
    if (cut != std::string_view::npos)
        leaf.SectionQuestionCounts = std::string(bytes.substr(cut + 1));

    log.Take();
    const auto rows = SectionRows(leaf);
    const size_t lines = log.Take();
    if (leaf.SectionNames.empty()) {
        Check(rows.empty() && lines == 0);
        return 0;
    }
    const std::vector<std::string> names = Lines(leaf.SectionNames);
    const std::vector<std::string> counts = Lines(leaf.SectionQuestionCounts);
    Check(rows.size() == std::min(names.size(), kMaxSectionRows));
    bool longLine = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string count = i < counts.size() ? counts[i] : std::string();
        Check(rows[i].first == names[i].substr(0, kMaxCaptionLength));
        Check(rows[i].second == count.substr(0, kMaxCaptionLength));
        longLine = longLine || names[i].size() > kMaxCaptionLength ||
                   count.size() > kMaxCaptionLength;
    }
    Check(lines == (names.size() > kMaxSectionRows ? 1u : 0u) + (longLine ? 1u : 0u));
    return 0;
}
