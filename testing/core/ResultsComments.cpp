/*
 * Picks the result comments that a finished test's score selects. BandMatches decides whether one
 * band takes a score. SelectTestComment applies it to the test's list. CutSectionRuns groups
 * consecutive questions into runs and sums their points. SelectSectionComments then matches each
 * run against the comments of its own section. GradeTextFromPlain turns a comment's plain text
 * into a one-line grade.
 */
#include "testing/core/ResultsComments.h"

#include <cmath>

bool BandMatches(int32_t low, int32_t high, bool inPercent, double scored, double possible) {
    if (inPercent) {
        // Without this check the division would give infinity or NaN. Even a nonzero score then
        // matches no band.
        if (possible == 0)
            return false;
        // Rounded in double, so that an absurd percentage cannot overflow an integer;
        // the default rounding mode rounds ties to even.
        const double p = std::nearbyint(scored / possible * 100);
        return low <= p && p <= high;
    }
    // An unrounded score can fall between integer bands. For example, 9.5 points fails both a 9..9
    // band and a 10..10 band.
    return low <= scored && scored <= high;
}

const TTestResult* SelectTestComment(const TTestResultList& comments, bool inPercent,
                                     double scored, double possible) {
    // Null entries are skipped. Where bands overlap, the order of the list decides the winner.
    for (const auto& c : comments)
        if (c && BandMatches(c->Low, c->High, inPercent, scored, possible))
            return c.get();
    return nullptr;
}

std::vector<SectionRun> CutSectionRuns(const QuestionList& questions) {
    std::vector<SectionRun> runs;
    for (size_t i = 0; i < questions.size(); ++i) {
        const Question& q = *questions[i];
        // A section that comes back after another one starts a new run. Sections A, A, B, A give
        // three runs with counts 2, 1 and 1.
        if (runs.empty() || runs.back().Name != q.GroupName)
            runs.push_back({q.GroupName, 0, 0, i, 0});
        SectionRun& run = runs.back();
        run.Scored += q.Earned;
        run.Possible += q.MaxPoints;
        ++run.Count;
    }
    return runs;
}

std::vector<SelectedSectionComment> SelectSectionComments(const std::vector<SectionRun>& runs,
                                                          const TGroupResultList& comments) {
    std::vector<SelectedSectionComment> out;
    for (const SectionRun& run : runs) {
        for (const auto& c : comments) {
            // Each comment's own InPercent flag picks percent or points, so one section can mix
            // both kinds.
            if (!c || c->GroupName != run.Name)
                continue;
            if (BandMatches(c->Low, c->High, c->InPercent == 1, run.Scored, run.Possible)) {
                out.push_back({run.Name, c.get()});
                // Only the first matching comment is kept for each run.
                break;
            }
        }
    }
    return out;
}

std::string GradeTextFromPlain(std::string_view plain) {
    std::string s(plain);
    for (char& ch : s)
        if (ch == '\r' || ch == '\n')
            ch = ' ';
    size_t b = 0, e = s.size();
    // The cast keeps bytes of 0x80 and above, such as code-page letters, from reading as negative
    // and being cut. Only bytes up to the blank are trimmed, and only at the ends.
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}
