#pragma once
// Choosing the result comments that a finished test's score selects: the test-level
// comment by the total, and one comment per run of consecutive questions of one
// section by that run's points.

#include "common/Results.h"
#include "testing/core/Question.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Whether a band takes a score. In percent the score is scored / possible x 100
// rounded to the nearest integer (ties to even), and nothing matches when possible
// is 0; in points the score is compared unrounded.
bool BandMatches(int32_t low, int32_t high, bool inPercent, double scored, double possible);

// The first comment of the list whose band takes the total; nullptr when none does.
const TTestResult* SelectTestComment(const TTestResultList& comments, bool inPercent,
                                     double scored, double possible);

// A maximal run of consecutive questions with the same section name (exact bytes).
struct SectionRun {
    std::string Name;
    double Scored = 0;    // sum of Earned, not capped
    double Possible = 0;  // sum of MaxPoints
    size_t First = 0;     // index of the run's first question
    size_t Count = 0;
};

std::vector<SectionRun> CutSectionRuns(const QuestionList& questions);

struct SelectedSectionComment {
    std::string Name;  // the run's section name
    const TGroupResult* Comment = nullptr;
};

// For each run in order, the first comment of the run's section (exact name) whose
// band takes the run's points; runs without one are left out.
std::vector<SelectedSectionComment> SelectSectionComments(const std::vector<SectionRun>& runs,
                                                          const TGroupResultList& comments);

// The grade text of a comment from its plain text: CR and LF become blanks, and
// blanks and control characters are cut from both ends.
std::string GradeTextFromPlain(std::string_view plain);
