#include "testing/core/TestOpening.h"

#include "common/DateUtil.h"
#include "common/RandomGen.h"
#include "testing/core/Selection.h"
#include "testing/core/TestStreamIo.h"

#include <cmath>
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

OpenTestResult OpenTestStream(TStream& stream, TestSession& session, TestOptions& options,
                              const OpenTestHooks& hooks, const OpenTestParams& params) {
    OpenTestResult result;
    session.TotalMinutes = 0;
    try {
        TestStreamReader reader(stream);
        TestHeader& h = result.Header;
        try {
            reader.ReadHeader(h, options);
        } catch (const TestStreamError& e) {
            if (e.Fault() == TestStreamFault::UnsupportedVersion)
                return Refuse(std::move(result), OpenStatus::UnsupportedVersion,
                              kMsgUnsupportedVersion, e.what());
            throw;
        }
        ApplyHeader(h, session, params);

        const std::string info = h.Information.empty()
                                     ? std::string()
                                     : InflateBlock(h.Information, reader.Budget(), "information");
        if (hooks.Information)
            hooks.Information(info);

        if (options.CheckValidityPeriod == 1 && !session.NotCreditMode()) {
            const double today = std::isnan(params.Today) ? Now() : params.Today;
            if (!InsideValidityPeriod(h.PeriodStart, h.PeriodEnd, today))
                return Refuse(std::move(result), OpenStatus::OutsidePeriod, kMsgOutsidePeriod,
                              "the validity period does not hold today");
        }

        if (!session.NotCreditMode() && params.RemoteMode == 0 && hooks.SignIn) {
            const SignInResult who = hooks.SignIn();
            if (!who.Ok)
                return Refuse(std::move(result), OpenStatus::SignInCancelled, nullptr,
                              "sign-in cancelled");
            session.ExamineeName = who.ExamineeName;
            session.Directory1 = who.Directory1;
            session.Directory2 = who.Directory2;
            session.Directory3 = who.Directory3;
            session.LevelIndex = who.LevelIndex;
            if (who.LevelIndex != -1)
                session.LevelText = who.LevelText;
        }

        session.SelectedQuestions.clear();
        for (int32_t g = 1; g <= h.GroupCount; ++g) {
            TestGroup group;
            reader.ReadGroup(g, h, options, group, hooks.Progress);
            int32_t counter = 0;
            for (auto& q : SelectGroupQuestions(group, h.ShuffleQuestions)) {
                if (q->ParentId == 0)
                    q->MainNumber = ++counter;
                session.SelectedQuestions.push_back(std::move(q));
            }
        }

        auto& selected = session.SelectedQuestions;
        if (selected.empty())
            return Refuse(std::move(result), OpenStatus::NoQuestions, nullptr,
                          "no question taken");

        const bool split = options.SplitTimePerQuestion == 1;
        if (split)
            session.SecondsPerQuestion = SplitSecondsPerQuestion(session.TotalMinutes, selected.size());
        // The per-question clock counts in 16 bits: a longer allowance is held at its
        // top rather than wrapped round to a few seconds.
        const int32_t timeLeft = session.SecondsPerQuestion < 0 ? 0
                                 : session.SecondsPerQuestion > 0xFFFF ? 0xFFFF
                                                                       : session.SecondsPerQuestion;
        for (size_t k = 0; k < selected.size(); ++k) {
            Question& q = *selected[k];
            q.Id = static_cast<int32_t>(k + 1);
            q.Asked = 0;
            if (split)
                q.TimeLeft = static_cast<uint16_t>(timeLeft);
        }
        session.CurrentQuestion = nullptr;
        for (const auto& q : selected) {
            if (q->ParentId == 0) {
                session.CurrentQuestion = q.get();
                break;
            }
        }
        result.Status = OpenStatus::Opened;
        return result;
    } catch (const TestStreamError& e) {
        return Refuse(std::move(result), OpenStatus::Failed, nullptr, e.what());
    } catch (const std::bad_alloc&) {
        return Refuse(std::move(result), OpenStatus::Failed, nullptr, "out of memory");
    } catch (const std::exception& e) {
        return Refuse(std::move(result), OpenStatus::Failed, nullptr, e.what());
    }
}
