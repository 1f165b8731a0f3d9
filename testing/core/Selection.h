#pragma once
// Which questions of a group the test takes, and in what order.

#include "testing/core/Question.h"
#include "testing/core/TestStream.h"

#include <cstddef>
#include <vector>

// What the selection knows of a question record (QuestionShape, TestStream.h).
QuestionShape ShapeOf(const Question& q);

// Exchanges random pairs of the list, as many rounds as it has items; a list of
// fewer than two items is left alone. Reseeds first.
void ShuffleQuestionList(QuestionList& list);

// Appends, depth first in list order, the questions of all that depend on q
// (ParentId equal to q's SourceId), each followed by its own dependants. A question
// already in target is not taken again, so a stream that names itself as its own
// parent cannot loop.
void SelectSubQuestions(const QuestionPtr& q, QuestionList& target, const QuestionList& all);

// The group's selection rule applied to group.Questions: the percent rule, the named
// questions of the selection data, or nothing. shuffleQuestions is the header's flag.
QuestionList SelectGroupQuestions(const TestGroup& group, bool shuffleQuestions);

// The percent rule over a group's records in reading order: the positions of
// the records taken, in taking order (each main question drawn followed by its
// dependants). It needs only the records' shapes, so that it can be drawn
// before the records are read; the draws are those SelectGroupQuestions makes.
std::vector<size_t> DrawByPercent(const std::vector<QuestionShape>& records, int percent,
                                  bool shuffleQuestions);
// The records at the positions drawn, in that order.
QuestionList TakeDrawn(const QuestionList& records, const std::vector<size_t>& drawn);

// Number of main questions to take by the percent rule: Trunc(mains * percent / 100),
// at most mains.
int64_t PercentTake(int64_t mains, int percent);
