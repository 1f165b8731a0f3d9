// The test stream reader and the opening over arbitrary bytes. Only the reader's own
// typed error may leave the reader; anything else (another exception, a crash, a
// sanitizer report, a hang, a huge allocation) is a finding.

#include "common/RandomGen.h"
#include "common/comtypes.h"
#include "testing/core/Selection.h"
#include "testing/core/TestOpening.h"
#include "testing/core/TestStream.h"

#include <cstddef>
#include <cstdint>
#include <string>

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
