// A packed server file as the remote client takes it in: the head put back,
// the size and checksum of what it then holds, and the content within the
// limit, or a Bzip2Error. The input packed as the server packs it, behind any
// head, unpacks to the input again.

#include "common/Tbzip2.h"
#include "fuzz/FuzzSupport.h"
#include "testing/core/RemoteTree.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        const UnpackedFile f = UnpackServerFile(bytes);
        std::string head = bytes;
        RestorePackedHead(head);
        Check(f.Size == static_cast<int32_t>(std::max(size, kPackedHead.size())));
        Check(f.Checksum == PackedChecksum(head));
        Check(f.Content.size() <= kServerFileLimit);
    } catch (const Bzip2Error&) {
        // Refused as it should be: only a crash or a trap is a find.
    }
    if (!bytes.empty()) {
        const UnpackedFile f = UnpackServerFile(PackServerFile(bytes, bytes.substr(0, 10)));
        Check(f.Content == bytes);
    }
    return 0;
}
