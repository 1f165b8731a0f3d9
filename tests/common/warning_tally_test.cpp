#include "common/WarningTally.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

TEST(WarningTally, ManyWarningsOfOneKindGiveOneLineWithTheirCountAndTheFirst) {
    ScopedLogCapture log;
    {
        WarningTally t("Reader", "records refused");
        for (int i = 0; i < 1000; ++i)
            t.Add("record " + std::to_string(i));
        EXPECT_TRUE(log.Lines().empty());
    }
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "Reader: records refused: 1000 times, the first: record 0"}));
}

TEST(WarningTally, OneWarningIsLoggedAsItIsAndNoneLogsNothing) {
    ScopedLogCapture log;
    { WarningTally none("Reader", "records refused"); }
    EXPECT_TRUE(log.Lines().empty());
    {
        WarningTally one("Reader", "records refused");
        one.Add("record 7");
    }
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Reader: records refused: record 7"}));
}

TEST(WarningTally, TheDetailIsMadeForTheFirstOnly) {
    ScopedLogCapture log;
    int made = 0;
    {
        WarningTally t("Reader", "records refused");
        for (int i = 0; i < 5; ++i)
            t.Add([&] { return "record " + std::to_string(++made); });
        EXPECT_EQ(t.Count(), 5u);
    }
    EXPECT_EQ(made, 1);
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"Reader: records refused: 5 times, the first: record 1"}));
}

TEST(WarningTally, FlushLogsNowAndCountsAnew) {
    ScopedLogCapture log;
    WarningTally t("Reader", "records refused");
    t.Add("a");
    t.Add("b");
    t.Flush();
    t.Flush();
    t.Add("c");
    EXPECT_EQ(t.Count(), 1u);
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"Reader: records refused: 2 times, the first: a"}));
}

TEST(WarningTally, AReadingThatThrowsStillLogsWhatItCounted) {
    ScopedLogCapture log;
    EXPECT_THROW(
        {
            WarningTally t("Reader", "records refused");
            t.Add("record 1");
            t.Add("record 2");
            throw std::runtime_error("cut");
        },
        std::runtime_error);
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"Reader: records refused: 2 times, the first: record 1"}));
}
