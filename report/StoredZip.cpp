#include "report/StoredZip.h"

#include "common/CRCUnit.h"

#include <cstdint>
#include <ctime>
#include <limits>
#include <stdexcept>

namespace {

void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

uint32_t Fit32(size_t n) {
    // 0xFFFFFFFF itself announces the 64-bit extension, which is not written here.
    if (n >= std::numeric_limits<uint32_t>::max())
        throw std::length_error("zip entry too large");
    return static_cast<uint32_t>(n);
}

// The entries carry the time they were packed, in the DOS form of the format.
void DosNow(uint32_t& time, uint32_t& date) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const int year = tm.tm_year + 1900 < 1980 ? 1980 : tm.tm_year + 1900;
    time = static_cast<uint32_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    date = static_cast<uint32_t>((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

}  // namespace

std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    if (entries.size() > 0xFFFF)
        throw std::length_error("too many zip entries");
    uint32_t time = 0, date = 0;
    DosNow(time, date);
    std::string out;
    std::string central;
    for (const auto& entry : entries) {
        // Named references, not a structured binding: clang 14 cannot capture
        // a binding in the lambda below.
        const std::string& name = entry.first;
        const std::string& data = entry.second;
        if (name.size() > 0xFFFF)
            throw std::length_error("zip entry name too long");
        const uint32_t offset = Fit32(out.size());
        const uint32_t crc = Crc32(data);
        const uint32_t size = Fit32(data.size());
        auto common = [&](std::string& h) {
            Put16(h, 10);  // version needed: stored entries only
            Put16(h, 0);   // flags
            Put16(h, 0);   // method: stored
            Put16(h, time);
            Put16(h, date);
            Put32(h, crc);
            Put32(h, size);  // compressed
            Put32(h, size);  // uncompressed
            Put16(h, static_cast<uint32_t>(name.size()));
            Put16(h, 0);  // extra field
        };
        Put32(out, 0x04034b50);
        common(out);
        out += name;
        out += data;

        Put32(central, 0x02014b50);
        Put16(central, 0x031E);  // made by: Unix, 3.0
        common(central);
        Put16(central, 0);  // comment
        Put16(central, 0);  // disk
        Put16(central, 0);  // internal attributes
        Put32(central, 0100644u << 16);  // external: a plain readable file
        Put32(central, offset);
        central += name;
    }
    const uint32_t centralOffset = Fit32(out.size());
    const uint32_t centralSize = Fit32(central.size());
    out += central;
    Fit32(out.size() + 22);
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put32(out, centralSize);
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}
