#include "testing/ui/FinishSink.h"

#include "common/Cp1251.h"
#include "common/ResultFiles.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "testing/ui/Loading.h"
#include "tests/results/ResultsFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"

#include <QProgressBar>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using results_fixture::MakeSession;

namespace {

const std::string kKey = BookResultKey("\xd4\xe8\xe7\xe8\xea\xe0");  // "Физика"

BookResultRecord Record(const std::string& name, double scored) {
    BookResultRecord r;
    r.ExamineeName = name;
    r.TestTitle = "Test";
    r.Date = 46000;
    r.Time = 0.5;
    r.Scored = scored;
    r.Possible = 10;
    r.QuestionCount = 10;
    r.GradeText = "good";
    return r;
}

std::string Entry(const BookResultRecord& r) {
    std::string e;
    AppendBookResult(e, r);
    return e;
}

struct Stored {
    int32_t Count = -1, Length = -1;
    std::string Buffer;
};

Stored ReadBack() {
    Registry reg;
    Stored s;
    if (!reg.OpenKey(kKey, false))
        return s;
    s.Count = reg.ReadInteger("ResultCnt");
    s.Length = reg.ReadInteger("ResultLength");
    s.Buffer = reg.ReadBinaryData("ResultBuffer");
    return s;
}

class BookRegistry : public ::testing::Test {
protected:
    BookRegistry() : config_("XDG_CONFIG_HOME", dir_.File("config")) {}
    TempDir dir_;
    ScopedEnv config_;
};

TEST_F(BookRegistry, AppendsEntriesThatTheViewerWalksBack) {
    Registry reg;
    AppendBookResultToRegistry(reg, kKey, Entry(Record("Ann", 7)));
    AppendBookResultToRegistry(reg, kKey, Entry(Record("Bob", 9.5)));
    const Stored s = ReadBack();
    ASSERT_EQ(s.Count, 2);
    EXPECT_EQ(size_t(s.Length), s.Buffer.size());
    const ResultBufferWalk walk = WalkResultBuffer(s.Buffer, s.Count);
    EXPECT_FALSE(walk.Truncated);
    ASSERT_EQ(walk.Entries.size(), 2u);
    EXPECT_EQ(walk.Entries[0].Record, Record("Ann", 7));
    EXPECT_EQ(walk.Entries[1].Record, Record("Bob", 9.5));
}

TEST_F(BookRegistry, AppendsFromManyWritersAtOnceAreAllKept) {
    constexpr int kThreads = 4, kEach = 8;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t] {
            Registry reg;
            for (int i = 0; i < kEach; ++i)
                AppendBookResultToRegistry(reg, kKey, Entry(Record("w" + std::to_string(t), i)));
        });
    for (auto& w : writers)
        w.join();
    const Stored s = ReadBack();
    ASSERT_EQ(s.Count, kThreads * kEach);
    EXPECT_EQ(size_t(s.Length), s.Buffer.size());
    const ResultBufferWalk walk = WalkResultBuffer(s.Buffer, s.Count);
    EXPECT_FALSE(walk.Truncated);
    EXPECT_EQ(walk.Entries.size(), size_t(kThreads * kEach));
}

TEST_F(BookRegistry, TheStoredLengthDecidesWhichBytesAreKept) {
    const std::string first = Entry(Record("Ann", 1)), next = Entry(Record("Bob", 2));
    struct Case {
        const char* name;
        int32_t length;
        std::string buffer;
        std::string kept;
    };
    const Case cases[] = {
        {"exact", int32_t(first.size()), first, first},
        {"shorter than the value", int32_t(first.size()), first + "junk", first},
        {"longer than the value", int32_t(first.size() + 50), first, first},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Registry reg;
        reg.DeleteKey(kKey);
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteInteger("ResultCnt", 1);
        reg.WriteInteger("ResultLength", c.length);
        reg.WriteBinaryData("ResultBuffer", c.buffer);
        AppendBookResultToRegistry(reg, kKey, next);
        const Stored s = ReadBack();
        EXPECT_EQ(s.Count, 2);
        EXPECT_EQ(s.Buffer, c.kept + next);
        EXPECT_EQ(size_t(s.Length), s.Buffer.size());
    }
}

// A count or a length that is missing or of another type is recounted from the
// buffer's whole records; the new entry follows them.
TEST_F(BookRegistry, MistypedOrMissingCountAndLengthAreRecounted) {
    const std::string ann = Entry(Record("Ann", 1)), bob = Entry(Record("Bob", 2));
    struct Case {
        const char* name;
        std::function<void(Registry&)> damage;
    };
    const Case cases[] = {
        {"no length", [](Registry& r) { r.DeleteValue("ResultLength"); }},
        {"length as text", [](Registry& r) { r.WriteString("ResultLength", "12"); }},
        {"count as text", [](Registry& r) { r.WriteString("ResultCnt", "1"); }},
        {"no count", [](Registry& r) { r.DeleteValue("ResultCnt"); }},
        {"negative length", [](Registry& r) { r.WriteInteger("ResultLength", -4); }},
        {"count as bytes, cut entry after the records",
         [](Registry& r) {
             r.WriteBinaryData("ResultCnt", "x");
             r.WriteBinaryData("ResultBuffer", r.ReadBinaryData("ResultBuffer") + "\x40\0\0");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Registry reg;
        reg.DeleteKey(kKey);
        AppendBookResultToRegistry(reg, kKey, ann);
        ASSERT_TRUE(reg.OpenKey(kKey, false));
        c.damage(reg);
        AppendBookResultToRegistry(reg, kKey, bob);
        const Stored s = ReadBack();
        EXPECT_EQ(s.Count, 2);
        EXPECT_EQ(s.Buffer, ann + bob);
        EXPECT_EQ(size_t(s.Length), s.Buffer.size());
    }
}

TEST_F(BookRegistry, ABufferOfAnotherTypeIsLeftAloneAndReported) {
    Registry reg;
    AppendBookResultToRegistry(reg, kKey, Entry(Record("Ann", 1)));
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    reg.WriteString("ResultBuffer", "not entries");
    const std::string before = reg.Snapshot().Serialize();
    try {
        AppendBookResultToRegistry(reg, kKey, Entry(Record("Bob", 2)));
        ADD_FAILURE() << "no error";
    } catch (const ResultSinkError& e) {
        EXPECT_EQ(e.Fault(), BookResultFault::Unusable);
    }
    EXPECT_EQ(reg.Snapshot().Serialize(), before);
}

TEST_F(BookRegistry, ARegistryThatCannotBeWrittenIsReported) {
    WriteWholeFile(dir_.File("notafolder"), "x");
    ScopedEnv blocked("XDG_CONFIG_HOME", dir_.File("notafolder"));
    Registry reg;
    try {
        AppendBookResultToRegistry(reg, kKey, Entry(Record("Ann", 1)));
        ADD_FAILURE() << "no error";
    } catch (const ResultSinkError& e) {
        EXPECT_EQ(e.Fault(), BookResultFault::NotWritable);
    }
    EXPECT_FALSE(reg.KeyExists(kKey));
}

TEST_F(BookRegistry, AWithdrawnEntryLeavesTheOthers) {
    const std::string ann = Entry(Record("Ann", 1)), bob = Entry(Record("Bob", 2));
    Registry reg;
    AppendBookResultToRegistry(reg, kKey, ann);
    AppendBookResultToRegistry(reg, kKey, bob);
    AppendBookResultToRegistry(reg, kKey, ann);
    WithdrawBookResultFromRegistry(reg, kKey, ann);
    Stored s = ReadBack();
    EXPECT_EQ(s.Count, 2);
    EXPECT_EQ(s.Buffer, ann + bob);
    EXPECT_EQ(size_t(s.Length), s.Buffer.size());
    // An entry that is not there changes nothing.
    WithdrawBookResultFromRegistry(reg, kKey, Entry(Record("Eve", 3)));
    s = ReadBack();
    EXPECT_EQ(s.Buffer, ann + bob);
}

// ---------------------------------------------------------------- report library

class ReportLibrary : public ::testing::Test {
protected:
    std::string Install(const char* built, const std::string& folder) {
        fs::create_directories(folder);
        const std::string target = folder + "/lumbra.dll";
        fs::copy_file(built, target, fs::copy_options::overwrite_existing);
        return target;
    }
    TempDir dir_;
};

TEST_F(ReportLibrary, TheEntryPointGetsBothPathsInCodePage1251) {
    const std::string lib = Install(FAKE_REPORT_LIB, dir_.File("prog"));
    const std::string marker = dir_.File("marker");
    ScopedEnv where("FINISH_REPORT_MARKER", marker);
    const std::string work = dir_.File("временная") + "/";
    const std::string caption = dir_.File("prog/spr.cf2");
    const std::string line = Utf8ToCp1251(work) + "|" + Utf8ToCp1251(caption) + "\n";
    EXPECT_EQ(CallReportLibrary(lib, work, caption), ReportCall::Shown);
    EXPECT_EQ(ReadWholeFile(marker), line);
    EXPECT_EQ(CallReportLibrary(lib, work, caption), ReportCall::Shown);
    EXPECT_EQ(ReadWholeFile(marker), line + line);
}

TEST_F(ReportLibrary, MissingLibraryOrEntryPointIsReported) {
    EXPECT_EQ(CallReportLibrary(dir_.File("none/lumbra.dll"), dir_.Path(), "x"),
              ReportCall::LoadFailed);
    const std::string lib = Install(FAKE_NOEXPORT_LIB, dir_.File("prog"));
    EXPECT_EQ(CallReportLibrary(lib, dir_.Path(), "x"), ReportCall::ExportMissing);
}

// ---------------------------------------------------------------- the whole end

class FinishRun : public ::testing::Test {
protected:
    FinishRun() : config_("XDG_CONFIG_HOME", dir_.File("config")) {
        fs::create_directories(Program());
        fs::create_directories(Temp());
        window_.StopTestingView = [this] { steps_ += "stop "; };
        window_.FreeTestData = [this] { steps_ += "free "; };
        window_.CloseWindow = [this] { steps_ += "close "; };
        window_.Terminate = [this] { steps_ += "terminate "; };
    }
    std::string Program() const { return dir_.File("prog") + "/"; }
    std::string Temp() const { return dir_.File("tmp") + "/"; }
    // The user's temp folder, which outlives the run's.
    std::string SystemTemp() const { return dir_.File("systmp") + "/"; }
    void InstallReport() {
        fs::copy_file(FAKE_REPORT_LIB, Program() + "lumbra.dll",
                      fs::copy_options::overwrite_existing);
    }
    FinishOutcome Run(TestSession& s, uint8_t remote = 0) {
        FinishTestContext c;
        c.RemoteMode = remote;
        c.BookName = "Book";
        c.ProgramFolder = Program();
        c.TempFolder = Temp();
        c.KeptResultsFolder = kept_;
        c.SystemTempFolders = {SystemTemp()};
        TFinishSink sink(nullptr);
        sink.Upload = upload_;
        return RunFinishTest(s, options_, c, sink, window_);
    }
    std::string Marker() const {
        const std::string f = Temp() + "report.marker";
        return fs::exists(f) ? ReadWholeFile(f) : std::string();
    }

    TempDir dir_;
    ScopedEnv config_;
    TestOptions options_;
    FinishTestWindow window_;
    std::string steps_;
    MessageScript script_;
    std::string kept_;  // the folder for kept results; "": none
    // The remote client's upload; none: the sink says it is missing.
    std::function<void(const std::string& url, const std::string& body)> upload_;
};

TEST_F(FinishRun, EachModeWritesItsFilesAndReportsAsItShould) {
    struct Case {
        int mode;
        bool record, report;
    };
    const Case cases[] = {{0, true, true}, {1, false, true}, {2, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        fs::remove_all(Program());
        fs::remove_all(Temp());
        fs::create_directories(Program());
        fs::create_directories(Temp());
        Registry().DeleteKey(BookResultKey("Book"));
        InstallReport();
        steps_.clear();
        TestSession s = MakeSession(c.mode, 4);
        EXPECT_EQ(Run(s), FinishOutcome::Closed);
        EXPECT_EQ(steps_, "stop free close ");
        EXPECT_TRUE(script_.Shown().empty());
        EXPECT_TRUE(fs::exists(Temp() + "oneres.bin"));
        // The base record file is made in every mode; only credit mode stores a record.
        ASSERT_TRUE(fs::exists(Program() + "veskor.dt3"));
        EXPECT_EQ(fs::file_size(Program() + "veskor.dt3") > 4, c.record);
        Registry reg;
        EXPECT_EQ(reg.OpenKey(BookResultKey("Book"), false), c.record);
        if (c.record) {
            const Stored st = [] {
                Registry r;
                r.OpenKey(BookResultKey("Book"), false);
                Stored x;
                x.Count = r.ReadInteger("ResultCnt");
                x.Buffer = r.ReadBinaryData("ResultBuffer");
                return x;
            }();
            const ResultBufferWalk walk = WalkResultBuffer(st.Buffer, st.Count);
            ASSERT_EQ(walk.Entries.size(), 1u);
            EXPECT_EQ(walk.Entries[0].Record.ExamineeName, s.ExamineeName);
            EXPECT_EQ(walk.Entries[0].Record.QuestionCount, 4);
        }
        EXPECT_EQ(Marker(), c.report ? Temp() + "|" + Program() + "spr.cf2\n" : "");
    }
}

TEST_F(FinishRun, CreditModeShowsTheWritingProgressAndClosesIt) {
    InstallReport();
    TestSession s = MakeSession(0, 3);
    TLoadingForm* progress = EnsureLoadingForm(nullptr);
    Run(s);
    EXPECT_EQ(progress->windowTitle(), QStringLiteral("Запись результатов..."));
    EXPECT_EQ(progress->PB->value(), 66);
    EXPECT_FALSE(progress->isVisible());
}

TEST_F(FinishRun, WithoutTheReportLibraryTheMessageIsShownAndTheTestEndsNormally) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        steps_.clear();
        TestSession s = MakeSession(mode, 2);
        const size_t before = script_.Shown().size();
        EXPECT_EQ(Run(s), FinishOutcome::Closed);
        ASSERT_EQ(script_.Shown().size(), before + 1);
        const MessageRequest& m = script_.Shown().back();
        EXPECT_EQ(m.text, QStringLiteral("Невозможно загрузить библиотеку lumbra.dll"));
        EXPECT_EQ(m.caption, QStringLiteral("Тестирование"));
        EXPECT_EQ(m.icon, QMessageBox::Critical);
        EXPECT_EQ(steps_, "stop free close ");
        EXPECT_TRUE(fs::exists(Temp() + "oneres.bin"));
    }
}

TEST_F(FinishRun, ALibraryWithoutTheEntryPointEndsTheTestWithoutAMessage) {
    fs::copy_file(FAKE_NOEXPORT_LIB, Program() + "lumbra.dll");
    TestSession s = MakeSession(1, 2);
    EXPECT_EQ(Run(s), FinishOutcome::Closed);
    EXPECT_TRUE(script_.Shown().empty());
    EXPECT_EQ(steps_, "stop free close ");
}

TEST_F(FinishRun, ABaseThatCannotBeOpenedEndsTheProgramWithoutWriting) {
    fs::create_directories(Program() + "questions.dat");  // a folder where the file goes
    TestSession s = MakeSession(0, 2);
    EXPECT_EQ(Run(s), FinishOutcome::Terminate);
    EXPECT_EQ(steps_, "stop terminate ");
    ASSERT_EQ(script_.Shown().size(), 1u);
    EXPECT_EQ(script_.Shown()[0].text, QStringLiteral("Ошибка ввода/вывода."));
    EXPECT_EQ(script_.Shown()[0].icon, QMessageBox::Critical);
    EXPECT_FALSE(fs::exists(Temp() + "oneres.bin"));
    EXPECT_FALSE(Registry().KeyExists(BookResultKey("Book")));
}

TEST_F(FinishRun, ARecordFileThatCannotBeOpenedLeavesTheWindowOpen) {
    InstallReport();
    fs::create_directories(Program() + "veskor.dt3");
    TestSession s = MakeSession(0, 2);
    EXPECT_EQ(Run(s), FinishOutcome::Stopped);
    EXPECT_EQ(steps_, "stop ");
    ASSERT_EQ(script_.Shown().size(), 1u);
    EXPECT_EQ(script_.Shown()[0].icon, QMessageBox::Critical);
    EXPECT_FALSE(fs::exists(Temp() + "oneres.bin"));
    EXPECT_EQ(Marker(), "");
}

TEST_F(FinishRun, ACountOfAnotherTypeIsRecountedAndTheTestEndsNormally) {
    InstallReport();
    TestSession first = MakeSession(0, 2);
    ASSERT_EQ(Run(first), FinishOutcome::Closed);
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(BookResultKey("Book"), false));
    reg.WriteString("ResultCnt", "1");
    reg.DeleteValue("ResultLength");
    steps_.clear();
    TestSession s = MakeSession(0, 3);
    EXPECT_EQ(Run(s), FinishOutcome::Closed);
    EXPECT_EQ(steps_, "stop free close ");
    EXPECT_TRUE(script_.Shown().empty());
    EXPECT_EQ(reg.ReadInteger("ResultCnt"), 2);
    const std::string buffer = reg.ReadBinaryData("ResultBuffer");
    EXPECT_EQ(reg.ReadInteger("ResultLength"), int32_t(buffer.size()));
    const ResultBufferWalk walk = WalkResultBuffer(buffer, 2);
    ASSERT_EQ(walk.Entries.size(), 2u);
    EXPECT_EQ(walk.Entries[1].Record.QuestionCount, 3);
    EXPECT_NE(Marker(), "");
}

// The registry folder cannot be written: the examinee is told that the
// textbook's results page will not show the result, the base keeps its record,
// a copy is kept in a file that outlives the program, and the report follows as
// usual.
TEST_F(FinishRun, ARegistryThatCannotBeWrittenIsToldAndTheBaseKeepsTheResult) {
    InstallReport();
    WriteWholeFile(dir_.File("notafolder"), "x");
    ScopedEnv blocked("XDG_CONFIG_HOME", dir_.File("notafolder"));
    TestSession s = MakeSession(0, 2);
    EXPECT_EQ(Run(s), FinishOutcome::Closed);
    EXPECT_EQ(steps_, "stop free close ");
    ASSERT_EQ(script_.Shown().size(), 1u);
    const MessageRequest& m = script_.Shown()[0];
    EXPECT_EQ(m.caption, QStringLiteral("Тестирование"));
    EXPECT_EQ(m.icon, QMessageBox::Warning);
    EXPECT_TRUE(m.text.startsWith(QString::fromUtf8(kMsgRegistryNotWritable))) << m.text.toStdString();
    EXPECT_TRUE(m.text.contains(QString::fromStdString(SystemTemp() + "oneres-1.bin")));
    EXPECT_EQ(ReadWholeFile(SystemTemp() + "oneres-1.bin"), ReadWholeFile(Temp() + "oneres.bin"));
    EXPECT_FALSE(fs::exists(Temp() + "oneres-1.bin"));
    const ResultBase base = ReadResultBase(ReadWholeFile(Program() + "veskor.dt3"));
    ASSERT_EQ(base.Records.size(), 1u);
    EXPECT_EQ(base.Records[0].ExamineeName, s.ExamineeName);
    EXPECT_NE(Marker(), "");
}

// A home that takes nothing (the registry's folder and the folder for kept
// results both files): a result from the server still goes out, after the
// examinee was told that the textbook's results page will not show it.
TEST_F(FinishRun, ARemoteCreditTestIsSentWhenNothingInTheHomeCanBeWritten) {
    WriteWholeFile(dir_.File("notafolder"), "x");
    ScopedEnv blocked("XDG_CONFIG_HOME", dir_.File("notafolder"));
    kept_ = dir_.File("notafolder") + "/quorvel/kept-results/";
    std::string posted;
    upload_ = [&posted](const std::string& url, const std::string& body) {
        EXPECT_EQ(url, "http://server/sendresults");
        posted = body;
    };
    TestSession s = MakeSession(0, 2);
    EXPECT_EQ(Run(s, 1), FinishOutcome::UploadStarted);
    EXPECT_EQ(steps_, "stop free ");
    ASSERT_EQ(script_.Shown().size(), 1u);
    EXPECT_EQ(script_.Shown()[0].text, QString::fromUtf8(kMsgRegistryNotWritable));
    EXPECT_EQ(script_.Shown()[0].icon, QMessageBox::Warning);
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted, ReadWholeFile(Temp() + "result.bin"));
    EXPECT_EQ(ReadUploadResultFile(posted).Record.ExamineeName, s.ExamineeName);
}

TEST_F(FinishRun, ARemoteCreditTestSaysTheUploadIsMissingAndKeepsTheWindow) {
    TestSession s = MakeSession(0, 2);
    EXPECT_EQ(Run(s, 1), FinishOutcome::UploadStarted);
    EXPECT_EQ(steps_, "stop free ");
    ASSERT_EQ(script_.Shown().size(), 1u);
    EXPECT_TRUE(script_.Shown()[0].text.contains(QStringLiteral("http://server/sendresults")));
    EXPECT_TRUE(fs::exists(Temp() + "result.bin"));
}

TEST_F(FinishRun, AnUploadThatCannotStartNamesItsAddressWithoutTheCredentials) {
    TestSession s = MakeSession(0, 2);
    s.ServerUrl = "http://ivanov:pa/ss@server";
    EXPECT_EQ(Run(s, 1), FinishOutcome::UploadStarted);
    ASSERT_EQ(script_.Shown().size(), 1u);
    const QString text = script_.Shown()[0].text;
    EXPECT_TRUE(text.contains(QStringLiteral("server/sendresults"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("pa/ss"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("ivanov"))) << text.toStdString();
}

}  // namespace
