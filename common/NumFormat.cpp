#include "common/NumFormat.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

// Both formats start from the value's 18 significant decimal digits, the
// precision of the extended-precision conversion that the stored numbers were
// always printed through, and round those digits half away from zero. Rounding
// the decimal digits rather than the binary value is what makes 0.125 print as
// 0.13 while 1.005 (stored as 1.00499999999999989...) prints as 1.00.

namespace {

constexpr int kDigits = 18;

// value = 0.d1d2d3... * 10^exp, digits without a decimal point.
struct Decimal {
    bool negative = false;
    std::string digits;  // empty for zero
    int exp = 0;
};

Decimal ToDecimal(double v) {
    Decimal d;
    d.negative = std::signbit(v);
    v = std::fabs(v);
    if (v == 0)
        return d;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*e", kDigits - 1, v);
    // "d.ddddddddddddddddde+XX"
    d.digits.push_back(buf[0]);
    const char* p = buf + 2;
    while (*p != 'e')
        d.digits.push_back(*p++);
    d.exp = std::atoi(p + 1) + 1;
    return d;
}

// Keeps n significant digits, rounding half away from zero; drops trailing zeros.
void KeepDigits(Decimal& d, int n) {
    if (n < static_cast<int>(d.digits.size())) {
        if (n < 0) {
            d.digits.clear();
        } else {
            const bool up = d.digits[static_cast<size_t>(n)] >= '5';
            d.digits.resize(static_cast<size_t>(n));
            if (up) {
                int i = n - 1;
                while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9')
                    d.digits[static_cast<size_t>(i--)] = '0';
                if (i >= 0) {
                    ++d.digits[static_cast<size_t>(i)];
                } else {
                    d.digits.insert(d.digits.begin(), '1');
                    ++d.exp;
                }
            }
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

// Digit of weight 10^(exp-1-i), '0' outside the kept digits.
char DigitAt(const Decimal& d, int i) {
    return i >= 0 && i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)]
                                                            : '0';
}

const char* NonFinite(double v) {
    if (std::isnan(v))
        return "NAN";
    return v > 0 ? "INF" : "-INF";
}

int64_t Clamp(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= 9223372036854775808.0)
        return std::numeric_limits<int64_t>::max();
    if (v < -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

}  // namespace

std::string FormatFixed2(double v, char decimalSeparator) {
    if (!std::isfinite(v))
        return NonFinite(v);
    Decimal d = ToDecimal(v);
    KeepDigits(d, std::min(kDigits, d.exp + 2));
    std::string out;
    // A value that rounds to nothing prints without its sign: "-0.00" would
    // only puzzle the reader of a report.
    if (d.negative && !d.digits.empty())
        out.push_back('-');
    if (d.exp <= 0) {
        out.push_back('0');
    } else {
        for (int i = 0; i < d.exp; ++i)
            out.push_back(DigitAt(d, i));
    }
    out.push_back(decimalSeparator);
    out.push_back(DigitAt(d, d.exp));
    out.push_back(DigitAt(d, d.exp + 1));
    return out;
}

std::string FormatGeneral(double v, char decimalSeparator) {
    constexpr int kPrecision = 15;
    if (!std::isfinite(v))
        return NonFinite(v);
    Decimal d = ToDecimal(v);
    KeepDigits(d, kPrecision);
    if (d.digits.empty())
        return "0";
    std::string out;
    if (d.negative)
        out.push_back('-');
    const int n = static_cast<int>(d.digits.size());
    if (d.exp > kPrecision || d.exp < -3) {
        out.push_back(d.digits[0]);
        if (n > 1) {
            out.push_back(decimalSeparator);
            out.append(d.digits, 1, std::string::npos);
        }
        out.push_back('E');
        out += std::to_string(d.exp - 1);
        return out;
    }
    if (d.exp <= 0) {
        out.push_back('0');
        out.push_back(decimalSeparator);
        out.append(static_cast<size_t>(-d.exp), '0');
        out += d.digits;
        return out;
    }
    for (int i = 0; i < d.exp; ++i)
        out.push_back(DigitAt(d, i));
    if (n > d.exp) {
        out.push_back(decimalSeparator);
        out.append(d.digits, static_cast<size_t>(d.exp), std::string::npos);
    }
    return out;
}

// Outside the int64 range the result saturates and NaN gives 0, instead of the
// undefined conversion.
int64_t Round(double v) { return Clamp(std::nearbyint(v)); }

int64_t Trunc(double v) { return Clamp(std::trunc(v)); }
