// The word-processor export: the typed runs, read back from the written document.

#include "report/OdfWord.h"
#include "report/Personal.h"
#include "report/StoredZip.h"
#include "report/WordExport.h"

#include "platform/Messages.h"
#include "platform/Shell.h"
#include "tests/report/OdfRead.h"
#include "tests/report/ExportFixture.h"
#include "tests/report/ReportFixture.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include "common/ui/Themed.h"
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

struct R {
    std::string text;
    int size;
    bool bold;
    std::string color;
    bool operator==(const R&) const = default;
};

std::ostream& operator<<(std::ostream& o, const R& r) {
    return o << "{\"" << r.text << "\", " << r.size << ", " << r.bold << ", " << r.color << "}";
}

std::vector<R> Runs(const std::vector<OdfReadParagraph>& paras, size_t from, size_t to) {
    std::vector<R> out;
    for (size_t i = from; i < to && i < paras.size(); ++i)
        for (const auto& r : paras[i].runs)
            out.push_back({r.text, r.size, r.bold, r.color});
    return out;
}

const std::string kBlack = "#000000", kBlue = "#0000ff", kRed = "#ff0000";

class WordExportTest : public ExportFixture {
protected:
    // The paragraphs of the one document handed to the desktop.
    std::vector<OdfReadParagraph> OpenedDocument() {
        if (opened.size() != 1) {
            ADD_FAILURE() << "documents opened: " << opened.size();
            return {};
        }
        const std::string path = opened.front().path;
        opened.clear();
        EXPECT_EQ(std::filesystem::path(path).extension(), ".odt");
        const auto entries = ReadZip(ReadWholeFile(path));
        EXPECT_EQ(entries.size(), 4u);
        if (entries.size() != 4)
            return {};
        // The package's media type first and stored, as readers look for it.
        EXPECT_EQ(entries[0].name, "mimetype");
        EXPECT_EQ(entries[0].method, 0);
        EXPECT_EQ(entries[0].data, "application/vnd.oasis.opendocument.text");
        EXPECT_EQ(entries[3].name, "META-INF/manifest.xml");
        auto paras = ReadOdfText(entries[1].data);
        EXPECT_TRUE(paras);
        return paras.value_or(std::vector<OdfReadParagraph>{});
    }
};

PersonalResultFile TwoSections() {
    return MakeResult({{"A", 1, 1}, {"A", 0.5, 1}, {"B", 0, 2}});
}

TEST_F(WordExportTest, CtrlWTypesTheGeneralProtocolWithItsColours) {
    auto form = Load(TwoSections());
    QTest::keyClick(form.get(), Qt::Key_W, Qt::ControlModifier);
    const auto p = OpenedDocument();
    ASSERT_EQ(p.size(), 19u);
    EXPECT_TRUE(p[0].runs.empty());  // the typing starts with a paragraph break
    EXPECT_EQ(Runs(p, 1, 8),
              (std::vector<R>{
                  {"Протокол проведения зачетного тестирования", 14, true, kBlack},
                  {"Наименование теста: Физика", 14, true, kBlack},
                  {" от 14.12.2026 12:07:00 за 12 мин. отвечено на 2 вопр. Уровень контроля "
                   "знаний: Средний",
                   14, true, kBlack},
                  {"Фамилия, Имя, Отчество: Иванов Иван Иванович", 14, true, kBlack},
                  {"Справочник №1: 11-А", 14, true, kBlack},
                  {"Справочник №2: Школа №5", 14, true, kBlack},
                  {"Справочник №3: Вариант 2", 14, true, kBlack},
              }));
    EXPECT_TRUE(p[8].runs.empty());
    EXPECT_EQ(Runs(p, 9, 10), (std::vector<R>{{"Данные по разделам (темам):", 14, true, kBlue}}));
    EXPECT_EQ(Runs(p, 10, 16),
              (std::vector<R>{
                  {"№1. ", 14, true, kBlack},
                  {"A ", 14, true, kBlue},
                  {"Количество баллов : 1.50 (75.00%) из 2.00. Итоговая оценка: ", 11, true, kBlack},
                  {"3.75", 14, true, kRed},
                  {"№2. ", 14, true, kBlack},
                  {"B ", 14, true, kBlue},
                  {"Количество баллов : 0.00 (0.00%) из 2.00. Итоговая оценка: ", 11, true, kBlack},
                  {"0.00", 14, true, kRed},
                  {"№. ", 14, true, kBlack},
                  {"Итог за весь тест ", 14, true, kBlue},
                  {"Количество баллов : 1.50 (37.50%) из 4.00. Итоговая оценка: ", 11, true, kBlack},
                  {"1.88", 14, true, kRed},
              }));
    EXPECT_TRUE(p[16].runs.empty());
    EXPECT_EQ(Runs(p, 17, 19),
              (std::vector<R>{
                  {"Итоговая оценка по всем разделам(темам): ", 14, true, kBlack},
                  {"Неудовлетворительно", 14, true, kRed},
                  {"Итоговое количество баллов : 1.5 (37.50%) из 4. Итоговая оценка: ", 11, true,
                   kBlack},
                  {"1.88", 11, true, kRed},
              }));
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(WordExportTest, WithoutGradesNoGradeIsTypedAndCommentsArePlainText) {
    PersonalResultFile f = TwoSections();
    f.Trailer.ShowGrades = 0;
    f.Trailer.ShowTestResult = 1;
    f.Trailer.ShowSectionResults = 1;
    f.Trailer.TestComment = Compressed(RichText({"Тест сдан", "молодец"}));
    // Only section B has a comment: A types none.
    f.Trailer.SectionComments = {{C("B"), Compressed(RichText({"Повторите B"}))}};
    auto form = Load(f);
    form->Button2Click();
    const auto p = OpenedDocument();
    std::vector<std::string> texts;
    for (const auto& para : p)
        texts.push_back(para.Text());
    const std::vector<std::string> tail(texts.begin() + 10, texts.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "№1. A ",
                        "Количество баллов : 1.50 (75.00%) из 2.00",
                        "№2. B ",
                        "Количество баллов : 0.00 (0.00%) из 2.00",
                        "Повторите B",
                        "№. Итог за весь тест ",
                        "Количество баллов : 1.50 (37.50%) из 4.00",
                        "Итоговое количество баллов : 1.5 (37.50%) из 4",
                        "",
                        "Результат теста : ",
                        "Тест сдан",
                        "молодец",
                    }));
    EXPECT_EQ(Runs(p, 19, 20), (std::vector<R>{{"Результат теста : ", 14, false, kRed}}));
    EXPECT_EQ(Runs(p, 20, 21), (std::vector<R>{{"Тест сдан", 14, true, kBlack}}));
}

TEST_F(WordExportTest, ThePaneTextIsWhatTheSelectedRowShows) {
    PersonalResultFile f = TwoSections();
    f.Trailer.ShowTestResult = 1;
    f.Trailer.ShowSectionResults = 1;
    f.Trailer.TestComment = Compressed(RichText({"Тест сдан"}));
    f.Trailer.SectionComments = {{C("B"), Compressed(RichText({"Повторите B"}))}};
    auto form = Load(f);
    form->lv->setCurrentItem(form->lv->topLevelItem(1));
    form->lvClick();
    form->Button2Click();
    const auto p = OpenedDocument();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.back().Text(), "Повторите B");
}

TEST_F(WordExportTest, NoWordProcessorKeepsTheDocumentAndNamesItsFile) {
    accept = false;
    auto form = Load(TwoSections());
    form->Action3Execute();
    ASSERT_EQ(opened.size(), 1u);
    const std::string path = opened[0].path;
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text.toStdString(),
              "Невозможно запустить приложение\nДокумент сохранен в файле:\n" + path);
    EXPECT_EQ(messages.Shown()[0].icon, QMessageBox::Critical);
    // The file named is the whole protocol, for the user to open.
    const auto p = OpenedDocument();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p[1].Text(), "Протокол проведения зачетного тестирования");
}

TEST(OdfWord, TypingGoesIntoTheLastAddedDocument) {
    std::vector<std::string> packages;
    TOdfWordApplication word(
        [&](const std::string& package) {
            packages.push_back(package);
            return "doc" + std::to_string(packages.size());
        },
        [](const std::string&) { return true; });
    EXPECT_THROW(word.Selection().TypeText("x"), WordAutomationError);
    word.Documents().Add();
    word.Selection().TypeText("first");
    word.Documents().Add();
    word.Selection().Font().Underline(1);
    word.Selection().TypeText(C("a  b\tc\r\nd\re\nf"));
    ASSERT_EQ(word.Docs().size(), 2u);
    EXPECT_EQ(word.Docs()[0].paragraphs.size(), 1u);
    const auto& doc = word.Docs()[1];
    ASSERT_EQ(doc.paragraphs.size(), 4u);
    EXPECT_EQ(doc.paragraphs[0].runs[0].text, "a  b\tc");
    EXPECT_TRUE(doc.paragraphs[0].runs[0].format.underline);
    EXPECT_EQ(doc.paragraphs[3].runs[0].text, "f");

    // Not visible: nothing is written or opened.
    EXPECT_TRUE(word.Publish());
    EXPECT_TRUE(packages.empty());
}

TEST(OdfWord, BlanksTabsAndMarkupSurviveTheDocument) {
    OdfTextDocument doc;
    OdfRunFormat f;
    f.underline = true;
    f.color = 0xFF0000;
    doc.paragraphs[0].runs = {{"  <a & b>  \"c\"\t d ", f}};
    doc.paragraphs.push_back({});
    const auto paras = ReadOdfText(OdfContentXml(doc));
    ASSERT_TRUE(paras);
    ASSERT_EQ(paras->size(), 2u);
    ASSERT_EQ((*paras)[0].runs.size(), 1u);
    const OdfReadRun& r = (*paras)[0].runs[0];
    EXPECT_EQ(r.text, "  <a & b>  \"c\"\t d ");
    EXPECT_TRUE(r.underline);
    EXPECT_EQ(r.color, "#0000ff");  // BGR 0xFF0000 is blue
    EXPECT_EQ(r.size, 12);
}

TEST(StoredZipTest, EntriesComeBackInOrderWithTheirBytes) {
    std::string binary;
    for (int i = 0; i < 256; ++i)
        binary += static_cast<char>(i);
    const auto entries = ReadZip(StoredZip({{"mimetype", "x"}, {"a/b.bin", binary}, {"e", ""}}));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "mimetype");
    EXPECT_EQ(entries[1].name, "a/b.bin");
    EXPECT_EQ(entries[1].data, binary);
    EXPECT_EQ(entries[1].method, 0);
    EXPECT_EQ(entries[2].data, "");
}

}  // namespace
