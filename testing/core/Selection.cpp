#include "testing/core/Selection.h"

#include "common/RandomGen.h"

#include <unordered_map>
#include <utility>

namespace {

// The dependants of each question id, as positions in the group's list, in list
// order; built once per group so that taking many questions stays linear.
using ChildIndex = std::unordered_map<int32_t, std::vector<size_t>>;

ChildIndex IndexChildren(const std::vector<QuestionShape>& all) {
    ChildIndex idx;
    for (size_t i = 0; i < all.size(); ++i)
        idx[all[i].ParentId].push_back(i);
    return idx;
}

// The positions of a list, taken at most once each.
class Taking {
public:
    Taking(const std::vector<QuestionShape>& all, std::vector<size_t>& target)
        : all_(all), idx_(IndexChildren(all)), target_(target), taken_(all.size(), false) {
        for (const size_t t : target)
            if (t < taken_.size())
                taken_[t] = true;
    }

    // m itself (unless taken already), then its dependants.
    void Take(size_t m) {
        if (!taken_[m]) {
            taken_[m] = true;
            target_.push_back(m);
        }
        TakeDependants(m);
    }

    // Depth first in list order, without recursion: a stream can chain its
    // questions as deep as it likes. A question already taken is not taken
    // again, so a stream that names itself as its own parent cannot loop.
    void TakeDependants(size_t q) {
        struct Frame {
            const std::vector<size_t>* children;
            size_t next;
        };
        std::vector<Frame> stack;
        auto push = [&](size_t parent) {
            if (all_[parent].HasSubQuestions != 1)
                return;
            const auto it = idx_.find(all_[parent].SourceId);
            if (it != idx_.end())
                stack.push_back({&it->second, 0});
        };
        push(q);
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next >= f.children->size()) {
                stack.pop_back();
                continue;
            }
            const size_t x = (*f.children)[f.next++];
            if (taken_[x])
                continue;
            taken_[x] = true;
            target_.push_back(x);
            push(x);
        }
    }

private:
    const std::vector<QuestionShape>& all_;
    const ChildIndex idx_;
    std::vector<size_t>& target_;
    std::vector<bool> taken_;
};

std::vector<QuestionShape> ShapesOf(const QuestionList& list) {
    std::vector<QuestionShape> shapes;
    shapes.reserve(list.size());
    for (const auto& q : list)
        shapes.push_back(ShapeOf(*q));
    return shapes;
}

// Exchanges random pairs, as many rounds as there are items. Reseeds first.
template <class T>
void ExchangeRandomPairs(std::vector<T>& list) {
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

}  // namespace

QuestionShape ShapeOf(const Question& q) {
    return QuestionShape{q.SourceId, q.ParentId, q.HasSubQuestions == 1};
}

void ShuffleQuestionList(QuestionList& list) { ExchangeRandomPairs(list); }

void SelectSubQuestions(const QuestionPtr& q, QuestionList& target, const QuestionList& all) {
    if (q->HasSubQuestions != 1)
        return;
    std::unordered_map<const Question*, size_t> where;
    for (size_t i = 0; i < all.size(); ++i)
        where.emplace(all[i].get(), i);
    std::vector<QuestionShape> shapes = ShapesOf(all);
    // q itself counts as taken: where it stands in all, else one past its end.
    const auto self = where.find(q.get());
    const size_t at = self != where.end() ? self->second : shapes.size();
    if (self == where.end())
        shapes.push_back(ShapeOf(*q));
    std::vector<size_t> taken{at};
    for (const auto& t : target)
        if (const auto it = where.find(t.get()); it != where.end())
            taken.push_back(it->second);
    const size_t from = taken.size();
    Taking(shapes, taken).TakeDependants(at);
    for (size_t k = from; k < taken.size(); ++k)
        target.push_back(all[taken[k]]);
}

int64_t PercentTake(int64_t mains, int percent) {
    const int64_t take = mains * percent / 100;
    return take < mains ? take : mains;
}

std::vector<size_t> DrawByPercent(const std::vector<QuestionShape>& records, int percent,
                                  bool shuffleQuestions) {
    // The list drawn from, as positions of the records: shuffled first when
    // the test asks, sub-questions and all.
    std::vector<size_t> order(records.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (shuffleQuestions && order.size() > 1)
        ExchangeRandomPairs(order);
    std::vector<QuestionShape> list;
    list.reserve(order.size());
    int64_t mains = 0;
    for (const size_t i : order) {
        list.push_back(records[i]);
        mains += records[i].ParentId == 0 ? 1 : 0;
    }
    const int64_t want = PercentTake(mains, percent);
    std::vector<size_t> taken;
    Taking taking(list, taken);
    Randomize();
    std::vector<bool> drawn(list.size(), false);
    const int32_t count = static_cast<int32_t>(list.size());
    for (int64_t got = 0; got < want;) {
        const int32_t k = Random(count);
        if (drawn[static_cast<size_t>(k)])
            continue;
        drawn[static_cast<size_t>(k)] = true;
        if (list[static_cast<size_t>(k)].ParentId != 0)
            continue;
        taking.Take(static_cast<size_t>(k));
        ++got;
    }
    for (size_t& t : taken)
        t = order[t];
    return taken;
}

QuestionList TakeDrawn(const QuestionList& records, const std::vector<size_t>& drawn) {
    QuestionList taken;
    taken.reserve(drawn.size());
    for (const size_t i : drawn)
        taken.push_back(records[i]);
    return taken;
}

QuestionList SelectGroupQuestions(const TestGroup& group, bool shuffleQuestions) {
    if (group.RandomSelection && group.RandomByPercent)
        return TakeDrawn(group.Questions,
                         DrawByPercent(ShapesOf(group.Questions), group.Percent, shuffleQuestions));
    QuestionList taken;
    if (group.RandomSelection || group.FixedSelection) {
        const std::vector<QuestionShape> shapes = ShapesOf(group.Questions);
        std::vector<size_t> mains;
        for (size_t i = 0; i < shapes.size(); ++i)
            if (shapes[i].ParentId == 0)
                mains.push_back(i);
        std::vector<size_t> positions;
        Taking taking(shapes, positions);
        for (size_t i = 0; i < group.SelectionData.size(); ++i) {
            if (static_cast<uint8_t>(group.SelectionData[i]) != 1 || i >= mains.size())
                continue;
            taking.Take(mains[i]);
        }
        taken = TakeDrawn(group.Questions, positions);
        if (shuffleQuestions && taken.size() > 1)
            ShuffleQuestionList(taken);
    }
    return taken;
}
