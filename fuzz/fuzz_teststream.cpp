// The test stream reader and the opening over arbitrary bytes. Only the reader's own
// typed error may leave the reader; anything else (another exception, a crash, a
// sanitizer report, a hang, a huge allocation) is a finding. A header that reads
// is written again by the fixtures' writer and must read back the same.

#include "common/RandomGen.h"
#include "common/comtypes.h"
#include "fuzz/FuzzSupport.h"
#include "testing/core/Selection.h"
#include "testing/core/TestOpening.h"
#include "testing/core/TestStream.h"
#include "tests/support/TestStreamWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using fuzz::Check;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The header, its options and the test's comments as read, written again with
// no groups: each field the reader keeps comes back as it was.
void HeaderRoundTrip(const TestHeader& h, const TestOptions& o) {
    teststream::TestSpec spec;
    spec.Version = h.Version;
    spec.Title = h.Title;
    spec.ShuffleVariants = h.ShuffleVariantsValue;
    spec.Mode = h.Mode;
    spec.FinishRule = h.FinishRule;
    spec.Information = h.Information;
    spec.PeriodStart = h.PeriodStart;
    spec.PeriodEnd = h.PeriodEnd;
    spec.TotalMinutes = h.TotalMinutes;
    spec.ShuffleQuestions = h.ShuffleQuestionsByte;
    spec.MayGoBack = h.MayGoBackByte;
    spec.ShowTestResult = o.ShowTestResult;
    spec.ShowGrades = o.ShowGrades;
    spec.TestResultInPercent = o.TestResultInPercent;
    spec.CheckValidityPeriod = o.CheckValidityPeriod;
    spec.ShowSectionResults = o.ShowSectionResults;
    spec.SplitTimePerQuestion = o.SplitTimePerQuestion;
    spec.ExtendedProtocolAllowed = o.ExtendedProtocolAllowed;
    for (const auto& band : o.TestResults)
        spec.TestComments.push_back({band->Low, band->High, band->Text.Data()});

    TMemoryStream s(teststream::WriteTestStream(spec));
    TestStreamReader reader(s);
    TestHeader back;
    TestOptions options;
    try {
        reader.ReadHeader(back, options);
    } catch (const TestStreamError&) {
        Check(false);
    }
    Check(back.Version == h.Version && back.Title == h.Title &&
          back.ShuffleVariantsValue == h.ShuffleVariantsValue &&
          back.ShuffleVariants == h.ShuffleVariants && back.Mode == h.Mode &&
          back.FinishRule == h.FinishRule && back.Information == h.Information &&
          SameBits(back.PeriodStart, h.PeriodStart) && SameBits(back.PeriodEnd, h.PeriodEnd) &&
          back.TotalMinutes == h.TotalMinutes &&
          back.ShuffleQuestionsByte == h.ShuffleQuestionsByte &&
          back.ShuffleQuestions == h.ShuffleQuestions && back.MayGoBackByte == h.MayGoBackByte &&
          back.GroupCount == 0);
    Check(options.TestVersion == o.TestVersion && options.ShowTestResult == o.ShowTestResult &&
          options.ShowGrades == o.ShowGrades &&
          options.TestResultInPercent == o.TestResultInPercent &&
          options.CheckValidityPeriod == o.CheckValidityPeriod &&
          options.ShowSectionResults == o.ShowSectionResults &&
          options.SplitTimePerQuestion == o.SplitTimePerQuestion &&
          options.ExtendedProtocolAllowed == o.ExtendedProtocolAllowed);
    Check(options.TestResults.size() == o.TestResults.size());
    for (size_t i = 0; i < o.TestResults.size(); ++i)
        Check(options.TestResults[i]->Low == o.TestResults[i]->Low &&
              options.TestResults[i]->High == o.TestResults[i]->High &&
              options.TestResults[i]->Text.Data() == o.TestResults[i]->Text.Data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    RandomGen::Instance().Seed(size);

    // The reading alone, as the inspect tool does it, then each group's selection.
    {
        TMemoryStream s(bytes);
        TestStreamReader reader(s);
        TestHeader header;
        TestOptions options;
        try {
            reader.ReadHeader(header, options);
            HeaderRoundTrip(header, options);
            for (int32_t g = 1; g <= header.GroupCount; ++g) {
                TestGroup group;
                reader.ReadGroup(g, header, options, group);
                SelectGroupQuestions(group, header.ShuffleQuestions);
            }
        } catch (const TestStreamError&) {
        }
    }

    // The whole opening, signed in.
    {
        TMemoryStream s(bytes);
        TestSession session;
        TestOptions options;
        OpenTestHooks hooks;
        hooks.SignIn = [] { return SignInResult{true, "n", "", "", "", -1, ""}; };
        OpenTestParams params;
        params.Today = 46000;
        OpenTestStream(s, session, options, hooks, params);
    }
    return 0;
}
