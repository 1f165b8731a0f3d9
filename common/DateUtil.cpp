#include "common/DateUtil.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace {

constexpr int64_t kMSecsPerDay = 86400000;
// 0001-01-01 and 9999-12-31 as day counts: the range a date can hold.
constexpr double kMinDate = -693593.0;
constexpr double kMaxDate = 2958466.0;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days since 0000-03-01 (civil calendar, March-based years).
constexpr int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

// 1899-12-30, the day the stored day counts start from.
constexpr int64_t kDayZero = DaysFromCivil(1899, 12, 30);

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

}  // namespace

double EncodeDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        throw std::invalid_argument("invalid date");
    return static_cast<double>(DaysFromCivil(year, month, day) - kDayZero);
}

double EncodeTime(int hour, int minute, int second, int msec) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999)
        throw std::invalid_argument("invalid time");
    return static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) /
           static_cast<double>(kMSecsPerDay);
}

DateParts DecodeDateTime(double value) {
    DateParts p;
    // Values read from files may be anything; outside the calendar's range they
    // decode as day zero rather than overflow.
    if (!std::isfinite(value) || value < kMinDate || value >= kMaxDate)
        return p;
    // Whole milliseconds, nearest first, so 0.99999999999 is the next day's
    // midnight and not 23:59:59.999. A negative value keeps its time of day
    // positive, as the day counts of the stored formats do.
    int64_t ms = static_cast<int64_t>(std::nearbyint(value * static_cast<double>(kMSecsPerDay)));
    int64_t days;
    if (ms < 0) {
        ms = -ms;
        days = -(ms / kMSecsPerDay);
    } else {
        days = ms / kMSecsPerDay;
    }
    int64_t t = ms % kMSecsPerDay;
    CivilFromDays(days + kDayZero, p.year, p.month, p.day);
    p.msec = static_cast<int>(t % 1000);
    t /= 1000;
    p.second = static_cast<int>(t % 60);
    t /= 60;
    p.minute = static_cast<int>(t % 60);
    p.hour = static_cast<int>(t / 60);
    return p;
}

double Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
           EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec,
                      static_cast<int>(ts.tv_nsec / 1000000));
}

double Date() { return std::floor(Now()); }

double Time() {
    const double now = Now();
    return now - std::floor(now);
}

std::string FormatDate(double value) {
    const DateParts p = DecodeDateTime(value);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", p.day, p.month, p.year);
    return buf;
}

std::string FormatTime(double value) {
    const DateParts p = DecodeDateTime(value);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.hour, p.minute, p.second);
    return buf;
}
