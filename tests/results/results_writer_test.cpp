#include "common/Tbzip2.h"
#include "testing/core/ResultsComments.h"
#include "testing/core/ResultsWriter.h"
#include "tests/results/ResultsFixture.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

using namespace results_fixture;

namespace {

std::string ChoiceBlock(const std::vector<uint8_t>& weights) {
    TMemoryStream s;
    s.WriteInt(static_cast<int32_t>(weights.size()));
    for (size_t i = 0; i < weights.size(); ++i) {
        s.WriteString("variant " + std::to_string(i));
        s.WriteByte(weights[i]);
    }
    s.WriteInt(0);
    s.WriteInt(static_cast<int32_t>(weights.size()));
    s.WriteInt(1);
    return s.Data();
}

std::unique_ptr<TTestResult> Band(int32_t low, int32_t high, const std::string& rtf) {
    auto c = std::make_unique<TTestResult>();
    c->Low = low;
    c->High = high;
    c->Text.WriteBytes(Tbzip2::Compress(rtf));
    return c;
}

std::unique_ptr<TGroupResult> GroupBand(const std::string& name, uint8_t inPercent,
                                        int32_t low, int32_t high, const std::string& rtf) {
    auto c = std::make_unique<TGroupResult>();
    c->GroupName = name;
    c->InPercent = inPercent;
    c->Low = low;
    c->High = high;
    c->Text.WriteBytes(Tbzip2::Compress(rtf));
    return c;
}

std::string Rtf(const std::string& text) {
    return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 " + text + "\\par}";
}

}  // namespace

TEST(ChoicePossiblePoints, SumsTheLargestWeightsThatCanBeMarked) {
    const std::string block = ChoiceBlock({5, 3, 3, 1});
    struct Case {
        int64_t k;
        double points;
    };
    for (const Case& c : {Case{2, 8}, Case{0, 0}, Case{6, 12}, Case{4, 12}, Case{3, 11},
                          Case{1, 5}, Case{-2, 0}})
        EXPECT_EQ(ChoicePossiblePoints(block, c.k), c.points) << "k=" << c.k;
    // A block cut inside the third variant counts the two whole ones.
    EXPECT_EQ(ChoicePossiblePoints(block.substr(0, 4 + 2 * 14 + 5), 6), 8);
    EXPECT_EQ(ChoicePossiblePoints("", 3), 0);
}

TEST(SettleTotals, RecomputesPartialCreditAndCapsOnlyTheTotal) {
    TestSession s = MakeSession(0, 0);
    auto choice = MakeQuestion(1, "A", kKindChoice, 8, 99, "c");
    choice->PartialCredit = 1;
    choice->AnswerData = ChoiceBlock({5, 3, 3, 1});
    choice->CorrectCount = 1;
    choice->AllowedWrong = 1;
    auto matching = MakeQuestion(2, "A", kKindMatching, 0, 4, "m");
    matching->PartialCredit = 1;  // only choice questions are recomputed
    matching->AnswerData = ChoiceBlock({9});
    auto over = MakeQuestion(3, "B", kKindTyped, 7, 2, "t");
    s.SelectedQuestions = {choice, matching, over};

    const ResultTotals t = SettleTotals(s);
    EXPECT_EQ(choice->MaxPoints, 8);
    EXPECT_EQ(matching->MaxPoints, 4);
    EXPECT_EQ(t.Possible, 14);
    EXPECT_EQ(t.Scored, 14);  // 15 earned, capped
    EXPECT_EQ(over->Earned, 7);
    EXPECT_EQ(t.FullMarksCount, 1);  // the choice question after its recomputation
    EXPECT_EQ(t.AnsweredCount, 2);
    EXPECT_EQ(t.QuestionCount, 3);
}

TEST(MinutesUsed, CountsTheMinuteInProgress) {
    struct Case {
        int32_t total, left, used;
    };
    for (const Case& c : {Case{30, 29, 1}, Case{30, 0, 30}, Case{30, 10, 20}, Case{0, 0, 0}}) {
        TestSession s;
        s.TotalMinutes = c.total;
        s.MinutesLeft = c.left;
        EXPECT_EQ(MinutesUsed(s), c.used) << c.total << "/" << c.left;
    }
}

TEST(BandMatches, PercentRoundsTiesToEvenAndPointsCompareUnrounded) {
    struct Case {
        int32_t low, high;
        bool inPercent;
        double scored, possible;
        bool match;
    };
    const Case cases[] = {
        {90, 100, true, 89.5, 100, true},   // 89.5 % -> 90
        {80, 89, true, 89.5, 100, false},
        {90, 100, true, 90.5, 100, true},   // 90.5 % -> 90
        {91, 100, true, 90.5, 100, false},
        {0, 100, true, 0, 0, false},        // no percentage without possible points
        {7, 8, false, 7.5, 10, true},
        {8, 10, false, 7.5, 10, false},
        {0, 0, false, 0, 0, true},
        {50, 50, true, 1, 2, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BandMatches(c.low, c.high, c.inPercent, c.scored, c.possible), c.match)
            << c.low << ".." << c.high << " " << c.scored << "/" << c.possible;
}

TEST(SelectTestComment, FirstMatchingBandWins) {
    TTestResultList list;
    list.push_back(Band(0, 49, "low"));
    list.push_back(Band(50, 100, "first"));
    list.push_back(Band(60, 100, "second"));
    EXPECT_EQ(SelectTestComment(list, true, 7, 10), list[1].get());
    EXPECT_EQ(SelectTestComment(list, false, 7, 10), list[0].get());
    EXPECT_EQ(SelectTestComment(list, true, 7, 0), nullptr);
}

TEST(SectionComments, EachRunSelectsByItsOwnPoints) {
    QuestionList qs = {MakeQuestion(1, "A", 1, 1, 1, "1"), MakeQuestion(2, "A", 1, 1, 1, "2"),
                       MakeQuestion(3, "B", 1, 0, 1, "3"), MakeQuestion(4, "A", 1, 0, 2, "4"),
                       MakeQuestion(5, "a", 1, 1, 1, "5")};
    const std::vector<SectionRun> runs = CutSectionRuns(qs);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].Count, 2u);
    EXPECT_EQ(runs[0].Scored, 2);
    EXPECT_EQ(runs[2].Name, "A");
    EXPECT_EQ(runs[2].Possible, 2);

    TGroupResultList comments;
    comments.push_back(GroupBand("A", 1, 100, 100, "A full"));
    comments.push_back(GroupBand("A", 0, 0, 0, "A none"));
    comments.push_back(GroupBand("B", 1, 0, 100, "B any"));
    const auto selected = SelectSectionComments(runs, comments);
    // The run "a" differs only in case and finds nothing.
    ASSERT_EQ(selected.size(), 3u);
    EXPECT_EQ(selected[0].Comment, comments[0].get());
    EXPECT_EQ(selected[1].Comment, comments[2].get());
    EXPECT_EQ(selected[2].Name, "A");
    EXPECT_EQ(selected[2].Comment, comments[1].get());
}

TEST(GradeText, JoinsLinesAndTrims) {
    EXPECT_EQ(GradeTextFromPlain("  \x01Good\r\nwork\t \r\n"), "Good  work");
    EXPECT_EQ(GradeTextFromPlain("\r\n"), "");
    EXPECT_EQ(GradeTextFromPlain(RichTextPlain(Rtf("\\b \xce\xf2\xeb\xe8\xf7\xed\xee\\b0 !\\par "
                                                   "line two"))),
              "\xce\xf2\xeb\xe8\xf7\xed\xee!  line two");
}

TEST(ResultTrailerBuild, OldVersionsGetTheDefaultWhateverTheOptions) {
    TestOptions o;
    o.TestVersion = 20060;
    o.ShowTestResult = 1;
    o.ShowGrades = 0;
    o.TestResults.push_back(Band(0, 100, Rtf("x")));
    const TrailerSelection t = BuildResultTrailer(o, {}, 1, 1);
    EXPECT_EQ(t.Trailer, ResultTrailer{});
    EXPECT_EQ(t.GradeText, "");
}

TEST(ResultTrailerBuild, SelectedCommentsAreCompressedRichText) {
    TestOptions o;
    o.TestVersion = 20061;
    o.ShowTestResult = 1;
    o.ShowSectionResults = 1;
    o.ShowGrades = 0;
    o.TestResultInPercent = 1;
    o.TestResults.push_back(Band(0, 49, Rtf("Bad")));
    o.TestResults.push_back(Band(50, 100, Rtf("Well done")));
    o.GroupResults.push_back(GroupBand("A", 0, 1, 1, Rtf("A one point")));
    QuestionList qs = {MakeQuestion(1, "A", 1, 1, 1, "1"), MakeQuestion(2, "B", 1, 0, 1, "2")};
    const TrailerSelection t = BuildResultTrailer(o, qs, 1, 2);
    EXPECT_EQ(t.Trailer.ShowGrades, 0);
    EXPECT_EQ(Tbzip2::Decompress(t.Trailer.TestComment), Rtf("Well done"));
    EXPECT_EQ(t.GradeText, "Well done");
    ASSERT_EQ(t.Trailer.SectionComments.size(), 1u);
    EXPECT_EQ(t.Trailer.SectionComments[0].Name, "A");
    EXPECT_EQ(Tbzip2::Decompress(t.Trailer.SectionComments[0].Text), Rtf("A one point"));

    // No band takes 0 %: empty comment, empty grade text.
    const TrailerSelection none = BuildResultTrailer(o, qs, 0, 0);
    EXPECT_EQ(none.Trailer.TestComment, "");
    EXPECT_EQ(none.GradeText, "");
}

// The folders of one FinishTest run: the program folder holds the local base, the
// temp folder the result files; the user's temp folder is the last place for a
// kept copy.
class FinishTestRun : public ::testing::Test {
protected:
    FinishTestRun() {
        std::filesystem::create_directory(program());
        std::filesystem::create_directory(temp());
        std::filesystem::create_directory(systemTemp());
        context.ProgramFolder = program();
        context.TempFolder = temp();
        context.SystemTempFolders = {systemTemp()};
        context.BookName = "Book";
        context.Disk = &disk;
        context.Clock = [](double& d, double& t) {
            d = 46100;
            t = 0.5;
        };
        options.TestVersion = 20068;
    }
    std::string program() const { return dir.File("prog"); }
    std::string temp() const { return dir.File("tmp"); }
    std::string systemTemp() const { return dir.File("systmp") + "/"; }
    std::string P(const char* name) const { return program() + "/" + name; }
    std::string T(const char* name) const { return temp() + "/" + name; }

    FinishOutcome Run(TestSession& s) { return FinishTestCore(s, options, context, sink); }

    TempDir dir;
    FailingDisk disk;
    TestOptions options;
    FinishTestContext context;
    RecordingSink sink;
};

TEST_F(FinishTestRun, EachModeWritesItsFilesAndCallsItsReport) {
    struct Case {
        const char* name;
        uint8_t remote;
        int mode;
        FinishOutcome outcome;
        int baseRecords;  // -1: no local base at all
        bool resultBinFilled;
        int registry;
        const char* reportCaption;  // nullptr: no report
        bool upload;
    };
    const Case cases[] = {
        {"local credit", 0, 0, FinishOutcome::Closed, 1, false, 1, "prog/spr.cf2", false},
        {"local check", 0, 1, FinishOutcome::Closed, 0, false, 0, "prog/spr.cf2", false},
        {"local training", 0, 2, FinishOutcome::Closed, 0, false, 0, nullptr, false},
        {"remote credit", 1, 0, FinishOutcome::UploadStarted, -1, true, 1, nullptr, true},
        {"remote check", 1, 1, FinishOutcome::Closed, -1, false, 0, "tmp/rcfg.cf2", false},
        {"remote training", 1, 2, FinishOutcome::Closed, -1, false, 0, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(program());
        std::filesystem::remove_all(temp());
        std::filesystem::create_directory(program());
        std::filesystem::create_directory(temp());
        sink = RecordingSink{};
        context.RemoteMode = c.remote;
        TestSession s = MakeSession(c.mode, 6, 2);

        EXPECT_EQ(Run(s), c.outcome);
        EXPECT_TRUE(sink.Messages.empty());
        const PersonalResultFile personal = ReadPersonalResultFile(ReadWholeFile(T("oneres.bin")));
        EXPECT_EQ(personal.Entries.size(), 6u);

        if (c.baseRecords < 0) {
            EXPECT_FALSE(Exists(P("veskor.dt3")));
            EXPECT_FALSE(Exists(P("groups.dat")));
        } else {
            const ResultBase base = ReadResultBase(ReadWholeFile(P("veskor.dt3")));
            EXPECT_TRUE(base.HasHeader);
            EXPECT_EQ(base.Records.size(), static_cast<size_t>(c.baseRecords));
            // Section names go into the base in every mode, texts only with a record.
            EXPECT_EQ(ScanGroupsBase(ReadWholeFile(P("groups.dat"))).Count, 2);
            EXPECT_EQ(ScanQuestionsBase(ReadWholeFile(P("questions.dat"))).Count,
                      c.baseRecords ? 6 : 0);
        }
        if (c.remote) {
            const std::string body = ReadWholeFile(T("result.bin"));
            if (c.resultBinFilled) {
                const UploadResultFile upload = ReadUploadResultFile(body);
                EXPECT_EQ(upload.Record.LevelText, "basic");
                EXPECT_EQ(upload.Record.Entries[0].Body, s.SelectedQuestions[0]->Body);
                EXPECT_EQ(sink.UploadBody, body);
            } else {
                EXPECT_EQ(body, "");
            }
        } else {
            EXPECT_FALSE(Exists(T("result.bin")));
        }
        EXPECT_EQ(sink.Count, c.registry);
        if (c.registry) {
            EXPECT_EQ(sink.BookKey, "\\Software\\Quorvel\\EBook\\Book");
        }
        EXPECT_EQ(sink.Reports, c.reportCaption ? 1 : 0);
        if (c.reportCaption) {
            EXPECT_EQ(sink.ReportCaptionFile, dir.File(c.reportCaption));
            EXPECT_EQ(sink.ReportLibrary, P("lumbra.dll"));
            EXPECT_EQ(sink.ReportWorkFolder, temp() + "/");
        }
        EXPECT_EQ(sink.UploadUrl, c.upload ? "http://server/sendresults" : "");
        EXPECT_EQ(sink.ProgressCaption, c.mode == 0 ? "Запись результатов..." : "");
    }
}

TEST_F(FinishTestRun, RecordsAgreeWithTheSessionAndTheBookRecordWalksBack) {
    options.ShowTestResult = 1;
    options.TestResults.push_back(Band(0, 100, Rtf("  Passed \\par ")));
    TestSession s = MakeSession(0, 5, 2);
    s.SelectedQuestions[1]->Body = s.SelectedQuestions[0]->Body;  // one text, twice
    s.SelectedQuestions[1]->BodyCrc = s.SelectedQuestions[0]->BodyCrc;
    ASSERT_EQ(Run(s), FinishOutcome::Closed);

    EXPECT_EQ(sink.Progress, (std::vector<int>{0, 20, 40, 60, 80}));
    EXPECT_TRUE(sink.ProgressClosed);
    const ResultBufferWalk walk = WalkResultBuffer(sink.Buffer, sink.Count);
    ASSERT_EQ(walk.Entries.size(), 1u);
    const BookResultRecord& book = walk.Entries[0].Record;
    EXPECT_EQ(book.ExamineeName, s.ExamineeName);
    EXPECT_EQ(book.Date, 46100);
    EXPECT_EQ(book.MinutesUsed, 8);
    EXPECT_EQ(book.QuestionCount, 5);
    EXPECT_EQ(book.GradeText, "Passed");
    EXPECT_EQ(book.ShowTestResult, 1);

    const ResultBase base = ReadResultBase(ReadWholeFile(P("veskor.dt3")));
    ASSERT_EQ(base.Records.size(), 1u);
    const FullResultRecord& r = base.Records[0];
    EXPECT_EQ(r.Scored, book.Scored);
    EXPECT_EQ(r.FullMarksCount, book.FullMarksCount);
    std::vector<std::string> texts, names;
    ScanQuestionsBase(ReadWholeFile(P("questions.dat")),
                      [&](int32_t, uint32_t, std::string_view b) { texts.emplace_back(b); });
    ScanGroupsBase(ReadWholeFile(P("groups.dat")),
                   [&](int32_t, std::string_view n) { names.emplace_back(n); });
    EXPECT_EQ(texts.size(), 4u);
    for (size_t i = 0; i < r.Entries.size(); ++i) {
        const Question& q = *s.SelectedQuestions[i];
        EXPECT_EQ(texts.at(static_cast<size_t>(r.Entries[i].TextIndex - 1)), q.Body);
        EXPECT_EQ(names.at(static_cast<size_t>(r.Entries[i].SectionIndex - 1)), q.GroupName);
    }
}

TEST_F(FinishTestRun, ASecondRunReusesTextsAndAddsChangedOnes) {
    TestSession first = MakeSession(0, 4, 1);
    ASSERT_EQ(Run(first), FinishOutcome::Closed);
    TestSession second = MakeSession(0, 4, 1);
    second.SelectedQuestions[3]->Body += "changed";
    second.SelectedQuestions[3]->BodyCrc = Crc32(second.SelectedQuestions[3]->Body);
    ASSERT_EQ(Run(second), FinishOutcome::Closed);

    EXPECT_EQ(ScanQuestionsBase(ReadWholeFile(P("questions.dat"))).Count, 5);
    EXPECT_EQ(ScanGroupsBase(ReadWholeFile(P("groups.dat"))).Count, 1);
    const ResultBase base = ReadResultBase(ReadWholeFile(P("veskor.dt3")));
    ASSERT_EQ(base.Records.size(), 2u);
    EXPECT_EQ(base.Records[1].Entries[0].TextIndex, 1);
    EXPECT_EQ(base.Records[1].Entries[3].TextIndex, 5);
}

TEST_F(FinishTestRun, AnEmptyBaseFileLaidDownBeforeGetsRecordsWithoutHeader) {
    std::ofstream(P("veskor.dt3")).close();
    TestSession s = MakeSession(0, 2);
    ASSERT_EQ(Run(s), FinishOutcome::Closed);
    const ResultBase base = ReadResultBase(ReadWholeFile(P("veskor.dt3")));
    EXPECT_FALSE(base.HasHeader);
    EXPECT_EQ(base.Records.size(), 1u);
}

TEST_F(FinishTestRun, AReadOnlyBaseFileStopsBeforeAnyResultIsWritten) {
    TestSession warmup = MakeSession(0, 3);
    ASSERT_EQ(Run(warmup), FinishOutcome::Closed);
    std::filesystem::remove(T("oneres.bin"));
    const auto before = Snapshot(program());
    sink = RecordingSink{};
    disk.Refused = {P("veskor.dt3")};

    TestSession s = MakeSession(0, 3, 3, "new");
    EXPECT_EQ(Run(s), FinishOutcome::Stopped);
    ASSERT_EQ(sink.StandardErrors.size(), 1u);
    EXPECT_EQ(sink.StandardErrors[0],
              "Cannot open file \"" + P("veskor.dt3") + "\". Permission denied");
    EXPECT_FALSE(Exists(T("oneres.bin")));
    EXPECT_EQ(Snapshot(program()), before);
    EXPECT_EQ(sink.Count, 0);
    EXPECT_EQ(sink.Reports, 0);
}

TEST_F(FinishTestRun, ABaseThatCannotBeOpenedEndsTheProgram) {
    context.ProgramFolder = dir.File("missing/folder");
    TestSession s = MakeSession(0, 2);
    EXPECT_EQ(Run(s), FinishOutcome::Terminate);
    ASSERT_EQ(sink.Messages.size(), 1u);
    EXPECT_EQ(sink.Messages[0].Text, "Ошибка ввода/вывода.");
    EXPECT_EQ(sink.Messages[0].Icon, MessageIcon::Error);
    EXPECT_FALSE(Exists(T("oneres.bin")));
}

TEST_F(FinishTestRun, AMissingReportLibraryIsReportedAndTheTestStillEnds) {
    struct Case {
        ReportCall call;
        size_t messages;
    };
    for (const Case& c : {Case{ReportCall::LoadFailed, 1}, Case{ReportCall::ExportMissing, 0}}) {
        sink = RecordingSink{};
        sink.ReportResult = c.call;
        TestSession s = MakeSession(1, 2);
        EXPECT_EQ(Run(s), FinishOutcome::Closed);
        ASSERT_EQ(sink.Messages.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(sink.Messages[0].Text, "Невозможно загрузить библиотеку lumbra.dll");
            EXPECT_EQ(sink.Messages[0].Icon, MessageIcon::Error);
        }
    }
}

// A book record the registry does not take costs the textbook's results page
// alone: the examinee is told so, the base keeps its record, a local result is
// also kept in a copy that outlives the run (the base may lie in the run's
// folder), and the test goes on to its report or its upload.
TEST_F(FinishTestRun, ARegistryThatTakesNoRecordLosesOnlyTheBookRecord) {
    struct Case {
        const char* name;
        uint8_t remote;
        BookResultFault fault;
        std::string text;
        FinishOutcome outcome;
    };
    const Case cases[] = {
        {"not writable", 0, BookResultFault::NotWritable, kMsgRegistryNotWritable,
         FinishOutcome::Closed},
        {"disk full", 0, BookResultFault::DiskFull,
         std::string(kMsgDiskFull) + "\n" + kMsgRegistryNotWritable, FinishOutcome::Closed},
        {"values unusable", 0, BookResultFault::Unusable, kMsgRegistryUnusable,
         FinishOutcome::Closed},
        {"remote", 1, BookResultFault::NotWritable, kMsgRegistryNotWritable,
         FinishOutcome::UploadStarted},
    };
    TestSession warmup = MakeSession(0, 2);
    ASSERT_EQ(Run(warmup), FinishOutcome::Closed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& folder : {temp(), systemTemp()}) {
            std::filesystem::remove_all(folder);
            std::filesystem::create_directory(folder);
        }
        const auto programBefore = Snapshot(program());
        const size_t recordsBefore =
            ReadResultBase(ReadWholeFile(P("veskor.dt3"))).Records.size();
        sink = RecordingSink{};
        sink.RegistryFails = true;
        sink.RegistryFault = c.fault;
        context.RemoteMode = c.remote;
        TestSession s = MakeSession(0, 3, 2, "kept");

        EXPECT_EQ(Run(s), c.outcome);
        EXPECT_EQ(sink.Count, 0);
        ASSERT_EQ(sink.Messages.size(), 1u);
        EXPECT_EQ(sink.Messages[0].Icon, MessageIcon::Warning);
        if (c.remote) {
            // Sent as usual; a copy is kept only should the server not take it.
            EXPECT_EQ(sink.Messages[0].Text, c.text);
            EXPECT_EQ(sink.UploadUrl, "http://server/sendresults");
            EXPECT_EQ(ReadUploadResultFile(sink.UploadBody).Record.Entries.size(), 3u);
            EXPECT_EQ(sink.UploadBody, ReadWholeFile(T("result.bin")));
            EXPECT_FALSE(Exists(T("oneres-1.bin")));
            EXPECT_FALSE(Exists(systemTemp() + "oneres-1.bin"));
            EXPECT_EQ(Snapshot(program()), programBefore);
            EXPECT_EQ(sink.Reports, 0);
            continue;
        }
        const ResultBase base = ReadResultBase(ReadWholeFile(P("veskor.dt3")));
        ASSERT_EQ(base.Records.size(), recordsBefore + 1);
        EXPECT_EQ(base.Records.back().Entries.size(), 3u);
        EXPECT_EQ(base.Records.back().ExamineeName, s.ExamineeName);
        const std::string kept = systemTemp() + "oneres-1.bin";
        EXPECT_EQ(sink.Messages[0].Text, c.text + "\nРезультат теста сохранён в файле «" +
                                             kept + "».");
        ASSERT_TRUE(Exists(kept));
        EXPECT_EQ(ReadWholeFile(kept), ReadWholeFile(T("oneres.bin")));
        EXPECT_FALSE(Exists(T("oneres-1.bin")));
        EXPECT_EQ(ReadPersonalResultFile(ReadWholeFile(kept)).Entries.size(), 3u);
        EXPECT_EQ(sink.Reports, 1);
    }
    // A second failure does not overwrite the first kept result.
    sink.RegistryFails = true;
    context.RemoteMode = 0;
    TestSession first = MakeSession(0, 3);
    EXPECT_EQ(Run(first), FinishOutcome::Closed);
    TestSession again = MakeSession(0, 1);
    EXPECT_EQ(Run(again), FinishOutcome::Closed);
    EXPECT_EQ(ReadPersonalResultFile(ReadWholeFile(systemTemp() + "oneres-1.bin")).Entries.size(),
              3u);
    EXPECT_EQ(ReadPersonalResultFile(ReadWholeFile(systemTemp() + "oneres-2.bin")).Entries.size(),
              1u);
}

namespace {

// A disk on which every write to one file fails (with FailingErrno: ENOSPC a
// full disk, EIO a broken one), and no copy of a result ("oneres-N.bin") can
// be made in the folders of NoCopyIn.
struct FaultyFileDisk : FailingDisk {
    int Open(const std::string& path, int flags, mode_t mode) override {
        for (const std::string& folder : NoCopyIn)
            if (path.rfind(folder, 0) == 0 && path.find("oneres-") != std::string::npos) {
                errno = EACCES;
                return -1;
            }
        const int fd = FailingDisk::Open(path, flags, mode);
        if (path == FailingFile)
            FailingFd = fd;
        else if (fd == FailingFd)
            FailingFd = -1;  // the failing file was closed and its number taken again
        return fd;
    }
    ssize_t Write(int fd, const void* data, size_t n) override {
        if (fd >= 0 && fd == FailingFd) {
            errno = FailingErrno;
            return -1;
        }
        return FailingDisk::Write(fd, data, n);
    }
    std::string FailingFile;
    int FailingErrno = EIO;
    int FailingFd = -1;
    std::vector<std::string> NoCopyIn;
};

// Lays down a folder where a result may be kept: "folder", "link" (a link to a
// folder of the user's elsewhere) or "file" (a file where the folder would
// be). Returns the folder's name with its trailing '/'.
std::string LayDownFolder(const TempDir& home, const std::string& name, const std::string& kind) {
    const std::string path = home.File(name);
    if (kind == "file") {
        WriteWholeFile(path, "a file where the folder would be");
    } else if (kind == "link") {
        std::filesystem::create_directory(path + "-target");
        EXPECT_EQ(::symlink((path + "-target").c_str(), path.c_str()), 0);
    } else {
        std::filesystem::create_directory(path);
    }
    return path + "/";
}

}  // namespace

// Where the copy of a result that the registry did not take goes: the folder for
// kept results, else the first of the user's temp folders that takes it ($TMPDIR,
// then /tmp), never the run's own (that goes when the run ends), and the message
// names it; where none takes it, the message says so and the test still ends as
// usual. The user's own folders may be links of theirs: the copy goes where they
// point. A result from the server is sent whatever became of the registry and of
// the copy.
TEST_F(FinishTestRun, TheCopyGoesWhereItCanBeWrittenAndNothingWaitsForIt) {
    struct Case {
        const char* name;
        uint8_t remote;
        const char* kept;  // the folder for kept results, as LayDownFolder takes it
        // The user's temp folders in order: as LayDownFolder takes them, or
        // "refuses" (a folder that takes no copy).
        std::vector<std::string> temps;
        int copyIn;  // 0: the folder for kept results, n: the n-th temp folder, -1: none
        FinishOutcome outcome;
    };
    const Case cases[] = {
        {"kept folder", 0, "folder", {"folder"}, 0, FinishOutcome::Closed},
        {"kept folder a link", 0, "link", {"folder"}, 0, FinishOutcome::Closed},
        {"kept folder a file", 0, "file", {"folder"}, 1, FinishOutcome::Closed},
        {"temp folder a link", 0, "file", {"link"}, 1, FinishOutcome::Closed},
        {"first temp folder refuses", 0, "file", {"refuses", "folder"}, 2,
         FinishOutcome::Closed},
        {"first temp folder a file", 0, "file", {"file", "link"}, 2, FinishOutcome::Closed},
        {"nowhere", 0, "file", {"refuses", "refuses"}, -1, FinishOutcome::Closed},
        {"remote, nowhere", 1, "file", {"refuses"}, -1, FinishOutcome::UploadStarted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        FaultyFileDisk noCopy;
        const std::string keep = LayDownFolder(home, "kept", c.kept);
        std::vector<std::string> temps;
        for (size_t i = 0; i < c.temps.size(); ++i) {
            const std::string& kind = c.temps[i];
            temps.push_back(LayDownFolder(home, "systmp" + std::to_string(i + 1),
                                          kind == "refuses" ? "folder" : kind));
            if (kind == "refuses")
                noCopy.NoCopyIn.push_back(temps.back());
        }
        std::filesystem::remove_all(temp());
        std::filesystem::create_directory(temp());
        context.Disk = &noCopy;
        context.KeptResultsFolder = keep;
        context.SystemTempFolders = temps;
        context.RemoteMode = c.remote;
        sink = RecordingSink{};
        sink.RegistryFails = true;
        TestSession s = MakeSession(0, 2);

        EXPECT_EQ(Run(s), c.outcome);
        ASSERT_EQ(sink.Messages.size(), 1u);
        const std::string& text = sink.Messages[0].Text;
        EXPECT_EQ(text.rfind(kMsgRegistryNotWritable, 0), 0u) << text;
        // The run's folder goes with the run: a copy there would be lost.
        EXPECT_FALSE(Exists(T("oneres-1.bin")));
        if (c.copyIn >= 0) {
            const std::string copy =
                (c.copyIn == 0 ? keep : temps.at(size_t(c.copyIn - 1))) + "oneres-1.bin";
            ASSERT_TRUE(Exists(copy)) << copy;
            EXPECT_EQ(ReadWholeFile(copy), ReadWholeFile(T("oneres.bin")));
            EXPECT_EQ(text, std::string(kMsgRegistryNotWritable) +
                                "\nРезультат теста сохранён в файле «" + copy + "».");
            // Through a link, the copy is in the folder the link points to.
            const std::string through = std::filesystem::path(copy).parent_path().string();
            if (std::filesystem::is_symlink(through)) {
                EXPECT_TRUE(Exists(through + "-target/oneres-1.bin"));
            }
        } else {
            EXPECT_FALSE(Exists(keep + "oneres-1.bin"));
            for (const std::string& folder : temps)
                EXPECT_FALSE(Exists(folder + "oneres-1.bin")) << folder;
            EXPECT_EQ(text, std::string(kMsgRegistryNotWritable) +
                                (c.remote ? "" : std::string("\n") + kMsgResultNotKept));
        }
        if (c.remote) {
            EXPECT_EQ(sink.UploadBody, ReadWholeFile(T("result.bin")));
            EXPECT_EQ(sink.Reports, 0);
        } else {
            EXPECT_EQ(sink.Reports, 1);
        }
    }
    context.Disk = &disk;
    context.KeptResultsFolder.clear();
    context.SystemTempFolders = {systemTemp()};
}

// A base that cannot take the record is left as it was, and so is the
// registry. The result would then live only in the run's folder, which goes at
// close: it is kept where a result the registry did not take is kept, and the
// message names the file.
TEST_F(FinishTestRun, ABaseThatCannotTakeTheRecordKeepsTheResultWhereItLasts) {
    struct Case {
        const char* name;
        const char* failingFile;
        int err;
        const char* failure;  // the message's first line
        const char* kept;     // the folder for kept results, as LayDownFolder takes it
        bool tempTakesIt;     // the user's temp folder takes a copy
        const char* copyIn;   // "kept", "temp" or "" (none)
    };
    const Case cases[] = {
        {"record, disk full", "veskor.dt3", ENOSPC, kMsgDiskFull, "folder", true, "kept"},
        {"record, write error", "veskor.dt3", EIO, kMsgDatabaseError, "link", true, "kept"},
        {"texts, disk full", "questions.dat", ENOSPC, kMsgDiskFull, "file", true, "temp"},
        {"names, disk full, kept nowhere", "groups.dat", ENOSPC, kMsgDiskFull, "file", false,
         ""},
    };
    TestSession warmup = MakeSession(0, 3);
    ASSERT_EQ(Run(warmup), FinishOutcome::Closed);
    // Texts and section names the base does not hold yet.
    auto newSession = [](const std::string& tag) {
        TestSession s = MakeSession(0, 3, 2, tag);
        for (auto& q : s.SelectedQuestions)
            q->GroupName += " " + tag;
        return s;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        const std::string keep = LayDownFolder(home, "kept", c.kept);
        const std::string userTemp = LayDownFolder(home, "systmp", "folder");
        FaultyFileDisk faulty;
        faulty.FailingFile = P(c.failingFile);
        faulty.FailingErrno = c.err;
        if (!c.tempTakesIt)
            faulty.NoCopyIn = {userTemp};
        context.Disk = &faulty;
        context.KeptResultsFolder = keep;
        context.SystemTempFolders = {userTemp};
        std::filesystem::remove_all(temp());
        std::filesystem::create_directory(temp());
        const auto programBefore = Snapshot(program());
        const std::string buffer = sink.Buffer;
        sink = RecordingSink{};
        sink.Buffer = buffer;
        TestSession s = newSession(c.name);

        EXPECT_EQ(Run(s), FinishOutcome::Stopped);
        EXPECT_EQ(Snapshot(program()), programBefore);
        EXPECT_EQ(sink.Count, 0);
        EXPECT_EQ(sink.Buffer, buffer);
        EXPECT_EQ(sink.Reports, 0);
        ASSERT_EQ(sink.Messages.size(), 1u);
        EXPECT_EQ(sink.Messages[0].Icon, MessageIcon::Warning);
        // Nothing is left in the run's folder, which goes at close.
        EXPECT_TRUE(std::filesystem::is_empty(temp()));
        const std::string where = c.copyIn;
        if (where.empty()) {
            EXPECT_EQ(sink.Messages[0].Text,
                      std::string(c.failure) + "\n" + kMsgResultNotKept);
            EXPECT_FALSE(Exists(userTemp + "oneres-1.bin"));
            continue;
        }
        const std::string copy = (where == "kept" ? keep : userTemp) + "oneres-1.bin";
        EXPECT_EQ(sink.Messages[0].Text,
                  std::string(c.failure) + "\nРезультат теста сохранён в файле «" + copy + "».");
        ASSERT_TRUE(Exists(copy));
        struct stat st {};
        ASSERT_EQ(::lstat(copy.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // The copy is the result the run would have written: the same run
        // through a sound disk writes it again.
        context.Disk = &disk;
        TestSession again = newSession(c.name);
        sink = RecordingSink{};
        ASSERT_EQ(Run(again), FinishOutcome::Closed);
        EXPECT_EQ(ReadWholeFile(copy), ReadWholeFile(T("oneres.bin")));
    }
    context.Disk = &disk;
    context.KeptResultsFolder.clear();
    context.SystemTempFolders = {systemTemp()};
}

// The user's temp folder is shared: a name that someone else takes there while
// the copy is being made (here a link to a file of the examinee's) is left as
// it is, and the copy goes under the next name.
TEST_F(FinishTestRun, ANameTakenInTheSharedTempFolderIsLeftAlone) {
    struct PlantingDisk : FailingDisk {
        int Open(const std::string& path, int flags, mode_t mode) override {
            if (!planted && path.find("oneres-1.bin") != std::string::npos) {
                planted = true;
                EXPECT_EQ(::symlink(Victim.c_str(), Link.c_str()), 0);
            }
            return FailingDisk::Open(path, flags, mode);
        }
        std::string Victim, Link;
        bool planted = false;
    };
    PlantingDisk planting;
    planting.Victim = dir.File("victim");
    planting.Link = systemTemp() + "oneres-1.bin";
    WriteWholeFile(planting.Victim, "the examinee's own file");
    context.Disk = &planting;
    sink.RegistryFails = true;
    TestSession s = MakeSession(0, 2);

    EXPECT_EQ(Run(s), FinishOutcome::Closed);
    context.Disk = &disk;
    ASSERT_TRUE(planting.planted);
    EXPECT_EQ(ReadWholeFile(planting.Victim), "the examinee's own file");
    struct stat st {};
    ASSERT_EQ(::lstat(planting.Link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    const std::string copy = systemTemp() + "oneres-2.bin";
    ASSERT_TRUE(Exists(copy));
    EXPECT_EQ(ReadWholeFile(copy), ReadWholeFile(T("oneres.bin")));
    ASSERT_EQ(sink.Messages.size(), 1u);
    EXPECT_NE(sink.Messages[0].Text.find("«" + copy + "»"), std::string::npos);
}

// The examinee's answers and grade are no one else's to read, from the moment
// each file is made, whatever the umask.
TEST_F(FinishTestRun, EveryFileWithAResultIsTheOwnersAlone) {
    const std::string keep = temp() + "-kept/";
    context.KeptResultsFolder = keep;
    sink.RegistryFails = true;
    const mode_t oldMask = ::umask(0);
    TestSession local = MakeSession(0, 3, 2);
    const FinishOutcome localOutcome = Run(local);
    context.RemoteMode = 1;
    TestSession remote = MakeSession(0, 3, 2);
    const FinishOutcome remoteOutcome = Run(remote);
    ::umask(oldMask);
    EXPECT_EQ(localOutcome, FinishOutcome::Closed);
    EXPECT_EQ(remoteOutcome, FinishOutcome::UploadStarted);
    for (const std::string& path : {T("oneres.bin"), T("result.bin"), keep + "oneres-1.bin"}) {
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << path;
    }
    context.KeptResultsFolder.clear();
    std::filesystem::remove_all(keep);
}

// A base that cannot store the record leaves no book record behind: a full disk
// tried again and again adds nothing to the registry, and the run that finally
// gets through adds one entry.
TEST_F(FinishTestRun, ABaseThatFailsLeavesTheRegistryWithoutTheRecord) {
    TestSession warmup = MakeSession(0, 3);
    ASSERT_EQ(Run(warmup), FinishOutcome::Closed);
    sink = RecordingSink{};
    TestSession s = MakeSession(0, 3, 3, "new");
    // oneres.bin fits, the base appends do not.
    disk.Budget = static_cast<long long>(
        BuildResultDocuments(s, options, SettleTotals(s), 0, 0, nullptr, false)
            .Personal.ToBytes()
            .size());
    const long long budget = disk.Budget;
    for (int retry = 0; retry < 3; ++retry) {
        SCOPED_TRACE(retry);
        disk.Budget = budget;
        TestSession attempt = MakeSession(0, 3, 3, "new");
        EXPECT_EQ(Run(attempt), FinishOutcome::Stopped);
        ASSERT_EQ(sink.Messages.size(), size_t(retry + 1));
        // The user's temp folder lies on the same full disk.
        EXPECT_EQ(sink.Messages.back().Text, "Недостаточно места на диске.\n"
                                             "Копию результата теста сохранить в файле не "
                                             "удалось.");
        EXPECT_EQ(sink.Count, 0);
        EXPECT_EQ(sink.Buffer, "");
    }
    disk.Budget = 1LL << 40;
    EXPECT_EQ(Run(s), FinishOutcome::Closed);
    EXPECT_EQ(sink.Count, 1);
    EXPECT_EQ(ReadResultBase(ReadWholeFile(P("veskor.dt3"))).Records.size(), 2u);
}

// The record is the last thing the base writes, before the registry takes the book
// record: a record that cannot be appended leaves every file as it was and the
// registry without the book record.
TEST_F(FinishTestRun, ARecordThatCannotBeAppendedLeavesTheBookRecordOut) {
    TestSession warmup = MakeSession(0, 2);
    ASSERT_EQ(Run(warmup), FinishOutcome::Closed);
    FaultyFileDisk noRecord;
    noRecord.FailingFile = P("veskor.dt3");
    noRecord.FailingErrno = EIO;
    context.Disk = &noRecord;
    const std::string buffer = sink.Buffer;
    const auto before = Snapshot(program());
    TestSession s = MakeSession(0, 2, 2, "other");
    EXPECT_EQ(Run(s), FinishOutcome::Stopped);
    context.Disk = &disk;
    EXPECT_EQ(sink.Count, 1);
    EXPECT_EQ(sink.Withdrawn, 0);
    EXPECT_EQ(sink.Buffer, buffer);
    EXPECT_EQ(Snapshot(program()), before);
    ASSERT_EQ(sink.Messages.size(), 1u);
    EXPECT_EQ(sink.Messages[0].Text, "Невозможно создать или открыть файл базы данных.\n"
                                     "Результат теста сохранён в файле «" +
                                         systemTemp() + "oneres-1.bin».");
}

namespace {

void PutInt32(std::string& bytes, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}

}  // namespace

// A base file with a damaged record in the middle is not cut back to what reads
// before the next record goes in: its whole content is kept in a copy, and the
// examinee is told where.
TEST_F(FinishTestRun, ADamagedBaseFileIsKeptWholeBeforeItChanges) {
    struct Case {
        const char* file;
        // Offset of a length field in the middle of the file, set absurd.
        std::function<size_t(const std::string&)> lengthAt;
        int32_t readableAfter;  // whole records left in the live file before the new ones
    };
    const Case cases[] = {
        {"veskor.dt3", [](const std::string&) { return size_t(4); }, 0},
        {"questions.dat",
         [](const std::string& b) {
             int32_t first = 0;
             std::memcpy(&first, b.data(), 4);
             return size_t(4) + static_cast<size_t>(first);
         },
         1},
        {"groups.dat",
         [](const std::string& b) {
             int32_t first = 0;
             std::memcpy(&first, b.data(), 4);
             return size_t(4) + static_cast<size_t>(first);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::filesystem::remove_all(program());
        std::filesystem::create_directory(program());
        sink = RecordingSink{};
        for (int i = 0; i < 2; ++i) {
            TestSession s = MakeSession(0, 3, 3, "run " + std::to_string(i));
            if (i == 1)
                for (auto& q : s.SelectedQuestions)
                    q->GroupName += " again";
            ASSERT_EQ(Run(s), FinishOutcome::Closed);
        }
        std::string damaged = ReadWholeFile(P(c.file));
        PutInt32(damaged, c.lengthAt(damaged), 0x7FFFFFF0);
        WriteWholeFile(P(c.file), damaged);

        TestSession s = MakeSession(0, 3, 3, "after");
        for (auto& q : s.SelectedQuestions)
            q->GroupName += " after";
        sink = RecordingSink{};
        ASSERT_EQ(Run(s), FinishOutcome::Closed);

        const std::string copy = P(c.file) + ".damaged-1";
        ASSERT_TRUE(Exists(copy));
        EXPECT_EQ(ReadWholeFile(copy), damaged);
        ASSERT_EQ(sink.Messages.size(), 1u);
        EXPECT_EQ(sink.Messages[0].Text, std::string("Файл базы результатов «") + P(c.file) +
                                             "» содержал повреждённые записи. Его прежнее "
                                             "содержимое сохранено в файле «" + copy + "».");
        EXPECT_EQ(sink.Messages[0].Icon, MessageIcon::Warning);
        // The live file reads whole again: what read before, then the new records.
        const std::string live = ReadWholeFile(P(c.file));
        if (std::string(c.file) == "veskor.dt3") {
            const ResultBase base = ReadResultBase(live);
            EXPECT_FALSE(base.Scan.TornTail);
            EXPECT_EQ(base.Records.size(), 1u);
        } else if (std::string(c.file) == "questions.dat") {
            const BaseScan scan = ScanQuestionsBase(live);
            EXPECT_FALSE(scan.TornTail);
            EXPECT_EQ(scan.Count, c.readableAfter + 3);
        } else {
            const BaseScan scan = ScanGroupsBase(live);
            EXPECT_FALSE(scan.TornTail);
            EXPECT_EQ(scan.Count, c.readableAfter + 3);
        }
        // A further run finds nothing damaged and keeps nothing more.
        sink = RecordingSink{};
        TestSession next = MakeSession(0, 3, 3, "next");
        ASSERT_EQ(Run(next), FinishOutcome::Closed);
        EXPECT_TRUE(sink.Messages.empty());
        EXPECT_FALSE(Exists(P(c.file) + ".damaged-2"));
    }
}

// A full disk while a damaged base file is extended puts the file back as it was,
// the bytes that do not read included, and keeps no copy.
TEST_F(FinishTestRun, AFullDiskPutsADamagedBaseFileBackWhole) {
    TestSession warmup = MakeSession(0, 3, 3, "warm");
    ASSERT_EQ(Run(warmup), FinishOutcome::Closed);
    std::string damaged = ReadWholeFile(P("questions.dat")) + std::string("\x30\0\0\0abc", 7);
    WriteWholeFile(P("questions.dat"), damaged);
    TestSession s = MakeSession(0, 3, 3, "new");
    const long long personal = static_cast<long long>(
        BuildResultDocuments(s, options, SettleTotals(s), 0, 0, nullptr, false)
            .Personal.ToBytes()
            .size());
    // oneres.bin and the copy fit; the new texts do not.
    disk.Budget = personal + static_cast<long long>(damaged.size()) + 10;
    sink = RecordingSink{};
    EXPECT_EQ(Run(s), FinishOutcome::Stopped);
    EXPECT_EQ(ReadWholeFile(P("questions.dat")), damaged);
    EXPECT_FALSE(Exists(P("questions.dat.damaged-1")));
    EXPECT_EQ(sink.Count, 0);
}

// The disk fills up after every possible number of bytes: each file is then exactly
// as before the run (an old base with records, an old oneres.bin), the examinee is
// told, and nothing is half written.
TEST_F(FinishTestRun, AFullDiskLeavesEveryFileAsItWas) {
    TestSession warmup = MakeSession(0, 4, 2);
    ASSERT_EQ(Run(warmup), FinishOutcome::Closed);
    const auto programBefore = Snapshot(program());
    const auto tempBefore = Snapshot(temp());

    // How many bytes a whole run writes.
    long long total = 0;
    {
        TempDir probe;
        std::filesystem::copy(program(), probe.File("p"));
        std::filesystem::create_directory(probe.File("t"));
        FailingDisk counting;
        FinishTestContext ctx = context;
        ctx.ProgramFolder = probe.File("p");
        ctx.TempFolder = probe.File("t");
        ctx.Disk = &counting;
        RecordingSink quiet;
        TestSession s = MakeSession(0, 6, 3, "other");
        ASSERT_EQ(FinishTestCore(s, options, ctx, quiet), FinishOutcome::Closed);
        total = (1LL << 40) - counting.Budget;
    }
    ASSERT_GT(total, 100);
    // Up to here the disk full stops "oneres.bin"; beyond, the base, and the
    // result is then to be kept on the same full disk.
    long long personal = 0;
    {
        TestSession s = MakeSession(0, 6, 3, "other");
        personal = static_cast<long long>(
            BuildResultDocuments(s, options, SettleTotals(s), 0, 0, nullptr, false)
                .Personal.ToBytes()
                .size());
    }

    for (long long budget = 0; budget < total; budget += std::max(1LL, total / 97)) {
        SCOPED_TRACE(budget);
        sink = RecordingSink{};
        disk.Budget = budget;
        TestSession s = MakeSession(0, 6, 3, "other");
        EXPECT_EQ(Run(s), FinishOutcome::Stopped);
        ASSERT_EQ(sink.Messages.size(), 1u);
        EXPECT_EQ(sink.Messages[0].Text,
                  budget < personal ? std::string("Недостаточно места на диске.")
                                    : std::string("Недостаточно места на диске.\nКопию "
                                                  "результата теста сохранить в файле не "
                                                  "удалось."));
        EXPECT_TRUE(std::filesystem::is_empty(systemTemp()));
        EXPECT_EQ(sink.Messages[0].Icon, MessageIcon::Warning);
        EXPECT_EQ(Snapshot(program()), programBefore);
        EXPECT_EQ(Snapshot(temp()), tempBefore);
        EXPECT_EQ(sink.Reports, 0);
    }
    disk.Budget = 1LL << 40;
    TestSession s = MakeSession(0, 6, 3, "other");
    EXPECT_EQ(Run(s), FinishOutcome::Closed);
    EXPECT_EQ(ReadResultBase(ReadWholeFile(P("veskor.dt3"))).Records.size(), 2u);
}

TEST_F(FinishTestRun, AWriteErrorOtherThanAFullDiskNamesTheDatabase) {
    TestSession warmup = MakeSession(0, 2);
    ASSERT_EQ(Run(warmup), FinishOutcome::Closed);
    // Only the record store fails: oneres.bin is already written by then.
    struct EioOnRecord : FailingDisk {
        ssize_t Write(int fd, const void* data, size_t n) override {
            if (++writes > 1) {
                errno = EIO;
                return -1;
            }
            return FailingDisk::Write(fd, data, n);
        }
        int writes = 0;
    } eio;
    context.Disk = &eio;
    sink = RecordingSink{};
    const auto before = Snapshot(program());
    TestSession s = MakeSession(0, 2);
    EXPECT_EQ(Run(s), FinishOutcome::Stopped);
    ASSERT_EQ(sink.Messages.size(), 1u);
    // Every write after the first fails: the copy of the result too.
    EXPECT_EQ(sink.Messages[0].Text, "Невозможно создать или открыть файл базы данных.\n"
                                     "Копию результата теста сохранить в файле не удалось.");
    EXPECT_EQ(Snapshot(program()), before);
}

TEST_F(FinishTestRun, ACheckTestThatCannotStoreItsSectionNamesStillShowsTheReport) {
    TestSession warmup = MakeSession(1, 2, 1);
    ASSERT_EQ(Run(warmup), FinishOutcome::Closed);
    const std::string groups = ReadWholeFile(P("groups.dat"));
    // oneres.bin fits, the new section names do not.
    TestSession s = MakeSession(1, 2, 2, "x");
    s.SelectedQuestions[1]->GroupName = "A new section";
    disk.Budget = static_cast<long long>(BuildResultDocuments(s, options, SettleTotals(s), 0, 0,
                                                              nullptr, false)
                                             .Personal.ToBytes()
                                             .size());
    sink = RecordingSink{};
    EXPECT_EQ(Run(s), FinishOutcome::Closed);
    ASSERT_EQ(sink.Messages.size(), 1u);
    EXPECT_EQ(sink.Messages[0].Text, "Недостаточно места на диске.");
    EXPECT_EQ(ReadWholeFile(P("groups.dat")), groups);
    EXPECT_EQ(sink.Reports, 1);
    EXPECT_EQ(ReadPersonalResultFile(ReadWholeFile(T("oneres.bin"))).Entries.size(), 2u);
}

TEST_F(FinishTestRun, OldTestsCarryTheDefaultTrailerEverywhere) {
    options.TestVersion = 2006;
    options.ShowTestResult = 1;
    options.ShowGrades = 0;
    options.TestResults.push_back(Band(0, 100, Rtf("never")));
    TestSession s = MakeSession(0, 3);
    ASSERT_EQ(Run(s), FinishOutcome::Closed);
    EXPECT_EQ(ReadPersonalResultFile(ReadWholeFile(T("oneres.bin"))).Trailer, ResultTrailer{});
    EXPECT_EQ(ReadResultBase(ReadWholeFile(P("veskor.dt3"))).Records.at(0).Trailer,
              ResultTrailer{});
    EXPECT_EQ(sink.Buffer.substr(sink.Buffer.size() - 6), std::string("\x01\0\0\0\0\0", 6));
}

TEST_F(FinishTestRun, QuestionsKeepTheirOwnPointsWhenTheTotalIsCapped) {
    TestSession s = MakeSession(0, 0);
    s.SelectedQuestions = {MakeQuestion(1, "A", kKindTyped, 5, 2, "a"),
                           MakeQuestion(2, "A", kKindTyped, 1, 2, "b")};
    ASSERT_EQ(Run(s), FinishOutcome::Closed);
    const PersonalResultFile f = ReadPersonalResultFile(ReadWholeFile(T("oneres.bin")));
    EXPECT_EQ(f.Scored, 4);
    EXPECT_EQ(f.Possible, 4);
    EXPECT_EQ(f.Entries[0].Scored, 5);
    const FullResultRecord r = ReadResultBase(ReadWholeFile(P("veskor.dt3"))).Records.at(0);
    EXPECT_EQ(r.Scored, 4);
    EXPECT_EQ(r.Entries[0].Scored, 5);
    EXPECT_EQ(r.FullMarksCount, 0);
}

namespace {

// What stands where a result is to be kept, and whether a link there is
// followed.
struct KeepPlaceCase {
    const char* name;
    // "link" (to a folder), "link to a file", "dangling link" or "file".
    const char* place;
    KeptFolderLink link;
    const char* refusal;  // the reason the error gives; nullptr: kept
};
void PrintTo(const KeepPlaceCase& c, std::ostream* os) { *os << c.name; }

class KeepPlace : public ::testing::TestWithParam<KeepPlaceCase> {};

}  // namespace

// A link standing as the folder is followed only where the folder is the
// user's own; anything else that is no folder is refused, and the error says
// plainly what stood there.
TEST_P(KeepPlace, ALinkIsFollowedOnlyWhereTheFolderIsTheUsersOwn) {
    const KeepPlaceCase& c = GetParam();
    TempDir dir;
    const std::string place = c.place, folder = dir.File("keep");
    std::filesystem::create_directory(dir.File("target"));
    WriteWholeFile(dir.File("a file"), "the examinee's own file");
    if (place == "link")
        ASSERT_EQ(::symlink(dir.File("target").c_str(), folder.c_str()), 0);
    else if (place == "link to a file")
        ASSERT_EQ(::symlink(dir.File("a file").c_str(), folder.c_str()), 0);
    else if (place == "dangling link")
        ASSERT_EQ(::symlink(dir.File("gone").c_str(), folder.c_str()), 0);
    else
        WriteWholeFile(folder, "a file where the folder would be");

    std::string kept;
    try {
        kept = KeepInNewFile(ResultsDisk::System(), folder + "/", c.link, "oneres", ".bin",
                             "result");
    } catch (const ResultsIoError& e) {
        ASSERT_NE(c.refusal, nullptr) << e.what();
        EXPECT_EQ(std::string(e.what()),
                  "cannot keep a result in " + folder + "/: " + c.refusal);
        EXPECT_TRUE(std::filesystem::is_empty(dir.File("target")));
        EXPECT_EQ(ReadWholeFile(dir.File("a file")), "the examinee's own file");
        EXPECT_FALSE(Exists(dir.File("gone")));
        return;
    }
    ASSERT_EQ(c.refusal, nullptr) << "kept in " << kept;
    EXPECT_EQ(kept, folder + "/oneres-1.bin");
    EXPECT_EQ(ReadWholeFile(dir.File("target/oneres-1.bin")), "result");
    struct stat st {};
    ASSERT_EQ(::lstat(dir.File("target/oneres-1.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeepPlace,
    ::testing::Values(
        KeepPlaceCase{"users_link_followed", "link", KeptFolderLink::Followed, nullptr},
        KeepPlaceCase{"own_link_refused", "link", KeptFolderLink::Refused,
                      "it is a link, and a link there is not followed"},
        KeepPlaceCase{"link_to_a_file", "link to a file", KeptFolderLink::Followed,
                      "it is a link to something that is not a folder"},
        KeepPlaceCase{"dangling_link", "dangling link", KeptFolderLink::Followed,
                      "it is a link to nothing usable (No such file or directory)"},
        KeepPlaceCase{"a_file", "file", KeptFolderLink::Followed,
                      "it is a file, not a folder"}),
    testnames::PrintedName());
