#include "common/NumFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(NumFormat, FixedTwoDecimals) {
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {0, "0.00"},
        {2.5, "2.50"},
        {2.345, "2.35"},   // stored as 2.34500000000000019...
        {2.355, "2.35"},   // stored as 2.35499999999999998...
        {1.005, "1.00"},   // stored as 1.00499999999999989...
        {33.335, "33.34"},
        {0.125, "0.13"},   // exact half: away from zero
        {-0.125, "-0.13"},
        {0.005, "0.01"},
        {0.004999, "0.00"},
        {99.996, "100.00"},
        {9.999, "10.00"},
        {66.666666666666671, "66.67"},
        {100.0 / 3.0, "33.33"},
        {-1.5, "-1.50"},
        {-0.001, "0.00"},  // no "-0.00"
        {-0.0, "0.00"},
        {123456.785, "123456.79"},
        {1e20, "100000000000000000000.00"},
        {1e-30, "0.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFixed2(c.v), c.text) << c.v;
    EXPECT_EQ(FormatFixed2(2.5, ','), "2,50");
    EXPECT_EQ(FormatFixed2(std::nan("")), "NAN");
    EXPECT_EQ(FormatFixed2(-HUGE_VAL), "-INF");
}

TEST(NumFormat, GeneralFifteenDigits) {
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {0.1 + 0.2, "0.3"},
        {100, "100"},
        {-2.5, "-2.5"},
        {12.5, "12.5"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {123456789012345.0, "123456789012345"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {1234567890123456.0, "1.23456789012346E15"},
        {9999999999999999.0, "1E16"},
        {1e20, "1E20"},
        {-1.5e20, "-1.5E20"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {0.00001, "1E-5"},
        {1.5e-5, "1.5E-5"},
        {1e-300, "1E-300"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatGeneral(c.v), c.text) << c.v;
    EXPECT_EQ(FormatGeneral(12.5, ','), "12,5");
    EXPECT_EQ(FormatGeneral(HUGE_VAL), "INF");
}

TEST(NumFormat, RoundHalfToEvenAndTrunc) {
    const struct {
        double v;
        int64_t round, trunc;
    } cases[] = {
        {0, 0, 0},          {0.5, 0, 0},      {1.5, 2, 1},       {2.5, 2, 2},
        {3.5, 4, 3},        {2.4999, 2, 2},   {2.6, 3, 2},       {-0.4, 0, 0},
        {-2.5, -2, -2},     {-3.5, -4, -3},   {-2.6, -3, -2},    {-2.9, -3, -2},
        {4.5e15, 4500000000000000, 4500000000000000},
        {1e300, INT64_MAX, INT64_MAX},
        {-1e300, INT64_MIN, INT64_MIN},
        {std::nan(""), 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Round(c.v), c.round) << c.v;
        EXPECT_EQ(Trunc(c.v), c.trunc) << c.v;
    }
}
