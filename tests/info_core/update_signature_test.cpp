// The update check: a detached Ed25519 signature against the configured key,
// with keys made for the test.

#include "testing/core/UpdateSignature.h"
#include "tests/support/CaseNames.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace std::string_literals;

struct Keys {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    Keys() {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(pk, sk);
    }
    std::string PublicHex(bool upper = false) const {
        static const char* lower = "0123456789abcdef";
        static const char* upperDigits = "0123456789ABCDEF";
        const char* d = upper ? upperDigits : lower;
        std::string out;
        for (unsigned char b : pk) {
            out += d[b >> 4];
            out += d[b & 15];
        }
        return out;
    }
    std::string Sign(const std::string& data) const {
        std::string sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                             sk);
        return sig;
    }
};

// The literal operator takes the length from the literal itself, so the
// bytes after the NUL are part of the update and nothing past it is read.
const std::string kUpdate = "\x7f" "ELF update of the module\0\x01\x02"s;

enum class Sig { Good, OtherKey, Flipped, DataChanged, Short, Missing };

struct VerdictCase {
    const char* what;
    Sig sig;
    int key;  // 0: the signer's key, 1: upper-case hex, 2: empty, 3: not hex, 4: short
    UpdateVerdict verdict;
};
void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.what; }

class UpdateVerdicts : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(UpdateVerdicts, OnlyTheMakersSignatureStartsAnUpdate) {
    const VerdictCase& c = GetParam();
    const Keys maker;
    const Keys stranger;
    std::string file = kUpdate;
    std::string sig = maker.Sign(file);
    switch (c.sig) {
    case Sig::Good: break;
    case Sig::OtherKey: sig = stranger.Sign(file); break;
    case Sig::Flipped: sig[10] = static_cast<char>(sig[10] ^ 1); break;
    case Sig::DataChanged: file[5] = 'X'; break;
    case Sig::Short: sig.resize(63); break;
    case Sig::Missing: break;
    }
    std::string key;
    switch (c.key) {
    case 0: key = maker.PublicHex(); break;
    case 1: key = " " + maker.PublicHex(true) + "\n"; break;
    case 2: key = ""; break;
    case 3: key = maker.PublicHex(); key[7] = 'g'; break;
    case 4: key = maker.PublicHex().substr(0, 62); break;
    }
    const std::optional<std::string_view> given =
        c.sig == Sig::Missing ? std::nullopt : std::optional<std::string_view>(sig);
    EXPECT_EQ(VerifyUpdate(file, given, key), c.verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateVerdicts,
    ::testing::Values(
        VerdictCase{"good", Sig::Good, 0, UpdateVerdict::Good},
        VerdictCase{"good upper hex key", Sig::Good, 1, UpdateVerdict::Good},
        VerdictCase{"signed by another key", Sig::OtherKey, 0, UpdateVerdict::BadSignature},
        VerdictCase{"signature damaged", Sig::Flipped, 0, UpdateVerdict::BadSignature},
        VerdictCase{"file changed", Sig::DataChanged, 0, UpdateVerdict::BadSignature},
        VerdictCase{"signature short", Sig::Short, 0, UpdateVerdict::BadSignature},
        VerdictCase{"no signature", Sig::Missing, 0, UpdateVerdict::NoSignature},
        VerdictCase{"no key", Sig::Good, 2, UpdateVerdict::NoKey},
        VerdictCase{"no key no signature", Sig::Missing, 2, UpdateVerdict::NoKey},
        VerdictCase{"key not hex", Sig::Good, 3, UpdateVerdict::BadKey},
        VerdictCase{"key short", Sig::Good, 4, UpdateVerdict::BadKey}),
    testnames::PrintedName());

}  // namespace
