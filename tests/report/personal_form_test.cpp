// The report window as the examinee sees it: labels, list, chart, panes, keys.

#include "report/Personal.h"

#include "common/ui/RichView.h"
#include "common/ui/Themed.h"
#include "platform/Messages.h"
#include "platform/Shell.h"
#include "testing/core/SignIn.h"
#include "tests/report/ReportFixture.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QChart>
#include <QImage>
#include <QChartView>
#include <QHeaderView>
#include <QLabel>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

std::string S(const QString& s) {
    return s.toStdString();
}

std::vector<std::string> ListRow(const TPersonalForm& form, int row) {
    std::vector<std::string> t;
    const QTreeWidgetItem* item = form.lv->topLevelItem(row);
    for (int c = 0; c < 8; ++c)
        t.push_back(S(item->text(c)));
    return t;
}

using Texts = std::vector<std::string>;

struct Pie {
    std::string wrongLabel, rightLabel;
    double wrong = -1, right = -1;
};

Pie PieOf(const TPersonalForm& form) {
    Pie p;
    const auto slices = form.Series1->slices();
    if (slices.size() != 2)
        return p;
    p.wrongLabel = S(slices[0]->label());
    p.wrong = slices[0]->value();
    p.rightLabel = S(slices[1]->label());
    p.right = slices[1]->value();
    return p;
}

class ReportWindow : public ::testing::Test {
protected:
    // Shows a window on oneres.bin of the fixture folder, as the testing module does.
    std::unique_ptr<TPersonalForm> Open(const PersonalResultFile& f,
                                        const std::string& layout = {}) {
        SaveResult(dir.File("oneres.bin"), f);
        auto form = std::make_unique<TPersonalForm>();
        form->WorkFolder = dir.Path() + "/";
        form->CaptionFile = layout.empty() ? dir.File("none.cf2") : layout;
        form->show();
        QApplication::processEvents();
        return form;
    }

    void ClickRow(TPersonalForm& form, int row) {
        QTreeWidgetItem* item = form.lv->topLevelItem(row);
        const QRect r = form.lv->visualItemRect(item);
        QTest::mouseClick(form.lv->viewport(), Qt::LeftButton, {}, r.center());
        QApplication::processEvents();
    }

    TempDir dir;
    MessageScript messages;
};

PersonalResultFile FourQuestions() {
    return MakeResult({{"A", 1, 1, 3}, {"A", 0.5, 1, 1}, {"B", 0, 2, 2}, {"A", 2, 2, 4}});
}

TEST_F(ReportWindow, ShowsTheResultOfTheFile) {
    auto form = Open(FourQuestions());
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(S(form->windowTitle()), "Результаты тестирования (персонально)");
    EXPECT_EQ(S(form->Label26->text()),
              "Протокол проведения зачетного тестирования\nНаименование теста: Физика\n"
              " от 14.12.2026 12:07:00 за 12 мин. отвечено на 3 вопр."
              " Уровень контроля знаний: Средний");
    EXPECT_EQ(form->Label26->toolTip(), form->Label26->text());
    EXPECT_EQ(S(form->Label6->text()), "Фамилия, Имя, Отчество:");
    EXPECT_EQ(S(form->Label18->text()), "Иванов Иван Иванович");
    EXPECT_EQ(S(form->Label4->text()), "Справочник №1:");
    EXPECT_EQ(S(form->Label16->text()), "11-А");
    EXPECT_EQ(S(form->Label5->text()), "Справочник №2:");
    EXPECT_EQ(S(form->Label17->text()), "Школа №5");
    EXPECT_EQ(S(form->Label27->text()), "Справочник №3:");
    EXPECT_EQ(S(form->Label28->text()), "Вариант 2");

    ASSERT_EQ(form->lv->columnCount(), 8);
    EXPECT_EQ(S(form->lv->headerItem()->text(1)),
              "Группа вопросов (раздел, тема, дидактическая единица)");
    ASSERT_EQ(form->lv->topLevelItemCount(), 4);
    EXPECT_EQ(ListRow(*form, 0), (Texts{"1", "A", "2", "2", "2.00", "1.50", "75.00%", "3.75"}));
    EXPECT_EQ(ListRow(*form, 1), (Texts{"2", "B", "1", "0", "2.00", "0.00", "0.00%", "0.00"}));
    EXPECT_EQ(ListRow(*form, 2), (Texts{"3", "A", "1", "1", "2.00", "2.00", "100.00%", "5.00"}));
    EXPECT_EQ(ListRow(*form, 3),
              (Texts{"", "Итог за весь тест", "4", "3", "6.00", "3.50", "58.33%", "2.92"}));
    EXPECT_FALSE(form->lv->topLevelItem(3)->icon(0).isNull());

    const Pie pie = PieOf(*form);
    EXPECT_EQ(pie.wrongLabel, "Неправильно");
    EXPECT_DOUBLE_EQ(pie.wrong, 2.5);
    EXPECT_EQ(pie.rightLabel, "Правильно");
    EXPECT_DOUBLE_EQ(pie.right, 3.5);
    EXPECT_EQ(form->Series1->slices()[0]->color(), QColor(0, 0, 255));
    EXPECT_EQ(form->Series1->slices()[1]->color(), QColor(0, 255, 0));
    EXPECT_GT(form->Chart1->height(), 100);

    EXPECT_EQ(S(form->Label11->text()), "1");  // choice
    EXPECT_EQ(S(form->Label12->text()), "1");  // typed answer
    EXPECT_EQ(S(form->Label13->text()), "1");  // matching
    EXPECT_EQ(S(form->Label14->text()), "1");  // ordering

    EXPECT_TRUE(form->GroupBox4->isVisible());
    EXPECT_EQ(S(form->Label20->text()), "2.92");
    EXPECT_EQ(S(form->Label21->text()), "5.83");
    EXPECT_EQ(S(form->Label22->text()), "11.67");
    EXPECT_EQ(S(form->Label25->text()), "58.33");
    EXPECT_EQ(S(form->PercentLabel->text()), "58.33%");
    EXPECT_EQ(S(form->Label23->text()), "Удовлетворительно");
    EXPECT_EQ(form->Label1->palette().color(QPalette::WindowText), QColor(0, 0, 255));

    EXPECT_TRUE(form->Button4->isEnabled());
    EXPECT_EQ(S(form->GroupBox3->title()), "Примечание");
    EXPECT_TRUE(form->Label15->isVisible());
    EXPECT_FALSE(form->ROResult->isVisible());
    // The result pane ends where the grade box begins.
    EXPECT_LE(form->GroupBox3->geometry().right(), form->GroupBox4->x());
}

// Full marks, long section names and large point sums: every number and every
// column caption is shown whole, and the columns still fit the list's width.
TEST_F(ReportWindow, NumbersAndCaptionsAreNotCutShort) {
    auto form = Open(MakeResult(
        {{"Раздел с длинным именем для проверки ширины колонок", 1000, 1000, 3},
         {"B", 512.25, 1000, 1}}));
    QTreeWidget* lv = form->lv;
    const QFontMetrics fm(lv->font());
    for (int c = 2; c < 8; ++c) {
        SCOPED_TRACE(c);
        for (int row = 0; row < lv->topLevelItemCount(); ++row)
            EXPECT_LE(fm.horizontalAdvance(lv->topLevelItem(row)->text(c)) + 6,
                      lv->columnWidth(c));
        EXPECT_LE(lv->header()->sectionSizeHint(c), lv->columnWidth(c));
    }
    int total = 0;
    for (int c = 0; c < 8; ++c)
        total += lv->columnWidth(c);
    EXPECT_LE(total, lv->viewport()->width());
    EXPECT_GE(lv->columnWidth(1), 200);
}

// The section column's caption is shown whole, not cut inside its last word.
TEST_F(ReportWindow, TheSectionColumnCaptionIsShownWhole) {
    auto form = Open(FourQuestions());
    QTreeWidget* lv = form->lv;
    EXPECT_EQ(S(lv->headerItem()->text(1)),
              "Группа вопросов (раздел, тема, дидактическая единица)");
    EXPECT_GE(lv->columnWidth(1), lv->header()->sectionSizeHint(1));
    int total = 0;
    for (int c = 0; c < 8; ++c)
        total += lv->columnWidth(c);
    EXPECT_LE(total, lv->viewport()->width());
}

// An empty slice beside a full one: the pie is one colour, with no outline
// running from the centre across it.
TEST_F(ReportWindow, AnEmptySliceDrawsNoHairline) {
    const struct {
        const char* name;
        double scored;
        QColor colour;
    } cases[] = {{"all right", 2, QColor(0, 255, 0)}, {"all wrong", 0, QColor(0, 0, 255)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = Open(MakeResult({{"A", c.scored, 2}}));
        form->Chart1->resize(380, 260);
        QApplication::processEvents();
        for (QPieSlice* slice : form->Series1->slices()) {
            if (slice->value() == 0) {
                EXPECT_EQ(slice->pen().style(), Qt::NoPen);
            }
        }
        const QImage img = form->Chart1->grab().toImage();
        const QRectF plot = form->Chart1->chart()->plotArea();
        const double radius = std::min(plot.width(), plot.height()) / 2 * form->Series1->pieSize();
        const QPoint centre = plot.center().toPoint();
        // Across the line from the centre straight up, where both slices begin.
        const int y = static_cast<int>(centre.y() - radius / 2);
        for (int x = centre.x() - 4; x <= centre.x() + 4; ++x) {
            const QColor seen = img.pixelColor(x, y);
            EXPECT_LE(std::abs(seen.red() - c.colour.red()) + std::abs(seen.green() - c.colour.green()) +
                          std::abs(seen.blue() - c.colour.blue()),
                      24)
                << "at " << x << "," << y << ": " << seen.name().toStdString();
        }
    }
}

TEST_F(ReportWindow, HalfTiesOfTheGradeWord) {
    PersonalResultFile f = MakeResult({{"A", 2.5, 5}});
    EXPECT_EQ(S(Open(f)->Label23->text()), "Неудовлетворительно");
    f = MakeResult({{"A", 3.5, 5}});
    EXPECT_EQ(S(Open(f)->Label23->text()), "Хорошо");
}

TEST_F(ReportWindow, CaptionsFromTheLayoutAndEmptyValuesClearTheirCaption) {
    RegistrationLayout l;
    l.List1Caption = C("Класс");
    l.List2Caption = C("Школа");
    l.List3Caption = C("Поток");
    WriteRegistrationLayoutFile(dir.File("spr.cf2"), l);
    PersonalResultFile f = FourQuestions();
    f.Directory2.clear();
    f.LevelText = C("Не выбран");
    auto form = Open(f, dir.File("spr.cf2"));
    EXPECT_EQ(S(form->Label4->text()), "Класс:");
    EXPECT_EQ(S(form->Label5->text()), "");
    EXPECT_EQ(S(form->Label17->text()), "");
    EXPECT_EQ(S(form->Label27->text()), "Поток:");
    EXPECT_EQ(S(form->Label26->text()).find("Уровень"), std::string::npos);
}

TEST_F(ReportWindow, MissingOrDamagedFileKeepsTheDesign) {
    for (const bool damaged : {false, true}) {
        MessageScript script;
        if (damaged)
            WriteWholeFile(dir.File("oneres.bin"), FourQuestions().ToBytes().substr(0, 90));
        auto form = std::make_unique<TPersonalForm>();
        form->WorkFolder = dir.Path() + "/";
        form->show();
        QApplication::processEvents();
        ASSERT_EQ(script.Shown().size(), 1u) << damaged;
        EXPECT_EQ(S(script.Shown()[0].text), "Ошибка при открытии файлов базы данных.");
        EXPECT_EQ(form->lv->topLevelItemCount(), 0);
        EXPECT_EQ(S(form->Label20->text()), "0");
        EXPECT_EQ(S(form->PercentLabel->text()), "%");
        EXPECT_EQ(S(form->Label4->text()), "Справочник №1:");
        EXPECT_FALSE(form->ResultStream);
        // Nothing to export: no file is handed on.
        std::vector<ShellRequest> opened;
        auto old = SetShellResponder([&](const ShellRequest& r) {
            opened.push_back(r);
            return true;
        });
        form->ExportProtocol(0, 1, {});
        SetShellResponder(old);
        EXPECT_TRUE(opened.empty());
    }
}

TEST_F(ReportWindow, WithoutGradesTheGradeBoxHidesAndThePaneTakesItsPlace) {
    PersonalResultFile f = FourQuestions();
    f.ExtendedProtocolAllowed = 0;
    f.Trailer.ShowGrades = 0;
    f.Trailer.ShowTestResult = 1;
    f.Trailer.TestComment = Compressed(RichText({"Зачет сдан"}));
    auto form = Open(f);
    EXPECT_FALSE(form->GroupBox4->isVisible());
    EXPECT_FALSE(form->Button4->isEnabled());
    EXPECT_EQ(S(form->GroupBox3->title()), "Результат теста");
    EXPECT_TRUE(form->ROResult->isVisible());
    EXPECT_FALSE(form->Label15->isVisible());
    EXPECT_EQ(S(form->ROResult->PlainText()), "Зачет сдан");
    EXPECT_EQ(form->GroupBox3->geometry().right(), form->Panel6->width() - 8 - 1);
    EXPECT_EQ(S(form->lv->topLevelItem(3)->text(7)), "Зачет сдан");
}

TEST_F(ReportWindow, SelectingRowsShowsTheirPointsAndComments) {
    PersonalResultFile f = FourQuestions();
    f.Trailer.ShowTestResult = 1;
    f.Trailer.ShowSectionResults = 1;
    f.Trailer.TestComment = Compressed(RichText({"Итог по тесту"}));
    f.Trailer.SectionComments = {{C("B"), Compressed(RichText({"Повторите раздел B"}))}};
    auto form = Open(f);
    EXPECT_EQ(S(form->ROResult->PlainText()), "Итог по тесту");

    ClickRow(*form, 1);  // section B: its comment by name
    Pie pie = PieOf(*form);
    EXPECT_DOUBLE_EQ(pie.wrong, 2);
    EXPECT_DOUBLE_EQ(pie.right, 0);
    EXPECT_EQ(S(form->GroupBox3->title()), "Результат по разделу (теме)");
    EXPECT_EQ(S(form->ROResult->PlainText()), "Повторите раздел B");
    EXPECT_TRUE(form->ROResult->isVisible());
    // The pane only shows text: a click in it gives the keyboard back to the list.
    QApplication::setActiveWindow(form.get());
    form->ROResult->setFocus();
    QTest::mouseClick(form->ROResult->viewport(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(form->lv->hasFocus());

    // Section A has no comment: the note shows.
    QTest::keyClick(form->lv, Qt::Key_Up);
    QApplication::processEvents();
    pie = PieOf(*form);
    EXPECT_DOUBLE_EQ(pie.wrong, 0.5);
    EXPECT_DOUBLE_EQ(pie.right, 1.5);
    EXPECT_EQ(S(form->GroupBox3->title()), "Примечание");
    EXPECT_TRUE(form->Label15->isVisible());
    EXPECT_FALSE(form->ROResult->isVisible());

    ClickRow(*form, 3);  // the total row: totals and the test's comment
    pie = PieOf(*form);
    EXPECT_DOUBLE_EQ(pie.wrong, 2.5);
    EXPECT_DOUBLE_EQ(pie.right, 3.5);
    EXPECT_EQ(S(form->GroupBox3->title()), "Результат теста");
    EXPECT_EQ(S(form->ROResult->PlainText()), "Итог по тесту");
}

// The window opens with the keyboard on the section list: the arrows walk
// its rows at once, without a Tab first.
TEST_F(ReportWindow, OpensWithTheSectionListHoldingTheFocus) {
    auto form = Open(FourQuestions());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_EQ(QApplication::focusWidget(), form->lv);
    const int before = form->lv->indexOfTopLevelItem(form->lv->currentItem());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(form->lv->indexOfTopLevelItem(form->lv->currentItem()), before + 1);
}

TEST_F(ReportWindow, WithoutSectionResultsSelectionChangesOnlyThePie) {
    PersonalResultFile f = FourQuestions();
    f.Trailer.ShowTestResult = 1;
    f.Trailer.TestComment = Compressed(RichText({"Итог по тесту"}));
    auto form = Open(f);
    ClickRow(*form, 2);
    const Pie pie = PieOf(*form);
    EXPECT_DOUBLE_EQ(pie.wrong, 0);
    EXPECT_DOUBLE_EQ(pie.right, 2);
    EXPECT_EQ(S(form->GroupBox3->title()), "Результат теста");
    EXPECT_EQ(S(form->ROResult->PlainText()), "Итог по тесту");
}

TEST_F(ReportWindow, CloseButtonEndsTheWindowAndFreesTheFile) {
    auto form = Open(FourQuestions());
    EXPECT_TRUE(form->ResultStream);
    EXPECT_EQ(S(form->Button5->text()), "Закрыть");
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_FALSE(form->ResultStream);
    EXPECT_TRUE(form->GroupResults.empty());
}

}  // namespace
