#include "platform/Settings.h"

#include "common/ByteCursor.h"
#include "common/Log.h"

#include <algorithm>
#include <cstring>

namespace settings_detail {

namespace {

constexpr const char* kWhere = "Settings";

std::string Describe(const std::string& key, const std::string& name) {
    return RegistryHive::NormalizePath(key) + "\\" + name;
}

const char* TypeName(RegDataType type) {
    switch (type) {
    case RegDataType::String: return "string";
    case RegDataType::Binary: return "binary";
    case RegDataType::Integer: return "integer";
    }
    return "unknown";
}

}  // namespace

std::optional<RawValue> ReadRaw(RootKey hive, const std::string& key, const std::string& name) {
    try {
        // One snapshot answers both whether the value is there and what it holds.
        const RegistryHive h = Registry(hive).Snapshot();
        const RegKey* k = h.FindKey(key);
        if (!k)
            return std::nullopt;
        const auto it = k->values.find(RegistryHive::Fold(name));
        if (it == k->values.end())
            return std::nullopt;
        const RegValue& v = it->second;
        if (v.type == RegDataType::Integer && v.data.size() != 4) {
            LogWarning(kWhere, "setting " + Describe(key, name) + " ignored: an integer of " +
                                   std::to_string(v.data.size()) + " bytes");
            return std::nullopt;
        }
        return RawValue{v.type, v.data};
    } catch (...) {
        LogWarning(kWhere, "setting " + Describe(key, name) +
                               " cannot be read, the default is used: " + CurrentExceptionText());
        return std::nullopt;
    }
}

bool WriteRaw(RootKey hive, const std::string& key, const std::string& name, RegDataType type,
              const std::string& data) {
    try {
        Registry reg(hive);
        if (!reg.OpenKey(key, true)) {
            LogWarning(kWhere, "setting " + Describe(key, name) +
                                   " not saved: the key cannot be opened or created in " +
                                   reg.HiveFile());
            return false;
        }
        switch (type) {
        case RegDataType::Integer: reg.WriteInteger(name, DecodeInt(data)); break;
        case RegDataType::String: reg.WriteString(name, data); break;
        case RegDataType::Binary: reg.WriteBinaryData(name, data); break;
        }
        return true;
    } catch (...) {
        LogWarning(kWhere,
                   "setting " + Describe(key, name) + " not saved: " + CurrentExceptionText());
        return false;
    }
}

bool DeleteRaw(RootKey hive, const std::string& key, const std::string& name) {
    try {
        Registry reg(hive);
        if (!reg.OpenKeyReadOnly(key) || !reg.ValueExists(name))
            return false;
        if (reg.DeleteValue(name))
            return true;
        LogWarning(kWhere, "setting " + Describe(key, name) + " could not be deleted from " +
                               reg.HiveFile());
        return false;
    } catch (...) {
        LogWarning(kWhere, "setting " + Describe(key, name) +
                               " could not be deleted: " + CurrentExceptionText());
        return false;
    }
}

void LogOtherType(const std::string& key, const std::string& name, RegDataType stored,
                  RegDataType expected) {
    LogWarning(kWhere, "setting " + Describe(key, name) + " holds a " + TypeName(stored) +
                           " value where a " + TypeName(expected) +
                           " is expected; the default is used");
}

std::string EncodeInt(int32_t v) { return le::Int32Bytes(v); }

int32_t DecodeInt(const std::string& data) {
    // A short value reads with its missing high bytes as zero.
    char b[4] = {};
    std::memcpy(b, data.data(), std::min<size_t>(4, data.size()));
    return le::I32(b);
}

}  // namespace settings_detail
