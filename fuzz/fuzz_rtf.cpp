#include "common/Rtf.h"
#include "common/RtfWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Any bytes give a document or RtfError; a document read must write out and read back
// to the same plain text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    RtfDocument doc;
    try {
        doc = ReadRtf(bytes);
    } catch (const RtfError&) {
        return 0;
    }
    (void)doc.PlainTextCp1251();
    const std::string again = WriteRtf(doc);
    const RtfDocument back = ReadRtf(again);
    if (back.PlainText() != doc.PlainText())
        std::abort();
    return 0;
}
