// bzip2 decompression of arbitrary bytes under a limit. Only Bzip2Error may leave
// it; nothing beyond the limit may be returned; a smaller limit (taken from the
// first two bytes) must give the same text when the text fits it and refuse
// otherwise; the stream form must agree with the smaller limit; and what came out
// must compress and come back the same.

#include "common/Tbzip2.h"
#include "common/comtypes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Small, so that streams that inflate to the limit (a few dozen bytes can) stay quick.
constexpr size_t kLimit = size_t(256) << 10;

void Check(bool ok) {
    if (!ok)
        std::abort();
}

std::optional<std::string> Inflate(std::string_view in, size_t limit) {
    try {
        return Tbzip2::Decompress(in, limit);
    } catch (const Bzip2Error&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // A second limit below the first, in 4-byte steps, so the edges of the output
    // buffer show.
    const size_t small = (size_t(data[0]) | size_t(data[1]) << 8) * 4 % kLimit;
    const std::string_view in(reinterpret_cast<const char*>(data) + 2, size - 2);

    const std::optional<std::string> out = Inflate(in, kLimit);
    if (out)
        Check(out->size() <= kLimit);

    const std::optional<std::string> capped = Inflate(in, small);
    if (capped)
        Check(out && *capped == *out);
    else if (out)
        Check(out->size() > small);

    {
        TMemoryStream src{std::string(in)};
        TMemoryStream dst;
        dst.WriteBytes("x");
        bool ok = true;
        try {
            Tbzip2::DecompressStream(src, dst, small);
        } catch (const Bzip2Error&) {
            ok = false;
        }
        Check(ok == capped.has_value());
        if (ok)
            Check(dst.Data() == "x" + *capped);
    }

    // Compressing is far slower than inflating; small texts show the same faults.
    if (out && !out->empty() && out->size() <= (size_t(64) << 10))
        Check(Tbzip2::Decompress(Tbzip2::Compress(*out), kLimit) == *out);
    return 0;
}
