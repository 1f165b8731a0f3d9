// The desktop's readers of local test files and of "Desktop.dat" over arbitrary
// bytes. Only their own typed errors may leave them; anything else (another
// exception, a crash, a sanitizer report, a huge allocation) is a finding.

#include "common/ByteCursor.h"
#include "testing/core/LocalDesktop.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const LocalTestHeader h = ReadLocalTestHeader(bytes);
        if (TitleTooLong(h.Title) && ShortenedTitle(h.Title).size() != kMaxDesktopTitle + 2)
            __builtin_trap();
        (void)DesktopImageForMode(h.Mode);
    } catch (const LocalTestError&) {
        // A refusal is the reader's answer to bad bytes; only a crash or a trap is a find.
    }
    try {
        const auto records = ReadDesktopRecords(bytes);
        // What was read writes back to bytes of the same length (a length below
        // zero reads as an empty text and writes as zero), which read as the
        // same records and write as themselves.
        const std::string written = WriteDesktopRecords(records);
        if (written.size() != bytes.size())
            __builtin_trap();
        const auto back = ReadDesktopRecords(written);
        if (back.size() != records.size() || WriteDesktopRecords(back) != written)
            __builtin_trap();
        for (size_t i = 0; i < back.size(); ++i)
            if (back[i].TestPath != records[i].TestPath ||
                back[i].TestCaption != records[i].TestCaption)
                __builtin_trap();
    } catch (const ByteFormatError&) {
        // Refused as it should be: only a crash or a trap is a find.
    }
    return 0;
}
