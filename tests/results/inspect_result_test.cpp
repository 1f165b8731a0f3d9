#include "common/Tbzip2.h"
#include "testing/core/ResultsWriter.h"
#include "tests/results/ResultsFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>

using namespace results_fixture;

namespace {

struct ToolRun {
    int status = -1;
    std::string out;
};

ToolRun Inspect(const std::string& file) {
    ToolRun r;
    const std::string cmd =
        std::string(VESKOR_BUILD_DIR) + "/tools/inspect/inspect result '" + file + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace

TEST(InspectResult, PrintsWhatTheWriterWrote) {
    TempDir dir;
    TestSession s = MakeSession(1, 2, 1);
    s.ExamineeName = "\xcf\xe5\xf2\xf0\xee\xe2";  // Петров
    s.SelectedQuestions[0]->Body = Tbzip2::Compress("{\\rtf1\\ansi \\'cf\\'f0\\'e8\\par two}");
    s.SelectedQuestions[0]->KindCode = kKindTyped;
    s.SelectedQuestions[0]->UserAnswer = std::string("a\0b\r\nc", 6);
    TestOptions options;
    options.TestVersion = 20068;
    options.ShowTestResult = 1;
    auto band = std::make_unique<TTestResult>();
    band->High = 100;
    band->Text.WriteBytes(Tbzip2::Compress("{\\rtf1 Fine\\par}"));
    options.TestResults.push_back(std::move(band));
    FinishTestContext ctx;
    ctx.RemoteMode = 1;
    ctx.TempFolder = dir.Path();
    RecordingSink sink;
    ASSERT_EQ(FinishTestCore(s, options, ctx, sink), FinishOutcome::Closed);

    const ToolRun r = Inspect(dir.File("oneres.bin"));
    EXPECT_EQ(r.status, 0);
    for (const char* part : {"\"examineeName\":\"Петров\"", "\"questionCount\":2",
                             "\"bodyText\":\"При\\r\\ntwo\"", "\"answer\":\"ab\\r\\nc\"",
                             "\"testComment\":\"Fine\"", "\"minutesUsed\":8"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
}

TEST(InspectResult, RefusesACutFile) {
    TempDir dir;
    PersonalResultFile f;
    f.Entries.resize(1);
    const std::string bytes = f.ToBytes();
    WriteWholeFile(dir.File("cut.bin"), bytes.substr(0, bytes.size() - 3));
    const ToolRun r = Inspect(dir.File("cut.bin"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\"error\""), std::string::npos) << r.out;
    EXPECT_EQ(Inspect(dir.File("missing.bin")).status, 1);
}

// What the report accepts, the tool reads too: bytes after the trailer and a
// section-comment block whose stated size differs from what it holds.
TEST(InspectResult, ReadsWhatTheReportAccepts) {
    TempDir dir;
    PersonalResultFile f;
    f.ExamineeName = "Reader";
    f.Entries.resize(1);
    f.Trailer.ShowSectionResults = 1;
    f.Trailer.SectionComments = {{"A", Tbzip2::Compress("{\\rtf1 Section\\par}")}};
    const std::string bytes = f.ToBytes();
    // The block size is the int32 after the three option bytes and the empty comment.
    TMemoryStream trailer;
    f.Trailer.Write(trailer);
    const size_t sizeAt = bytes.size() - trailer.Data().size() + 3 + 4;
    TMemoryStream longer;
    longer.WriteInt(static_cast<int32_t>(bytes.size() - sizeAt) + 50);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"trailing", bytes + "trailing bytes"},
        {"longer", std::string(bytes).replace(sizeAt, 4, longer.Data())},
    };
    for (const auto& c : cases) {
        const std::string file = dir.File(std::string(c.name) + ".bin");
        WriteWholeFile(file, c.bytes);
        const ToolRun r = Inspect(file);
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out;
        EXPECT_NE(r.out.find("\"examineeName\":\"Reader\""), std::string::npos) << c.name << "\n" << r.out;
        EXPECT_NE(r.out.find("Section"), std::string::npos) << c.name << "\n" << r.out;
    }
}
