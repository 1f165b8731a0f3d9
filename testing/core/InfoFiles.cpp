#include "testing/core/InfoFiles.h"

#include "common/ByteCursor.h"
#include "common/WarningTally.h"

int32_t ServerSizeFromBytes(std::string_view bytes) {
    if (bytes.size() != 4)
        return 0;
    return ByteCursor(bytes).Int("size");
}

DownloadNeed DecideDownload(int32_t serverSize, int64_t localSize, bool forced) {
    if (serverSize > 0 && localSize != serverSize)
        return DownloadNeed::Download;
    if (serverSize >= 1 && forced)
        return DownloadNeed::Ask;
    return DownloadNeed::Nothing;
}

std::vector<InfoIndexEntry> ReadInfoIndex(std::string_view bytes) {
    std::vector<InfoIndexEntry> out;
    // An index of zeros is a refused empty name every four bytes.
    WarningTally refused("ReadInfoIndex",
                         "information files refused, their names are not plain file names");
    ByteCursor cur(bytes);
    while (!cur.AtEnd()) {
        InfoIndexEntry e;
        e.index = static_cast<int>(out.size());
        e.name = cur.Str("information file name");
        e.fileName = PlainFileName(e.name);
        if (e.fileName.empty())
            refused.Add([&] { return "number " + std::to_string(e.index); });
        out.push_back(std::move(e));
    }
    return out;
}

std::string PlainFileName(std::string_view name) {
    const size_t cut = name.find_last_of("\\:");
    if (cut != std::string_view::npos)
        name.remove_prefix(cut + 1);
    // Dots inside a name ("Итоги..2024.doc") lead nowhere; only "." and ".."
    // themselves name folders.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        return {};
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return {};
    }
    return std::string(name);
}
