// The module update's check. The input as key text: a key that parses is 64 hex
// digits and writes back as itself, and the verdict follows the key. The input
// as an update: signed with a fixed key it is taken, one byte changed or a
// signature taken from the input (not the right one) it is refused.

#include "fuzz/FuzzSupport.h"
#include "testing/core/UpdateSignature.h"

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using fuzz::Check;

std::string Hex(const unsigned char* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(digits[p[i] >> 4]);
        out.push_back(digits[p[i] & 15]);
    }
    return out;
}

struct Signer {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
    std::string pkHex;
    Signer() {
        Check(sodium_init() >= 0);
        std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
        for (size_t i = 0; i < seed.size(); ++i)
            seed[i] = static_cast<unsigned char>(i * 7 + 1);
        crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
        pkHex = Hex(pk.data(), pk.size());
    }
    std::string Sign(std::string_view file) const {
        std::string sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                             sk.data());
        return sig;
    }
};

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::LogCounter log;
    static const Signer signer;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The input as the key of the configuration.
    const auto key = ParseUpdateKey(bytes);
    bool blank = true;
    for (const char c : bytes)
        blank = blank && Blank(c);
    if (key) {
        Check(!blank);
        Check(ParseUpdateKey(Hex(key->data(), key->size())) == key);
    }
    const std::string genuine = signer.Sign("update");
    const UpdateVerdict byKey = VerifyUpdate("update", std::string_view(genuine), bytes);
    if (blank)
        Check(byKey == UpdateVerdict::NoKey);
    else if (!key)
        Check(byKey == UpdateVerdict::BadKey);
    else
        Check(byKey == (*key == signer.pk ? UpdateVerdict::Good : UpdateVerdict::BadSignature));

    // The input as the update, with its own signature, without one, and
    // with one made of its own bytes.
    const std::string sig = signer.Sign(bytes);
    Check(VerifyUpdate(bytes, std::string_view(sig), signer.pkHex) == UpdateVerdict::Good);
    Check(VerifyUpdate(bytes, std::nullopt, signer.pkHex) == UpdateVerdict::NoSignature);
    if (size > 0) {
        std::string changed(bytes);
        changed[size / 2] = static_cast<char>(changed[size / 2] ^ 0x01);
        Check(VerifyUpdate(changed, std::string_view(sig), signer.pkHex) ==
              UpdateVerdict::BadSignature);
        const std::string_view own = bytes.substr(0, crypto_sign_BYTES);
        if (own != sig)
            Check(VerifyUpdate(bytes, own, signer.pkHex) == UpdateVerdict::BadSignature);
    }
    Check(log.Take() <= 1);
    return 0;
}
