#include "common/NameScrambler.h"

#include "common/RandomGen.h"

#include <cstdint>

const char kNameKey[32] = "Kv7rTq2LmZp9XsWd4HnBe8JcYu3GaFo";

static_assert(sizeof(kNameKey) == 32, "the name key holds 31 characters");

std::string ScrambleName(std::string_view name) {
    Randomize();
    const auto k = static_cast<uint8_t>(50 + Random(50));
    std::string out(name.size() + 1, '\0');
    out[0] = static_cast<char>(static_cast<uint8_t>(~k));
    for (size_t i = 0; i < name.size(); ++i)
        out[i + 1] = static_cast<char>(static_cast<uint8_t>(name[i]) ^
                                       static_cast<uint8_t>(kNameKey[i % 31]) ^ k);
    return out;
}

std::string UnscrambleName(std::string_view bytes) {
    if (bytes.empty())
        return {};
    const auto k = static_cast<uint8_t>(~static_cast<uint8_t>(bytes[0]));
    std::string out(bytes.size() - 1, '\0');
    for (size_t i = 1; i < bytes.size(); ++i)
        out[i - 1] = static_cast<char>(static_cast<uint8_t>(bytes[i]) ^ k ^
                                       static_cast<uint8_t>(kNameKey[(i - 1) % 31]));
    return out;
}
