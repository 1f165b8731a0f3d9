#include "testing/ui/Main.h"

#include "common/Cp1251.h"
#include "common/ui/RichView.h"
#include "common/ui/Themed.h"
#include "common/RandomGen.h"
#include "platform/ExamLock.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/TempFiles.h"
#include "testing/core/ResultsWriter.h"
#include "testing/ui/AnswerPanels.h"
#include "testing/ui/AnswerPanelsLists.h"
#include "testing/ui/CheckWindows.h"
#include "testing/ui/CloseTest.h"
#include "testing/ui/Digit.h"
#include "testing/ui/Edit97.h"
#include "testing/ui/FIO.h"
#include "testing/ui/TestClock.h"
#include "testing/ui/VeskorSettings.h"
#include "tests/support/CaseNames.h"
#include "tests/support/FirstDrawn.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/TestingWindowFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestStreamWriter.h"
#include "tests/support/TestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>

using namespace teststream;

namespace {

const QString kCannotOpen =
    QStringLiteral("Невозможно открыть тест, либо тестирование прервано пользователем.");

// A group that takes each of its main questions by name.
GroupSpec Group(const char* section, std::vector<QuestionSpec> questions) {
    GroupSpec g;
    g.GroupTitle = Cp(section);
    g.SectionName = Cp(section);
    g.FixedSelection = 1;
    g.SelectionData = std::string(questions.size(), '\x01');
    g.Questions = std::move(questions);
    return g;
}

QuestionSpec Choice(int32_t id, const char* caption, std::string body = {}) {
    QuestionSpec q = ChoiceQuestion(id, {{Cp("да"), 1}, {Cp("нет"), 0}});
    q.Caption = Cp(caption);
    q.Body = Bz(body.empty() ? Rtf(Cp(caption)) : body);
    return q;
}

TestSpec MakeTest(const char* title, int32_t mode, std::vector<GroupSpec> groups) {
    TestSpec t;
    t.Title = Cp(title);
    t.Mode = mode;
    t.FinishRule = 1;
    t.Groups = std::move(groups);
    return t;
}

std::vector<QuestionSpec> Mains(int n) {
    std::vector<QuestionSpec> qs;
    for (int i = 1; i <= n; ++i)
        qs.push_back(Choice(i, ("Вопрос " + std::to_string(i)).c_str()));
    return qs;
}

QString DigitText(std::initializer_list<TDigit*> digits) {
    QString s;
    for (TDigit* d : digits)
        s += QChar::fromLatin1(d->Value());
    return s;
}

class MainWindow : public TestingWindowFixture {
protected:
    ~MainWindow() override { CloseWindow(); }

    // Shown: the first desktop item opens at once.
    Tmf& Start() {
        Tmf& f = Make();
        Show(f);
        return f;
    }
    // The first test opens as soon as the window is on screen.
    static void Show(Tmf& f) {
        f.show();
        QCoreApplication::processEvents();
    }
    void Embed(const std::string& name, const TestSpec& spec) {
        resources_[name] = WriteTestStream(spec);
    }

    // The sign-in window answered as a person would: the name typed, then "ОК".
    void SignInAs(const QString& name) {
        // The layout the textbook hands over: no reference lists, no code, no level.
        resources_["BOOKCFG"] = std::string(29, '\0');
        script_.Dialog(SignInAnswer(name));
    }

    QTreeWidgetItem* Selected() const { return form_->tv->currentItem(); }
    QString SelectedText() const { return Selected() ? Selected()->text(0) : QString(); }
    QString StatusPanel(int i) const {
        return form_->SBar->findChild<QLabel*>(QStringLiteral("SBarPanel%1").arg(i))->text();
    }
    std::vector<QString> Messages() const {
        std::vector<QString> out;
        for (const auto& m : script_.Shown())
            out.push_back(m.text);
        return out;
    }
    void Next() { QTest::keyClick(form_->tv, Qt::Key_Escape); }
    void Previous() { form_->N4->trigger(); }

    MessageScript script_;
};

// ---- Desktop ---------------------------------------------------------------------

TEST_F(MainWindow, NoEmbeddedTestLeavesAnEmptyDesktopAndOnlyTheShellCommands) {
    Tmf& f = Start();
    EXPECT_EQ(f.ListView1->count(), 0);
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.ListView1->isHidden());
    EXPECT_TRUE(f.Panel1->isHidden());
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(f.N9->isEnabled());
    EXPECT_FALSE(f.N4->isEnabled());
    EXPECT_FALSE(f.N16->isEnabled());
    EXPECT_TRUE(f.Exit1->isVisible());
    EXPECT_TRUE(f.Tools1->menuAction()->isVisible());
    for (QAction* hidden : {f.N31, f.N27, f.N33, f.N34, f.N1, f.N35, f.N41, f.Options1,
                            f.N5->menuAction(), f.N36->menuAction(), f.N18, f.N20, f.N50})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Тестирование"));
}

// A demo test that names a button of the testing window ("Кнопка «...»") names
// it as the window labels it.
TEST_F(MainWindow, DemoInformationNamesTheButtonsAsTheWindowLabelsThem) {
    Tmf& f = Make();
    QStringList captions;
    for (const QToolButton* b : f.ToolBar3->findChildren<QToolButton*>())
        captions << b->text();
    const QRegularExpression named(QStringLiteral("[Кк]нопк[аиу] «([^»]*)»"));
    QStringList mentioned;
    for (const QFileInfo& source :
         QDir(QStringLiteral(DEMO_SOURCES "/tests")).entryInfoList({"*.test"}, QDir::Files)) {
        QFile file(source.absoluteFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << source.fileName().toStdString();
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
            if (!line.startsWith(QStringLiteral("information:")))
                continue;
            for (auto it = named.globalMatch(line); it.hasNext();) {
                const QString button = it.next().captured(1);
                mentioned << button;
                EXPECT_TRUE(captions.contains(button))
                    << source.fileName().toStdString() << ": «" << button.toStdString() << "»";
            }
        }
    }
    EXPECT_FALSE(mentioned.isEmpty());
}

TEST_F(MainWindow, DesktopSkipsMissingShortAndForeignResourcesAndOpensTheOneLeft) {
    Embed("TEST2", MakeTest("Второй", 2, {Group("Раздел", Mains(2))}));
    resources_["TEST3"] = std::string("\x26\x4E\x00\x00", 4);  // 4 bytes
    TestSpec old = MakeTest("Старый", 2, {Group("Раздел", Mains(1))});
    old.Version = 2005;
    Embed("TEST4", old);
    Tmf& f = Make();
    ASSERT_EQ(f.ListView1->count(), 1);
    EXPECT_EQ(f.ListView1->item(0)->text(), QStringLiteral("Второй"));
    EXPECT_EQ(Tmf::ItemResourceNumber(f.ListView1->item(0)), 2);

    Show(f);  // opens TEST2 at once
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(f.ListView1->isHidden());
    EXPECT_FALSE(f.Panel1->isHidden());
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Второй (Обучение)"));
    EXPECT_EQ(SelectedText(), QStringLiteral("№1.1 Вопрос 1"));
}

TEST_F(MainWindow, DesktopPictureFollowsTheTestMode) {
    const std::pair<int32_t, int> cases[] = {{0, 3}, {1, 4}, {2, 5}, {3, 5}, {-2, 3}};
    int n = 1;
    for (auto [mode, image] : cases)
        Embed("TEST" + std::to_string(n++), MakeTest("T", mode, {Group("Р", Mains(1))}));
    Tmf& f = Make();
    ASSERT_EQ(f.ListView1->count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Tmf::ItemImageIndex(f.ListView1->item(i)), cases[i].second) << "mode "
                                                                             << cases[i].first;
}

TEST_F(MainWindow, DesktopReadsLongTitlesWholeAndTheModeAfterThem) {
    // The desktop reads the first bytes of each test; titles around and past
    // that head still show whole, with the picture of the mode stored after them.
    const size_t lengths[] = {10, 4060, 4062, 4063, 5000, 9000};
    int n = 1;
    for (size_t length : lengths) {
        std::string title;
        for (size_t i = 0; i < length; ++i)
            title += "Т";
        Embed("TEST" + std::to_string(n++), MakeTest(title.c_str(), 0, {Group("Р", Mains(3))}));
    }
    Tmf& f = Make();
    ASSERT_EQ(f.ListView1->count(), static_cast<int>(std::size(lengths)));
    for (int i = 0; i < f.ListView1->count(); ++i) {
        const QString text = f.ListView1->item(i)->text();
        EXPECT_EQ(text.size(), static_cast<qsizetype>(lengths[i]));
        EXPECT_TRUE(text == QString(text.size(), QChar(0x0422))) << lengths[i];
        EXPECT_EQ(Tmf::ItemImageIndex(f.ListView1->item(i)), kImageCredit) << lengths[i];
    }
}

TEST_F(MainWindow, DesktopTitleReadersTakeTheStreamAsTheDesktopNeedsIt) {
    struct Case {
        std::string bytes;
        std::string title;
    };
    std::string cut = WriteTestStream(MakeTest("Полное", 2, {}));
    cut.resize(4 + 18 + 4 + 2);  // the title's length says more than there is
    const Case cases[] = {
        {WriteTestStream(MakeTest("Заглавие", 1, {})), Cp("Заглавие")},
        {std::string(4, '\0'), ""},
        {std::string("\xD6\x07\x00\x00", 4) + std::string(18, '\0') + std::string("\x03\0\0\0a\0b", 7),
         "a"},
        {cut, Cp("Ошибка открытия теста.")},
    };
    for (const Case& c : cases) {
        TMemoryStream s(c.bytes);
        EXPECT_EQ(ReadTestTitle(s), c.title);
    }
    TMemoryStream kind(WriteTestStream(MakeTest("x", 1, {})));
    EXPECT_EQ(ReadTestKind(kind), 1);
    TMemoryStream book(std::string("\x05\0\0\0ab\0cd", 9));
    EXPECT_EQ(ReadBookName(book), "ab");
    TMemoryStream badBook(std::string("\xFF\xFF\xFF\x7F", 4));
    EXPECT_EQ(ReadBookName(badBook), "");
}

TEST_F(MainWindow, HandOffResourcesBecomeFilesAndTheBookTitle) {
    resources_["BOOKNAME"] = std::string("\x04\0\0\0", 4) + Cp("Курс");
    resources_["BOOKCFG"] = std::string(29, '\0');
    resources_["BOOKUSER"] = "users";
    Tmf& f = Make();
    EXPECT_EQ(f.BookName, Cp("Курс"));
    std::ifstream cfg(ProgramDir() + "spr.cf2", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(cfg), {}), std::string(29, '\0'));
    std::ifstream users(ProgramDir() + "users21.dat", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(users), {}), "users");
    // Both are forgotten with the run when they lie in the temp folder.
    EXPECT_TRUE(f.TempFiles.contains(QString::fromStdString(TempPath() + "spr.cf2")));
}

TEST_F(MainWindow, LoadingTheDesktopAgainKeepsOneItemPerTest) {
    Embed("TEST1", MakeTest("A", 2, {Group("Р", Mains(1))}));
    Embed("TEST7", MakeTest("B", 2, {Group("Р", Mains(1))}));
    Tmf& f = Make();
    f.LoadEmbeddedTests();
    EXPECT_EQ(f.ListView1->count(), 2);
}

TEST_F(MainWindow, EnterOnTheSelectedItemOpensItAndWithoutSelectionNothingHappens) {
    Embed("TEST1", MakeTest("A", 2, {Group("Р", Mains(1))}));
    Tmf& f = Make();
    f.ListView1->clearSelection();
    QTest::keyClick(f.ListView1, Qt::Key_Return);
    EXPECT_TRUE(f.Panel1->isHidden());
    f.ListView1->setCurrentRow(0);
    QTest::keyClick(f.ListView1, Qt::Key_Return);
    EXPECT_FALSE(f.Panel1->isHidden());
    EXPECT_TRUE(f.Session.TestRunning);
}

// ---- Opening -----------------------------------------------------------------------

TEST_F(MainWindow, CreditTestAsksForTheNameAndKeepsTheWindowWhileItRuns) {
    TestSpec t = MakeTest("Зачет", 0, {Group("Раздел", Mains(2))});
    t.TotalMinutes = 90;
    Embed("TEST1", t);
    SignInAs(QStringLiteral("Иванов Иван"));
    Tmf& f = Start();
    ASSERT_EQ(script_.DialogsRun(), 1);
    EXPECT_EQ(f.Session.ExamineeName, Cp("Иванов Иван"));
    EXPECT_EQ(StatusPanel(0), QStringLiteral("Иванов Иван"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Зачет (Зачетный)"));
    // A 90-minute test starts at 01:29:59.
    EXPECT_EQ(DigitText({f.Digit1, f.Digit2, f.Digit3, f.Digit4, f.Digit5, f.Digit6}),
              QStringLiteral("012959"));
    EXPECT_FALSE(f.timewindow->isHidden());
    EXPECT_TRUE(f.Timer1->isActive());
    EXPECT_FALSE(f.Timer3->isActive());

    EXPECT_FALSE(f.close());
    EXPECT_TRUE(f.isVisible());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], QStringLiteral("Идет тестирование!"));
    EXPECT_EQ(script_.Shown()[0].icon, QMessageBox::Information);
}

// Whether two rectangles share their centre, to the pixel an odd size leaves.
bool SameCentre(const QRect& a, const QRect& b) {
    const QPointF d = QRectF(a).center() - QRectF(b).center();
    return std::abs(d.x()) <= 1 && std::abs(d.y()) <= 1;
}

TEST_F(MainWindow, StandsCentredOnTheDesktopUntilItIsMaximised) {
    Tmf& f = Make();
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(f.normalGeometry().size(), QSize(846, 600));
    EXPECT_TRUE(SameCentre(f.normalGeometry(), desktop))
        << f.normalGeometry().x() << "," << f.normalGeometry().y();
}

TEST_F(MainWindow, TheSignInStandsCentredOverTheWindowAtItsOwnHeight) {
    Embed("TEST1", MakeTest("Зачет", 0, {Group("Раздел", Mains(1))}));
    // The textbook's layout: the window keeps only the name row.
    resources_["BOOKCFG"] = std::string(29, '\0');
    QRect signIn;
    script_.Dialog([&signIn](QDialog& d) {
        d.show();
        QCoreApplication::processEvents();
        signIn = d.frameGeometry();
        d.hide();
        return SignInAnswer(QStringLiteral("Иванов Иван"))(d);
    });
    Tmf& f = Start();
    ASSERT_EQ(script_.DialogsRun(), 1);
    EXPECT_TRUE(SameCentre(signIn, f.frameGeometry()))
        << signIn.x() << "," << signIn.y() << " " << signIn.width() << "x" << signIn.height();
}

TEST_F(MainWindow, AnswerListsTakeTheFocusOnTheirFirstLineSoThatKeysAnswerAtOnce) {
    QuestionSpec order = OrderingQuestion(2, {Cp("первый"), Cp("второй"), Cp("третий")});
    order.Caption = Cp("Порядок");
    order.Body = Bz(Rtf(Cp("Порядок")));
    Embed("TEST1", MakeTest("Проверка", 1, {Group("Раздел", {Choice(1, "Выбор"), order})}));
    Tmf& f = Start();
    ASSERT_TRUE(f.Session.TestRunning);

    TAnswerListBox* box = f.Panels->VariantBox;
    ASSERT_TRUE(box && box->isVisible());
    EXPECT_EQ(f.focusWidget(), box);
    EXPECT_EQ(box->currentRow(), 0);
    EXPECT_TRUE(box->selectedItems().isEmpty());
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_TRUE(box->item(0)->isSelected());
    EXPECT_EQ(f.Run.QuestionOnScreen()->Answered, 1);

    f.ToolButton2->click();
    TAnswerListBox* seq = f.Panels->SeqListBox;
    ASSERT_TRUE(seq && seq->isVisible());
    EXPECT_EQ(f.focusWidget(), seq);
    ASSERT_EQ(seq->ItemIndex(), 0);
    const QString first = seq->item(0)->text();
    QTest::keyClick(seq, Qt::Key_Down);
    EXPECT_EQ(seq->item(1)->text(), first);
    EXPECT_EQ(seq->ItemIndex(), 1);
}

TEST_F(MainWindow, TrainingTestClosesWhileRunning) {
    Embed("TEST1", MakeTest("Обучение", 2, {Group("Раздел", Mains(2))}));
    Tmf& f = Start();
    ASSERT_TRUE(f.Session.TestRunning);
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(MainWindow, CancelledSignInEndsTheProgramWithoutAMessage) {
    Embed("TEST1", MakeTest("Зачет", 0, {Group("Раздел", Mains(1))}));
    script_.Dialog([](QDialog&) { return int(QDialog::Rejected); });
    Tmf& f = Start();
    EXPECT_TRUE(f.TerminateRequested());
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(f.Session.TestRunning);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Тестирование"));
}

TEST_F(MainWindow, RefusedOpeningsShowTheirMessageThenTheDesktopsOne) {
    struct Case {
        const char* name;
        TestSpec spec;
        std::vector<QString> messages;
    };
    TestSpec expired = MakeTest("Просрочен", 0, {Group("Р", Mains(1))});
    expired.CheckValidityPeriod = 1;
    expired.PeriodStart = 40000;  // 2009
    expired.PeriodEnd = 40001;
    TestSpec empty = MakeTest("Пусто", 2, {Group("Р", Mains(2))});
    empty.Groups[0].FixedSelection = 0;  // the group takes nothing
    TestSpec noGroups = MakeTest("Без групп", 2, {});
    TestSpec damaged = MakeTest("Обрыв", 2, {Group("Р", Mains(3))});
    Case cases[] = {
        {"expired", expired,
         {QStringLiteral("Период тестирования по зачетному тесту закончился!"), kCannotOpen}},
        {"no question taken", empty, {kCannotOpen}},
        {"no group", noGroups, {kCannotOpen}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageScript script;
        resources_.clear();
        Embed("TEST1", c.spec);
        Tmf& f = Start();
        std::vector<QString> shown;
        for (const auto& m : script.Shown())
            shown.push_back(m.text);
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(script.Shown().back().icon, QMessageBox::Critical);
        EXPECT_FALSE(f.Session.TestRunning);
        EXPECT_FALSE(f.ListView1->isHidden());
        EXPECT_TRUE(f.Panel1->isHidden());
        form_.reset();
    }
    // A stream cut inside its questions fails the same way.
    MessageScript script;
    resources_.clear();
    std::string cut = WriteTestStream(damaged);
    cut.resize(cut.size() - 40);
    resources_["TEST1"] = cut;
    Start();
    ASSERT_FALSE(script.Shown().empty());
    EXPECT_EQ(script.Shown().back().text, kCannotOpen);
}

TEST_F(MainWindow, ModeThreeIsNeitherCreditNorCheckAndGetsNoSuffix) {
    Embed("TEST1", MakeTest("Особый", 3, {Group("Раздел", Mains(1))}));
    Tmf& f = Start();
    EXPECT_EQ(script_.DialogsRun(), 0);  // no sign-in
    EXPECT_TRUE(f.Session.TestRunning);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Особый"));
    EXPECT_FALSE(f.CheckButton->isEnabled());
    EXPECT_TRUE(f.close());
}

TEST_F(MainWindow, CreditTestWithoutFinishRuleDisablesTheFinishCommands) {
    struct Case {
        int32_t mode, finishRule;
        bool finishEnabled;
    };
    for (Case c : {Case{0, 0, false}, Case{0, 1, true}, Case{1, 0, true}}) {
        SCOPED_TRACE(testing::Message() << c.mode << "/" << c.finishRule);
        TestSpec t = MakeTest("T", c.mode, {Group("Р", Mains(1))});
        t.FinishRule = c.finishRule;
        resources_.clear();
        Embed("TEST1", t);
        if (c.mode == 0)
            SignInAs(QStringLiteral("Петров"));
        Tmf& f = Start();
        ASSERT_TRUE(f.Session.TestRunning);
        EXPECT_EQ(f.ToolButton4->isEnabled(), c.finishEnabled);
        EXPECT_EQ(f.N9->isEnabled(), c.finishEnabled);
        f.Session.TestRunning = 0;
        form_.reset();
    }
}

TEST_F(MainWindow, WithoutATimeLimitTheClockIsHiddenAndCountsTimeSpent) {
    Embed("TEST1", MakeTest("T", 2, {Group("Р", Mains(1))}));
    Tmf& f = Start();
    EXPECT_TRUE(f.timewindow->isHidden());
    EXPECT_EQ(DigitText({f.Digit1, f.Digit2, f.Digit3, f.Digit4, f.Digit5, f.Digit6}),
              QStringLiteral("000000"));
    EXPECT_TRUE(f.RxLabel1->text().isEmpty());
    EXPECT_TRUE(f.Timer3->isActive());
    EXPECT_FALSE(f.Timer1->isActive());
}

TEST_F(MainWindow, TheTestingViewFitsItsOwnDesignWidth) {
    // The status bar's three panels once forced the window wider than its
    // 846 pixels, and so wider than a small screen.
    Embed("TEST1", MakeTest("Ширина", 1, {Group("Раздел", Mains(2))}));
    Tmf& f = Start();
    ASSERT_TRUE(f.Panel1->isVisible());
    EXPECT_LE(f.minimumSizeHint().width(), 846);
    EXPECT_EQ(f.SBar->findChild<QLabel*>(QStringLiteral("SBarPanel0"))->sizeHint().width(), 300);
}

// ---- Navigation ----------------------------------------------------------------------

TEST_F(MainWindow, CountersShowShownAndRemainingMainQuestions) {
    Embed("TEST1", MakeTest("Семь", 1, {Group("Раздел", Mains(7))}));
    Tmf& f = Start();
    EXPECT_EQ(DigitText({f.Digit10, f.Digit11, f.Digit12}), QStringLiteral("001"));
    EXPECT_EQ(DigitText({f.Digit7, f.Digit8, f.Digit9}), QStringLiteral("006"));
    Next();
    Next();
    EXPECT_EQ(DigitText({f.Digit10, f.Digit11, f.Digit12}), QStringLiteral("003"));
    EXPECT_EQ(DigitText({f.Digit7, f.Digit8, f.Digit9}), QStringLiteral("004"));
    EXPECT_EQ(SelectedText(), QStringLiteral("№1.3 Вопрос 3"));
    EXPECT_EQ(StatusPanel(2), QStringLiteral("Вопрос: Вопрос 3"));
    EXPECT_EQ(StatusPanel(1), QStringLiteral("Раздел(тема): Раздел"));
    for (int i = 0; i < 4; ++i)
        Next();
    EXPECT_EQ(DigitText({f.Digit7, f.Digit8, f.Digit9}), QStringLiteral("000"));
}

TEST_F(MainWindow, EachSectionGetsItsGroupNodeAndNumbersItsQuestions) {
    Embed("TEST1", MakeTest("Два раздела", 1,
                        {Group("Первый", Mains(2)), Group("Второй", Mains(1))}));
    Tmf& f = Start();
    Next();
    Next();
    ASSERT_EQ(f.tv->topLevelItemCount(), 2);
    EXPECT_EQ(f.tv->topLevelItem(0)->text(0), QStringLiteral("Первый"));
    EXPECT_EQ(f.tv->topLevelItem(1)->text(0), QStringLiteral("Второй"));
    EXPECT_EQ(f.tv->topLevelItem(1)->child(0)->text(0), QStringLiteral("№2.1 Вопрос 1"));
    EXPECT_EQ(f.MarkOf(f.tv->topLevelItem(1)), NodeMark::Group);
}

TEST_F(MainWindow, GoingBackWalksTheTreeAndStopsAtTheFirstQuestion) {
    Embed("TEST1", MakeTest("Назад", 1, {Group("А", Mains(1)), Group("Б", Mains(2))}));
    Start();
    Next();
    Next();
    ASSERT_EQ(SelectedText(), QStringLiteral("№2.2 Вопрос 2"));
    Previous();
    EXPECT_EQ(SelectedText(), QStringLiteral("№2.1 Вопрос 1"));
    Previous();  // over the group node
    EXPECT_EQ(SelectedText(), QStringLiteral("№1.1 Вопрос 1"));
    Previous();  // the first question stays
    EXPECT_EQ(SelectedText(), QStringLiteral("№1.1 Вопрос 1"));
    // After going back to a question without points, Next steps to the following node.
    Next();
    EXPECT_EQ(SelectedText(), QStringLiteral("№2.1 Вопрос 1"));
}

TEST_F(MainWindow, ClickingAGroupNodeReturnsToTheQuestionOnScreen) {
    Embed("TEST1", MakeTest("Группа", 1, {Group("А", Mains(2))}));
    Tmf& f = Start();
    Next();
    QTreeWidgetItem* group = f.tv->topLevelItem(0);
    const QRect r = f.tv->visualItemRect(group);
    QTest::mouseClick(f.tv->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(SelectedText(), QStringLiteral("№1.2 Вопрос 2"));
}

TEST_F(MainWindow, TheTreeRefusesToCollapse) {
    Embed("TEST1", MakeTest("Свернуть", 1, {Group("А", Mains(2))}));
    Tmf& f = Start();
    f.tv->collapseItem(f.tv->topLevelItem(0));
    EXPECT_TRUE(f.tv->topLevelItem(0)->isExpanded());
}

TEST_F(MainWindow, SubQuestionsComeOnlyAfterTheirMainQuestionEarnedPoints) {
    QuestionSpec main1 = Choice(1, "Главный");
    QuestionSpec sub = Choice(2, "Подвопрос");
    sub.ParentId = 1;
    main1.SubQuestions.push_back(sub);
    std::vector<QuestionSpec> qs{main1, Choice(3, "Следующий главный")};
    GroupSpec g = Group("Ветвление", qs);
    g.SelectionData = std::string(2, '\x01');
    Embed("TEST1", MakeTest("Ветвление", 1, {g}));
    Tmf& f = Start();
    ASSERT_EQ(f.Session.SelectedQuestions.size(), 3u);
    Question* first = f.QuestionOf(Selected());
    ASSERT_NE(first, nullptr);

    Next();  // no points: the sub-question is passed over
    EXPECT_EQ(SelectedText(), QStringLiteral("№1.2 Следующий главный"));
    EXPECT_EQ(f.tv->topLevelItem(0)->child(0)->childCount(), 0);

    Previous();
    ASSERT_EQ(f.QuestionOf(Selected()), first);
    first->Earned = 1;  // answered right on the second visit
    Next();
    EXPECT_EQ(SelectedText(), QStringLiteral("Подвопрос"));
    EXPECT_EQ(Selected()->parent(), f.tv->topLevelItem(0)->child(0));
    // Sub-questions are counted in neither counter.
    EXPECT_EQ(DigitText({f.Digit10, f.Digit11, f.Digit12}), QStringLiteral("002"));
}

TEST_F(MainWindow, TheLastQuestionOffersToFinishAndNoKeepsTheTestRunning) {
    TestSpec t = MakeTest("Конец", 1, {Group("А", Mains(1))});
    t.FinishRule = 0;
    Embed("TEST1", t);
    Tmf& f = Start();
    QString asked;
    script_.Dialog([&](QDialog& d) {
        asked = dynamic_cast<TCloseTestForm&>(d).Label2->text();
        return TCloseTestForm::kNo;
    });
    Next();
    EXPECT_EQ(asked, QStringLiteral("Вопросы теста закончились.\nЗавершить тестирование?"));
    EXPECT_TRUE(f.Session.TestRunning);
    EXPECT_EQ(SelectedText(), QStringLiteral("№1.1 Вопрос 1"));

    script_.Dialog([](QDialog&) { return TCloseTestForm::kYes; });
    Next();
    // The end runs once the key's own handling has returned.
    for (int i = 0; i < 100 && f.Session.TestRunning; ++i)
        QTest::qWait(10);
    EXPECT_FALSE(f.Session.TestRunning);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.Session.SelectedQuestions.empty());
    EXPECT_EQ(f.tv->topLevelItemCount(), 0);
}

TEST_F(MainWindow, FinishRuleOneNeverPromptsOnTheLastQuestion) {
    Embed("TEST1", MakeTest("Без вопроса", 1, {Group("А", Mains(1))}));
    Tmf& f = Start();
    Next();
    EXPECT_EQ(script_.DialogsRun(), 0);
    EXPECT_TRUE(f.Session.TestRunning);
    EXPECT_EQ(SelectedText(), QStringLiteral("№1.1 Вопрос 1"));
}

TEST_F(MainWindow, LongBodiesTurnWordWrapOff) {
    const std::pair<size_t, bool> cases[] = {{2048, true}, {2049, false}};
    for (auto [size, wrap] : cases) {
        SCOPED_TRACE(size);
        std::string text(size, 'a');
        for (size_t i = 60; i < size; i += 61)
            text[i] = ' ';
        resources_.clear();
        Embed("TEST1", MakeTest("Текст", 2, {Group("А", {Choice(1, "Длинный", text)})}));
        Tmf& f = Start();
        ASSERT_TRUE(f.Session.TestRunning);
        EXPECT_EQ(f.Session.SelectedQuestions[0]->BodyPlainSize, int32_t(size));
        EXPECT_EQ(f.ro->WordWrap(), wrap);
        // Wrapped text is sized by its lines (42 pixels each) up to half the
        // question side; unwrapped text takes that half.
        const int half = int(std::nearbyint(f.Panel3->height() / 2.0));
        const int expected = wrap ? std::min(f.ro->DisplayedLineCount() * 42, half) + 72
                                  : half + 62;
        EXPECT_EQ(f.Splitter1->sizes().value(0), expected);
        form_.reset();
    }
}

TEST_F(MainWindow, AShortBodyGetsOneLineOfHeight) {
    Embed("TEST1", MakeTest("Коротко", 2, {Group("А", {Choice(1, "Короткий")})}));
    Tmf& f = Start();
    ASSERT_EQ(f.ro->DisplayedLineCount(), 1);
    EXPECT_EQ(f.Splitter1->sizes().value(0), 42 + 72);
}

TEST_F(MainWindow, StoredFullScreenOpensWithoutABorder) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvel\\RemoteModule", true));
    reg.WriteBool("FullScreen", true);
    Tmf& f = Make();
    EXPECT_TRUE(f.N57->isChecked());
    EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
    f.N57->trigger();
    EXPECT_FALSE(f.windowFlags() & Qt::FramelessWindowHint);
    Registry after;
    ASSERT_TRUE(after.OpenKeyReadOnly("Software\\Quorvel\\RemoteModule"));
    EXPECT_FALSE(after.ReadBool("FullScreen"));
}

// ---- Desktop view and Information menu -----------------------------------------------

TEST_F(MainWindow, LargeFontWaitsForTheListView) {
    Tmf& f = Make();
    EXPECT_TRUE(f.DesktopIconView());
    EXPECT_EQ(f.DesktopFontSize(), 8);
    f.N73->trigger();
    EXPECT_TRUE(f.N66->isChecked());
    EXPECT_EQ(f.DesktopFontSize(), 8);
    f.N70->trigger();
    EXPECT_FALSE(f.DesktopIconView());
    EXPECT_EQ(f.DesktopFontSize(), 16);
    form_.reset();
    // The next start restores the list view with its font.
    Tmf& again = Make();
    EXPECT_FALSE(again.DesktopIconView());
    EXPECT_EQ(again.DesktopFontSize(), 16);
    EXPECT_TRUE(again.N62->isChecked());
    EXPECT_TRUE(again.N73->isChecked());
}

TEST_F(MainWindow, WithoutTheIconValueTheStoredViewIsIgnored) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvel\\RemoteModule", true));
    reg.WriteBool("ListView2", true);
    reg.WriteBool("ListView5", true);
    Tmf& f = Make();
    EXPECT_TRUE(f.DesktopIconView());
    EXPECT_EQ(f.DesktopFontSize(), 8);
}

TEST_F(MainWindow, InformationMenuListsTheChartFolder) {
    const std::string chart = ProgramDir() + "chart/";
    QDir().mkpath(QString::fromStdString(chart + "Разное"));
    for (const char* name : {"a.jpg", "Отчёт.doc", "readme", "Разное/b.xls"})
        QFile(QString::fromStdString(chart + name)).open(QIODevice::WriteOnly);
    Tmf& f = Make();
    EXPECT_TRUE(f.N36->menuAction()->isVisible());
    QStringList top;
    QStringList sub;
    for (QAction* a : f.N36->actions()) {
        top << a->text();
        if (a->menu())
            for (QAction* s : a->menu()->actions())
                sub << s->text();
    }
    top.sort();
    EXPECT_EQ(top, (QStringList{"a", "re", "Отчёт", "Разное"}));
    EXPECT_EQ(sub, QStringList{"b"});
}

TEST_F(MainWindow, EmptyChartFolderHidesTheInformationMenu) {
    QDir().mkpath(QString::fromStdString(ProgramDir() + "chart"));
    Tmf& f = Make();
    EXPECT_FALSE(f.N36->menuAction()->isVisible());
}

}  // namespace

namespace {

TEST_F(MainWindow, FunctionKeysMoveBetweenQuestions) {
    Embed("TEST1", MakeTest("Клавиши", 1, {Group("А", Mains(3))}));
    Tmf& f = Start();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QTest::qWait(50);  // the activation maximises the window first
    auto press = [&](Qt::Key key) {
        QTest::keyClick(f.windowHandle(), key);
        QTest::qWait(20);
    };
    press(Qt::Key_F5);
    EXPECT_EQ(SelectedText(), QStringLiteral("№1.2 Вопрос 2"));
    press(Qt::Key_F5);
    EXPECT_EQ(SelectedText(), QStringLiteral("№1.3 Вопрос 3"));
    press(Qt::Key_F4);
    EXPECT_EQ(SelectedText(), QStringLiteral("№1.2 Вопрос 2"));
    // The tree's own arrow keys show the question they land on.
    QTest::keyClick(f.tv, Qt::Key_Up);
    EXPECT_EQ(StatusPanel(2), QStringLiteral("Вопрос: Вопрос 1"));
}

TEST_F(MainWindow, WithoutGoingBackTheTreeAndPreviousAreLocked) {
    TestSpec t = MakeTest("Вперед", 0, {Group("А", Mains(2))});
    t.MayGoBack = 0;
    Embed("TEST1", t);
    SignInAs(QStringLiteral("Сидоров"));
    Tmf& f = Start();
    ASSERT_TRUE(f.Session.TestRunning);
    EXPECT_FALSE(f.tv->isEnabled());
    EXPECT_FALSE(f.ToolButton1->isEnabled());
    Next();
    f.ToolButton1->setEnabled(true);
    f.ToolButton1->click();
    EXPECT_EQ(SelectedText(), QStringLiteral("№1.2 Вопрос 2"));
    EXPECT_FALSE(f.ToolButton1->isEnabled());
}

}  // namespace

namespace {

TEST_F(MainWindow, ClosingTheDesktopDeletesTheRunsTempFilesOnly) {
    // The run's private folder, under the test's TMPDIR.
    const std::string temp = TempPath();
    for (const char* name : {"oneres.bin", "veskor.dt3", "spr.cf2", "keep.txt"})
        std::ofstream(temp + name) << "x";
    Tmf& f = Start();
    EXPECT_TRUE(f.close());
    for (const char* gone : {"oneres.bin", "veskor.dt3", "spr.cf2"})
        EXPECT_FALSE(QFile::exists(QString::fromStdString(temp + gone))) << gone;
    EXPECT_TRUE(QFile::exists(QString::fromStdString(temp + "keep.txt")));
}

}  // namespace

namespace {

// A window of ours that held the focus closes: the focus comes back to the test
// window, so its keys work again even where no window manager hands it back.
TEST_F(MainWindow, TheFocusComesBackWhenAnotherWindowOfOursCloses) {
    Embed("TEST1", MakeTest("Обучение", 2, {Group("Раздел", Mains(2))}));
    Tmf& f = Start();
    ASSERT_TRUE(f.Session.TestRunning);
    f.activateWindow();
    QCoreApplication::processEvents();
    for (bool modal : {true, false}) {
        SCOPED_TRACE(modal);
        auto* other = new QDialog(&f);
        other->setAttribute(Qt::WA_DeleteOnClose);
        other->setModal(modal);
        other->show();
        other->activateWindow();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), other);
        other->close();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), &f);
    }
}

// A click in the question text or in the information text leaves the
// keyboard with the answer: Space marks the current variant, the arrows move,
// and typing goes on in the field it was in.
TEST_F(MainWindow, AClickInTheQuestionOrInformationTextLeavesTheKeysWithTheAnswer) {
    QuestionSpec typed = TypedQuestion(2, "[](a)\r\n[](b)\r\n");
    typed.Body = Bz(Rtf(Cp("Ввод")));
    TestSpec t = MakeTest("Проверка", 1, {Group("Раздел", {Choice(1, "Выбор"), typed})});
    t.Information = Bz(Rtf(Cp("Сведения о тесте")));
    Embed("TEST1", t);
    Tmf& f = Start();
    ASSERT_TRUE(f.Session.TestRunning);
    TAnswerListBox* box = f.Panels->VariantBox;
    ASSERT_TRUE(box && box->isVisible());
    ASSERT_EQ(f.focusWidget(), box);

    auto clickText = [&](RichView* text) {
        QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    };
    // A click in the text, then an arrow and Space; one answer only, so the
    // mark moves with the variant.
    struct Case {
        bool information;  // the information text, else the question's
        Qt::Key arrow;
        const char* marks;
    };
    for (const Case& c : {Case{false, Qt::Key_Down, "\0\1"}, Case{true, Qt::Key_Up, "\1\0"}}) {
        SCOPED_TRACE(c.information ? "information" : "question");
        f.pc->setCurrentWidget(c.information ? f.XPTabSheet2 : f.XPTabSheet1);
        RichView* text = c.information ? f.rocomm : f.ro;
        ASSERT_TRUE(text->isVisible());
        clickText(text);
        EXPECT_EQ(f.focusWidget(), box);
        QTest::keyClick(f.focusWidget(), c.arrow);
        QTest::keyClick(f.focusWidget(), Qt::Key_Space);
        EXPECT_EQ(f.Run.QuestionOnScreen()->UserAnswer, std::string(c.marks, 2));
    }
    f.pc->setCurrentWidget(f.XPTabSheet1);

    f.ToolButton2->click();
    QLineEdit* second = f.Panels->KbdEdits[1];
    ASSERT_TRUE(second->isVisible());
    QTest::mouseClick(second, Qt::LeftButton);
    QTest::keyClicks(f.focusWidget(), QStringLiteral("b"));
    clickText(f.ro);
    EXPECT_EQ(f.focusWidget(), second);
    QTest::keyClicks(f.focusWidget(), QStringLiteral("b"));
    EXPECT_EQ(second->text(), QStringLiteral("bb"));
}

// Dragging the splitter between the tree and the question is one move: the
// question is laid out again once, when the button is released, and the
// position is stored. Neither that nor a resize of the window is a new showing
// of the question, so its attachment is not opened again (each opening
// deletes the copy opened before, which a viewer may still show); showing the
// question again opens it.
TEST_F(MainWindow, DraggingTheSplitterIsOneMoveAndOpensNoAttachmentAgain) {
    std::vector<std::string> opened;
    const ShellResponder previous = SetShellResponder([&opened](const ShellRequest& r) {
        opened.push_back(r.path);
        return true;
    });
    struct Restore {
        ShellResponder r;
        ~Restore() { SetShellResponder(r); }
    } restore{previous};

    QuestionSpec q = Choice(1, "Вопрос 1");
    q.Attachment = "attached";
    q.AutoOpen = 1;
    q.AttachmentName = "a.txt";
    Embed("TEST1", MakeTest("Проверка", 1, {Group("Раздел", {q, Choice(2, "Вопрос 2")})}));
    Tmf& f = Start();
    ASSERT_TRUE(f.Session.TestRunning);
    ASSERT_EQ(opened.size(), 1u);
    const std::string copy = opened[0];
    ASSERT_TRUE(QFile::exists(QString::fromStdString(copy)));

    QCoreApplication::processEvents();  // the columns laid out
    QSignalSpy moved(f.Splitter2, &QSplitter::splitterMoved);
    QSplitterHandle* handle = f.Splitter2->handle(1);
    const int before = f.Splitter2->sizes()[0];
    const QPoint start = handle->mapTo(f.Splitter2, handle->rect().center());
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(handle, handle->mapFrom(f.Splitter2, start + QPoint(6 * step, 0)));
    QTest::mouseRelease(handle, Qt::LeftButton, {},
                        handle->mapFrom(f.Splitter2, start + QPoint(60, 0)));
    EXPECT_EQ(moved.count(), 1);
    const int after = f.Splitter2->sizes()[0];
    // The handle's grip is a pixel wider than the line it draws.
    EXPECT_NEAR(after, before + 60, 1);
    EXPECT_EQ(veskor_settings::SplitterPos.Get(), after);
    EXPECT_EQ(opened.size(), 1u);

    f.resize(f.width() - 40, f.height() - 30);
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(copy)));

    // "Предыдущий" on the first question shows it again.
    f.ToolButton1->click();
    EXPECT_EQ(opened.size(), 2u);
}

}  // namespace

namespace {

// ---- The run's faults ------------------------------------------------------------------

// The demo check test's shape: time divided per question and the finish command
// as the only finish rule. The last allowance spent must end the test, and each
// question must be on screen for its own allowance.
TEST_F(MainWindow, SplitTimeShowsEveryQuestionForItsAllowanceAndThenEndsTheTest) {
    TestSpec t = MakeTest("Доли", 1, {Group("А", Mains(3))});
    t.TotalMinutes = 1;  // 20 seconds a question
    t.SplitTimePerQuestion = 1;
    t.FinishRule = 1;
    Embed("TEST1", t);
    Tmf& f = Start();
    ASSERT_EQ(f.Session.SecondsPerQuestion, 20);
    ASSERT_NE(f.Clock, nullptr);
    // The seconds pair shows the question's own allowance from the start.
    EXPECT_EQ(DigitText({f.Digit5, f.Digit6}), QStringLiteral("20"));

    std::vector<std::pair<QString, int>> onScreen{{SelectedText(), 0}};
    for (int second = 1; second <= 65 && f.Session.TestRunning; ++second) {
        f.Clock->Timer2Timer();
        if (second % 60 == 0)
            f.Clock->Timer1Timer();
        if (f.Session.TestRunning && SelectedText() != onScreen.back().first)
            onScreen.push_back({SelectedText(), second});
        if (second == 21) {  // the next question starts from its own allowance
            EXPECT_EQ(DigitText({f.Digit5, f.Digit6}), QStringLiteral("19"));
        }
    }
    const std::vector<std::pair<QString, int>> expected{
        {QStringLiteral("№1.1 Вопрос 1"), 0},
        {QStringLiteral("№1.2 Вопрос 2"), 20},
        {QStringLiteral("№1.3 Вопрос 3"), 40}};
    EXPECT_EQ(onScreen, expected);
    // Ended at the last allowance, without a prompt.
    for (int i = 0; i < 100 && f.Session.TestRunning; ++i)
        QTest::qWait(10);
    EXPECT_FALSE(f.Session.TestRunning);
    EXPECT_EQ(script_.DialogsRun(), 0);
}

// "Следующий" on a training answer that earned nothing shows its verdict
// first, also when "Проверка" showed it already; closing the verdict moves on,
// "Да" keeps the question with the right answer.
TEST_F(MainWindow, TrainingNextShowsTheVerdictOfAnAnswerThatEarnedNothing) {
    struct Case {
        const char* name;
        bool checkFirst;
        int verdictAnswer;
        int verdictsAfterNext;
        const char* onScreen;
    };
    const Case cases[] = {
        {"checked, verdict closed", true, QDialog::Rejected, 1, "№1.2 Вопрос 2"},
        {"not checked", false, QDialog::Rejected, 1, "№1.2 Вопрос 2"},
        {"not checked, right answer asked for", false, 6, 1, "№1.1 Вопрос 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageScript script;
        resources_.clear();
        Embed("TEST1", MakeTest("Обучение", 2, {Group("А", Mains(2))}));
        Tmf& f = Start();
        ASSERT_TRUE(f.Session.TestRunning);
        const int answer = c.verdictAnswer;
        script.Dialog([answer](QDialog&) { return answer; });
        if (c.checkFirst) {
            f.CheckButton->click();
            ASSERT_EQ(script.DialogsRun(), 1);
        }
        const int before = script.DialogsRun();
        script.Dialog([answer](QDialog&) { return answer; });
        Next();
        EXPECT_EQ(script.DialogsRun() - before, c.verdictsAfterNext);
        EXPECT_EQ(SelectedText(), QString::fromUtf8(c.onScreen));
        f.Session.TestRunning = 0;
        form_.reset();
    }
}

TEST_F(MainWindow, TheProgressWindowIsNotUpUnderTheSignIn) {
    Embed("TEST1", MakeTest("Зачет", 0, {Group("Раздел", Mains(1))}));
    resources_["BOOKCFG"] = std::string(29, '\0');
    std::optional<bool> progressVisible;
    script_.Dialog([&](QDialog& d) {
        auto* fio = dynamic_cast<TFIOForm*>(&d);
        if (!fio)
            return int(QDialog::Rejected);
        const QWidget* progress = QApplication::activeModalWidget();
        (void)progress;
        progressVisible = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != fio && w->isVisible() && w->windowTitle().startsWith(QStringLiteral("Распаковка")))
                progressVisible = true;
        fio->FormShow();
        fio->FamEdit->setText(QStringLiteral("Кузнецов"));
        fio->Button1Click();
        return d.result();
    });
    Tmf& f = Start();
    ASSERT_TRUE(f.Session.TestRunning);
    ASSERT_TRUE(progressVisible.has_value());
    EXPECT_FALSE(*progressVisible);
}

TEST_F(MainWindow, ASmallWindowKeepsTheToolButtonsApart) {
    Embed("TEST1", MakeTest("Мало места", 2, {Group("Раздел", Mains(2))}));
    Tmf& f = Start();
    ASSERT_TRUE(f.Session.TestRunning);
    f.showNormal();
    f.resize(160, 120);
    QCoreApplication::processEvents();
    const std::vector<QToolButton*> buttons{f.ToolButton1, f.ToolButton2, f.ToolButton4,
                                            f.CheckButton, f.VideoButton};
    for (size_t i = 0; i < buttons.size(); ++i) {
        const QRect a(buttons[i]->mapTo(&f, QPoint()), buttons[i]->size());
        EXPECT_TRUE(f.rect().contains(a)) << buttons[i]->text().toStdString();
        for (size_t j = i + 1; j < buttons.size(); ++j) {
            const QRect b(buttons[j]->mapTo(&f, QPoint()), buttons[j]->size());
            EXPECT_FALSE(a.intersects(b))
                << buttons[i]->text().toStdString() << " / " << buttons[j]->text().toStdString();
        }
    }
}

// Counts the times a window named `name` is shown, whichever object it is.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(const char* name) : name_(QString::fromLatin1(name)) {
        qApp->installEventFilter(this);
    }
    ~ShowCounter() override { qApp->removeEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && o->objectName() == name_)
            ++shows;
        return QObject::eventFilter(o, e);
    }

private:
    QString name_;
};

// A quick opening puts the first question up without a progress window
// flashing over it: that second window painted the whole screen once.
TEST_F(MainWindow, AQuickOpeningShowsNoProgressWindow) {
    Embed("TEST1", MakeTest("Быстро", 2, {Group("А", Mains(3)), Group("Б", Mains(2))}));
    ShowCounter loading("LoadingForm");
    Tmf& f = Start();
    ASSERT_TRUE(f.Session.TestRunning);
    QTest::qWait(50);  // any timer left behind by the opening fires within this
    EXPECT_EQ(loading.shows, 0);
    EXPECT_EQ(SelectedText(), QStringLiteral("№1.1 Вопрос 1"));
}

// Building the window and opening a test loads no image plugin: the toolkit's
// own chevron of the menu bar's extension button had every one of them loaded
// to find out that its file was a PNG. Other tests load plugins for their
// pictures, so the check runs in a process of its own.
TEST_F(MainWindow, StartingATestLoadsNoImagePlugin) {
    RUN_IN_FRESH_PROCESS();
    Embed("TEST1", MakeTest("Картинки", 2, {Group("А", Mains(2))}));
    Tmf& f = Start();
    ASSERT_TRUE(f.Session.TestRunning);
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray all = maps.readAll();
    EXPECT_FALSE(all.contains("/imageformats/")) << all.toStdString();
    // The chevron is still there, drawn.
    const QList<QToolButton*> ext = f.MainMenu1->findChildren<QToolButton*>();
    ASSERT_FALSE(ext.isEmpty());
    EXPECT_FALSE(ext.front()->icon().isNull());
}

// The controls Tab stops at, in order, from the one with the focus until the
// walk comes round again.
std::vector<QWidget*> TabStops() {
    std::vector<QWidget*> stops;
    for (int i = 0; i < 80 && QApplication::focusWidget(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* w = QApplication::focusWidget();
        if (!w || std::find(stops.begin(), stops.end(), w) != stops.end())
            break;
        stops.push_back(w);
    }
    return stops;
}

// What the window shows of a control and a few pixels round it.
QImage Around(QWidget* w) {
    QWidget* window = w->window();
    const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    return window->grab(r.adjusted(-3, -3, 3, 3)).toImage();
}

QString NameOf(const QWidget* w) {
    QString name = w->objectName();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        name += QStringLiteral(" \"") + b->text() + QLatin1Char('"');
    return name + QStringLiteral(" (") + QString::fromLatin1(w->metaObject()->className()) +
           QLatin1Char(')');
}

// The Tab walk from the control with the focus, as its controls' names.
std::string Walk(const std::vector<QWidget*>& stops) {
    QStringList names;
    for (QWidget* w : stops)
        names << NameOf(w);
    return names.join(QStringLiteral(", ")).toStdString();
}

// Each control of the walk looks different with the focus than without it.
void ExpectEachShowsTheFocus(const std::vector<QWidget*>& stops) {
    for (QWidget* w : stops) {
        w->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QImage focused = Around(w);
        w->clearFocus();
        QApplication::processEvents();
        EXPECT_NE(focused, Around(w))
            << NameOf(w).toStdString() << " shows no focus; the walk: " << Walk(stops);
    }
}

// Every control Tab stops at in the testing view shows that it has the focus,
// whatever the question's kind; the view's controls are all among them, and
// so is the test's information text once its page is opened from the keyboard.
TEST_F(MainWindow, EveryTabStopOfTheTestingViewShowsTheFocus) {
    QuestionSpec match =
        MatchingQuestion(1, {Cp("Л1\r\nЛ2\r\n"), Cp("П1\r\nП2\r\n")}, {{0, 0, 0}});
    QuestionSpec order = OrderingQuestion(3, {Cp("первый"), Cp("второй")});
    QuestionSpec typed = TypedQuestion(4, Cp("ответ"));
    for (QuestionSpec* q : {&match, &order, &typed}) {
        q->Caption = Cp("Вопрос");
        q->Body = Bz(Rtf(Cp("Вопрос")));
    }
    TestSpec test =
        MakeTest("Клавиши", 2, {Group("Раздел", {match, Choice(2, "Выбор"), order, typed})});
    test.Information = Bz(Rtf(Cp("Сведения о тесте")));
    Embed("TEST1", test);
    Tmf& f = Start();
    ASSERT_TRUE(f.Session.TestRunning);
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(f.Run.QuestionOnScreen()->KindCode);
        const std::vector<QWidget*> stops = TabStops();
        for (QToolButton* b : {f.ToolButton1, f.ToolButton2, f.ToolButton4}) {
            if (b->isEnabled()) {
                EXPECT_NE(std::find(stops.begin(), stops.end(), b), stops.end())
                    << NameOf(b).toStdString() << " is not reached; the walk: " << Walk(stops);
            }
        }
        ExpectEachShowsTheFocus(stops);
        (stops.empty() ? static_cast<QWidget*>(&f) : stops.front())->setFocus();
        if (kind < 3)
            f.ToolButton2->click();
        QApplication::processEvents();
    }

    // Tab reaches the page tabs, Right opens "Информация", and Tab then
    // reaches its text.
    SCOPED_TRACE("information");
    QTabBar* tabs = f.pc->tabBar();
    const std::vector<QWidget*> questionPage = TabStops();
    ASSERT_NE(std::find(questionPage.begin(), questionPage.end(), tabs), questionPage.end())
        << "the walk: " << Walk(questionPage);
    while (QApplication::focusWidget() != tabs)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(tabs, Qt::Key_Right);
    ASSERT_EQ(f.pc->currentWidget(), f.XPTabSheet2);
    const std::vector<QWidget*> informationPage = TabStops();
    EXPECT_NE(std::find(informationPage.begin(), informationPage.end(), f.rocomm),
              informationPage.end())
        << "the walk: " << Walk(informationPage);
    ExpectEachShowsTheFocus(informationPage);
}

// Opens the first desktop item as a double click does, with no event
// processed after it: what the opening left for the event loop is still left.
void OpenFirstItem(Tmf& f) {
    f.ListView1->setCurrentRow(0);
    f.ListView1DblClick();
}

// Waits (through the event loop) until the opening has read the whole test.
bool WaitForTheWholeTest(const Tmf& f) {
    QElapsedTimer waited;
    waited.start();
    while (f.TestReadPending() && waited.elapsed() < 5000)
        QTest::qWait(5);
    return !f.TestReadPending();
}

// The first question of a test of several sections is on screen before the
// later sections are read; the counters wait for the whole test and then
// count every section's questions, and the rest reads on by itself.
TEST_F(MainWindow, LaterSectionsAreReadAfterTheFirstQuestionIsUp) {
    Embed("TEST1", MakeTest("Разделы", 1,
                            {Group("А", Mains(2)), Group("Б", Mains(3)), Group("В", Mains(1))}));
    Tmf& f = Make();
    OpenFirstItem(f);
    ASSERT_TRUE(f.Session.TestRunning);
    EXPECT_TRUE(f.TestReadPending());
    EXPECT_EQ(f.Session.SelectedQuestions.size(), 2u);  // section А only
    EXPECT_EQ(SelectedText(), QStringLiteral("№1.1 Вопрос 1"));
    ASSERT_TRUE(WaitForTheWholeTest(f));
    EXPECT_EQ(f.Session.SelectedQuestions.size(), 6u);
    EXPECT_EQ(DigitText({f.Digit10, f.Digit11, f.Digit12}), QStringLiteral("001"));
    EXPECT_EQ(DigitText({f.Digit7, f.Digit8, f.Digit9}), QStringLiteral("005"));
    EXPECT_TRUE(Messages().empty());
}

// "Следующий" before the rest is read reads it at once: the walk through the
// test and its counters are those of a test read whole.
TEST_F(MainWindow, NextBeforeTheRestIsReadReadsItFirst) {
    Embed("TEST1", MakeTest("Разделы", 1, {Group("А", Mains(1)), Group("Б", Mains(2))}));
    Tmf& f = Make();
    OpenFirstItem(f);
    ASSERT_TRUE(f.TestReadPending());
    f.ToolButton2Click();
    EXPECT_FALSE(f.TestReadPending());
    EXPECT_EQ(SelectedText(), QStringLiteral("№2.1 Вопрос 1"));
    EXPECT_EQ(DigitText({f.Digit10, f.Digit11, f.Digit12}), QStringLiteral("002"));
    EXPECT_EQ(DigitText({f.Digit7, f.Digit8, f.Digit9}), QStringLiteral("001"));
    f.ToolButton2Click();
    EXPECT_EQ(SelectedText(), QStringLiteral("№2.2 Вопрос 2"));
    EXPECT_EQ(DigitText({f.Digit7, f.Digit8, f.Digit9}), QStringLiteral("000"));
}

// A section damaged after the first question's: the test cannot be taken, as
// when it was refused before its first question; the desktop comes back.
TEST_F(MainWindow, ADamagedLaterSectionClosesTheTestWithTheOpeningsMessage) {
    std::string bytes = WriteTestStream(
        MakeTest("Обрыв", 2, {Group("А", Mains(2)), Group("Б", Mains(3))}));
    bytes.resize(bytes.size() - 40);
    resources_["TEST1"] = bytes;
    Tmf& f = Make();
    OpenFirstItem(f);
    ASSERT_TRUE(f.Session.TestRunning);
    ASSERT_TRUE(WaitForTheWholeTest(f));
    EXPECT_EQ(Messages(), std::vector<QString>{kCannotOpen});
    EXPECT_FALSE(f.Session.TestRunning);
    EXPECT_FALSE(f.ListView1->isHidden());
    EXPECT_TRUE(f.Panel1->isHidden());
    EXPECT_TRUE(f.Session.SelectedQuestions.empty());
}

// A test whose later section is cut, so that the rest of its reading fails.
std::string WithALaterSectionCut(const TestSpec& spec) {
    std::string bytes = WriteTestStream(spec);
    bytes.resize(bytes.size() - 40);
    return bytes;
}

// Whether a finish left a result behind: a record in the base beside the
// program (which starts as its four-byte head), the textbook's record in the
// registry, or the report's result file.
bool AnyResultWritten(const Tmf& f, const std::string& programDir) {
    const std::string base = programDir + "veskor.dt3";
    if (std::filesystem::exists(base) && std::filesystem::file_size(base) > 4)
        return true;
    if (std::filesystem::exists(TempPath() + "oneres.bin"))
        return true;
    Registry reg;
    return reg.OpenKey(BookResultKey(f.BookName), false) && reg.ReadInteger("ResultCnt") != 0;
}

// A finish of a credit test whose rest fails to read: the failure comes as
// the reading's turn does, under the confirmation, or before a finish already
// on its way is carried out. Either way no result is written, nothing of the
// gone test is used, and the examinee is told the test cannot be taken.
struct FailedReadFinishCase {
    const char* name;
    std::function<void(Tmf&, MessageScript&)> finish;
};

void PrintTo(const FailedReadFinishCase& c, std::ostream* os) { *os << c.name; }

class FailedReadFinish : public MainWindow,
                         public ::testing::WithParamInterface<FailedReadFinishCase> {};

TEST_P(FailedReadFinish, WritesNoResultOfAGoneTest) {
    resources_["TEST1"] = WithALaterSectionCut(
        MakeTest("Зачет", 0, {Group("А", Mains(2)), Group("Б", Mains(3))}));
    SignInAs(QStringLiteral("Петров"));
    Tmf& f = Make();
    OpenFirstItem(f);
    ASSERT_TRUE(f.Session.TestRunning);
    ASSERT_TRUE(f.TestReadPending());
    ASSERT_TRUE(f.ToolButton4->isEnabled());

    GetParam().finish(f, script_);
    EXPECT_FALSE(AnyResultWritten(f, ProgramDir()));
    EXPECT_EQ(Messages(), std::vector<QString>{kCannotOpen});
    EXPECT_FALSE(f.Session.TestRunning);
    EXPECT_FALSE(f.ListView1->isHidden());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedReadFinish,
    ::testing::Values(
        FailedReadFinishCase{"read under the confirmation",
                             [](Tmf& f, MessageScript& script) {
                                 script.Dialog([&f](QDialog&) {
                                     f.ReadTestOn();
                                     return TCloseTestForm::kYes;
                                 });
                                 f.ToolButton4->click();
                             }},
        FailedReadFinishCase{"read failed before the finish",
                             [](Tmf& f, MessageScript&) {
                                 f.ReadTestOn();
                                 f.EndTest();
                             }}),
    testnames::PrintedName());

// "Проверка" at once in a training test whose rest fails to read: the turn of
// the reading comes while the verdict is open, and "Да" there shows the right
// answer in the question the check holds, which is still the test's. The test
// is closed once the verdict has gone.
TEST_F(MainWindow, AReadingThatFailsUnderTheVerdictWaitsUntilItIsClosed) {
    resources_["TEST1"] = WithALaterSectionCut(
        MakeTest("Обучение", 2, {Group("А", Mains(2)), Group("Б", Mains(3))}));
    Tmf& f = Make();
    OpenFirstItem(f);
    ASSERT_TRUE(f.Session.TestRunning);
    ASSERT_TRUE(f.TestReadPending());
    const Question* shown = f.Run.QuestionOnScreen();
    ASSERT_NE(shown, nullptr);

    bool stillTheTestsUnderTheVerdict = false;
    script_.Dialog([&](QDialog&) {
        f.ReadTestOn();
        const auto& list = f.Session.SelectedQuestions;
        stillTheTestsUnderTheVerdict =
            f.TestReadPending() && std::any_of(list.begin(), list.end(),
                                               [&](const auto& q) { return q.get() == shown; });
        return kModalYes;
    });
    f.CheckButton->click();
    EXPECT_TRUE(stillTheTestsUnderTheVerdict);
    ASSERT_FALSE(f.Session.SelectedQuestions.empty());
    ASSERT_EQ(f.Session.SelectedQuestions.front().get(), shown);
    EXPECT_EQ(shown->Answered, 1);
    EXPECT_EQ(shown->UserAnswer, std::string("\x01\x00", 2));
    EXPECT_TRUE(Messages().empty());

    ASSERT_TRUE(WaitForTheWholeTest(f));
    EXPECT_EQ(Messages(), std::vector<QString>{kCannotOpen});
    EXPECT_FALSE(f.Session.TestRunning);
    EXPECT_TRUE(f.Session.SelectedQuestions.empty());
}

// A large section taking its questions at random whose record, not the first
// drawn, holds a variant longer than a question may: stepping over the section
// sees it, and the test is refused before a question is shown or the
// workstation locked.
TEST_F(MainWindow, ADamagedRecordOfALargeRandomSectionRefusesTheTestBeforeItsFirstQuestion) {
    GroupSpec random = Group("А", Mains(70));
    random.FixedSelection = 0;
    random.RandomSelection = 1;
    random.RandomByPercent = 1;
    random.Percent = 100;
    TestSpec spec = MakeTest("Выборка", 2, {random});
    constexpr uint64_t kSeed = 4;
    auto& mains = spec.Groups[0].Questions;
    const size_t first = FirstDrawnMain(spec, kSeed);
    ASSERT_LT(first, mains.size());
    mains[(first + mains.size() / 2) % mains.size()].Variants[0].Text = std::string(5000, 'x');
    Embed("TEST1", spec);

    SetExamLock(false);  // whatever an earlier test left set
    RandomGen::Instance().Seed(kSeed);
    Tmf& f = Make();
    OpenFirstItem(f);
    RandomGen::Instance().Unseed();
    EXPECT_FALSE(f.Session.TestRunning);
    EXPECT_FALSE(ExamLockActive());
    EXPECT_EQ(f.Session.CurrentQuestion, nullptr);
    EXPECT_EQ(f.Run.NodeCount(), 0);
    EXPECT_EQ(Messages(), std::vector<QString>{kCannotOpen});
    EXPECT_FALSE(f.ListView1->isHidden());
}

// The program's own test is read where it is mapped: the whole resource is
// never copied into memory, and the test runs the same.
TEST_F(MainWindow, AMappedTestIsOpenedWithoutReadingItsResource) {
    const std::string path = dir_.File("mapped.bin");
    WriteWholeFile(path, WriteTestStream(MakeTest("Отображение", 1,
                                                  {Group("А", Mains(2)), Group("Б", Mains(1))})));
    int wholeReads = 0;
    TmfEnvironment env;
    env.ProgramFolder = ProgramDir();
    env.ReadResource = [&](const std::string& name) -> std::optional<std::string> {
        if (name != "TEST1")
            return std::nullopt;
        ++wholeReads;
        return ReadWholeFile(path);
    };
    env.ReadResourceHead = [&](const std::string& name, size_t maxBytes) -> std::optional<std::string> {
        if (name != "TEST1")
            return std::nullopt;
        return ReadWholeFile(path).substr(0, maxBytes);
    };
    env.MapResource = [&](const std::string& name) -> std::optional<SharedBytes> {
        if (name != "TEST1")
            return std::nullopt;
        return MapFileBytes(path.c_str(), 0, std::filesystem::file_size(path));
    };
    form_ = std::make_unique<Tmf>(std::move(env));
    Tmf& f = *form_;
    Show(f);
    ASSERT_TRUE(f.Session.TestRunning);
    EXPECT_EQ(wholeReads, 0);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Отображение (Проверочный)"));
    Next();
    Next();
    EXPECT_EQ(SelectedText(), QStringLiteral("№2.1 Вопрос 1"));
    EXPECT_TRUE(Messages().empty());
}

// A large section is read at the start only up to its first question; the
// rest of it comes in behind, and the walk goes on from the question shown
// (which stays asked) with every question of the section counted.
TEST_F(MainWindow, ALargeSectionReadInStepsWalksOnFromItsFirstQuestion) {
    Embed("TEST1", MakeTest("Большой раздел", 1, {Group("А", Mains(70))}));
    Tmf& f = Make();
    OpenFirstItem(f);
    ASSERT_TRUE(f.Session.TestRunning);
    EXPECT_TRUE(f.TestReadPending());
    EXPECT_EQ(f.Session.SelectedQuestions.size(), 1u);
    EXPECT_EQ(SelectedText(), QStringLiteral("№1.1 Вопрос 1"));
    f.ToolButton2Click();
    f.ToolButton2Click();
    EXPECT_EQ(SelectedText(), QStringLiteral("№1.3 Вопрос 3"));
    EXPECT_EQ(DigitText({f.Digit10, f.Digit11, f.Digit12}), QStringLiteral("003"));
    EXPECT_EQ(DigitText({f.Digit7, f.Digit8, f.Digit9}), QStringLiteral("067"));
}

}  // namespace
