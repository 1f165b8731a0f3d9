#pragma once
// Typed settings over the registry. One object names a value completely (hive,
// key, value name, type and default), so that each setting is defined once and
// every use of it is one call: Get() never throws and falls back to the
// default, Set() says whether the value landed. What cannot be read or written
// is logged, never dropped in silence; a value that simply is not there yet is
// no news and is not logged.

#include "platform/Registry.h"

#include <cstdint>
#include <optional>
#include <string>

// The bytes of a binary value, kept apart from a string value of the same bytes:
// the registry tells the two types apart and so do the settings.
struct BinaryValue {
    std::string bytes;
    friend bool operator==(const BinaryValue&, const BinaryValue&) = default;
};

namespace settings_detail {

// The stored value of key\name as its raw type and bytes; none when the key or
// the value is missing, or when the hive cannot be read (logged).
struct RawValue {
    RegDataType type;
    std::string data;
};
std::optional<RawValue> ReadRaw(RootKey hive, const std::string& key, const std::string& name);

// Writes one value into key (created when missing); false, logged, on failure.
bool WriteRaw(RootKey hive, const std::string& key, const std::string& name, RegDataType type,
              const std::string& data);
// Deletes one value; false when it was not there, or (logged) on failure.
bool DeleteRaw(RootKey hive, const std::string& key, const std::string& name);

void LogOtherType(const std::string& key, const std::string& name, RegDataType stored,
                  RegDataType expected);

std::string EncodeInt(int32_t v);
int32_t DecodeInt(const std::string& data);

template <typename T>
struct Codec;

template <>
struct Codec<int32_t> {
    static constexpr RegDataType kType = RegDataType::Integer;
    static std::string Encode(int32_t v) { return EncodeInt(v); }
    static int32_t Decode(const std::string& d) { return DecodeInt(d); }
};

// A boolean is an integer; any non-zero value is true, as the registry reads it.
template <>
struct Codec<bool> {
    static constexpr RegDataType kType = RegDataType::Integer;
    static std::string Encode(bool v) { return EncodeInt(v ? 1 : 0); }
    static bool Decode(const std::string& d) { return DecodeInt(d) != 0; }
};

// Strings are stored as they are given: code-page-1251 bytes.
template <>
struct Codec<std::string> {
    static constexpr RegDataType kType = RegDataType::String;
    static std::string Encode(const std::string& v) { return v; }
    static std::string Decode(const std::string& d) { return d; }
};

template <>
struct Codec<BinaryValue> {
    static constexpr RegDataType kType = RegDataType::Binary;
    static std::string Encode(const BinaryValue& v) { return v.bytes; }
    static BinaryValue Decode(const std::string& d) { return BinaryValue{d}; }
};

}  // namespace settings_detail

// T: int32_t, bool, std::string (code-page-1251 bytes) or BinaryValue.
template <typename T>
class Setting {
public:
    Setting(RootKey hive, std::string key, std::string name, T defaultValue = T())
        : hive_(hive), key_(std::move(key)), name_(std::move(name)),
          default_(std::move(defaultValue)) {}

    // The stored value; none when it is missing, of another type (logged) or
    // unreadable (logged).
    std::optional<T> Find() const {
        using C = settings_detail::Codec<T>;
        const auto raw = settings_detail::ReadRaw(hive_, key_, name_);
        if (!raw)
            return std::nullopt;
        if (raw->type != C::kType) {
            settings_detail::LogOtherType(key_, name_, raw->type, C::kType);
            return std::nullopt;
        }
        return C::Decode(raw->data);
    }

    // Whether the value is stored, of whatever type.
    bool Exists() const { return settings_detail::ReadRaw(hive_, key_, name_).has_value(); }

    // The stored value, else the default.
    T Get() const {
        std::optional<T> v = Find();
        return v ? std::move(*v) : default_;
    }

    // Writes the value, creating the key when missing; false (logged) when the
    // hive cannot be written.
    bool Set(const T& value) const {
        using C = settings_detail::Codec<T>;
        return settings_detail::WriteRaw(hive_, key_, name_, C::kType, C::Encode(value));
    }

    // Deletes the value; false when there was none or it cannot be deleted (logged).
    bool Remove() const { return settings_detail::DeleteRaw(hive_, key_, name_); }

    RootKey Hive() const { return hive_; }
    const std::string& Key() const { return key_; }
    const std::string& Name() const { return name_; }
    const T& Default() const { return default_; }

private:
    RootKey hive_;
    std::string key_;
    std::string name_;
    T default_;
};
