/*
 * Checks FindWindowCallback case by case. Each MatchCase pairs a window with a search record and
 * says whether they match. The callback should return false and store the window's handle in found
 * only on a match. Otherwise it should return true and leave found at 0. The cases cover title
 * text as a case-sensitive substring, empty search text, class text found in the class or instance
 * name, and the title length limit.
 */
#include "platform/SiblingWindow.h"

#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct MatchCase {
    const char* name;
    TopLevelWindow window;
    TFindWindowStruct search;
    bool matches;
};
// Makes gtest print only the case name for a failing parameter.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class SiblingMatch : public ::testing::TestWithParam<MatchCase> {};

// Repeat("ж", 244) plus the 10 characters of "Результаты" makes a 254-character title, which still
// matches; 245 copies make 255, which does not.
std::string Repeat(const char* piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += piece;
    return s;
}

const MatchCase kCases[] = {
    {"title contains the text", {7, "Результаты тестирования", "Drovanet", "drovanet"},
     {"Результаты", "", 0}, true},
    {"title is the text", {7, "Результаты", "", ""}, {"Результаты", "", 0}, true},
    {"case differs", {7, "результаты тестирования", "", ""}, {"Результаты", "", 0}, false},
    {"other title", {7, "Тестирование", "", ""}, {"Результаты", "", 0}, false},
    {"window without a title", {7, "", "Drovanet", ""}, {"Результаты", "", 0}, false},
    {"empty text never occurs", {7, "Результаты", "", ""}, {"", "", 0}, false},
    {"class text in the class", {7, "Результаты", "TDrovanetMain", "drovanet"},
     {"Результаты", "Drovanet", 0}, true},
    {"class text in the instance", {7, "Результаты", "Other", "drovanet-main"},
     {"Результаты", "drovanet", 0}, true},
    {"class text nowhere", {7, "Результаты", "XMessage", "xmessage"},
     {"Результаты", "Drovanet", 0}, false},
    // The title is read into a buffer of 255 characters.
    {"text within the first 254 characters", {7, Repeat("ж", 244) + "Результаты", "", ""},
     {"Результаты", "", 0}, true},
    {"text past the first 254 characters", {7, Repeat("ж", 245) + "Результаты", "", ""},
     {"Результаты", "", 0}, false},
};

TEST_P(SiblingMatch, StoresTheWindowAndStopsOnlyOnAMatch) {
    const MatchCase& c = GetParam();
    // The cases are const and the callback writes found, so it gets a copy.
    TFindWindowStruct record = c.search;
    const bool goOn = FindWindowCallback(c.window, record);
    EXPECT_EQ(goOn, !c.matches);
    EXPECT_EQ(record.found, c.matches ? c.window.handle : WindowHandle(0));
}

INSTANTIATE_TEST_SUITE_P(Cases, SiblingMatch, ::testing::ValuesIn(kCases),
                         testnames::PrintedName());

}  // namespace
