// The hive in memory: its keys by folded path, their values by folded name,
// as the Windows registry compares them. Toolkit-free, like the hive's text
// (RegistryText.cpp), so that both are built where Qt is not.
#include "platform/Registry.h"

#include <algorithm>

namespace {

// Lower case of code page 1251 as the Windows registry folds names.
char FoldChar(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return char(c + 32);
    if (c >= 0xC0 && c <= 0xDF)
        return char(c + 32);
    switch (c) {
    case 0x80: return char(0x90);
    case 0x81: return char(0x83);
    case 0x8A: return char(0x9A);
    case 0x8C: return char(0x9C);
    case 0x8D: return char(0x9D);
    case 0x8E: return char(0x9E);
    case 0x8F: return char(0x9F);
    case 0xA1: return char(0xA2);
    case 0xA3: return char(0xBC);
    case 0xA5: return char(0xB4);
    case 0xA8: return char(0xB8);
    case 0xAA: return char(0xBA);
    case 0xAF: return char(0xBF);
    case 0xB2: return char(0xB3);
    case 0xBD: return char(0xBE);
    default: return char(c);
    }
}

// Everything before the last backslash. A one-name path such as "Software" gets the root key "" as
// its parent.
std::string ParentOf(const std::string& path) {
    const auto p = path.rfind('\\');
    return p == std::string::npos ? std::string() : path.substr(0, p);
}

}  // namespace

// Splits on backslashes and drops the empty pieces, so `\A\\B\` becomes `A\B` and a path of only
// backslashes becomes the root "".
std::string RegistryHive::NormalizePath(std::string_view path) {
    std::string out;
    size_t i = 0;
    while (i < path.size()) {
        // Past the last separator find returns npos, and min turns that into the end of the path.
        const size_t j = std::min(path.find('\\', i), path.size());
        if (j > i) {
            if (!out.empty())
                out += '\\';
            out.append(path.substr(i, j - i));
        }
        i = j + 1;
    }
    return out;
}

// Folding maps each byte to one byte, so a folded name is as long as the name. Maps keyed by
// folded names treat "Port" and "PORT" as one entry.
std::string RegistryHive::Fold(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        c = FoldChar(static_cast<unsigned char>(c));
    return s;
}

bool RegistryHive::KeyExists(std::string_view path) const { return FindKey(path) != nullptr; }

RegKey* RegistryHive::FindKey(std::string_view path) {
    auto it = keys.find(Fold(NormalizePath(path)));
    return it == keys.end() ? nullptr : &it->second;
}

const RegKey* RegistryHive::FindKey(std::string_view path) const {
    auto it = keys.find(Fold(NormalizePath(path)));
    return it == keys.end() ? nullptr : &it->second;
}

// Recurses to the parent before inserting, down to the root key "", so every created key brings
// its whole chain of parents, the root included. An existing key keeps the spelling it was first
// created with. The returned reference stays valid across later insertions, because std::map never
// moves its elements.
RegKey& RegistryHive::CreateKey(std::string_view path) {
    const std::string norm = NormalizePath(path);
    if (!norm.empty())
        CreateKey(ParentOf(norm));
    auto [it, added] = keys.try_emplace(Fold(norm));
    if (added)
        it->second.path = norm;
    return it->second;
}

bool RegistryHive::DeleteKey(std::string_view path) {
    const std::string folded = Fold(NormalizePath(path));
    // The root key "" is never deleted. Deleting a missing key is reported as false and changes
    // nothing.
    if (folded.empty() || keys.find(folded) == keys.end())
        return false;
    // The trailing backslash keeps siblings apart: deleting "Soft" removes "Soft" and "Soft\X" but
    // leaves "Software".
    const std::string prefix = folded + '\\';
    for (auto it = keys.begin(); it != keys.end();) {
        if (it->first == folded || it->first.compare(0, prefix.size(), prefix) == 0)
            it = keys.erase(it);
        else
            ++it;
    }
    return true;
}

// Scans every key and keeps those whose folded parent equals the folded path. Each is returned by
// the last piece of its first-created spelling, in the order of folded paths.
std::vector<std::string> RegistryHive::SubKeyNames(std::string_view path) const {
    const std::string folded = Fold(NormalizePath(path));
    std::vector<std::string> names;
    for (const auto& [k, key] : keys) {
        // The root entry is skipped, so it never lists itself as its own subkey.
        if (k.empty() || ParentOf(k) != folded)
            continue;
        names.push_back(key.path.substr(key.path.rfind('\\') + 1));
    }
    return names;
}

StoredValue StoredValueOf(const RegKey& key, std::string_view name) {
    StoredValue out;
    const auto it = key.values.find(RegistryHive::Fold(name));
    if (it == key.values.end())
        return out;
    // A String value maps to Kind::Other, with its bytes copied as they are.
    out.Data = it->second.data;
    switch (it->second.type) {
    case RegDataType::Integer: out.Type = StoredValue::Kind::Integer; break;
    case RegDataType::Binary: out.Type = StoredValue::Kind::Binary; break;
    default: out.Type = StoredValue::Kind::Other; break;
    }
    return out;
}
