#pragma once
// The information files and updates the test server hands out: the size
// answers, the information index, the names the files are stored under, and
// whether a download is due.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The byte size a size answer ("/infosize", the update's size) gives: its
// int32 when the answer is exactly 4 bytes long, else 0.
int32_t ServerSizeFromBytes(std::string_view bytes);

enum class DownloadNeed {
    Nothing,   // no download
    Download,  // the server has something the local copy does not match
    Ask,       // the same size is here already: ask whether to fetch it again
};
// serverSize: from the size answer; localSize: of the local copy, 0 when absent.
DownloadNeed DecideDownload(int32_t serverSize, int64_t localSize, bool forced);

// One name of the information index. `index` is its number in the index (the
// number the server serves it under); `fileName` is where it is stored, empty
// when the name is refused (see PlainFileName).
struct InfoIndexEntry {
    int index = 0;
    std::string name;      // as the server gave it (code page 1251)
    std::string fileName;  // PlainFileName(name)
};
// The index: str names one after another up to the end. A length that runs
// past the end, or a cut length, refuses the whole index (ByteFormatError):
// nothing of a damaged index is trusted.
std::vector<InfoIndexEntry> ReadInfoIndex(std::string_view bytes);

// The name a server-given file name is stored under: the text after its last
// "\" or ":", refused (empty result) when that is empty, "." or "..", or holds
// "/" or a control character. Files so named stay in their folder whatever
// the server sends.
std::string PlainFileName(std::string_view name);
