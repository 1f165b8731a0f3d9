// The information index of the test server and the file names its entries are
// stored under. A cut index is refused whole; every name kept is a plain file
// name that stays one; the names written back read the same; and however many
// names are refused, the reading logs one line about them.

#include "common/ByteCursor.h"
#include "fuzz/FuzzSupport.h"
#include "testing/core/InfoFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz::Check;

// What every stored name must be, whatever the exact rule: a name that cannot
// leave the folder it is written into.
void CheckPlain(std::string_view name) {
    Check(!name.empty() && name != "." && name != "..");
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        Check(c != '/' && c != '\\' && c != ':' && u >= 0x20 && u != 0x7F);
    }
    Check(PlainFileName(name) == name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::LogCounter log;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string whole = PlainFileName(bytes);
    if (!whole.empty())
        CheckPlain(whole);

    std::vector<InfoIndexEntry> entries;
    log.Take();
    try {
        entries = ReadInfoIndex(bytes);
    } catch (const ByteFormatError&) {
        // A cut index is refused whole: only a crash or a trap is a find.
        Check(log.Take() <= 1);
        return 0;
    }
    Check(log.Take() <= 1);

    std::string again;
    ByteWriter w(again);
    for (size_t i = 0; i < entries.size(); ++i) {
        const InfoIndexEntry& e = entries[i];
        Check(e.index == static_cast<int>(i));
        Check(e.fileName == PlainFileName(e.name));
        if (!e.fileName.empty())
            CheckPlain(e.fileName);
        w.Str(e.name, "name");
    }
    const std::vector<InfoIndexEntry> back = ReadInfoIndex(again);
    Check(back.size() == entries.size());
    for (size_t i = 0; i < back.size(); ++i)
        Check(back[i].name == entries[i].name && back[i].fileName == entries[i].fileName);
    log.Take();
    return 0;
}
