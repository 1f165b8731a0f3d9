#include "common/DateUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <stdexcept>

TEST(DateUtil, EncodesDayCounts) {
    const struct {
        int y, m, d;
        double days;
    } cases[] = {
        {1899, 12, 30, 0},   {1899, 12, 31, 1},  {1900, 1, 1, 2},      {1900, 3, 1, 61},
        {1970, 1, 1, 25569}, {2000, 1, 1, 36526}, {2024, 2, 29, 45351}, {2026, 12, 14, 46370},
        {1, 1, 1, -693593},  {9999, 12, 31, 2958465},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
        const DateParts p = DecodeDateTime(c.days);
        EXPECT_EQ(p.year, c.y);
        EXPECT_EQ(p.month, c.m);
        EXPECT_EQ(p.day, c.d);
        EXPECT_EQ(p.hour + p.minute + p.second + p.msec, 0);
    }
}

TEST(DateUtil, RefusesInvalidDatesAndTimes) {
    EXPECT_THROW(EncodeDate(2023, 2, 29), std::invalid_argument);
    EXPECT_THROW(EncodeDate(1900, 2, 29), std::invalid_argument);
    EXPECT_THROW(EncodeDate(2000, 13, 1), std::invalid_argument);
    EXPECT_THROW(EncodeDate(2000, 4, 31), std::invalid_argument);
    EXPECT_THROW(EncodeDate(0, 1, 1), std::invalid_argument);
    EXPECT_THROW(EncodeTime(24, 0, 0), std::invalid_argument);
    EXPECT_THROW(EncodeTime(0, 60, 0), std::invalid_argument);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), std::invalid_argument);
    EXPECT_EQ(EncodeDate(2000, 2, 29), 36585);
}

TEST(DateUtil, TimeIsTheFractionOfADay) {
    EXPECT_EQ(EncodeTime(0, 0, 0), 0.0);
    EXPECT_EQ(EncodeTime(12, 0, 0), 0.5);
    EXPECT_EQ(EncodeTime(6, 0, 0), 0.25);
    EXPECT_DOUBLE_EQ(EncodeTime(0, 0, 1), 1.0 / 86400);
    const struct {
        double value;
        DateParts parts;
    } cases[] = {
        {36526.5, {2000, 1, 1, 12, 0, 0, 0}},
        {36526.75, {2000, 1, 1, 18, 0, 0, 0}},
        {EncodeDate(2026, 12, 14) + EncodeTime(17, 45, 30, 250), {2026, 12, 14, 17, 45, 30, 250}},
        {EncodeDate(2000, 1, 1) + EncodeTime(23, 59, 59, 999), {2000, 1, 1, 23, 59, 59, 999}},
        {0.99999999999, {1899, 12, 31, 0, 0, 0, 0}},  // rounds to the next midnight
        {-1.25, {1899, 12, 29, 6, 0, 0, 0}},
        {std::nan(""), {}},
        {1e300, {}},
        {-1e300, {}},
    };
    for (const auto& c : cases) {
        const DateParts p = DecodeDateTime(c.value);
        EXPECT_EQ(p.year, c.parts.year) << c.value;
        EXPECT_EQ(p.month, c.parts.month) << c.value;
        EXPECT_EQ(p.day, c.parts.day) << c.value;
        EXPECT_EQ(p.hour, c.parts.hour) << c.value;
        EXPECT_EQ(p.minute, c.parts.minute) << c.value;
        EXPECT_EQ(p.second, c.parts.second) << c.value;
        EXPECT_EQ(p.msec, c.parts.msec) << c.value;
    }
}

TEST(DateUtil, Formats) {
    EXPECT_EQ(FormatDate(36526.5), "01.01.2000");
    EXPECT_EQ(FormatDate(EncodeDate(2026, 12, 14)), "14.12.2026");
    EXPECT_EQ(FormatTime(36526.75), "18:00:00");
    EXPECT_EQ(FormatTime(EncodeTime(9, 5, 7, 999)), "09:05:07");
    EXPECT_EQ(FormatTime(0), "00:00:00");
}

TEST(DateUtil, NowIsTheLocalClock) {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char expected[16];
    std::strftime(expected, sizeof expected, "%d.%m.%Y", &tm);
    const double now = Now();
    EXPECT_EQ(FormatDate(now), expected);
    EXPECT_EQ(Date(), std::floor(Date()));
    const double time = Time();
    EXPECT_GE(time, 0.0);
    EXPECT_LT(time, 1.0);
    const double clock = (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0;
    EXPECT_NEAR(time, clock, 5.0 / 86400);
}
