// The settings files: the server list and a credential file over the same
// bytes. The list reader never throws; the servers it kept write out and read
// back the same, and a list that read to its end writes back to the same
// bytes. A credential is either refused as cut or read back from its own form.

#include "common/ByteCursor.h"
#include "testing/core/AdminAccess.h"
#include "testing/core/ServerList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const ServerListRead r = ReadServerListBytes(bytes);
    const std::string written = ServerListBytes(r.Servers);
    // Whole servers are written back at their own size (a negative length
    // comes back as zero); the bytes of a damaged tail are not.
    if (r.Damage.empty())
        Check(written.size() == bytes.size());
    else
        Check(written.size() < bytes.size());
    const ServerListRead back = ReadServerListBytes(written);
    Check(back.Damage.empty() && back.Servers == r.Servers);
    for (const ServerRecord& s : r.Servers) {
        const ServerEditorFields f = EditorFieldsOf(s);
        (void)JoinAddress(f.Parts);
        (void)ServerBaseUrl(true, f.Parts, f.HostName, s.PortText);
    }

    // A credential file is one str: refused when cut, else read back from its
    // own form.
    const int32_t n = size >= 4 ? le::I32(bytes.data()) : 0;
    const bool whole = size >= 4 && (n <= 0 || static_cast<size_t>(n) <= size - 4);
    bool refused = false;
    std::string text;
    try {
        text = CredentialFromBytes(bytes);
    } catch (const ByteFormatError&) {
        refused = true;  // the expected answer to a cut file, checked below
    }
    Check(refused == !whole);
    if (!refused) {
        Check(text.size() <= kCredentialMaxLength);
        Check(CredentialFromBytes(CredentialFileBytes(text)) == text);
    }
    return 0;
}
