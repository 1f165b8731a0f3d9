#pragma once
// The number formats of the system and Delphi's rounding.

#include <cstdint>
#include <string>

// "0.00" as FormatFloat gives it, with '.' or the given decimal separator.
std::string FormatFixed2(double v, char decimalSeparator = '.');
// Delphi's general format: shortest form up to 15 significant digits.
std::string FormatGeneral(double v, char decimalSeparator = '.');
// Round: to nearest, ties to even (2.5 -> 2, 3.5 -> 4). Trunc: toward zero.
int64_t Round(double v);
int64_t Trunc(double v);
// The value of one hexadecimal digit (either case), -1 for any other character.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
