#pragma once
// The settings registry: HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE key trees with
// integer, boolean, string and binary values.
//
// Each hive is one text file: the user's under $XDG_CONFIG_HOME (else ~/.config),
// the machine's under the first folder of $XDG_CONFIG_DIRS (else /etc/xdg), both
// in "quorvel-registry/". The file reads like an exported registry file
// ("QUORVEL REGISTRY 1", then "[HKEY_CURRENT_USER\Software\...]" blocks and
// "Name"="text", "Name"=dword:0000002a, "Name"=hex:01,ff lines, @ for the
// default value), so an administrator may change it with any editor. Key paths
// use backslashes ("Software\Quorvel\EBook\" + title; leading, trailing and
// doubled backslashes are ignored); key and value names are code-page-1251 bytes
// compared without regard to case, as the Windows registry compares them. Names
// never become file names.
//
// Every change is a read-modify-write of the hive file under an exclusive lock
// (flock on a lock file beside it), committed by renaming a complete new file
// over the old one: a reader in another process sees the old or the new hive,
// never a mixture, and two writers never lose each other's changes.
//
// A hive file that does not read whole (a line changed by hand into something
// that is no key or value, a cut, an absurd size) is refused whole: nothing of it
// is read. The first program that meets it, reading or writing, keeps the file
// under a new name beside it ("<hive>.damaged-N"), starts a new empty hive and
// tells the user where the old one is and on which line it went wrong. A hive
// that cannot be read at all is never replaced: changes fail with RegistryError.

#include "common/StoredValue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

enum class RootKey { CurrentUser, LocalMachine };

enum class RegDataType : uint32_t { String = 1, Binary = 3, Integer = 4 };

// A value that is missing or of another type, or a hive that cannot be read or
// written (then Errno() tells why; 0 when no system call failed).
class RegistryError : public std::runtime_error {
public:
    explicit RegistryError(const std::string& what, int err = 0)
        : std::runtime_error(what), err_(err) {}
    int Errno() const { return err_; }

private:
    int err_ = 0;
};

struct RegValue {
    std::string name;  // as first written
    RegDataType type = RegDataType::Binary;
    std::string data;  // integer: 4 bytes little-endian
};

struct RegKey {
    std::string path;  // as first created
    std::map<std::string, RegValue> values;  // by folded name
};

// A value of the key as it was found (Missing when it is not there).
StoredValue StoredValueOf(const RegKey& key, std::string_view name);

struct HiveTextError {
    int line = 0;      // from 1
    std::string what;  // what is wrong on it
};

// A whole hive in memory, as the update callback sees it.
class RegistryHive {
public:
    static std::string NormalizePath(std::string_view path);
    static std::string Fold(std::string_view name);

    bool KeyExists(std::string_view path) const;
    RegKey* FindKey(std::string_view path);
    const RegKey* FindKey(std::string_view path) const;
    // Creates the key and its parents as needed.
    RegKey& CreateKey(std::string_view path);
    // Deletes the key and every key under it; false when it did not exist.
    bool DeleteKey(std::string_view path);
    std::vector<std::string> SubKeyNames(std::string_view path) const;

    // The hive's file text, its blocks named under the root's name.
    std::string Serialize(RootKey root = RootKey::CurrentUser) const;
    // False (and an empty hive) when the text is no whole hive of that root;
    // error, when given, tells the first line that does not read and why (in
    // Russian, for the user).
    bool Parse(std::string_view text, RootKey root = RootKey::CurrentUser,
               HiveTextError* error = nullptr);

    std::map<std::string, RegKey> keys;  // by folded normalized path
};

class Registry {
public:
    explicit Registry(RootKey root = RootKey::CurrentUser);

    // Opens a key; with canCreate it (and its parents) are created when missing.
    // False when it does not exist and may not be created, or cannot be.
    bool OpenKey(std::string_view path, bool canCreate);
    bool OpenKeyReadOnly(std::string_view path) { return OpenKey(path, false); }
    void CloseKey();
    const std::string& CurrentPath() const { return current_; }

    bool KeyExists(std::string_view path) const;
    bool ValueExists(std::string_view name) const;
    // Byte size of the value's data; -1 when it does not exist.
    int64_t GetDataSize(std::string_view name) const;
    std::optional<RegDataType> GetDataType(std::string_view name) const;

    // Reads of the open key; throw RegistryError when the value is missing or
    // of another type (a boolean is an integer, non-zero is true).
    int32_t ReadInteger(std::string_view name) const;
    bool ReadBool(std::string_view name) const;
    std::string ReadString(std::string_view name) const;
    std::string ReadBinaryData(std::string_view name) const;

    // Writes into the open key; throw RegistryError when no key is open or the
    // hive cannot be written.
    void WriteInteger(std::string_view name, int32_t value);
    void WriteBool(std::string_view name, bool value);
    void WriteString(std::string_view name, std::string_view value);
    void WriteBinaryData(std::string_view name, std::string_view bytes);
    // Appends bytes to a binary value (created when missing) under the hive's
    // lock, so that appends from two processes both land; returns the new size.
    int64_t AppendBinaryData(std::string_view name, std::string_view bytes);

    bool DeleteValue(std::string_view name);
    // Deletes a key (path relative to the root) with everything under it.
    bool DeleteKey(std::string_view path);
    std::vector<std::string> GetValueNames() const;
    std::vector<std::string> GetKeyNames() const;

    // Runs fn on the hive under its exclusive lock and commits what it leaves
    // (nothing is written when fn returns false or throws). Throws RegistryError
    // when the hive cannot be written.
    void Update(const std::function<bool(RegistryHive&)>& fn);

    // The hive as it is on disk now.
    RegistryHive Snapshot() const;

    // Where this root's hive lives (created on the first write).
    std::string HiveFile() const;
    static std::string HiveFile(RootKey root);

private:
    void WriteValue(std::string_view name, RegDataType type, std::string data);
    const RegValue* Find(std::string_view name, RegistryHive& scratch) const;

    RootKey root_;
    std::string current_;  // normalized; empty = none open
    bool open_ = false;
};
