#pragma once
// The records the kill test's appender writes: the test rebuilds them from the
// same round tag and number to check what it finds in the registry.

#include "common/ResultFiles.h"
#include "testing/core/ResultsWriter.h"

#include <string>

namespace registry_kill {

// "Физика" in code page 1251.
inline const std::string kKey = BookResultKey("\xd4\xe8\xe7\xe8\xea\xe0");

// Lengths vary with the number, so a walk that loses its place reads garbage
// instead of landing on another whole record by chance.
inline BookResultRecord MakeRecord(int round, int n) {
    BookResultRecord r;
    r.ExamineeName = "\xc8\xe2\xe0\xed " + std::to_string(round) + "-" + std::to_string(n);
    r.TestTitle = std::string(size_t(n % 5) * 13, char('a' + round % 26));
    r.Date = 46000 + round;
    r.Time = n / 1000.0;
    r.Scored = n % 11;
    r.Possible = 10;
    r.MinutesUsed = round;
    r.QuestionCount = n;
    r.AnsweredCount = uint16_t(n % 7);
    r.FullMarksCount = n % 3;
    r.ShowGrades = uint8_t(n % 2);
    r.ShowTestResult = uint8_t(round % 2);
    r.GradeText = std::string(size_t(n % 7) * 40, '\xee');
    return r;
}

inline std::string MakeEntry(int round, int n) {
    std::string e;
    AppendBookResult(e, MakeRecord(round, n));
    return e;
}

}  // namespace registry_kill
