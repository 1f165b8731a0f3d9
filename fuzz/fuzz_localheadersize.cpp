// How much of a local test file the desktop reads: the header size known from
// the file's first bytes. The header read from that much of the file is the
// header read from the whole file, or both are refused alike.

#include "fuzz/FuzzSupport.h"
#include "testing/core/LocalDesktop.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

using fuzz::Check;

struct Outcome {
    std::optional<LocalTestHeader> header;
    std::optional<LocalTestError::Kind> refused;
};

Outcome Read(std::string_view bytes) {
    Outcome out;
    try {
        out.header = ReadLocalTestHeader(bytes);
    } catch (const LocalTestError& e) {
        out.refused = e.GetKind();  // compared below: only a difference is a find
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t need = LocalTestHeaderSize(bytes.substr(0, kLocalHeaderProbe));
    Check(need >= kLocalHeaderProbe);
    const Outcome head = Read(bytes.substr(0, std::min(need, size)));
    const Outcome whole = Read(bytes);
    Check(head.refused == whole.refused);
    Check(head.header.has_value() == whole.header.has_value());
    if (head.header) {
        Check(head.header->Version == whole.header->Version);
        Check(head.header->Title == whole.header->Title);
        Check(head.header->Mode == whole.header->Mode);
    }
    return 0;
}
