// The general and extended protocols, read back through the rich-text reader.

#include "report/Personal.h"
#include "report/Protocol.h"

#include "common/RtfWriter.h"
#include "common/ui/RichView.h"
#include "common/ui/Themed.h"
#include "platform/Messages.h"
#include "platform/Shell.h"
#include "platform/TempFiles.h"
#include "testing/core/SignIn.h"
#include "tests/report/ExportFixture.h"
#include "tests/report/ReportFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

using Lines = std::vector<std::string>;

// Temp files of the exports go to the fixture's folder; opened documents are
// recorded instead of started.
class ProtocolExport : public ExportFixture {
protected:
    // The one document handed to the desktop since the last call.
    std::string OpenedDocument() {
        if (opened.size() != 1) {
            ADD_FAILURE() << "documents opened: " << opened.size();
            return {};
        }
        const ShellRequest r = opened.front();
        opened.clear();
        EXPECT_EQ(r.kind, ShellRequest::Document);
        EXPECT_EQ(std::filesystem::path(r.path).parent_path(), dir.Path());
        EXPECT_EQ(std::filesystem::path(r.path).extension(), ".doc");
        return ReadWholeFile(r.path);
    }
};

PersonalResultFile FourQuestions() {
    return MakeResult({{"A", 1, 1, 3, "Сколько будет 2+2?", "4", 125},
                       {"A", 0.5, 1, 1, "", "пять", 59},
                       {"B", 0, 2, 2, "Сопоставьте", "a - b", 60},
                       {"A", 2, 2, 4, "Упорядочите", "1\r\n2", 3}});
}

Lines Head(int answered) {
    return {
    "Протокол проведения зачетного тестирования",
    "Наименование теста: Физика",
    " от 14.12.2026 12:07:00 за 12 мин. отвечено на " + std::to_string(answered) +
        " вопр. Уровень контроля знаний: Средний",
    "",
    "Фамилия, Имя, Отчество: Иванов Иван Иванович",
    "Справочник №1: 11-А",
    "Справочник №2: Школа №5",
    "Справочник №3: Вариант 2",
    "",
    "Данные по разделам (темам):",
    "",
    };
}

const Lines kHead = Head(3);

Lines Join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

const Lines kGeneralRows = {
    "№1. A",
    " Количество баллов : 1.50 (75.00%) из 2.00. Итоговая оценка: 3.75",
    "",
    "№2. B",
    " Количество баллов : 0.00 (0.00%) из 2.00. Итоговая оценка: 0.00",
    "",
    "№3. A",
    " Количество баллов : 2.00 (100.00%) из 2.00. Итоговая оценка: 5.00",
    "",
    "№. Итог за весь тест",
    " Количество баллов : 3.50 (58.33%) из 6.00. Итоговая оценка: 2.92",
    "",
    "",
    "Итоговая оценка по всем разделам(темам): Удовлетворительно",
    // The test's total once, not added to the section sums again.
    "Итоговое количество баллов : 3.5 (58.33%) из 6. Итоговая оценка: 2.92",
};

TEST_F(ProtocolExport, GeneralProtocolGoesToATempDocFileThatIsOpened) {
    auto form = Load(FourQuestions());
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    const std::string rtf = OpenedDocument();
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_EQ(rtf.back(), '}');
    EXPECT_EQ(SplitLines(PlainLines(rtf)), Join({kHead, kGeneralRows}));

    // Formatting: the title bold 12, a row's points plain 11, Times New Roman.
    const auto paras = Paragraphs(ReadRtf(rtf));
    ASSERT_GT(paras.size(), 12u);
    EXPECT_TRUE(paras[0].format.bold);
    EXPECT_EQ(paras[0].format.halfPoints, 24);
    EXPECT_EQ(paras[0].format.font, "Times New Roman");
    EXPECT_TRUE(paras[4].format.bold);  // name line
    EXPECT_EQ(paras[4].format.halfPoints, 22);
    EXPECT_FALSE(paras[9].format.bold);  // "Данные по разделам"
    EXPECT_EQ(paras[9].format.halfPoints, 24);
    EXPECT_FALSE(paras[12].format.bold);  // points of row 1
    EXPECT_EQ(paras[12].format.halfPoints, 22);
}

TEST_F(ProtocolExport, ShortLayoutCaptionsAreLeftOutOfTheHead) {
    PersonalResultFile f = FourQuestions();
    f.Directory2.clear();  // clears its caption
    SaveResult(dir.File("oneres.bin"), f);
    RegistrationLayout layout;
    layout.List1Caption = C("Справочник №1");
    layout.List2Caption = C("Справочник №2");
    layout.List3Caption.clear();  // an empty caption: left out as well
    WriteRegistrationLayoutFile(dir.File("spr.cf2"), layout);
    TPersonalForm form;
    form.WorkFolder = dir.Path() + "/";
    form.CaptionFile = dir.File("spr.cf2");
    form.LoadPersonalResult(0);
    form.ExportProtocol(0, 1, {});
    const Lines lines = SplitLines(PlainLines(OpenedDocument()));
    ASSERT_GT(lines.size(), 7u);
    EXPECT_EQ(lines[5], "Справочник №1: 11-А");
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "Данные по разделам (темам):");
}

TEST(ProtocolPieces, HeadListsReferenceRowsWithCaptionsLongerThanOneCharacter) {
    const struct {
        std::string caption;
        bool listed;
    } cases[] = {{"", false}, {"X", false}, {"X:", true}, {C("Класс:"), true}};
    for (const auto& c : cases) {
        ProtocolView view;
        view.RefCaption = {c.caption, "", ""};
        view.RefValue = {C("11-А"), "", ""};
        TProtocolWriter w(view);
        w.WriteProtocolHead();
        const std::string text = PlainLines(w.Output() + "}");
        EXPECT_EQ(text.find("11-А") != std::string::npos, c.listed) << c.caption;
    }
}

// The exports work from the result the window loaded, read once: not from the
// texts of its labels, and not from the file again.
TEST_F(ProtocolExport, TheExportsWorkFromTheLoadedResult) {
    // A section name with a byte that has no character: the list cannot show it,
    // the protocol still finds the section's comment by it.
    const std::string odd = "A\x98";
    PersonalResultFile f = MakeResult({{"A", 1, 1}, {"B", 0, 1}});
    f.Entries[0].GroupName = odd;
    f.Trailer.ShowGrades = 0;
    f.Trailer.ShowSectionResults = 1;
    f.Trailer.SectionComments = {{odd, Compressed(RichText({"Повторите первый раздел"}))}};
    auto form = Load(f);

    // The file changes on disk after the load (rewritten in place).
    {
        std::ofstream rewrite(dir.File("oneres.bin"), std::ios::binary | std::ios::trunc);
        const std::string other = [&] {
            SaveResult(dir.File("other.bin"), MakeResult({{"Другой раздел", 2, 2}}));
            return ReadWholeFile(dir.File("other.bin"));
        }();
        rewrite.write(other.data(), static_cast<std::streamsize>(other.size()));
    }

    form->ExportProtocol(1, 1, {});
    const std::string text = PlainLines(OpenedDocument());
    EXPECT_NE(text.find("Повторите первый раздел"), std::string::npos) << text;
    EXPECT_NE(text.find("Раздел (тема): B"), std::string::npos) << text;
    EXPECT_EQ(text.find("Другой раздел"), std::string::npos) << text;

    // Selecting the row shows its comment in the pane by the same name.
    form->lv->setCurrentItem(form->lv->topLevelItem(0));
    form->lvClick();
    EXPECT_EQ(form->ROResult->PlainText().trimmed().toStdString(), "Повторите первый раздел");
}

TEST_F(ProtocolExport, ExtendedProtocolAnalysesEveryQuestion) {
    auto form = Load(FourQuestions());
    QTest::keyClick(form.get(), Qt::Key_F6);
    const Lines analysis = {
        "Анализ ответов:",
        "Раздел (тема): A",
        "Вопрос № 1",
        "Сколько будет 2+2?",
        "Ответ правильный (набрано баллов: 1.00; время ответа: 2 мин. 5 сек.).",
        "4",
        "Вопрос № 2",
        "Вопрос не найден.",
        // Half the points: wrong here, though the list counts it as correct.
        "Ответ неправильный (набрано баллов: 0.50 из 1.00; время ответа: 0 мин. 59 сек.).",
        "пять",
        "Раздел (тема): B",
        "Вопрос № 3",
        "Сопоставьте",
        "Ответ неправильный (набрано баллов: 0.00 из 2.00; время ответа: 1 мин. 0 сек.).",
        "a - b",
        "Раздел (тема): A",
        "Вопрос № 4",
        "Упорядочите",
        "Ответ правильный (набрано баллов: 2.00; время ответа: 0 мин. 3 сек.).",
        "1",
        "2",
    };
    EXPECT_EQ(SplitLines(PlainLines(OpenedDocument())), Join({kHead, kGeneralRows, analysis}));
}

TEST_F(ProtocolExport, OnlyWrongAnswersKeepsTitlesAndDropsRightQuestions) {
    auto form = Load(FourQuestions());
    form->Box->setChecked(true);
    EXPECT_EQ(form->Box->text().toStdString(), "Только неверные ответы");
    QTest::mouseClick(form->Button4, Qt::LeftButton);
    const Lines wrongOnly = {
        "Анализ ответов:",
        "Раздел (тема): A",
        "Вопрос № 2",
        "Вопрос не найден.",
        "Ответ неправильный (набрано баллов: 0.50 из 1.00; время ответа: 0 мин. 59 сек.).",
        "пять",
        "Раздел (тема): B",
        "Вопрос № 3",
        "Сопоставьте",
        "Ответ неправильный (набрано баллов: 0.00 из 2.00; время ответа: 1 мин. 0 сек.).",
        "a - b",
        "Раздел (тема): A",
    };
    EXPECT_EQ(SplitLines(PlainLines(OpenedDocument())), Join({kHead, kGeneralRows, wrongOnly}));

    // Every answer right: the titles stay, no question is listed.
    auto all = Load(MakeResult({{"A", 1, 1}, {"B", 2, 2}}));
    all->Box->setChecked(true);
    all->ExportProtocol(1, 1, {});
    const Lines right = SplitLines(PlainLines(OpenedDocument()));
    const Lines end(right.end() - 3, right.end());
    EXPECT_EQ(end, (Lines{"Анализ ответов:", "Раздел (тема): A", "Раздел (тема): B"}));
}

TEST_F(ProtocolExport, SectionResultsSpliceEachRowsCommentAndTheTestComment) {
    PersonalResultFile f = MakeResult({{"A", 1, 1}, {"B", 0, 1}});
    f.Trailer.ShowGrades = 0;
    f.Trailer.ShowTestResult = 1;
    f.Trailer.ShowSectionResults = 1;
    f.Trailer.TestComment = Compressed(RichText({"Тест сдан"}));
    f.Trailer.SectionComments = {{C("B"), Compressed(RichText({"Повторите B"}))}};
    auto form = Load(f);
    form->ExportProtocol(0, 1, {});
    const Lines body = Head(1);
    const Lines lines = SplitLines(PlainLines(OpenedDocument()));
    EXPECT_EQ(lines, Join({body,
                           {
                               "№1. A",
                               " Количество баллов : 1.00 (100.00%) из 1.00",
                               "№2. B",
                               " Количество баллов : 0.00 (0.00%) из 1.00",
                               "Повторите B",
                               "№. Итог за весь тест",
                               " Количество баллов : 1.00 (50.00%) из 2.00",
                               "",
                               "Итоговое количество баллов : 1 (50.00%) из 2",
                               "Результат теста:",
                               "Тест сдан",
                           }}));
}

TEST_F(ProtocolExport, GetRtfPathWritesTheExtendedProtocolAndClosesTheFile) {
    SaveResult(dir.File("elsewhere.bin"), FourQuestions());
    TPersonalForm form;
    form.ResultFile = dir.File("elsewhere.bin");
    form.LoadPersonalResult(1);
    form.ExportProtocol(1, 0, dir.File("out.rtf"));
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(form.ResultStream);
    const Lines lines = SplitLines(PlainLines(ReadWholeFile(dir.File("out.rtf"))));
    ASSERT_GT(lines.size(), 30u);
    EXPECT_EQ(lines.back(), "2");

    // The general protocol always goes to a temp file, whatever path is given.
    SaveResult(dir.File("oneres.bin"), FourQuestions());
    TPersonalForm general;
    general.WorkFolder = dir.Path() + "/";
    general.LoadPersonalResult(0);
    general.ExportProtocol(0, 0, dir.File("general.rtf"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("general.rtf")));
    EXPECT_FALSE(OpenedDocument().empty());
}

TEST_F(ProtocolExport, WithoutAnApplicationForTheFileTheUserLearnsWhereItIs) {
    accept = false;  // no application opens ".doc" files
    // The report runs inside the testing module, whose title names its boxes.
    struct HostTitle {
        const QString before = QApplication::applicationName();
        HostTitle() { QApplication::setApplicationName(QStringLiteral("Тестирование")); }
        ~HostTitle() { QApplication::setApplicationName(before); }
    } host;
    auto form = Load(FourQuestions());
    for (const int extended : {0, 1}) {
        form->ExportProtocol(extended, 1, {});
        ASSERT_EQ(opened.size(), 1u) << extended;
        const std::string path = opened[0].path;
        opened.clear();
        ASSERT_EQ(messages.Shown().size(), static_cast<size_t>(extended + 1));
        const MessageRequest m = messages.Shown().back();
        EXPECT_EQ(m.text.toStdString(),
                  "Не удалось запустить приложение для просмотра протокола.\n"
                  "Протокол сохранен в файле:\n" + path);
        EXPECT_EQ(m.icon, QMessageBox::Warning);
        EXPECT_EQ(m.caption, QStringLiteral("Тестирование"));
        // The file stays for the user to open.
        EXPECT_NE(PlainLines(ReadWholeFile(path)).find("Данные по разделам (темам):"),
                  std::string::npos);
    }
}

TEST_F(ProtocolExport, AnUnwritablePathLeavesNothingAndOpensNothing) {
    auto form = Load(FourQuestions());
    form->ExportProtocol(1, 0, dir.File("no/such/folder/out.rtf"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("no")));
    EXPECT_TRUE(opened.empty());
}

TEST_F(ProtocolExport, KeysExportTheProtocolsEvenWithTheExtendedButtonOff) {
    PersonalResultFile f = FourQuestions();
    f.ExtendedProtocolAllowed = 0;
    auto form = Load(f);
    ASSERT_FALSE(form->Button4->isEnabled());
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        std::string extension;
        bool extended;
    } cases[] = {
        {Qt::Key_F5, Qt::NoModifier, ".doc", false},
        {Qt::Key_F6, Qt::NoModifier, ".doc", true},
        {Qt::Key_W, Qt::ControlModifier, ".odt", false},
    };
    for (const auto& c : cases) {
        QTest::keyClick(form.get(), c.key, c.mods);
        ASSERT_EQ(opened.size(), 1u) << c.key;
        const std::string path = opened.front().path;
        opened.clear();
        EXPECT_EQ(std::filesystem::path(path).extension(), c.extension) << c.key;
        if (c.extension == ".doc") {
            EXPECT_EQ(PlainLines(ReadWholeFile(path)).find("Анализ ответов:") != std::string::npos,
                      c.extended)
                << c.key;
        }
    }
}

TEST_F(ProtocolExport, EveryDocumentIsTheOwnersAloneWhateverTheUmask) {
    // The temp folder is shared with other users, as /tmp is.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 01777), 0);
    const mode_t oldMask = ::umask(0);
    auto form = Load(FourQuestions());
    std::vector<std::string> written;
    for (const auto& [key, mods] : {std::pair{Qt::Key_F5, Qt::KeyboardModifiers(Qt::NoModifier)},
                                    std::pair{Qt::Key_F6, Qt::KeyboardModifiers(Qt::NoModifier)},
                                    std::pair{Qt::Key_W, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        QTest::keyClick(form.get(), key, mods);
        ASSERT_EQ(opened.size(), 1u) << key;
        written.push_back(opened.front().path);
        opened.clear();
    }
    SaveResult(dir.File("elsewhere.bin"), FourQuestions());
    TPersonalForm library;
    library.ResultFile = dir.File("elsewhere.bin");
    library.LoadPersonalResult(1);
    library.ExportProtocol(1, 0, dir.File("out.rtf"));
    written.push_back(dir.File("out.rtf"));
    ::umask(oldMask);
    for (const std::string& path : written) {
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << path;
    }
}

TEST_F(ProtocolExport, HelpOpensTheHelpFileBesideTheProgramWhenThereIsOne) {
    auto form = Load(FourQuestions());
    const std::string help = ProgramFolder() + "vorlend.chm";
    std::filesystem::remove(help);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_TRUE(opened.empty());
    WriteWholeFile(help, "help");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    std::filesystem::remove(help);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].path, help);
}

TEST(ProtocolPieces, AnswerTime) {
    const std::pair<int, const char*> cases[] = {
        {125, "2 мин. 5 сек."}, {0, "0 мин. 0 сек."}, {59, "0 мин. 59 сек."}, {3600, "60 мин. 0 сек."}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(U(AnswerTimeText(seconds)), text) << seconds;
}

TEST(ProtocolPieces, TotalsSumTheSectionCellsOnly) {
    std::vector<ReportRow> rows = {
        {"1", {"A", "1", "1", "0.33", "0.33"}},
        {"2", {"B", "1", "1", "0.67", "0.67"}},
        {"", {"Итог", "2", "2", "1.00", "1.00"}},
    };
    ProtocolTotals t = SumSectionRows(rows);
    EXPECT_EQ(t.ScoredText, "1");
    EXPECT_EQ(t.MaxText, "1");
    EXPECT_EQ(t.PercentText, "100.00");
    rows = {{"1", {"A", "1", "0", "0.00", "0.00", "", ""}}, {"", {"Итог"}}};
    t = SumSectionRows(rows);
    EXPECT_EQ(t.MaxText, "0");
    EXPECT_EQ(t.PercentText, "");
}

TEST(ProtocolPieces, QuestionBlockThatDoesNotDecompressIsLeftOut) {
    ProtocolView view;
    TProtocolWriter w(view);
    w.WriteQuestionBlock("not bzip2", 7);
    EXPECT_EQ(w.Output(), "");
    w.WriteQuestionBlock(Compressed(RichText({"Вопрос"})), 7);
    EXPECT_EQ(w.Output().rfind("\\viewkind4\\uc1\\pard\\ql\\f0\\fs24\\'c2\\'ee\\'ef\\'f0\\'ee\\'f1 "
                               "\\'b9 7\\b0\\f1\\fs16\\par ",
                               0),
              0u);
}

// A damaged result file can carry thousands of question bodies that do not
// read: the protocol leaves each out and says so in one line with their count.
TEST(ProtocolPieces, QuestionsLeftOutAreLoggedOnceWithTheirCount) {
    const size_t questions = 2000;
    PersonalResultFile f = MakeResult(std::vector<Q>(questions, Q{"A", 1, 1}));
    for (ResultFileEntry& e : f.Entries)
        e.Body = "not bzip2";
    ProtocolView view;
    TProtocolWriter w(view);
    ScopedLogCapture log;
    w.Extended(f);
    const Lines lines = log.From("TProtocolWriter::WriteQuestionBlock");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(std::to_string(questions) + " times"), std::string::npos) << lines[0];
}

}  // namespace
