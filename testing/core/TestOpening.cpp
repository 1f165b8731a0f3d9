#include "testing/core/TestOpening.h"

#include "common/DateUtil.h"
#include "common/RandomGen.h"
#include "testing/core/Selection.h"
#include "testing/core/TestStreamIo.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <new>

const char kMsgUnsupportedVersion[] =
    "Версия теста не поддерживается программой тестирования.";
const char kMsgOutsidePeriod[] = "Период тестирования по зачетному тесту закончился!";

// " (Зачетный)", " (Проверочный)", " (Обучение)" in code page 1251.
const char kSuffixCredit[] = " (\xC7\xE0\xF7\xE5\xF2\xED\xFB\xE9)";
const char kSuffixCheck[] = " (\xCF\xF0\xEE\xE2\xE5\xF0\xEE\xF7\xED\xFB\xE9)";
const char kSuffixTraining[] = " (\xCE\xE1\xF3\xF7\xE5\xED\xE8\xE5)";

int32_t SplitSecondsPerQuestion(int32_t totalMinutes, size_t count) {
    if (count == 0)
        return 0;
    const int64_t s = static_cast<int64_t>(totalMinutes) * 60 / static_cast<int64_t>(count);
    if (s > INT32_MAX)
        return INT32_MAX;
    if (s < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(s);
}

namespace {

OpenTestResult Refuse(OpenTestResult r, OpenStatus status, const char* message,
                      const std::string& detail) {
    r.Status = status;
    r.Message = message ? message : "";
    r.Detail = detail;
    return r;
}

void ApplyHeader(const TestHeader& h, TestSession& session, const OpenTestParams& params) {
    session.TestTitle = h.Title;
    session.Mode = static_cast<TestMode>(h.Mode);
    if (h.Mode == 0)
        session.ModeSuffix = kSuffixCredit;
    else if (h.Mode == 1)
        session.ModeSuffix = kSuffixCheck;
    else if (h.Mode == 2)
        session.ModeSuffix = kSuffixTraining;
    if (params.RemoteMode == 0) {
        session.ExamineeName.clear();
        session.Directory1.clear();
        session.Directory2.clear();
        session.Directory3.clear();
    }
    session.Finish = FinishRuleFromHeader(h.FinishRule);
    session.InfoText.Clear();
    session.InfoText.Data() = h.Information;
    session.InfoText.Seek(0);
    session.TotalMinutes = h.TotalMinutes;
    // Going back can be forbidden only in credit mode.
    session.MayGoBack = 1;
    if (!session.NotCreditMode())
        session.MayGoBack = h.MayGoBackByte == 1 ? 1 : 0;
}

}  // namespace

TestOpener::TestOpener(TStream& stream, TestSession& session, TestOptions& options,
                       OpenTestHooks hooks, OpenTestParams params)
    : stream_(&stream), session_(session), options_(options), hooks_(std::move(hooks)),
      params_(params) {}

TestOpener::TestOpener(std::string bytes, TestSession& session, TestOptions& options,
                       OpenTestHooks hooks, OpenTestParams params)
    : session_(session), options_(options), hooks_(std::move(hooks)), params_(params) {
    auto owned = std::make_shared<std::string>(std::move(bytes));
    bytes_ = *owned;
    owner_ = std::move(owned);
}

TestOpener::TestOpener(std::shared_ptr<const void> owner, std::string_view bytes,
                       TestSession& session, TestOptions& options, OpenTestHooks hooks,
                       OpenTestParams params)
    : owner_(std::move(owner)), bytes_(bytes), session_(session), options_(options),
      hooks_(std::move(hooks)), params_(params) {}

TestOpener::~TestOpener() = default;

OpenTestResult TestOpener::Fail(OpenStatus status, const char* message,
                                const std::string& detail) {
    done_ = true;
    partial_ = false;
    partialGroup_ = TestGroup();
    drawn_.reset();
    reader_.reset();
    result_ = Refuse(std::move(result_), status, message, detail);
    return result_;
}

template <class F>
OpenTestResult TestOpener::Guarded(F&& step) {
    try {
        return step();
    } catch (const TestStreamError& e) {
        return Fail(OpenStatus::Failed, nullptr, e.what());
    } catch (const std::bad_alloc&) {
        return Fail(OpenStatus::Failed, nullptr, "out of memory");
    } catch (const std::exception& e) {
        return Fail(OpenStatus::Failed, nullptr, e.what());
    }
}

OpenTestResult TestOpener::Start() {
    result_ = OpenTestResult();
    session_.TotalMinutes = 0;
    done_ = false;
    firstTaken_ = false;
    partial_ = false;
    partialGroup_ = TestGroup();
    drawn_.reset();
    nextGroup_ = 1;
    return Guarded([&]() -> OpenTestResult {
        reader_ = stream_ ? std::make_unique<TestStreamReader>(*stream_)
                          : std::make_unique<TestStreamReader>(bytes_);
        TestHeader& h = result_.Header;
        try {
            reader_->ReadHeader(h, options_);
        } catch (const TestStreamError& e) {
            if (e.Fault() == TestStreamFault::UnsupportedVersion)
                return Fail(OpenStatus::UnsupportedVersion, kMsgUnsupportedVersion, e.what());
            throw;
        }
        ApplyHeader(h, session_, params_);

        const std::string info = h.Information.empty()
                                     ? std::string()
                                     : InflateBlock(h.Information, reader_->Budget(), "information");
        if (hooks_.Information)
            hooks_.Information(info);

        if (options_.CheckValidityPeriod == 1 && !session_.NotCreditMode()) {
            const double today = std::isnan(params_.Today) ? Now() : params_.Today;
            if (!InsideValidityPeriod(h.PeriodStart, h.PeriodEnd, today))
                return Fail(OpenStatus::OutsidePeriod, kMsgOutsidePeriod,
                            "the validity period does not hold today");
        }

        if (!session_.NotCreditMode() && params_.RemoteMode == 0 && hooks_.SignIn) {
            const SignInResult who = hooks_.SignIn();
            if (!who.Ok)
                return Fail(OpenStatus::SignInCancelled, nullptr, "sign-in cancelled");
            session_.ExamineeName = who.ExamineeName;
            session_.Directory1 = who.Directory1;
            session_.Directory2 = who.Directory2;
            session_.Directory3 = who.Directory3;
            session_.LevelIndex = who.LevelIndex;
            if (who.LevelIndex != -1)
                session_.LevelText = who.LevelText;
        }

        session_.SelectedQuestions.clear();
        session_.CurrentQuestion = nullptr;
        // Groups up to the first that takes a main question: that one is shown
        // first, and nothing read later can come before it.
        while (nextGroup_ <= h.GroupCount) {
            const int32_t g = nextGroup_++;
            TestGroup group;
            reader_->BeginGroup(g, h, options_, group, hooks_.Progress);
            if (session_.SelectedQuestions.empty() &&
                (ReadUpToFirstTaken(group) || DrawUpToFirstTaken(group))) {
                partialGroup_ = std::move(group);
                partial_ = true;
                break;
            }
            reader_->EndGroup(group, options_);
            if (TakeFromGroup(group))
                break;
        }
        if (!partial_ && nextGroup_ > h.GroupCount)
            return FinishList();
        result_.Status = OpenStatus::Opened;
        return result_;
    });
}

bool TestOpener::ReadUpToFirstTaken(TestGroup& group) {
    const bool named = (group.RandomSelection && !group.RandomByPercent) ||
                       (!group.RandomSelection && group.FixedSelection);
    // A shuffle of the taken list can put any of them first; a small group
    // is read whole at once.
    if (!named || result_.Header.ShuffleQuestions ||
        group.QuestionCount < params_.RecordsReadAheadFrom)
        return false;
    const std::optional<std::string> data = reader_->PeekSelectionData(group);
    if (!data)
        return false;
    size_t want = 0;
    while (want < data->size() && static_cast<uint8_t>((*data)[want]) != 1)
        ++want;
    if (want == data->size())
        return false;
    size_t mains = 0;
    QuestionPtr first;
    for (bool more = true; more && !first;) {
        const size_t before = group.Questions.size();
        more = reader_->ReadGroupRecord(group);
        for (size_t k = before; k < group.Questions.size() && !first; ++k) {
            if (group.Questions[k]->ParentId != 0)
                continue;
            if (mains++ == want)
                first = group.Questions[k];
        }
    }
    if (!first)
        return false;
    TakeFirstAhead(first);
    return true;
}

void TestOpener::TakeFirstAhead(const QuestionPtr& first) {
    // The selection will take it first, as main question 1 of the test.
    first->MainNumber = 1;
    first->Id = 1;
    first->Asked = 0;
    session_.SelectedQuestions.push_back(first);
    firstTaken_ = true;
    session_.CurrentQuestion = first.get();
}

bool TestOpener::DrawUpToFirstTaken(TestGroup& group) {
    if (!group.RandomSelection || !group.RandomByPercent ||
        group.QuestionCount < params_.RecordsReadAheadFrom)
        return false;
    GroupOutline outline;
    if (!reader_->OutlineGroup(outline))
        return false;
    // The draws are made once, here: the group's records read later are
    // taken by them.
    drawn_ = Drawn{DrawByPercent(outline.Records, group.Percent, result_.Header.ShuffleQuestions),
                   std::move(outline.Records)};
    // The first position drawn is a main question's; none when the share is
    // nothing, and the group is then read as it comes.
    if (drawn_->Positions.empty())
        return false;
    const size_t r = drawn_->Positions.front();
    const auto& tops = outline.TopFirst;
    const size_t t =
        static_cast<size_t>(std::upper_bound(tops.begin(), tops.end(), r) - tops.begin()) - 1;
    const QuestionList ahead = reader_->ReadGroupRecordAhead(group, t);
    const size_t k = r - tops[t];
    if (k >= ahead.size() || !(ShapeOf(*ahead[k]) == drawn_->Shapes[r]))
        throw TestStreamError(TestStreamFault::Damaged,
                              "a question record reads otherwise than it steps over");
    TakeFirstAhead(ahead[k]);
    return true;
}

void TestOpener::FinishPartialGroup() {
    partial_ = false;
    auto& selected = session_.SelectedQuestions;
    // Its place is taken again, by the same question, from the whole group.
    const QuestionPtr first = selected.back();
    selected.pop_back();
    reader_->EndGroup(partialGroup_, options_);
    // The run may have shown it already: taking it again must not make it
    // a question never asked.
    const uint8_t asked = first->Asked;
    TakeFromGroup(partialGroup_);
    first->Asked = asked;
    partialGroup_ = TestGroup();
    if (selected.empty() || selected.front() != first)
        throw TestStreamError(TestStreamFault::Damaged, "the group took another first question");
}

bool TestOpener::ReadOneGroup() {
    const int32_t g = nextGroup_++;
    TestGroup group;
    reader_->ReadGroup(g, result_.Header, options_, group, hooks_.Progress);
    return TakeFromGroup(group);
}

bool TestOpener::TakeFromGroup(TestGroup& group) {
    const TestHeader& h = result_.Header;
    auto& selected = session_.SelectedQuestions;
    QuestionList taken;
    if (drawn_) {
        // Drawn from the outline before the records were read: they must be
        // the records stepped over.
        const Drawn drawn = std::move(*drawn_);
        drawn_.reset();
        bool same = drawn.Shapes.size() == group.Questions.size();
        for (size_t i = 0; same && i < drawn.Shapes.size(); ++i)
            same = ShapeOf(*group.Questions[i]) == drawn.Shapes[i];
        if (!same)
            throw TestStreamError(TestStreamFault::Damaged,
                                  "the group's records read otherwise than they step over");
        taken = TakeDrawn(group.Questions, drawn.Positions);
    } else {
        taken = SelectGroupQuestions(group, h.ShuffleQuestions);
    }
    int32_t counter = 0;
    bool tookMain = false;
    for (auto& q : taken) {
        if (q->ParentId == 0) {
            q->MainNumber = ++counter;
            tookMain = true;
        }
        // Numbered as it is taken: the list only grows at its end.
        q->Id = static_cast<int32_t>(selected.size() + 1);
        q->Asked = 0;
        selected.push_back(std::move(q));
        // Only the opening's own first question: once the test runs, the
        // question on screen is the run's business.
        if (!firstTaken_ && selected.back()->ParentId == 0) {
            firstTaken_ = true;
            session_.CurrentQuestion = selected.back().get();
        }
    }
    return tookMain;
}

void TestOpener::SetProgress(std::function<void(int)> progress) {
    hooks_.Progress = progress;
    if (reader_)
        reader_->SetGroupProgress(std::move(progress));
}

OpenTestResult TestOpener::ReadMore(int32_t maxGroups) {
    if (done_)
        return result_;
    return Guarded([&]() -> OpenTestResult {
        int32_t n = 0;
        if (partial_ && maxGroups > 0) {
            FinishPartialGroup();
            ++n;
        }
        for (; n < maxGroups && nextGroup_ <= result_.Header.GroupCount; ++n)
            ReadOneGroup();
        if (!partial_ && nextGroup_ > result_.Header.GroupCount)
            return FinishList();
        return result_;
    });
}

OpenTestResult TestOpener::FinishList() {
    done_ = true;
    reader_.reset();
    auto& selected = session_.SelectedQuestions;
    if (selected.empty())
        return Fail(OpenStatus::NoQuestions, nullptr, "no question taken");

    const bool split = options_.SplitTimePerQuestion == 1;
    if (split) {
        session_.SecondsPerQuestion = SplitSecondsPerQuestion(session_.TotalMinutes, selected.size());
        // The per-question clock counts in 16 bits: a longer allowance is held at
        // its top rather than wrapped round to a few seconds.
        const int32_t timeLeft = session_.SecondsPerQuestion < 0       ? 0
                                 : session_.SecondsPerQuestion > 0xFFFF ? 0xFFFF
                                                                        : session_.SecondsPerQuestion;
        for (const auto& q : selected)
            q->TimeLeft = static_cast<uint16_t>(timeLeft);
    }
    result_.Status = OpenStatus::Opened;
    return result_;
}

OpenTestResult OpenTestStream(TStream& stream, TestSession& session, TestOptions& options,
                              const OpenTestHooks& hooks, const OpenTestParams& params) {
    TestOpener opener(stream, session, options, hooks, params);
    const OpenTestResult started = opener.Start();
    if (!started.Ok() || opener.Done())
        return started;
    return opener.ReadAll();
}
