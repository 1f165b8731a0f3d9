#pragma once
// The rules of a running test, without widgets: the question tree as it grows,
// the node on screen, what "Следующий" and "Предыдущий" do, when the questions
// are over, and the clock's arithmetic. The window asks the run what to do and
// shows what the run selected; its tree widget only mirrors the run's nodes.

#include "testing/core/Question.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The picture of a tree node; a question node's is set when it is shown and
// when its answer is checked.
enum class NodeMark { NotAnswered = 0, Answered = 1, Group = 2 };

// One node of the question tree. Nodes are only ever added, so a node's id (its
// place in the order of adding) never changes; tree order is another order.
struct RunNode {
    int Parent = -1;  // node id; -1 at the top level
    std::vector<int> Children;
    Question* Q = nullptr;  // nullptr for a group node
    std::string Text;       // code-page-1251
    NodeMark Mark = NodeMark::NotAnswered;
    bool IsGroup() const { return Q == nullptr; }
};

// What the window must do after a step of the run.
enum class RunStep {
    Nothing,            // nothing changes on screen
    Show,               // show the selected node's question
    Reselect,           // select the run's node in the tree, without showing it again
    RunCheck,           // run the check command, then call CheckDone
    AskEndOfQuestions,  // ask "Вопросы теста закончились...", then EndOfQuestionsAnswered
    FinishNow,          // end the test now, without asking
};

// The clock's six digits: hours, minutes, seconds, two characters each.
using ClockDigits = std::array<char, 6>;

// x on two digits: "0" and the digit for one digit, else the last two digits.
std::array<char, 2> TwoDigits(int64_t x);
// x on three digits: the last three, padded with "0" on the left.
std::array<char, 3> ThreeDigits(int64_t x);

class TestRun {
public:
    // The session holds the questions and the state the results read; the run
    // works on it and must not outlive it.
    explicit TestRun(TestSession& session);

    // ---- Opening -------------------------------------------------------------
    // A new run over the session's questions: the tree holds the first main
    // question under its group node, selected. False when there is no main
    // question to start with.
    bool Begin(bool splitTimePerQuestion);
    // Forgets the tree (the test's data is about to be freed).
    void Clear();
    bool SplitTime() const { return split_; }

    // ---- The tree --------------------------------------------------------------
    int NodeCount() const { return static_cast<int>(nodes_.size()); }
    const RunNode& Node(int id) const { return nodes_.at(static_cast<size_t>(id)); }
    // Node ids in tree order: depth first, each parent before its children.
    std::vector<int> TreeOrder() const;
    int AbsoluteIndex(int id) const;  // -1 when there is no such node
    int NodeAt(int absoluteIndex) const;  // -1 when out of range
    int Depth(int id) const;

    // ---- Selection and display -------------------------------------------------
    int Selected() const { return selected_; }
    // The examinee selected a node in the tree (-1: none).
    void Select(int id);
    // The question on screen: the selected node's, or, while a group node is
    // selected, the one at GroupNodeTarget.
    Question* QuestionOnScreen() const;
    // Putting the selected node on screen: Show (marked asked), Reselect when a
    // group node was selected (the run went back to the question last shown), or
    // Nothing.
    RunStep ShowSelected();
    // Main questions in the test and of them those shown so far.
    int64_t MainTotal() const;
    int64_t MainShown() const;

    // ---- "Следующий" -------------------------------------------------------------
    // Whether "Предыдущий" is enabled and whether "Следующий" enables "Завершить".
    bool MayGoBack() const { return session_.MayGoBack != 0; }
    bool NextEnablesFinish() const { return session_.Finish != FinishRule::AskAtEnd; }
    RunStep Next();
    // After RunCheck: reads the session's AnswerChecked.
    RunStep CheckDone();
    // After AskEndOfQuestions: finish is "Да".
    RunStep EndOfQuestionsAnswered(bool finish);

    // ---- "Предыдущий" --------------------------------------------------------------
    struct BackStep {
        RunStep Step = RunStep::Nothing;
        bool DisableBack = false;
    };
    BackStep Previous();

    // ---- The check command ---------------------------------------------------------
    // The check command is about to judge the question on screen: its node is
    // marked answered. Returns that question (nullptr: nothing to check).
    Question* CheckStarting();
    // The node of q shows whether q is answered.
    void RefreshMark(const Question* q);

    // ---- The end -----------------------------------------------------------------
    // The test is ending: from now on no step moves and no tick counts.
    void Finish() { finished_ = true; }
    bool Finished() const { return finished_; }

    // ---- The clock ---------------------------------------------------------------
    bool HasTimeLimit() const { return session_.TotalMinutes != 0; }
    // Sets the counters and digits for the start: TotalMinutes - 1 minutes and 59
    // seconds; in split time the seconds show the allowance of the question on
    // screen; all zeros without a time limit.
    void StartClock();
    // The minute tick: true when the time is up and the test ends now (credit
    // mode without split time, both counters at zero).
    bool MinuteTick();
    // The second tick with a time limit: true when the question on screen is to
    // be passed on (its allowance is spent; AutoAdvanced is set).
    bool SecondTick();
    // The second tick without a time limit: the time spent only.
    void TimeSpentTick();
    const ClockDigits& Digits() const { return digits_; }

private:
    int AddNode(int parent, Question* q, std::string text, NodeMark mark);
    Question* PendingSubQuestion(const Question& of) const;
    RunStep AddSubQuestion(int parent, Question* s);
    RunStep NextAfterCheck();
    RunStep NextMainQuestion();
    int TopLevelPosition(int id) const;
    int LastInTreeOrder() const;
    void ShowMinutes();
    void ShowSeconds(int64_t x);

    enum class Waiting { None, Check, EndOfQuestions };

    TestSession& session_;
    std::vector<RunNode> nodes_;
    std::vector<int> topLevel_;
    int selected_ = -1;
    bool split_ = false;
    bool finished_ = false;
    Waiting waiting_ = Waiting::None;
    ClockDigits digits_{'0', '0', '0', '0', '0', '0'};
};
