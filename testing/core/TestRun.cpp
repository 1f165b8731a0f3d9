/*
 * Keeps the rules of a running test over a TestSession: a tree of nodes that only grows, with
 * group nodes at the top, main questions under them and sub-questions under the question they
 * follow. Begin puts the first main question in the tree. Next, CheckDone and
 * EndOfQuestionsAnswered move forward, and waiting_ records which answer from the window a
 * returned RunStep waits for, so CheckDone must follow RunCheck and EndOfQuestionsAnswered must
 * follow AskEndOfQuestions. Node ids and absolute tree-order indices are mapped by rebuilding
 * TreeOrder on each call, and session_.GroupNodeTarget keeps the absolute index of the question
 * last shown. The clock methods count down MinutesLeft and SecondsLeft, or each question's
 * TimeLeft in split time, and write the six display digits.
 */
#include "testing/core/TestRun.h"

#include "common/Cp1251.h"

#include <algorithm>
#include <utility>

// For example, 7 gives "07" and 125 gives "25".
std::array<char, 2> TwoDigits(int64_t x) {
    const std::string s = std::to_string(x);
    if (s.size() == 1)
        return {'0', s[0]};
    return {s[s.size() - 2], s[s.size() - 1]};
}

// For example, 7 gives "007" and 1234 gives "234".
std::array<char, 3> ThreeDigits(int64_t x) {
    std::string s = std::to_string(x);
    if (s.size() < 3)
        s.insert(0, 3 - s.size(), '0');
    s = s.substr(s.size() - 3);
    return {s[0], s[1], s[2]};
}

namespace {

std::string QuestionNodeText(int groupPosition, int32_t mainNumber, const std::string& caption) {
    // The sign is converted once, so the node text is in code page 1251 like the caption; group
    // position 2, number 5 and caption "X" give "№2.5 X".
    static const std::string numberSign = Utf8ToCp1251("№");
    return numberSign + std::to_string(groupPosition) + "." + std::to_string(mainNumber) + " " +
           caption;
}

}  // namespace

TestRun::TestRun(TestSession& session) : session_(session) {}

// ---- Opening ---------------------------------------------------------------------

void TestRun::Clear() {
    nodes_.clear();
    topLevel_.clear();
    selected_ = -1;
    waiting_ = Waiting::None;
    finished_ = false;
    digits_.fill('0');
}

// The first main question is the first one in list order with ParentId 0. Its node text always
// carries the number 1, whatever its MainNumber.
bool TestRun::Begin(bool splitTimePerQuestion) {
    Clear();
    split_ = splitTimePerQuestion;
    Question* first = nullptr;
    for (const auto& q : session_.SelectedQuestions)
        if (q->ParentId == 0) {
            first = q.get();
            break;
        }
    if (!first)
        return false;
    const int group = AddNode(-1, nullptr, first->GroupName, NodeMark::Group);
    const int node = AddNode(group, first, QuestionNodeText(TopLevelPosition(group), 1,
                                                            first->Caption),
                             NodeMark::NotAnswered);
    selected_ = node;
    // The group node sits at absolute index 0, so this stores 1, and a selected group node leads
    // back to this question.
    session_.GroupNodeTarget = AbsoluteIndex(node);
    return true;
}

// ---- The tree ----------------------------------------------------------------------

int TestRun::AddNode(int parent, Question* q, std::string text, NodeMark mark) {
    RunNode n;
    n.Parent = parent;
    n.Q = q;
    n.Text = std::move(text);
    n.Mark = mark;
    nodes_.push_back(std::move(n));
    // An id is the node's place in nodes_. A new child goes last among its parent's children.
    const int id = NodeCount() - 1;
    if (parent < 0)
        topLevel_.push_back(id);
    else
        nodes_[static_cast<size_t>(parent)].Children.push_back(id);
    return id;
}

std::vector<int> TestRun::TreeOrder() const {
    std::vector<int> out;
    out.reserve(nodes_.size());
    // Ids are pushed in reverse, so the first top node and the first child pop first. Top nodes
    // [0,3], with 0 having children [1,2], give 0,1,2,3.
    std::vector<int> stack(topLevel_.rbegin(), topLevel_.rend());
    while (!stack.empty()) {
        const int id = stack.back();
        stack.pop_back();
        out.push_back(id);
        const auto& children = nodes_[static_cast<size_t>(id)].Children;
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return out;
}

int TestRun::AbsoluteIndex(int id) const {
    // The order is rebuilt on each call, so every lookup costs a full walk of the tree.
    const auto order = TreeOrder();
    const auto it = std::find(order.begin(), order.end(), id);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

int TestRun::NodeAt(int absoluteIndex) const {
    const auto order = TreeOrder();
    if (absoluteIndex < 0 || absoluteIndex >= static_cast<int>(order.size()))
        return -1;
    return order[static_cast<size_t>(absoluteIndex)];
}

int TestRun::Depth(int id) const {
    int depth = 0;
    for (int p = Node(id).Parent; p >= 0; p = Node(p).Parent)
        ++depth;
    return depth;
}

int TestRun::TopLevelPosition(int id) const {
    const auto it = std::find(topLevel_.begin(), topLevel_.end(), id);
    // The position is 1-based. An id that is not at the top level gives the top-level count plus
    // 1.
    return static_cast<int>(it - topLevel_.begin()) + 1;
}

int TestRun::LastInTreeOrder() const {
    // The last node in tree order is the deepest last child of the last top node.
    if (topLevel_.empty())
        return -1;
    int id = topLevel_.back();
    while (!Node(id).Children.empty())
        id = Node(id).Children.back();
    return id;
}

// ---- Selection and display -----------------------------------------------------------

void TestRun::Select(int id) {
    selected_ = id >= 0 && id < NodeCount() ? id : -1;
}

Question* TestRun::QuestionOnScreen() const {
    if (selected_ < 0)
        return nullptr;
    int id = selected_;
    // While a group node is selected, the screen still shows the question at GroupNodeTarget.
    if (Node(id).IsGroup())
        id = NodeAt(session_.GroupNodeTarget);
    return id < 0 ? nullptr : Node(id).Q;
}

RunStep TestRun::ShowSelected() {
    if (selected_ < 0 || finished_)
        return RunStep::Nothing;
    // A group node is never shown. The selection returns to the question last shown, and the
    // window is asked only to reselect it.
    if (Node(selected_).IsGroup()) {
        const int back = NodeAt(session_.GroupNodeTarget);
        if (back >= 0)
            selected_ = back;
        return RunStep::Reselect;
    }
    session_.GroupNodeTarget = AbsoluteIndex(selected_);
    RunNode& node = nodes_[static_cast<size_t>(selected_)];
    node.Q->Asked = 1;
    node.Mark = node.Q->Answered ? NodeMark::Answered : NodeMark::NotAnswered;
    if (split_)
        ShowSeconds(node.Q->TimeLeft % 60);
    return RunStep::Show;
}

int64_t TestRun::MainTotal() const {
    return std::count_if(session_.SelectedQuestions.begin(), session_.SelectedQuestions.end(),
                         [](const QuestionPtr& q) { return q->ParentId == 0; });
}

int64_t TestRun::MainShown() const {
    return std::count_if(session_.SelectedQuestions.begin(), session_.SelectedQuestions.end(),
                         [](const QuestionPtr& q) { return q->ParentId == 0 && q->Asked; });
}

// ---- "Следующий" ---------------------------------------------------------------------------

Question* TestRun::PendingSubQuestion(const Question& of) const {
    // Takes the first unasked question in list order whose ParentId is the parent's SourceId. Only
    // a question with the same group name counts.
    for (const auto& s : session_.SelectedQuestions)
        if (s->ParentId == of.SourceId && !s->Asked && s->GroupName == of.GroupName)
            return s.get();
    return nullptr;
}

RunStep TestRun::AddSubQuestion(int parent, Question* s) {
    // Sub-questions enter the tree one at a time, and only once their parent has earned something.
    selected_ = AddNode(parent, s, s->Caption, NodeMark::NotAnswered);
    s->Asked = 1;
    return RunStep::Show;
}

RunStep TestRun::Next() {
    // The verdict of a check this step asked for is still open: a tick of the
    // per-question clock moves on only after it, not from under it.
    if (waiting_ == Waiting::Check)
        return RunStep::Nothing;
    // This also drops a pending end-of-questions wait.
    waiting_ = Waiting::None;
    if (selected_ < 0 || finished_)
        return RunStep::Nothing;
    if (Node(selected_).IsGroup()) {
        // With a group node selected, the node right after it in tree order is its first child.
        const int next = NodeAt(AbsoluteIndex(selected_) + 1);
        if (next >= 0)
            selected_ = next;
        return RunStep::Show;
    }
    const Question& c = *Node(selected_).Q;
    // Training: an answer that earned nothing is judged before the examinee
    // leaves it, each time, also when "Проверка" judged it already.
    if (c.Earned == 0 && session_.TrainingLike()) {
        waiting_ = Waiting::Check;
        return RunStep::RunCheck;
    }
    return NextAfterCheck();
}

RunStep TestRun::CheckDone() {
    if (waiting_ != Waiting::Check || finished_)
        return RunStep::Nothing;
    waiting_ = Waiting::None;
    // The examinee asked for the right answer: it stays on screen.
    if (session_.AnswerChecked == 0)
        return RunStep::Nothing;
    return NextAfterCheck();
}

// The order of steps: a further sub-question of the current question if it earned something, then
// one of its parent, then a plain step forward when nothing was earned, then any earning question
// node in the tree with a sub-question left, then the end check, and last a new main question.
RunStep TestRun::NextAfterCheck() {
    const int sel = selected_;
    const Question& c = *Node(sel).Q;

    if (c.HasSubQuestions != 0 && c.Earned > 0)
        if (Question* s = PendingSubQuestion(c))
            return AddSubQuestion(sel, s);

    const int parent = Node(sel).Parent;
    if (parent >= 0 && Node(parent).Q && Node(parent).Q->Earned > 0)
        if (Question* s = PendingSubQuestion(*Node(parent).Q))
            return AddSubQuestion(parent, s);

    const std::vector<int> order = TreeOrder();
    const bool onLast = order.back() == sel;
    const int index = AbsoluteIndex(sel);
    auto stepForward = [&] {
        size_t k = static_cast<size_t>(index) + 1;
        // One group node is skipped, so the step lands on the question that follows it.
        if (k < order.size() && Node(order[k]).IsGroup())
            ++k;
        if (k < order.size())
            selected_ = order[k];
    };
    // A question that earned nothing moves on without adding a new main question, unless it is the
    // last node.
    if (c.Earned == 0 && !onLast) {
        stepForward();
        return RunStep::Show;
    }

    for (int id : order) {
        const Question* n = Node(id).Q;
        if (Node(id).Parent >= 0 && n && n->HasSubQuestions != 0 && n->Earned > 0)
            if (Question* s = PendingSubQuestion(*n))
                return AddSubQuestion(id, s);
    }

    // A spent allowance on the last question ends the test whatever the finish
    // rule: with time divided per question nothing else could end it.
    const bool timedOut = session_.AutoAdvanced && split_;
    const bool asks = session_.Finish == FinishRule::AskAtEnd ||
                      session_.Finish == FinishRule::CommandOrAskAtEnd;
    // All main questions are shown and the last node is on screen, with AskAtEnd or
    // CommandOrAskAtEnd as the finish rule, or a spent per-question allowance.
    if (MainShown() == MainTotal() && onLast && (asks || timedOut)) {
        if (timedOut) {
            session_.AutoAdvanced = 0;
            finished_ = true;
            return RunStep::FinishNow;
        }
        waiting_ = Waiting::EndOfQuestions;
        return RunStep::AskEndOfQuestions;
    }
    return NextMainQuestion();
}

RunStep TestRun::EndOfQuestionsAnswered(bool finish) {
    if (waiting_ != Waiting::EndOfQuestions || finished_)
        return RunStep::Nothing;
    waiting_ = Waiting::None;
    if (finish) {
        finished_ = true;
        return RunStep::FinishNow;
    }
    return NextMainQuestion();
}

// Clears AutoAdvanced, then adds a node for the first unasked main question in list order. When
// none is left, it moves to the next node in tree order, stepping over a group node when something
// follows it. On the last node the selection stays where it is.
RunStep TestRun::NextMainQuestion() {
    session_.AutoAdvanced = 0;
    for (const auto& m : session_.SelectedQuestions) {
        if (m->ParentId != 0 || m->Asked)
            continue;
        // Only the last group node is compared: a section whose questions are not
        // together in the list gets a second group node of the same name.
        int group = topLevel_.empty() ? -1 : topLevel_.back();
        if (group < 0 || !Node(group).IsGroup() || Node(group).Text != m->GroupName)
            group = AddNode(-1, nullptr, m->GroupName, NodeMark::Group);
        selected_ = AddNode(group, m.get(),
                            QuestionNodeText(TopLevelPosition(group), m->MainNumber, m->Caption),
                            NodeMark::NotAnswered);
        m->Asked = 1;
        return RunStep::Show;
    }
    const std::vector<int> order = TreeOrder();
    const size_t index = static_cast<size_t>(AbsoluteIndex(selected_));
    if (index + 1 < order.size()) {
        size_t k = index + 1;
        if (Node(order[k]).IsGroup() && k + 1 < order.size())
            ++k;
        selected_ = order[k];
    }
    return RunStep::Show;
}

// ---- "Предыдущий" ------------------------------------------------------------------------

TestRun::BackStep TestRun::Previous() {
    BackStep r;
    if (finished_)
        return r;
    // Index 0 or no selection disables "Предыдущий". A finished run returns Nothing without
    // disabling it.
    const int index = selected_ < 0 ? -1 : AbsoluteIndex(selected_);
    if (index <= 0 || !MayGoBack()) {
        r.DisableBack = true;
        return r;
    }
    if (Node(selected_).IsGroup())
        return r;
    if (index > 1) {
        int k = index - 1;
        // Steps over a group node. With tree order G,Q,G,Q and index 3, k goes from 2 to 1. At
        // index 1 the selection stays where it is, and Show is still returned.
        if (Node(NodeAt(k)).IsGroup() && k > 0)
            --k;
        selected_ = NodeAt(k);
    }
    r.Step = RunStep::Show;
    return r;
}

// ---- The check command -----------------------------------------------------------------

Question* TestRun::CheckStarting() {
    if (selected_ < 0 || finished_)
        return nullptr;
    int id = selected_;
    if (Node(id).IsGroup())
        id = NodeAt(session_.GroupNodeTarget);
    if (id < 0 || !Node(id).Q)
        return nullptr;
    // The node is marked answered before the judgement. RefreshMark later sets the mark that the
    // outcome gives.
    nodes_[static_cast<size_t>(id)].Mark = NodeMark::Answered;
    return Node(id).Q;
}

void TestRun::RefreshMark(const Question* q) {
    // Only the first node found that holds q is updated.
    for (RunNode& n : nodes_)
        if (n.Q == q) {
            n.Mark = q->Answered ? NodeMark::Answered : NodeMark::NotAnswered;
            return;
        }
}

// ---- The clock -----------------------------------------------------------------------------

void TestRun::ShowMinutes() {
    // A MinutesLeft of 125 gives the digits 02 and 05.
    const auto hours = TwoDigits(session_.MinutesLeft / 60);
    const auto minutes = TwoDigits(session_.MinutesLeft % 60);
    digits_[0] = hours[0];
    digits_[1] = hours[1];
    digits_[2] = minutes[0];
    digits_[3] = minutes[1];
}

void TestRun::ShowSeconds(int64_t x) {
    const auto s = TwoDigits(x);
    digits_[4] = s[0];
    digits_[5] = s[1];
}

void TestRun::StartClock() {
    digits_.fill('0');
    if (!HasTimeLimit())
        return;
    // One minute is taken at once because the seconds count down inside it: 30 minutes start as
    // 29:59. In split time SecondsLeft is left as it is.
    session_.MinutesLeft = session_.TotalMinutes - 1;
    if (split_) {
        // Each question's own allowance from the first second on.
        const Question* q = QuestionOnScreen();
        ShowSeconds(q ? q->TimeLeft % 60 : 0);
    } else {
        session_.SecondsLeft = 59;
        ShowSeconds(59);
    }
    ShowMinutes();
}

bool TestRun::MinuteTick() {
    if (finished_)
        return false;
    if (session_.MinutesLeft > 0) {
        --session_.MinutesLeft;
        // SecondsLeft is set to 60, so the next second tick shows 59.
        session_.SecondsLeft = 60;
    }
    ShowMinutes();
    // The time runs out only in credit mode without split time. Otherwise the clock stops at zero
    // and the test goes on.
    if (session_.MinutesLeft == 0 && session_.SecondsLeft == 0 && !session_.NotCreditMode() &&
        !split_) {
        finished_ = true;
        return true;
    }
    return false;
}

bool TestRun::SecondTick() {
    if (finished_)
        return false;
    Question* q = QuestionOnScreen();
    if (!q)
        return false;
    // The second counts as time spent on the question on screen in both modes.
    ++q->SecondsSpent;
    if (!split_) {
        // Without split time the seconds stop at 0, and this tick never ends a question.
        if (session_.SecondsLeft > 0)
            --session_.SecondsLeft;
        ShowSeconds(session_.SecondsLeft);
        return false;
    }
    if (q->TimeLeft > 0) {
        --q->TimeLeft;
        ShowSeconds(q->TimeLeft % 60);
        if (q->TimeLeft != 0)
            return false;
    } else {
        ShowSeconds(0);
    }
    // True both when the allowance reaches 0 and when it was already spent, so such a question is
    // passed on at each tick. NextAfterCheck reads AutoAdvanced to end the test on the last
    // question.
    session_.AutoAdvanced = 1;
    return true;
}

void TestRun::TimeSpentTick() {
    if (finished_)
        return;
    if (Question* q = QuestionOnScreen())
        ++q->SecondsSpent;
}
