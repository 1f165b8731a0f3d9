#pragma once
// The check an update of the testing module passes before it is started: a
// detached Ed25519 signature of the whole file, made by the module's maker and
// checked against the public key of the configuration.

#include <array>
#include <optional>
#include <string_view>

enum class UpdateVerdict {
    Good,          // signed by the configured key
    NoKey,         // no key configured
    BadKey,        // the configured key is not 32 bytes of hex
    NoSignature,   // no signature arrived
    BadSignature,  // the signature does not match the file and the key
};

// A public key written as 64 hex digits (blanks around are ignored).
std::optional<std::array<unsigned char, 32>> ParseUpdateKey(std::string_view hex);

// signature: the detached signature's 64 bytes as fetched; none when it did not arrive.
UpdateVerdict VerifyUpdate(std::string_view file, std::optional<std::string_view> signature,
                           std::string_view keyHex);
