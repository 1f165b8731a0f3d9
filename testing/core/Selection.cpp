#include "testing/core/Selection.h"

#include "common/RandomGen.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// The dependants of each question id, as positions in the group's list, in list
// order; built once per group so that taking many questions stays linear.
using ChildIndex = std::unordered_map<int32_t, std::vector<size_t>>;

ChildIndex IndexChildren(const QuestionList& all) {
    ChildIndex idx;
    for (size_t i = 0; i < all.size(); ++i)
        idx[all[i]->ParentId].push_back(i);
    return idx;
}

// Depth first in list order, without recursion: a stream can chain its questions
// as deep as it likes.
void TakeDependants(const Question& q, QuestionList& target, const QuestionList& all,
                    const ChildIndex& idx, std::unordered_set<const Question*>& taken) {
    if (q.HasSubQuestions != 1)
        return;
    struct Frame {
        const std::vector<size_t>* children;
        size_t next;
    };
    std::vector<Frame> stack;
    auto push = [&](const Question& parent) {
        if (parent.HasSubQuestions != 1)
            return;
        const auto it = idx.find(parent.SourceId);
        if (it != idx.end())
            stack.push_back({&it->second, 0});
    };
    push(q);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next >= f.children->size()) {
            stack.pop_back();
            continue;
        }
        const QuestionPtr& x = all[(*f.children)[f.next++]];
        if (!taken.insert(x.get()).second)
            continue;
        target.push_back(x);
        push(*x);
    }
}

void Take(const QuestionPtr& m, QuestionList& target, const QuestionList& all,
          const ChildIndex& idx, std::unordered_set<const Question*>& taken) {
    if (taken.insert(m.get()).second)
        target.push_back(m);
    TakeDependants(*m, target, all, idx, taken);
}

}  // namespace

void ShuffleQuestionList(QuestionList& list) {
    const size_t n = list.size();
    if (n < 2)
        return;
    Randomize();
    const int32_t count = static_cast<int32_t>(n);
    for (size_t round = 0; round < n; ++round) {
        const int32_t i = Random(count);
        int32_t j = i;
        while (j == i)
            j = Random(count);
        std::swap(list[static_cast<size_t>(i)], list[static_cast<size_t>(j)]);
    }
}

void SelectSubQuestions(const QuestionPtr& q, QuestionList& target, const QuestionList& all) {
    if (q->HasSubQuestions != 1)
        return;
    std::unordered_set<const Question*> taken;
    for (const auto& t : target)
        taken.insert(t.get());
    taken.insert(q.get());
    TakeDependants(*q, target, all, IndexChildren(all), taken);
}

int64_t PercentTake(int64_t mains, int percent) {
    const int64_t take = mains * percent / 100;
    return take < mains ? take : mains;
}

QuestionList SelectGroupQuestions(const TestGroup& group, bool shuffleQuestions) {
    QuestionList taken;
    std::unordered_set<const Question*> seen;
    if (group.RandomSelection && group.RandomByPercent) {
        QuestionList list = group.Questions;
        if (shuffleQuestions && list.size() > 1)
            ShuffleQuestionList(list);
        const ChildIndex idx = IndexChildren(list);
        int64_t mains = 0;
        for (const auto& q : list)
            mains += q->ParentId == 0 ? 1 : 0;
        const int64_t want = PercentTake(mains, group.Percent);
        Randomize();
        std::vector<bool> drawn(list.size(), false);
        const int32_t count = static_cast<int32_t>(list.size());
        for (int64_t got = 0; got < want;) {
            const int32_t k = Random(count);
            if (drawn[static_cast<size_t>(k)])
                continue;
            drawn[static_cast<size_t>(k)] = true;
            if (list[static_cast<size_t>(k)]->ParentId != 0)
                continue;
            Take(list[static_cast<size_t>(k)], taken, list, idx, seen);
            ++got;
        }
        return taken;
    }
    if (group.RandomSelection || group.FixedSelection) {
        const ChildIndex idx = IndexChildren(group.Questions);
        std::vector<size_t> mains;
        for (size_t i = 0; i < group.Questions.size(); ++i)
            if (group.Questions[i]->ParentId == 0)
                mains.push_back(i);
        for (size_t i = 0; i < group.SelectionData.size(); ++i) {
            if (static_cast<uint8_t>(group.SelectionData[i]) != 1 || i >= mains.size())
                continue;
            Take(group.Questions[mains[i]], taken, group.Questions, idx, seen);
        }
        if (shuffleQuestions && taken.size() > 1)
            ShuffleQuestionList(taken);
    }
    return taken;
}
