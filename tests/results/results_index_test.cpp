// The index of the local base's question texts: whatever state it is found in,
// the base files come out byte for byte as a run that reads the whole base makes
// them; and the record goes at the end of "veskor.dt3" instead of a new file.
#include "testing/core/ResultsBase.h"
#include "testing/core/ResultsWriter.h"
#include "tests/results/ResultsFixture.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>

using namespace results_fixture;

namespace {

const char* const kBaseFiles[] = {"questions.dat", "groups.dat", "veskor.dt3"};

struct BaseFolder {
    std::string path;
    std::string previousIndex;  // the index as the run before the last left it
};

FinishOutcome RunInto(const std::string& program, const std::string& temp, TestSession& s) {
    FinishTestContext ctx;
    ctx.ProgramFolder = program;
    ctx.TempFolder = temp;
    ctx.BookName = "Book";
    ctx.Clock = [](double& d, double& t) {
        d = 46100;
        t = 0.5;
    };
    TestOptions options;
    options.TestVersion = 20068;
    RecordingSink sink;
    return FinishTestCore(s, options, ctx, sink);
}

void PutInt32At(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// The runs of the sequence, each a session built fresh for every folder.
std::vector<std::function<TestSession()>> Sessions() {
    return {
        [] { return MakeSession(0, 40, 4, "first"); },
        // The same texts again, and some new ones.
        [] {
            TestSession s = MakeSession(0, 60, 5, "first");
            for (int i = 40; i < 60; ++i)
                s.SelectedQuestions[size_t(i)]->Body += " more";
            for (auto& q : s.SelectedQuestions)
                q->BodyCrc = Crc32(q->Body);
            return s;
        },
        // A question whose stored CRC is stale: it names another text of the
        // same size, which is the record it is given; its own text is added.
        [] {
            TestSession s = MakeSession(0, 10, 2, "stale");
            const TestSession first = MakeSession(0, 40, 4, "first");
            Question& q = *s.SelectedQuestions[0];
            q.Body = first.SelectedQuestions[5]->Body;
            q.Body[0] = 'F';
            q.BodyCrc = first.SelectedQuestions[5]->BodyCrc;
            s.SelectedQuestions[1]->BodyCrc ^= 1;  // a CRC nothing has
            return s;
        },
        // Enough new texts to make the index grow, twice.
        [] { return MakeSession(0, 1500, 7, "many"); },
        [] { return MakeSession(0, 1500, 7, "lots"); },
        // Texts of every earlier run mixed.
        [] {
            TestSession s = MakeSession(0, 30, 3, "many");
            TestSession t = MakeSession(1, 30, 3, "first");
            for (auto& q : t.SelectedQuestions)
                s.SelectedQuestions.push_back(q);
            return s;
        },
        // A training run: only section names change.
        [] { return MakeSession(2, 5, 9, "training"); },
        [] { return MakeSession(0, 20, 2, "last"); },
    };
}

}  // namespace

// Before each run the index is put in one state; the base files must then come
// out as those of a folder whose index is removed before every run, so that the
// whole base is read as it always was.
TEST(QuestionIndex, AnyIndexStateGivesTheBaseAFullReadGives) {
    TempDir dir;
    const std::string temp = dir.File("tmp");
    std::filesystem::create_directory(temp);
    const std::string other = dir.File("other");
    std::filesystem::create_directory(other);
    {
        TestSession s = MakeSession(0, 80, 3, "other base");
        ASSERT_EQ(RunInto(other, temp, s), FinishOutcome::Closed);
    }
    const std::string otherIndex = ReadWholeFile(other + "/questions.idx");

    struct Case {
        const char* name;
        // Changes the index file of a folder (bytes; empty string removes it).
        std::function<void(std::string& index, const BaseFolder& f)> damage;
    };
    const Case cases[] = {
        {"kept", [](std::string&, const BaseFolder&) {}},
        {"removed", [](std::string& index, const BaseFolder&) { index.clear(); }},
        {"one run behind", [](std::string& index, const BaseFolder& f) { index = f.previousIndex; }},
        {"marked as being changed", [](std::string& index, const BaseFolder&) { index[32] = 1; }},
        {"no index magic", [](std::string& index, const BaseFolder&) { index[0] = 'X'; }},
        {"cut in half", [](std::string& index, const BaseFolder&) { index.resize(index.size() / 2); }},
        {"only a head", [](std::string& index, const BaseFolder&) { index.resize(64); }},
        {"tail CRC of other bytes",
         [](std::string& index, const BaseFolder&) { PutInt32At(index, 20, 0x12345678); }},
        {"covering more than the file",
         [](std::string& index, const BaseFolder&) { PutInt32At(index, 12, 1); }},
        {"of another base", [&](std::string& index, const BaseFolder&) { index = otherIndex; }},
    };
    std::vector<BaseFolder> folders;
    for (const Case& c : cases) {
        folders.push_back({dir.File(testnames::CaseName(c.name)), ""});
        std::filesystem::create_directory(folders.back().path);
    }
    const auto sessions = Sessions();
    for (size_t run = 0; run < sessions.size(); ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            BaseFolder& f = folders[i];
            const std::string indexFile = f.path + "/questions.idx";
            const std::string before =
                std::filesystem::exists(indexFile) ? ReadWholeFile(indexFile) : "";
            if (!before.empty()) {
                std::string index = before;
                cases[i].damage(index, f);
                if (index.empty())
                    std::filesystem::remove(indexFile);
                else
                    WriteWholeFile(indexFile, index);
            }
            f.previousIndex = before;
            TestSession s = sessions[run]();
            ASSERT_EQ(RunInto(f.path, temp, s), FinishOutcome::Closed);
        }
        // The folder whose index is removed before every run is the measure.
        const BaseFolder& reference = folders[1];
        for (size_t i = 0; i < std::size(cases); ++i)
            for (const char* file : kBaseFiles)
                EXPECT_EQ(ReadWholeFile(folders[i].path + "/" + file),
                          ReadWholeFile(reference.path + "/" + file))
                    << cases[i].name << ": " << file;
    }
    // The records name the texts a full read finds: the stale CRC found the
    // record of the text it names.
    const ResultBase base = ReadResultBase(ReadWholeFile(folders[0].path + "/veskor.dt3"));
    ASSERT_EQ(base.Records.size(), 7u);
    EXPECT_EQ(base.Records[2].Entries[0].TextIndex, 6);
    EXPECT_EQ(base.Records[2].Entries[1].TextIndex, 61);
}

// An index whose slots were lost while its head stayed whole is a fault the head
// cannot show: lookups then miss and texts are added again, but no record is
// ever given the number of another text.
TEST(QuestionIndex, AZeroedTableNeverGivesAWrongNumber) {
    TempDir dir;
    const std::string program = dir.File("p"), temp = dir.File("t");
    std::filesystem::create_directory(program);
    std::filesystem::create_directory(temp);
    TestSession first = MakeSession(0, 20, 2, "z");
    ASSERT_EQ(RunInto(program, temp, first), FinishOutcome::Closed);
    std::string index = ReadWholeFile(program + "/questions.idx");
    std::fill(index.begin() + 64, index.end(), '\0');
    WriteWholeFile(program + "/questions.idx", index);
    TestSession again = MakeSession(0, 20, 2, "z");
    ASSERT_EQ(RunInto(program, temp, again), FinishOutcome::Closed);
    const std::string texts = ReadWholeFile(program + "/questions.dat");
    std::vector<std::string> bodies;
    ScanQuestionsBase(texts, [&](int32_t, uint32_t, std::string_view body) {
        bodies.emplace_back(body);
    });
    const ResultBase base = ReadResultBase(ReadWholeFile(program + "/veskor.dt3"));
    ASSERT_EQ(base.Records.size(), 2u);
    for (const FullResultRecord& r : base.Records)
        for (size_t i = 0; i < r.Entries.size(); ++i)
            EXPECT_EQ(bodies.at(size_t(r.Entries[i].TextIndex - 1)),
                      again.SelectedQuestions[i]->Body);
}

// The record goes at the end of the file that is there: the earlier records are
// not rewritten, and the file stays the same file.
TEST(QuestionIndex, TheRecordIsAppendedToTheFileInPlace) {
    TempDir dir;
    const std::string program = dir.File("p"), temp = dir.File("t");
    std::filesystem::create_directory(program);
    std::filesystem::create_directory(temp);
    TestSession first = MakeSession(0, 5);
    ASSERT_EQ(RunInto(program, temp, first), FinishOutcome::Closed);
    const std::string file = program + "/veskor.dt3";
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const std::string old = ReadWholeFile(file);
    TestSession second = MakeSession(0, 5, 3, "second");
    ASSERT_EQ(RunInto(program, temp, second), FinishOutcome::Closed);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    const std::string now = ReadWholeFile(file);
    ASSERT_GT(now.size(), old.size());
    EXPECT_EQ(now.substr(0, old.size()), old);
    EXPECT_EQ(ReadResultBase(now).Records.size(), 2u);
}
