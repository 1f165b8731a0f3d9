#pragma once
// Which questions of a group the test takes, and in what order.

#include "testing/core/Question.h"
#include "testing/core/TestStream.h"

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

// Number of main questions to take by the percent rule: Trunc(mains * percent / 100),
// at most mains.
int64_t PercentTake(int64_t mains, int percent);
