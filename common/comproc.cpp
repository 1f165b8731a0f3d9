#include "common/comproc.h"

#include "common/Log.h"
#include "common/RandomGen.h"

#include <algorithm>
#include <cstdint>
#include <vector>

const char kCredentialKey[21] = "9x40sYtHvZGvvmCHOxe=";

const unsigned char kTestDataKey[107] = {
    0x1B, 0x47, 0xC1, 0xF1, 0x3D, 0xF9, 0x01, 0xCE, 0xDB, 0x82, 0xFB, 0xD6,
    0x02, 0x23, 0x51, 0xBC, 0xD6, 0x28, 0x37, 0xBE, 0xC7, 0x28, 0xBC, 0x35,
    0xDC, 0xB5, 0xB4, 0xDF, 0xFD, 0x14, 0x24, 0x25, 0x95, 0x80, 0x35, 0x3F,
    0xC7, 0x07, 0xEE, 0xE5, 0x98, 0x46, 0xA4, 0x39, 0xE5, 0x88, 0xED, 0x99,
    0x1E, 0x87, 0x57, 0xD2, 0x27, 0x7D, 0x12, 0x8A, 0x3C, 0x0D, 0x92, 0x78,
    0xB4, 0xDF, 0xC9, 0xCF, 0xD4, 0xE7, 0xE9, 0x1E, 0x36, 0x9F, 0xF9, 0x80,
    0xFA, 0x66, 0xFC, 0x36, 0x9F, 0x67, 0xF1, 0xD6, 0x1E, 0xCD, 0xDC, 0x82,
    0xDE, 0x1D, 0x2B, 0x50, 0xA2, 0xB2, 0x2E, 0x68, 0x69, 0x48, 0x6E, 0xFB,
    0x57, 0xBB, 0x71, 0x93, 0x23, 0xD5, 0x85, 0x7B, 0x29, 0x46, 0xC8,
};

const unsigned char kPackageMask = 0x69;

namespace {

constexpr size_t kFormLength = 22;
constexpr size_t kMaxCredential = 20;
constexpr size_t kRandomPos = 4;  // 0-based positions inside the form
constexpr size_t kLengthPos = 12;
constexpr size_t kTestKeyLength = sizeof kTestDataKey;
constexpr size_t kPackageHead = 5000;

// 0-based slot of 0-based character i: the random byte and the length byte sit
// between the character runs.
size_t Slot(size_t i) { return i < 4 ? i : (i < 11 ? i + 1 : i + 2); }

uint8_t KeyAt(size_t i) { return static_cast<uint8_t>(kCredentialKey[i]); }

// XORs the bytes with the test-data key (index running on from keyIndex) and b0.
void XorTestKey(std::vector<uint8_t>& block, size_t n, size_t& keyIndex, uint8_t b0) {
    for (size_t j = 0; j < n; ++j) {
        block[j] ^= static_cast<uint8_t>(kTestDataKey[keyIndex] ^ b0);
        if (++keyIndex == kTestKeyLength)
            keyIndex = 0;
    }
}

void XorCopy(TStream& source, TStream& destination, uint8_t b0) {
    // Sized to what is left: answer sections are a few hundred bytes, and a
    // whole block zeroed for each of thousands of questions cost more than
    // reading them.
    const int64_t left = source.Remaining();
    const size_t blockSize = kTestKeyLength * 512;
    std::vector<uint8_t> block(left > 0 && static_cast<uint64_t>(left) < blockSize
                                   ? static_cast<size_t>(left)
                                   : blockSize);
    size_t keyIndex = 0;
    for (;;) {
        const size_t got = source.Read(block.data(), block.size());
        if (got == 0)
            break;
        XorTestKey(block, got, keyIndex, b0);
        destination.Write(block.data(), got);
    }
}

}  // namespace

std::string ScrambleCredential(const std::string& text) {
    Randomize();
    const uint8_t r = static_cast<uint8_t>(158 + Random(25));
    const size_t n = std::min(text.size(), kMaxCredential);
    std::string form(kFormLength, '\0');
    form[kRandomPos] = static_cast<char>(static_cast<uint8_t>(~r));
    form[kLengthPos] = static_cast<char>(static_cast<uint8_t>(n) ^ r);
    for (size_t i = 0; i < kMaxCredential; ++i) {
        uint8_t b = KeyAt(i) ^ r;
        if (i < n)
            b ^= static_cast<uint8_t>(text[i]);
        form[Slot(i)] = static_cast<char>(b);
    }
    return form;
}

std::string DescrambleCredential(const std::string& form) {
    if (form.size() < kFormLength)
        return {};
    const uint8_t r = static_cast<uint8_t>(~static_cast<uint8_t>(form[kRandomPos]));
    const size_t n =
        std::min<size_t>(static_cast<uint8_t>(form[kLengthPos]) ^ r, kMaxCredential);
    std::string text;
    text.reserve(n);
    for (size_t i = 0; i < n; ++i)
        text.push_back(static_cast<char>(static_cast<uint8_t>(form[Slot(i)]) ^ r ^ KeyAt(i)));
    return text;
}

bool AdminProtected(const std::string& programDir) {
    // Both files are read even when the first is set: an unreadable second file
    // means the credentials are not in a usable state, and the login is then
    // not asked for.
    try {
        auto readOne = [&](const char* name) {
            TMyStream s(programDir + "/" + name, FileMode::Read);
            std::string stored = s.ReadString();
            if (stored.size() > 255)
                stored.resize(255);
            return DescrambleCredential(stored);
        };
        const std::string user = readOne("user.cfg");
        const std::string pass = readOne("pass.cfg");
        return !user.empty() || !pass.empty();
    } catch (...) {
        // No administrator files (the usual case) or unreadable ones.
        LogInfo("AdminProtected", "no login asked: " + CurrentExceptionText());
        return false;
    }
}

void DecodeStream(TStream& source, TStream& destination) {
    uint8_t b0 = 0;
    if (source.Read(&b0, 1) != 1)
        return;
    XorCopy(source, destination, b0);
}

void EncodeStream(TStream& source, TStream& destination, unsigned char b0) {
    destination.Write(&b0, 1);
    XorCopy(source, destination, b0);
}

void UnscrambleTestPackage(TStream& source, TStream& destination) {
    source.Seek(0);
    uint8_t k = 0;
    if (source.Read(&k, 1) != 1)
        return;
    const int64_t head = std::min<int64_t>(source.Size() - 1, int64_t(kPackageHead));
    std::vector<uint8_t> block(kPackageHead);
    if (head > 0) {
        const size_t got = source.Read(block.data(), static_cast<size_t>(head));
        for (size_t j = 0; j < got; ++j)
            block[j] ^= static_cast<uint8_t>(k ^ kPackageMask);
        destination.Write(block.data(), got);
    }
    block.resize(64 * 1024);
    for (;;) {
        const size_t got = source.Read(block.data(), block.size());
        if (got == 0)
            break;
        destination.Write(block.data(), got);
    }
}
