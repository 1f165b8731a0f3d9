/*
 * Checks a downloaded update against a detached Ed25519 signature using libsodium, after turning
 * the configured hex text into a 32-byte public key. VerifyUpdate tests its inputs in a fixed
 * order, so the verdict names the first check that failed: key present, key parseable, signature
 * present, signature length, then library start.
 */
#include "testing/core/UpdateSignature.h"

#include "common/Log.h"
#include "common/NumFormat.h"

#include <sodium.h>

namespace {

// Strips spaces, tabs and line ends from both ends, so a key pasted with a trailing newline still
// parses.
std::string_view Trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<std::array<unsigned char, 32>> ParseUpdateKey(std::string_view hex) {
    hex = Trimmed(hex);
    std::array<unsigned char, 32> key{};
    static_assert(sizeof(key) == crypto_sign_PUBLICKEYBYTES);
    // Exactly two digits per key byte; any other length is refused before a single digit is read.
    if (hex.size() != 2 * key.size())
        return std::nullopt;
    for (size_t i = 0; i < key.size(); ++i) {
        const int hi = HexDigitValue(hex[2 * i]);
        const int lo = HexDigitValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // The high digit comes first: "a5" gives 10 * 16 + 5 = 165.
        key[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return key;
}

UpdateVerdict VerifyUpdate(std::string_view file, std::optional<std::string_view> signature,
                           std::string_view keyHex) {
    if (Trimmed(keyHex).empty())
        return UpdateVerdict::NoKey;
    const auto key = ParseUpdateKey(keyHex);
    if (!key)
        return UpdateVerdict::BadKey;
    if (!signature)
        return UpdateVerdict::NoSignature;
    if (signature->size() != crypto_sign_BYTES) {
        LogWarning("VerifyUpdate", "update signature of " + std::to_string(signature->size()) +
                                       " bytes refused");
        return UpdateVerdict::BadSignature;
    }
    if (sodium_init() < 0) {
        LogWarning("VerifyUpdate", "the signature library cannot start; the update is refused");
        return UpdateVerdict::BadSignature;
    }
    const int rc = crypto_sign_verify_detached(
        reinterpret_cast<const unsigned char*>(signature->data()),
        reinterpret_cast<const unsigned char*>(file.data()), file.size(), key->data());
    return rc == 0 ? UpdateVerdict::Good : UpdateVerdict::BadSignature;
}
