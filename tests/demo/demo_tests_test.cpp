// The demo textbook's tests as the testing module opens them: every stream the
// builder puts into the book opens and yields its questions, and between them
// the tests use every mode, question kind and option the demo is meant to show.

#include "common/Cp1251.h"
#include "common/comtypes.h"
#include "testing/core/TestOpening.h"
#include "testing/core/TestStream.h"
#include "tools/demobuilder/DemoSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Opens every test stream that the demo builder puts into the demo book with the testing module's
// own opening code, then checks what the demo is meant to show: every test opens, each mode and
// its clock appears, every question kind and answer form is used, and the credit test has result
// comments. TheDemo builds and opens the book once and keeps each stream's name, session, options,
// open result and typed-answer pattern lines in an OpenedTest. Every case reads that shared,
// read-only state, and TestByMode picks a test from it by its header mode.
struct OpenedTest {
    std::string Name;  // UTF-8
    TestSession Session;
    TestOptions Options;
    OpenTestResult Result;
    std::vector<std::string> Patterns;  // typed-answer pattern lines, UTF-8
};

// The builder ends every pattern line with CR LF.
std::vector<std::string> Lines(const std::string& text) {
    // Splits on CR LF only. For example, "a\r\nb\r\n" gives "a" and "b", because the trailing pair
    // moves start to the end and the loop stops without an empty last line. "a\r\n\r\nb" gives
    // "a", "" and "b", and empty text gives no lines.
    std::vector<std::string> out;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        // Skips the two bytes of CR LF. When no pair was found, end is the text size, so start
        // passes it and the loop ends.
        start = end + 2;
    }
    return out;
}

struct Demo {
    std::vector<std::unique_ptr<OpenedTest>> Tests;
};

// Built and opened once: the demo is the same for every test here.
const Demo& TheDemo() {
    // The lambda runs only on the first call, and the static is then reused by every case. A
    // failure to open therefore appears in each case that looks at that test, not as a crash in
    // the build step.
    static const std::unique_ptr<Demo> demo = [] {
        auto d = std::make_unique<Demo>();
        for (const auto& built : demo::BuildBook(DEMO_SOURCES "/book.txt").Tests) {
            auto t = std::make_unique<OpenedTest>();
            t->Name = built.Name;
            TMemoryStream stream(built.Stream);
            OpenTestHooks hooks;
            // Sign-in always succeeds and gives an examinee name. HasATestOfEachModeWithItsClock
            // checks that the credit session kept this exact name.
            hooks.SignIn = [] {
                SignInResult r;
                r.Ok = true;
                // The module works in CP1251, so the name is converted before it is handed back.
                // The comparison later converts it the same way.
                r.ExamineeName = Utf8ToCp1251("Иванов Иван");
                return r;
            };
            t->Result = OpenTestStream(stream, t->Session, t->Options, hooks);
            // Only typed-answer questions carry pattern lines in AnswerData. Each line is
            // converted to UTF-8, so the searches for ")И(" and ")ИЛИ(" below match UTF-8
            // literals.
            for (const auto& q : t->Session.SelectedQuestions)
                if (q->KindCode == kKindTyped)
                    for (const auto& l : Lines(q->AnswerData))
                        t->Patterns.push_back(Cp1251ToUtf8(l));
            d->Tests.push_back(std::move(t));
        }
        return d;
    }();
    return *demo;
}

const OpenedTest* TestByMode(int32_t mode) {
    // Returns the first opened test whose header has that mode, or null when none has it. The
    // callers assert on null before they use the result.
    for (const auto& t : TheDemo().Tests)
        if (t->Result.Header.Mode == mode)
            return t.get();
    return nullptr;
}

TEST(DemoTests, EveryTestOpensAndYieldsItsQuestions) {
    const Demo& d = TheDemo();
    ASSERT_FALSE(d.Tests.empty());
    for (const auto& t : d.Tests) {
        SCOPED_TRACE(t->Name);
        // Detail is streamed into the failure message, so the reason a stream did not open is
        // visible.
        EXPECT_EQ(t->Result.Status, OpenStatus::Opened) << t->Result.Detail;
        EXPECT_FALSE(t->Session.SelectedQuestions.empty());
        // The results page links a result to its test by the test's title.
        EXPECT_EQ(Cp1251ToUtf8(t->Result.Header.Title), t->Name);
        for (const auto& q : t->Session.SelectedQuestions)
            EXPECT_FALSE(q->Body.empty()) << Cp1251ToUtf8(q->Caption);
    }
}

TEST(DemoTests, HasATestOfEachModeWithItsClock) {
    // Modes 0, 1 and 2 are checked against the credit, check and training suffixes below.
    const OpenedTest* credit = TestByMode(0);
    const OpenedTest* check = TestByMode(1);
    const OpenedTest* training = TestByMode(2);
    ASSERT_TRUE(credit && check && training);
    EXPECT_EQ(credit->Session.ModeSuffix, kSuffixCredit);
    EXPECT_EQ(check->Session.ModeSuffix, kSuffixCheck);
    EXPECT_EQ(training->Session.ModeSuffix, kSuffixTraining);
    EXPECT_GT(credit->Session.TotalMinutes, 0);
    EXPECT_EQ(credit->Session.ExamineeName, Utf8ToCp1251("Иванов Иван"));
    // The check test splits its time per question, so it must also have a positive number of
    // seconds per question.
    EXPECT_EQ(check->Options.SplitTimePerQuestion, 1);
    EXPECT_GT(check->Session.SecondsPerQuestion, 0);
}

TEST(DemoTests, UsesEveryQuestionKindAndForm) {
    std::set<int32_t> kinds;
    std::set<int32_t> matchingLists;
    // Each flag is set once any selected question in any test shows that form.
    bool partialChoice = false, plainChoice = false, subQuestion = false;
    bool andPattern = false, orPattern = false, wildcard = false;
    for (const auto& t : TheDemo().Tests) {
        for (const auto& q : t->Session.SelectedQuestions) {
            kinds.insert(q->KindCode);
            subQuestion = subQuestion || q->ParentId != 0;
            if (q->KindCode == kKindChoice)
                (q->PartialCredit ? partialChoice : plainChoice) = true;
            if (q->KindCode == kKindMatching) {
                // Takes the first integer of the matching question's answer block. Across the book
                // these values must be exactly 2 and 3.
                TMemoryStream block(q->AnswerData);
                matchingLists.insert(block.ReadInt());
            }
        }
        for (const auto& p : t->Patterns) {
            andPattern = andPattern || p.find(")И(") != std::string::npos;
            orPattern = orPattern || p.find(")ИЛИ(") != std::string::npos;
            wildcard = wildcard || p.find('*') != std::string::npos;
        }
    }
    // The set must equal these four kinds exactly, so a fifth kind in the demo fails the check as
    // surely as a missing one.
    EXPECT_EQ(kinds, (std::set<int32_t>{kKindTyped, kKindMatching, kKindChoice, kKindOrdering}));
    EXPECT_EQ(matchingLists, (std::set<int32_t>{2, 3}));
    EXPECT_TRUE(partialChoice);
    EXPECT_TRUE(plainChoice);
    EXPECT_TRUE(subQuestion);
    EXPECT_TRUE(andPattern);
    EXPECT_TRUE(orPattern);
    EXPECT_TRUE(wildcard);
}

TEST(DemoTests, HasResultCommentsForTestsAndSections) {
    const OpenedTest* credit = TestByMode(0);
    ASSERT_TRUE(credit);
    EXPECT_FALSE(credit->Options.TestResults.empty());
    std::set<std::string> sectionsWithComments;
    // The sections that have comments must equal the sections that have questions. A comment for a
    // section without questions fails, and so does a section left without a comment.
    for (const auto& c : credit->Options.GroupResults)
        sectionsWithComments.insert(c->GroupName);
    std::set<std::string> sections;
    for (const auto& q : credit->Session.SelectedQuestions)
        sections.insert(q->GroupName);
    EXPECT_EQ(sectionsWithComments, sections);
}

}  // namespace
