// Opening a test: mode flags, validity period, sign-in, selection, numbering, time.

#include "common/RandomGen.h"
#include "testing/core/TestOpening.h"
#include "tests/support/TestStreamWriter.h"

#include <gtest/gtest.h>

using namespace teststream;

namespace {

GroupSpec NamedGroup(const std::string& section, int32_t firstId, int mains, int subsEach = 0) {
    GroupSpec g;
    g.SectionName = section;
    g.FixedSelection = 1;
    for (int m = 0; m < mains; ++m) {
        const int32_t id = firstId + m * 10;
        QuestionSpec q = ChoiceQuestion(id, {{"a", 1}, {"b", 0}});
        for (int s = 0; s < subsEach; ++s) {
            QuestionSpec sub = ChoiceQuestion(id + 1 + s, {{"a", 1}});
            sub.ParentId = id;
            q.SubQuestions.push_back(sub);
        }
        g.Questions.push_back(q);
        g.SelectionData.push_back('\1');
    }
    return g;
}

struct Opened {
    OpenTestResult result;
    TestSession session;
    TestOptions options;
};

Opened Open(const TestSpec& spec, const OpenTestHooks& hooks = {}, OpenTestParams params = {}) {
    RandomGen::Instance().Seed(7);
    if (std::isnan(params.Today))
        params.Today = 46000.5;
    Opened o;
    TMemoryStream s(WriteTestStream(spec));
    o.result = OpenTestStream(s, o.session, o.options, hooks, params);
    return o;
}

TestSpec Training() {
    TestSpec spec;
    spec.Mode = 2;
    spec.Groups = {NamedGroup("A", 100, 2)};
    return spec;
}

}  // namespace

TEST(OpenTest, UnsupportedVersionCarriesTheMessage) {
    for (const int32_t v : {2005, 20069}) {
        TestSpec spec = Training();
        spec.Version = v;
        const auto o = Open(spec);
        EXPECT_EQ(o.result.Status, OpenStatus::UnsupportedVersion);
        EXPECT_EQ(o.result.Message, "Версия теста не поддерживается программой тестирования.");
        EXPECT_TRUE(o.session.SelectedQuestions.empty());
    }
}

TEST(OpenTest, SplitTimeDividesOverEveryTakenQuestion) {
    TestSpec spec = Training();
    spec.TotalMinutes = 30;
    spec.SplitTimePerQuestion = 1;
    // 2 + 2 sub-questions in one group, 3 mains in the other: 7 taken.
    spec.Groups = {NamedGroup("A", 100, 2, 1), NamedGroup("B", 200, 3)};
    const auto o = Open(spec);
    ASSERT_TRUE(o.result.Ok()) << o.result.Detail;
    const auto& sel = o.session.SelectedQuestions;
    ASSERT_EQ(sel.size(), 7u);
    EXPECT_EQ(o.session.SecondsPerQuestion, 257);
    const int32_t sources[] = {100, 101, 110, 111, 200, 210, 220};
    const int32_t mainNumbers[] = {1, 0, 2, 0, 1, 2, 3};
    for (size_t k = 0; k < sel.size(); ++k) {
        EXPECT_EQ(sel[k]->Id, static_cast<int32_t>(k + 1));
        EXPECT_EQ(sel[k]->SourceId, sources[k]);
        EXPECT_EQ(sel[k]->MainNumber, mainNumbers[k]);
        EXPECT_EQ(sel[k]->TimeLeft, 257);
        EXPECT_EQ(sel[k]->Asked, 0);
    }
    EXPECT_EQ(o.session.CurrentQuestion, sel[0].get());
    EXPECT_EQ(o.session.TotalMinutes, 30);
}

TEST(OpenTest, WithoutSplitTimeQuestionsGetNoAllowance) {
    TestSpec spec = Training();
    spec.TotalMinutes = 30;
    const auto o = Open(spec);
    ASSERT_TRUE(o.result.Ok());
    EXPECT_EQ(o.session.SecondsPerQuestion, 0);
    EXPECT_EQ(o.session.SelectedQuestions[0]->TimeLeft, 0);
}

TEST(SplitSeconds, TruncatesAndStaysInRange) {
    EXPECT_EQ(SplitSecondsPerQuestion(30, 7), 257);
    EXPECT_EQ(SplitSecondsPerQuestion(1, 7), 8);
    EXPECT_EQ(SplitSecondsPerQuestion(0, 3), 0);
    EXPECT_EQ(SplitSecondsPerQuestion(30, 0), 0);
    EXPECT_EQ(SplitSecondsPerQuestion(INT32_MAX, 1), INT32_MAX);
}

TEST(OpenTest, LongAllowanceIsHeldAtTheTopOfTheQuestionClock) {
    TestSpec spec = Training();
    spec.TotalMinutes = 5000;  // 300,000 s over 2 questions
    spec.SplitTimePerQuestion = 1;
    const auto o = Open(spec);
    ASSERT_TRUE(o.result.Ok());
    EXPECT_EQ(o.session.SecondsPerQuestion, 150000);
    EXPECT_EQ(o.session.SelectedQuestions[0]->TimeLeft, 0xFFFF);
}

TEST(OpenTest, NoQuestionTakenRefusesTheTest) {
    TestSpec empty = Training();
    empty.Groups.clear();
    TestSpec noneSelected = Training();
    noneSelected.Groups[0].FixedSelection = 0;
    TestSpec zeroBytes = Training();
    zeroBytes.Groups[0].SelectionData = std::string(2, '\0');
    TestSpec percentZero = Training();
    percentZero.Groups[0].RandomSelection = 1;
    percentZero.Groups[0].RandomByPercent = 1;
    percentZero.Groups[0].Percent = 0;
    for (const auto& spec : {empty, noneSelected, zeroBytes, percentZero}) {
        const auto o = Open(spec);
        EXPECT_EQ(o.result.Status, OpenStatus::NoQuestions);
        EXPECT_FALSE(o.result.Ok());
    }
}

struct ModeCase {
    int32_t mode;
    uint8_t mayGoBackByte;
    uint8_t notCredit, check, mayGoBack;
    const char* suffix;
    bool signIn;
};

TEST(OpenTest, ModeFlagsSuffixGoingBackAndSignIn) {
    const ModeCase cases[] = {
        {0, 1, 0, 0, 1, kSuffixCredit, true},    {0, 0, 0, 0, 0, kSuffixCredit, true},
        {0, 2, 0, 0, 0, kSuffixCredit, true},    {1, 0, 1, 1, 1, kSuffixCheck, false},
        {2, 0, 1, 0, 1, kSuffixTraining, false}, {3, 0, 1, 0, 1, "previous", false},
        {-1, 1, 0, 0, 1, "previous", true},
    };
    for (const auto& c : cases) {
        TestSpec spec = Training();
        spec.Mode = c.mode;
        spec.MayGoBack = c.mayGoBackByte;
        int signIns = 0;
        OpenTestHooks hooks;
        hooks.SignIn = [&] {
            ++signIns;
            return SignInResult{true, "Name", "D1", "D2", "D3", 2, "Level"};
        };
        RandomGen::Instance().Seed(1);
        TestSession session;
        session.ModeSuffix = "previous";
        session.ExamineeName = "stale";
        TestOptions options;
        TMemoryStream s(WriteTestStream(spec));
        const auto r = OpenTestStream(s, session, options, hooks);
        ASSERT_TRUE(r.Ok()) << c.mode;
        EXPECT_EQ(session.NotCreditMode(), c.notCredit != 0) << c.mode;
        EXPECT_EQ(session.CheckMode(), c.check != 0) << c.mode;
        EXPECT_EQ(session.MayGoBack, c.mayGoBack) << c.mode;
        EXPECT_EQ(session.ModeSuffix, c.suffix) << c.mode;
        EXPECT_EQ(signIns, c.signIn ? 1 : 0) << c.mode;
        EXPECT_EQ(r.Header.Mode, c.mode);
        if (c.signIn) {
            EXPECT_EQ(session.ExamineeName, "Name");
            EXPECT_EQ(session.Directory1, "D1");
            EXPECT_EQ(session.Directory2, "D2");
            EXPECT_EQ(session.Directory3, "D3");
            EXPECT_EQ(session.LevelIndex, 2);
            EXPECT_EQ(session.LevelText, "Level");
        } else {
            EXPECT_EQ(session.ExamineeName, "");  // cleared for a local test
        }
    }
}

TEST(OpenTest, RemoteTestKeepsTheSignInAndAsksNone) {
    TestSpec spec = Training();
    spec.Mode = 0;
    bool asked = false;
    OpenTestHooks hooks;
    hooks.SignIn = [&] {
        asked = true;
        return SignInResult{};
    };
    TestSession session;
    session.ExamineeName = "From server";
    TestOptions options;
    OpenTestParams params;
    params.RemoteMode = 1;
    TMemoryStream s(WriteTestStream(spec));
    const auto r = OpenTestStream(s, session, options, hooks, params);
    EXPECT_TRUE(r.Ok());
    EXPECT_FALSE(asked);
    EXPECT_EQ(session.ExamineeName, "From server");
}

TEST(OpenTest, CancelledSignInEndsWithoutReadingGroups) {
    TestSpec spec = Training();
    spec.Mode = 0;
    OpenTestHooks hooks;
    hooks.SignIn = [] { return SignInResult{}; };
    int progress = 0;
    hooks.Progress = [&](int) { ++progress; };
    const auto o = Open(spec, hooks);
    EXPECT_EQ(o.result.Status, OpenStatus::SignInCancelled);
    EXPECT_TRUE(o.result.Message.empty());
    EXPECT_EQ(progress, 0);
    EXPECT_TRUE(o.session.SelectedQuestions.empty());
}

TEST(OpenTest, ValidityPeriodBindsOnlyCreditModeWhenChecked) {
    const double today = 46000.5;
    struct Case {
        int32_t mode;
        uint8_t check;
        double start, end;
        OpenStatus status;
    };
    const Case cases[] = {
        {0, 1, today - 10, today - 0.4, OpenStatus::Opened},   // ends today
        {0, 1, today + 0.6, today + 9, OpenStatus::OutsidePeriod},  // starts tomorrow
        {2, 1, today + 0.6, today + 9, OpenStatus::Opened},    // training ignores it
        {1, 1, today - 9, today - 1, OpenStatus::Opened},      // check mode ignores it
        {0, 0, today - 9, today - 1, OpenStatus::Opened},      // not checked
        {0, 1, today - 9, today - 1, OpenStatus::OutsidePeriod},
    };
    for (const auto& c : cases) {
        TestSpec spec = Training();
        spec.Mode = c.mode;
        spec.CheckValidityPeriod = c.check;
        spec.PeriodStart = c.start;
        spec.PeriodEnd = c.end;
        bool signedIn = false;
        OpenTestHooks hooks;
        hooks.SignIn = [&] {
            signedIn = true;
            return SignInResult{true, "n", "", "", "", -1, ""};
        };
        OpenTestParams params;
        params.Today = today;
        const auto o = Open(spec, hooks, params);
        EXPECT_EQ(o.result.Status, c.status) << c.mode << " " << c.start;
        if (c.status == OpenStatus::OutsidePeriod) {
            EXPECT_EQ(o.result.Message, "Период тестирования по зачетному тесту закончился!");
            EXPECT_FALSE(signedIn);  // refused before the sign-in
        }
    }
}

TEST(OpenTest, InformationAndProgressHooks) {
    TestSpec spec = Training();
    spec.Information = Bz(Rtf("info"));
    spec.Groups = {NamedGroup("A", 100, 4)};
    std::string info = "unset";
    std::vector<int> progress;
    OpenTestHooks hooks;
    hooks.Information = [&](const std::string& rtf) { info = rtf; };
    hooks.Progress = [&](int p) { progress.push_back(p); };
    const auto o = Open(spec, hooks);
    ASSERT_TRUE(o.result.Ok());
    EXPECT_EQ(info, Rtf("info"));
    EXPECT_EQ(o.session.InfoText.Data(), spec.Information);  // kept compressed
    EXPECT_EQ(progress, (std::vector<int>{0, 25, 50, 75}));

    spec.Information = "not bzip2 at all";
    EXPECT_EQ(Open(spec).result.Status, OpenStatus::Failed);
    spec.Information.clear();
    info = "unset";
    ASSERT_TRUE(Open(spec, hooks).result.Ok());
    EXPECT_EQ(info, "");
}

TEST(OpenTest, SessionTakesTitleFinishRuleAndCommentLists) {
    TestSpec spec = Training();
    spec.Title = "Test title";
    spec.FinishRule = 2;
    spec.ShowGrades = 0;
    spec.TestComments = {{0, 100, "x"}};
    spec.Groups[0].Comments = {{0, 5, "g"}};
    spec.Groups[0].SectionName = "Sec";
    const auto o = Open(spec);
    ASSERT_TRUE(o.result.Ok());
    EXPECT_EQ(o.session.TestTitle, "Test title");
    EXPECT_EQ(o.session.Finish, FinishRule::CommandOrAskAtEnd);
    EXPECT_EQ(o.options.ShowGrades, 0);
    EXPECT_EQ(o.options.TestResults.size(), 1u);
    ASSERT_EQ(o.options.GroupResults.size(), 1u);
    EXPECT_EQ(o.options.GroupResults[0]->GroupName, "Sec");
}

TEST(OpenTest, CurrentQuestionIsTheFirstMainQuestion) {
    // Shuffled named selection can put a sub-question first.
    TestSpec spec = Training();
    spec.ShuffleQuestions = 1;
    spec.Groups = {NamedGroup("A", 100, 1, 3)};
    for (uint64_t seed = 1; seed <= 10; ++seed) {
        RandomGen::Instance().Seed(seed);
        TestSession session;
        TestOptions options;
        TMemoryStream s(WriteTestStream(spec));
        ASSERT_TRUE(OpenTestStream(s, session, options).Ok());
        ASSERT_NE(session.CurrentQuestion, nullptr);
        EXPECT_EQ(session.CurrentQuestion->ParentId, 0);
        EXPECT_EQ(session.CurrentQuestion->SourceId, 100);
    }
}
