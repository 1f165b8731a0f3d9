#pragma once
// Code page 1251 <-> UTF-8, and the ANSI lower-casing of 1251.

#include <string>
#include <string_view>

// Bytes without a 1251 meaning (0x98) map to U+FFFD.
std::string Cp1251ToUtf8(std::string_view cp1251);
// Characters outside 1251 become '?'. Malformed UTF-8 bytes become '?'.
std::string Utf8ToCp1251(std::string_view utf8);
// One byte's code point (U+FFFD for 0x98), and the byte of a code point (-1 when
// code page 1251 has none).
char32_t Cp1251CodePoint(unsigned char b);
int Cp1251ByteOf(char32_t cp);
char AnsiLowerChar(char c);
std::string AnsiLowerCase(std::string_view cp1251);
char AnsiUpperChar(char c);
std::string AnsiUpperCase(std::string_view cp1251);
