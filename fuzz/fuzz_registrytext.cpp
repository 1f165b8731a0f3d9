// The registry's hive text: what parses writes out and parses again to the same
// keys and values, under either root, and writes out the same text again; what
// does not parse leaves an empty hive and names a line of the text.

#include "fuzz/FuzzSupport.h"
#include "platform/Registry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using fuzz::Check;

bool SameValues(const RegKey& a, const RegKey& b) {
    return a.values.size() == b.values.size() &&
           std::equal(a.values.begin(), a.values.end(), b.values.begin(),
                      [](const auto& v, const auto& w) {
                          return v.first == w.first && v.second.name == w.second.name &&
                                 v.second.type == w.second.type && v.second.data == w.second.data;
                      });
}

bool SameKeys(const RegistryHive& a, const RegistryHive& b) {
    return a.keys.size() == b.keys.size() &&
           std::equal(a.keys.begin(), a.keys.end(), b.keys.begin(),
                      [](const auto& x, const auto& y) {
                          return x.first == y.first && x.second.path == y.second.path &&
                                 SameValues(x.second, y.second);
                      });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RegistryHive hive;
    HiveTextError error;
    if (!hive.Parse(text, RootKey::CurrentUser, &error)) {
        Check(hive.keys.empty());
        const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        Check(error.line >= 1 && static_cast<size_t>(error.line) <= lines && !error.what.empty());
        return 0;
    }
    for (const RootKey root : {RootKey::CurrentUser, RootKey::LocalMachine}) {
        const std::string written = hive.Serialize(root);
        RegistryHive back;
        HiveTextError backError;
        Check(back.Parse(written, root, &backError));
        Check(SameKeys(hive, back));
        Check(back.Serialize(root) == written);
    }
    return 0;
}
