// The end of a test driven through the main window: the clock's ticks, the finish
// command and the results they leave behind.
#include "testing/ui/Main.h"

#include "common/Cp1251.h"
#include "common/ResultFiles.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/TempFiles.h"
#include "testing/core/ResultsWriter.h"
#include "testing/ui/CloseTest.h"
#include "testing/ui/Digit.h"
#include "testing/ui/Edit97.h"
#include "testing/ui/FIO.h"
#include "testing/ui/TestClock.h"
#include "tests/support/TestingWindowFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestStreamWriter.h"
#include "tests/support/TestHelpers.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

namespace fs = std::filesystem;
using namespace teststream;

namespace {

TestSpec MakeTest(int32_t mode, int questions, int32_t minutes) {
    TestSpec t;
    t.Title = Cp("Итог");
    t.Mode = mode;
    t.FinishRule = 1;
    t.TotalMinutes = minutes;
    GroupSpec g;
    g.GroupTitle = g.SectionName = Cp("Раздел");
    g.FixedSelection = 1;
    g.SelectionData = std::string(size_t(questions), '\x01');
    for (int i = 1; i <= questions; ++i) {
        QuestionSpec q = ChoiceQuestion(i, {{Cp("да"), 1}, {Cp("нет"), 0}});
        q.Caption = Cp(("Вопрос " + std::to_string(i)).c_str());
        q.Body = Bz(Rtf(q.Caption));
        g.Questions.push_back(q);
    }
    t.Groups.push_back(g);
    return t;
}

class WindowEnd : public TestingWindowFixture {
protected:
    WindowEnd() { script_.emplace(); }
    ~WindowEnd() override { CloseWindow(); }
    std::string Program() const { return ProgramDir(); }
    // The run's private folder, under the test's TMPDIR.
    std::string Temp() const { return TempPath(); }
    void InstallReport() {
        fs::copy_file(FAKE_REPORT_LIB, Program() + "lumbra.dll",
                      fs::copy_options::overwrite_existing);
    }
    std::string Marker() const {
        const std::string f = Temp() + "report.marker";
        return fs::exists(f) ? ReadWholeFile(f) : std::string();
    }

    // A window over one embedded test, shown: the test opens at once. A credit
    // test signs the examinee in first.
    Tmf& Start(const TestSpec& spec) {
        resources_["TEST1"] = WriteTestStream(spec);
        if (spec.Mode == 0) {
            resources_["BOOKCFG"] = std::string(29, '\0');
            script_->Dialog(SignInAnswer(QStringLiteral("Петров")));
        }
        Make();
        form_->show();
        QCoreApplication::processEvents();
        return *form_;
    }
    TTestClock& Clock() {
        EXPECT_NE(form_->Clock, nullptr);
        return *form_->Clock;
    }
    std::vector<QString> Messages() const {
        std::vector<QString> out;
        for (const auto& m : script_->Shown())
            out.push_back(m.text);
        return out;
    }
    bool RecordInRegistry() const {
        Registry reg;
        if (!reg.OpenKey(BookResultKey(form_->BookName), false))
            return false;
        const std::string buffer = reg.ReadBinaryData("ResultBuffer");
        return WalkResultBuffer(buffer, reg.ReadInteger("ResultCnt")).Entries.size() == 1;
    }
    QString Selected() const {
        return form_->tv->currentItem() ? form_->tv->currentItem()->text(0) : QString();
    }

    std::optional<MessageScript> script_;
};

TEST_F(WindowEnd, TimeUpEndsACreditTestWritesItAndClosesEvenWithoutTheReportLibrary) {
    Tmf& f = Start(MakeTest(0, 2, 1));
    ASSERT_TRUE(f.Session.TestRunning);
    TTestClock& c = Clock();
    for (int i = 0; i < 59; ++i)
        c.Timer2Timer();
    EXPECT_EQ(f.Digit5->Value(), '0');
    EXPECT_EQ(f.Digit6->Value(), '0');
    EXPECT_TRUE(f.isVisible());
    c.Timer1Timer();
    EXPECT_FALSE(f.Session.TestRunning);
    EXPECT_FALSE(f.Timer1->isActive());
    EXPECT_FALSE(f.Timer2->isActive());
    EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral(
                              "Невозможно загрузить библиотеку lumbra.dll")});
    // "oneres.bin" goes with the program's temp files when the window closes.
    EXPECT_FALSE(fs::exists(Temp() + "oneres.bin"));
    EXPECT_GT(fs::file_size(Program() + "veskor.dt3"), 4u);
    EXPECT_TRUE(RecordInRegistry());
    EXPECT_TRUE(f.Session.SelectedQuestions.empty());
    EXPECT_FALSE(f.isVisible());
}

TEST_F(WindowEnd, TheFinishCommandEndsACheckTestWithItsReportOnlyOnYes) {
    InstallReport();
    Tmf& f = Start(MakeTest(1, 2, 20));
    ASSERT_TRUE(f.ToolButton4->isEnabled());
    QString asked;
    script_->Dialog([&](QDialog& d) {
        asked = dynamic_cast<TCloseTestForm&>(d).Label2->text();
        return TCloseTestForm::kNo;
    });
    f.ToolButton4->click();
    EXPECT_EQ(asked, QStringLiteral("Завершить тестирование?"));
    EXPECT_TRUE(f.Session.TestRunning);
    EXPECT_TRUE(f.Timer1->isActive());
    EXPECT_EQ(Marker(), "");

    script_->Dialog([](QDialog&) { return TCloseTestForm::kYes; });
    f.N9->trigger();
    EXPECT_FALSE(f.Session.TestRunning);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Marker(), Temp() + "|" + Program() + "spr.cf2\n");
    EXPECT_FALSE(RecordInRegistry());
}

TEST_F(WindowEnd, ALocalBaseThatCannotBeOpenedEndsTheProgram) {
    InstallReport();
    fs::create_directories(Program() + "groups.dat");  // a folder where the file goes
    Tmf& f = Start(MakeTest(1, 2, 20));
    script_->Dialog([](QDialog&) { return TCloseTestForm::kYes; });
    f.ToolButton4->click();
    EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral("Ошибка ввода/вывода.")});
    EXPECT_TRUE(f.TerminateRequested());
    EXPECT_FALSE(f.Session.TestRunning);
    EXPECT_EQ(Marker(), "");
    // The request to end the application must not reach the loops of later tests.
    QCoreApplication::removePostedEvents(qApp, QEvent::MetaCall);
}

TEST_F(WindowEnd, SplitTimeMovesOnByItselfAndTheLastAllowanceEndsTheTest) {
    InstallReport();
    TestSpec t = MakeTest(1, 2, 1);  // 30 seconds a question
    t.SplitTimePerQuestion = 1;
    t.FinishRule = 2;
    Tmf& f = Start(t);
    ASSERT_EQ(f.Session.SecondsPerQuestion, 30);
    EXPECT_EQ(Selected(), QStringLiteral("№1.1 Вопрос 1"));
    TTestClock& c = Clock();
    c.Timer2Timer();
    EXPECT_EQ(f.Digit5->Value(), '2');
    EXPECT_EQ(f.Digit6->Value(), '9');
    for (int i = 1; i < 30; ++i)
        c.Timer2Timer();
    EXPECT_EQ(Selected(), QStringLiteral("№1.2 Вопрос 2"));
    EXPECT_EQ(f.Session.AutoAdvanced, 0);
    EXPECT_TRUE(f.Session.TestRunning);
    for (int i = 0; i < 30; ++i)
        c.Timer2Timer();
    EXPECT_FALSE(f.Session.TestRunning);
    EXPECT_EQ(script_->DialogsRun(), 0);  // no confirmation
    EXPECT_EQ(Marker(), Temp() + "|" + Program() + "spr.cf2\n");
    EXPECT_FALSE(f.isVisible());
}

TEST_F(WindowEnd, TimeUpUnderTheOpenConfirmationEndsAfterItClosed) {
    InstallReport();
    Tmf& f = Start(MakeTest(0, 2, 1));
    ASSERT_TRUE(f.Session.TestRunning);
    script_.reset();  // from here on the windows really open
    f.Session.SecondsLeft = 0;
    TTestClock& c = Clock();
    QEventLoop main;
    bool runningWhenAnswered = false;
    int level = -1;
    QTimer::singleShot(0, &main, [&] {
        QTimer::singleShot(0, CloseTestForm, [&] {
            level = QThread::currentThread()->loopLevel();
            c.Timer1Timer();
        });
        f.ToolButton4Click();
        runningWhenAnswered = f.Session.TestRunning;
        QTimer::singleShot(0, &main, [&] { main.quit(); });
    });
    QTimer::singleShot(10000, &main, [&] {
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
        main.quit();
    });
    main.exec();
    QCoreApplication::processEvents();
    EXPECT_EQ(level, 2);
    EXPECT_TRUE(runningWhenAnswered);
    EXPECT_FALSE(f.Session.TestRunning);
    EXPECT_TRUE(RecordInRegistry());
    EXPECT_EQ(Marker(), Temp() + "|" + Program() + "spr.cf2\n");
    EXPECT_FALSE(f.isVisible());
}

}  // namespace
