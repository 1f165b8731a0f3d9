#include "textbook/core/PageText.h"

#include "common/Cp1251.h"
#include "common/DateUtil.h"
#include "common/NumFormat.h"

#include <cmath>

namespace pagetext {

std::string Cp(std::string_view utf8) { return Utf8ToCp1251(utf8); }

std::string Fixed2(double v) { return std::isfinite(v) ? FormatFixed2(v) : std::string(); }

std::string ShortDate(double dayCount) {
    // Day counts from year 1 to year 9999.
    if (!std::isfinite(dayCount) || dayCount < -693593.0 || dayCount >= 2958466.0)
        return {};
    return FormatDate(dayCount);
}

}  // namespace pagetext
