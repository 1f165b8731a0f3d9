#pragma once
// The scrambled-text form of examinee names (and access codes) that the
// textbook viewer writes and the testing module reads: L characters become
// L + 1 bytes, keyed by a random byte and the shared 31-character name key.

#include <string>
#include <string_view>

// The name key shared by both programs (code page 1251). Defined once.
extern const char kNameKey[32];

// Byte 0 = NOT k (k drawn from 50..99 after reseeding the generator);
// byte i = character i XOR key[(i - 1) mod 31] XOR k.
std::string ScrambleName(std::string_view name);
// The reverse: n bytes give n - 1 characters; no bytes give "".
std::string UnscrambleName(std::string_view bytes);
