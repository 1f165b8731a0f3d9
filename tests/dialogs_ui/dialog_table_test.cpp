// Every dialog of the three programs, by keyboard and at its own size: Return
// in any of its fields runs its accepting button and no other, Return on a
// focused button presses that button, Tab walks on from every field, Esc
// cancels, password fields show stars; every caption, check box, column
// header and filled cell shows its whole text with the fonts the package
// installs.

#include "common/HandOff.h"
#include "common/ui/RichView.h"
#include "platform/DialogRules.h"
#include "platform/Messages.h"
#include "report/Personal.h"
#include "testing/core/RemoteTree.h"
#include "testing/core/ServerList.h"
#include "testing/core/SignIn.h"
#include "testing/ui/About3.h"
#include "testing/ui/Access.h"
#include "testing/ui/CheckWindows.h"
#include "testing/ui/CloseTest.h"
#include "testing/ui/EditServer.h"
#include "testing/ui/FIO.h"
#include "testing/ui/LoadTest.h"
#include "testing/ui/Options.h"
#include "testing/ui/Select.h"
#include "testing/ui/TestProp.h"
#include "textbook/ui/NewBookMarkUnit.h"
#include "tests/report/ReportFixture.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Builds each dialog of the programs, filled as its program fills it, then shows and activates it
// and drives it with simulated keys to check defaults, focus, Escape, password echo, clipped text
// and fixed size. Every DialogCase writes the files it needs into its own temporary Folder and
// returns a Made, which holds the dialog, the button Return must press and an optional first
// action. The DialogTable fixture makes and shows that dialog before each case and hides it
// afterwards. The cases walk every tab page with ForEachPage, find fields through the focus chain,
// and watch clicks and dialog ends through Outcomes, which cuts each button's own work off first.
std::string S(const QString& s) { return s.toStdString(); }

std::string Describe(const QWidget* w) {
    // Uses the object name when there is one and the class name otherwise, and adds the quoted
    // text of buttons and labels. Every failure message points to a control by this string.
    std::string name = w->objectName().isEmpty() ? w->metaObject()->className()
                                                 : S(w->objectName());
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        name += " \"" + S(b->text()) + "\"";
    if (const auto* l = qobject_cast<const QLabel*>(w))
        name += " \"" + S(l->text()) + "\"";
    return name;
}

// A dialog as its program fills it before showing it, and the button that
// accepts it (none for a window that only shows something).
struct Made {
    // Owns the dialog. When the fixture is torn down, the dialog is destroyed along with it.
    std::unique_ptr<QDialog> dialog;
    // Null means Return must press nothing, and the dialog must then have no default button at
    // all.
    QPushButton* accepting = nullptr;
    // What a person does first once it is shown.
    std::function<void()> shown = {};
};

// What the cases fill their dialogs from.
struct Folder {
    TempDir dir;
    // The trailing slash lets callers append bare file names.
    std::string Path() const { return dir.Path() + "/"; }
};

struct DialogCase {
    const char* name;
    // Receives the case's folder, so the files a form is given can be written there before the
    // form is built.
    std::function<Made(Folder&)> make;
};
// gtest calls this to print the parameter, so only the case's name is printed.
void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

// ---- The windows, filled -----------------------------------------------------

Made SignIn(Folder& folder) {
    RegistrationLayout all;
    all.List1Caption = Cp("Факультет");
    all.List2Caption = Cp("Группа");
    all.CodeCaption = Cp("Код доступа");
    all.List3Caption = Cp("Вариант");
    // Every optional part of the form is switched on, so each list, the code field and the level
    // choice become fields that the table visits.
    all.List1Shown = all.List2Shown = all.CodeShown = all.List3Shown = all.LevelShown = 1;
    all.Levels = {Cp("Базовый"), Cp("Повышенный")};
    // The layout file is written before the form is created and handed the folder.
    WriteRegistrationLayoutFile(folder.Path() + handoff::kRegistrationLayoutFile, all);
    auto form = std::make_unique<TFIOForm>();
    form->SetProgramFolder(folder.Path());
    QPushButton* ok = form->Button1;
    return {std::move(form), ok};
}

Made Chooser(Folder&) {
    auto form = std::make_unique<TSelectForm>();
    form->setWindowTitle(QStringLiteral("Фамилия, Имя, Отчество:"));
    form->SetColumnCaptions(QStringLiteral("№"), QStringLiteral("Фамилия, Имя, Отчество"));
    // Two rows give the list's columns real cell text for the clipping check.
    form->AddRow(QStringLiteral("Иванов Иван Иванович"), 0, {});
    form->AddRow(QStringLiteral("Петрова Мария Сергеевна"), 0, {});
    QPushButton* ok = form->Button1;
    return {std::move(form), ok};
}

Made Login(Folder& folder) {
    auto form = std::make_unique<TAccess>();
    form->SetProgramFolder(folder.Path());
    QPushButton* ok = form->Button1;
    return {std::move(form), ok};
}

void WriteServers(Folder& folder) {
    // Two records, so the settings window and the server editor have a list to show and edit.
    WriteServerList(folder.Path() + kServerListFile,
                    {{Cp("Сервер кафедры"), "192.168.100.200", "", "37001", "10"},
                     {Cp("Учебный"), "...", "quorvel-test", "8080", "01"}});
}

Made Settings(Folder& folder) {
    WriteServers(folder);
    auto form = std::make_unique<TOptions>();
    form->SetProgramFolder(folder.Path());
    QPushButton* ok = form->btnOK;
    return {std::move(form), ok};
}

Made ServerEditor(Folder& folder) {
    WriteServers(folder);
    auto form = std::make_unique<TEditServerForm>();
    form->SetProgramFolder(folder.Path());
    const std::vector<ServerRecord> servers = ReadServerList(folder.Path() + kServerListFile);
    // Edits the first record read back from the file. If the file could not be written, at(0)
    // throws and the case fails at this point.
    form->PrepareEdit(1, servers.at(0));
    QPushButton* ok = form->Button1;
    return {std::move(form), ok};
}

Made RemoteChooser(Folder& folder) {
    // A leaf for one test, built with the fields the chooser shows for a test.
    TLeaf test;
    test.Kind = 0;
    test.ItemType = kRemoteItemTest;
    test.Title = Cp("Зачетный тест по физике");
    test.FullName = Cp("Физика: механика и молекулярная физика");
    test.QuestionCount = 120;
    test.TotalMinutes = 45;
    test.SizeBytes = 150000;
    // Section names are separated by CR LF and pair with the counts line. For example, 60 + 60 =
    // 120, which matches QuestionCount.
    test.SectionNames = Cp("Механика\r\nМолекулярная физика");
    test.SectionQuestionCounts = "60\r\n60";
    TLeaf group;
    group.Kind = 1;
    // The tree text holds two levels, and the node block holds the group first and the test
    // second.
    const std::string text = WriteTreeText({{0, Cp("Кафедра физики")}, {1, Cp("зачет")}});
    auto form = std::make_unique<TLoadTestForm>(folder.Path());
    form->LoadTree(std::make_shared<const RemoteTree>(
        ReadTreeFile(WriteTreeFile(text, WriteNodeBlock({group, test})))));
    form->setWindowTitle(QStringLiteral("Выберите тест или учебник"));
    QPushButton* open = form->BitBtn1;
    // The raw pointer is taken before the form is moved into Made. The unique_ptr keeps the same
    // object alive, so the lambda can still use it after the move.
    TLoadTestForm* chooser = form.get();
    // The test chosen, as a person leaves it before pressing Return.
    return {std::move(form), open, [chooser] {
                chooser->tv->expandAll();
                // Selects node 1, the test leaf, so the open button has a test to act on when
                // Return is pressed.
                chooser->tv->setCurrentItem(chooser->NodeAt(1));
            }};
}

Made TestProperties(Folder&) {
    auto form = std::make_unique<TTestPropForm>();
    form->Label1->setText(QStringLiteral("Зачетный тест по физике"));
    form->Label2->setText(QStringLiteral("Зачетный тест"));
    form->Label4->setText(QStringLiteral("/home/user/tests/physics.lts"));
    form->Label6->setText(QStringLiteral("146 кбайт"));
    // The close button is the accepting one. TestProp's own test also expects Return to reject
    // this window.
    QPushButton* close = form->Button1;
    return {std::move(form), close};
}

Made Document(Folder&) {
    auto form = std::make_unique<TAbout3Form>();
    form->setWindowTitle(QStringLiteral("Область применения"));
    form->RO->setPlainText(QStringLiteral("Область применения программы."));
    QPushButton* cancel = form->Button1;
    return {std::move(form), cancel};
}

Made FinishQuestion(Folder&) {
    auto form = std::make_unique<TCloseTestForm>();
    form->Label2->setText(QStringLiteral("Вопросы теста закончились.\nЗавершить тестирование?"));
    // Button2 is the button the table expects Return to press in this window.
    QPushButton* no = form->Button2;
    return {std::move(form), no};
}

// One maker serves both verdict window classes, which share SetVerdict and Button1.
template <class Window>
Made Verdict(Folder&) {
    auto form = std::make_unique<Window>();
    form->SetVerdict(QStringLiteral("Неправильно!"), kVerdictWrong, true);
    QPushButton* yes = form->Button1;
    return {std::move(form), yes};
}

Made Bookmark(Folder&) {
    auto form = std::make_unique<TNewBookMarkForm>();
    form->setWindowTitle(QStringLiteral("Добавить закладку на страницу Введение"));
    QPushButton* ok = form->Button1;
    return {std::move(form), ok};
}

Made Report(Folder& folder) {
    // The result file is written before the form exists. Its four rows span three sections, and
    // one section appears twice.
    SaveResult(folder.Path() + "oneres.bin",
               MakeResult({{"Механика", 1, 1, 3}, {"Механика", 0.5, 1, 1},
                           {"Молекулярная физика", 0, 2, 2}, {"Оптика", 100, 100, 4}}));
    auto form = std::make_unique<TPersonalForm>();
    form->WorkFolder = folder.Path();
    // Points at a caption file that is never written in the folder.
    form->CaptionFile = folder.Path() + "none.cf2";
    // The report has no accepting button, so every field must leave Return unused.
    return {std::move(form), nullptr};
}

// The case names are compared as strings in DialogBoxesAreOfAFixedSize, so renaming a case changes
// which windows must be sizeable.
const DialogCase kDialogs[] = {
    {"Регистрация", SignIn},
    {"Выбор значения справочника", Chooser},
    {"Доступ", Login},
    {"Параметры", Settings},
    {"Сервер удаленных тестов", ServerEditor},
    {"Доступные тесты на сервере", RemoteChooser},
    {"Свойства теста", TestProperties},
    {"О партнерах", Document},
    {"Завершить тестирование", FinishQuestion},
    {"Пояснение к ответу", Verdict<TDopForm>},
    {"Проверка", Verdict<TDopForm2>},
    {"Добавить закладку", Bookmark},
    {"Результаты тестирования", Report},
};

// ---- What a person meets in them ------------------------------------------------

// The pages of the window's page controls, each shown in turn (a window
// without pages is one page).
void ForEachPage(QWidget& window, const std::function<void(const std::string& page)>& visit) {
    // Searches recursively. A window with several page controls has every page of each one visited
    // in turn.
    const auto tabs = window.findChildren<QTabWidget*>();
    if (tabs.isEmpty()) {
        // An empty prefix stands for the single page of a window without tabs.
        visit({});
        return;
    }
    for (QTabWidget* t : tabs)
        for (int i = 0; i < t->count(); ++i) {
            t->setCurrentIndex(i);
            // Lets the page switch take effect, so that widgets on the new page report themselves
            // as visible to the filters used later.
            QApplication::processEvents();
            visit(S(t->tabText(i)) + ": ");
        }
}

// Where Tab stops, in the window's order.
std::vector<QWidget*> TabStops(QWidget& window) {
    std::vector<QWidget*> out;
    // Follows the focus chain from the window until it comes back to the window or ends.
    for (QWidget* w = window.nextInFocusChain(); w && w != &window; w = w->nextInFocusChain())
        if (w->window() == &window && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            out.push_back(w);
    return out;
}

std::vector<QWidget*> Fields(QWidget& window) {
    std::vector<QWidget*> out;
    // The sign-in's caption buttons ("...", "X") are buttons as well.
    for (QWidget* w : TabStops(window))
        if (!qobject_cast<QPushButton*>(w) && !w->inherits("TSelButton"))
            out.push_back(w);
    return out;
}

std::vector<QPushButton*> Buttons(QWidget& window) {
    std::vector<QPushButton*> out;
    // Only visible buttons count, so buttons on hidden pages are not counted as defaults.
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->isVisible())
            out.push_back(b);
    return out;
}

// A field that keeps Return for new lines of its own text.
bool TakesNewLines(const QWidget* w) {
    // Read-only text views do not take new lines, so Return in them must still press the accepting
    // button.
    if (const auto* p = qobject_cast<const QPlainTextEdit*>(w))
        return !p->isReadOnly();
    if (const auto* t = qobject_cast<const QTextEdit*>(w))
        return !t->isReadOnly();
    return false;
}

// The buttons' clicks and the dialog's end, with the buttons' own work cut
// off, so that a key's outcome is seen without running it.
class Outcomes : public QObject {
public:
    explicit Outcomes(QDialog& d) {
        for (QPushButton* b : d.findChildren<QPushButton*>()) {
            // The old-style disconnect with null receiver and slot removes every existing
            // connection to clicked(bool). This happens before the recorder is connected, so the
            // recorder stays and the button's own handler does not run.
            QObject::disconnect(b, SIGNAL(clicked(bool)), nullptr, nullptr);
            connect(b, &QAbstractButton::clicked, this, [this, b] { clicked.push_back(b); });
        }
        // Records every end of the dialog with its result code. The Escape test expects exactly
        // one.
        connect(&d, &QDialog::finished, this, [this](int r) { ended.push_back(r); });
    }
    void Clear() {
        clicked.clear();
        ended.clear();
    }
    std::vector<QPushButton*> clicked;
    std::vector<int> ended;
};

std::string Names(const std::vector<QPushButton*>& buttons) {
    std::string out;
    for (const QPushButton* b : buttons)
        out += (out.empty() ? "" : ", ") + Describe(b);
    // Comparing joined names instead of pointers gives a readable difference, and "none" stands
    // for an empty list.
    return out.empty() ? "none" : out;
}

bool Focus(QDialog& d, QWidget* w) {
    w->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // True only if the widget really holds the focus and the dialog is still shown. A dialog that
    // closed itself on focus fails here.
    return QApplication::focusWidget() == w && d.isVisible();
}

class DialogTable : public ::testing::TestWithParam<DialogCase> {
protected:
    void SetUp() override {
        made_ = GetParam().make(folder_);
        // An ASSERT in SetUp stops the case before its body runs.
        ASSERT_TRUE(made_.dialog);
        made_.dialog->show();
        made_.dialog->activateWindow();
        // Simulated keys go to the focus widget of the active window, so the case waits until the
        // dialog is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(made_.dialog.get()));
        if (made_.shown)
            made_.shown();
        QApplication::processEvents();
    }
    void TearDown() override {
        if (made_.dialog)
            made_.dialog->hide();
    }
    QDialog& D() { return *made_.dialog; }

    // Declared before made_, so it is destroyed after the dialog and the files stay in place for
    // as long as the dialog can use them.
    Folder folder_;
    MessageScript messages_;
    Made made_;
};

// ---- The table --------------------------------------------------------------------

TEST_P(DialogTable, ReturnInEveryFieldRunsTheAcceptingButtonAlone) {
    Outcomes out(D());
    ForEachPage(D(), [&](const std::string& page) {
        for (QWidget* field : Fields(D())) {
            const std::string where = page + Describe(field);
            ASSERT_TRUE(Focus(D(), field)) << where;
            // While the focus is in a field, only the accepting button is the default.
            std::vector<QPushButton*> defaults;
            for (QPushButton* b : Buttons(D()))
                if (b->isDefault())
                    defaults.push_back(b);
            // With no accepting button, the expected default list is empty.
            const std::vector<QPushButton*> expected =
                made_.accepting ? std::vector<QPushButton*>{made_.accepting}
                                : std::vector<QPushButton*>{};
            EXPECT_EQ(Names(defaults), Names(expected)) << where;

            out.Clear();
            QTest::keyClick(field, Qt::Key_Return);
            // Editable text fields must swallow Return as a new line. Every other field must click
            // the accepting button alone.
            if (TakesNewLines(field)) {
                EXPECT_EQ(Names(out.clicked), "none") << where;
            } else {
                EXPECT_EQ(Names(out.clicked), Names(expected)) << where;
            }
            // The buttons' own work is cut off, so any end of the dialog here came from the key
            // itself.
            EXPECT_TRUE(out.ended.empty()) << where;
        }
    });
}

TEST_P(DialogTable, ReturnOnAFocusedButtonPressesThatButton) {
    Outcomes out(D());
    ForEachPage(D(), [&](const std::string& page) {
        for (QPushButton* b : Buttons(D())) {
            // Buttons that are disabled or cannot take Tab focus are not reached by keyboard and
            // are skipped.
            if (!b->isEnabled() || !(b->focusPolicy() & Qt::TabFocus))
                continue;
            ASSERT_TRUE(Focus(D(), b)) << page << Describe(b);
            out.Clear();
            QTest::keyClick(b, Qt::Key_Return);
            EXPECT_EQ(Names(out.clicked), Names({b})) << page << Describe(b);
        }
    });
}

TEST_P(DialogTable, TabLeavesEveryFieldAndTypesNothing) {
    ForEachPage(D(), [&](const std::string& page) {
        for (QWidget* field : Fields(D())) {
            const std::string where = page + Describe(field);
            ASSERT_TRUE(Focus(D(), field)) << where;
            // Only text editors have text that Tab could change. For any other field the lambda
            // returns an empty string, so the comparison always passes.
            auto text = [field] {
                if (const auto* p = qobject_cast<const QPlainTextEdit*>(field))
                    return p->toPlainText();
                if (const auto* t = qobject_cast<const QTextEdit*>(field))
                    return t->toPlainText();
                return QString();
            };
            const QString before = text();
            QTest::keyClick(field, Qt::Key_Tab);
            EXPECT_NE(QApplication::focusWidget(), field) << where;
            // Catches a tab character typed into a text editor instead of the focus moving on.
            EXPECT_EQ(S(text()), S(before)) << where;
        }
    });
}

TEST_P(DialogTable, EscapeCancels) {
    Outcomes out(D());
    // Escape is pressed on the first Tab stop. A dialog without any Tab stop fails the ASSERT.
    const std::vector<QWidget*> stops = TabStops(D());
    ASSERT_FALSE(stops.empty());
    ASSERT_TRUE(Focus(D(), stops.front()));
    QTest::keyClick(stops.front(), Qt::Key_Escape);
    EXPECT_FALSE(D().isVisible());
    ASSERT_EQ(out.ended.size(), 1u);
    // Any result other than Accepted passes, including Rejected or a custom code.
    EXPECT_NE(out.ended.front(), int(QDialog::Accepted));
}

TEST_P(DialogTable, PasswordFieldsShowStars) {
    for (QLineEdit* e : D().findChildren<QLineEdit*>()) {
        if (e->echoMode() != QLineEdit::Password)
            continue;
        // Six characters, so exactly six stars are expected.
        e->setText(QStringLiteral("тайна1"));
        EXPECT_EQ(S(e->displayText()), "******") << Describe(e);
    }
}

// Every text that needs more room than its control has at the window's size.
std::vector<std::string> CutTexts(QWidget& window) {
    std::vector<std::string> cut;
    for (QLabel* l : window.findChildren<QLabel*>()) {
        if (!l->isVisible() || l->text().isEmpty())
            continue;
        // A word-wrapped label is tested by the height it needs at its current width. Other labels
        // are tested by their size hint in both width and height.
        const bool fits = l->wordWrap() ? l->heightForWidth(l->width()) <= l->height()
                                        : l->sizeHint().width() <= l->width() &&
                                              l->sizeHint().height() <= l->height();
        if (!fits)
            cut.push_back(Describe(l) + " needs " + std::to_string(l->sizeHint().width()) +
                          "x" + std::to_string(l->sizeHint().height()) + ", has " +
                          std::to_string(l->width()) + "x" + std::to_string(l->height()));
    }
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        // Only check boxes and radio buttons are checked here, and only their width.
        if (!b->isVisible() || (!qobject_cast<QCheckBox*>(b) && !qobject_cast<QRadioButton*>(b)))
            continue;
        if (b->sizeHint().width() > b->width())
            cut.push_back(Describe(b) + " needs " + std::to_string(b->sizeHint().width()) +
                          ", has " + std::to_string(b->width()));
    }
    for (QTreeView* v : window.findChildren<QTreeView*>()) {
        if (!v->isVisible())
            continue;
        QHeaderView* h = v->header();
        for (int c = 0; c < h->count(); ++c) {
            // Hidden or zero-width columns are not shown, so they are skipped.
            if (h->isSectionHidden(c) || h->sectionSize(c) == 0)
                continue;
            const QString title = v->model()->headerData(c, Qt::Horizontal).toString();
            // The header's own need is tested only while the header is shown. The cell need is
            // tested either way.
            if (!h->isHidden() && h->sectionSizeHint(c) > h->sectionSize(c))
                cut.push_back(Describe(v) + " header \"" + S(title) + "\" needs " +
                              std::to_string(h->sectionSizeHint(c)) + ", has " +
                              std::to_string(h->sectionSize(c)));
            // The call goes through a QAbstractItemView pointer because the base class declares
            // sizeHintForColumn public, while QTreeView's override is protected.
            const QAbstractItemView* view = v;
            if (view->sizeHintForColumn(c) > h->sectionSize(c))
                cut.push_back(Describe(v) + " column \"" + S(title) + "\" cells need " +
                              std::to_string(view->sizeHintForColumn(c)) + ", have " +
                              std::to_string(h->sectionSize(c)));
        }
    }
    return cut;
}

TEST_P(DialogTable, EveryTextShowsWhole) {
    ForEachPage(D(), [&](const std::string& page) {
        // The check runs once per page, because controls on a hidden page are not visible and
        // would be skipped.
        for (const std::string& c : CutTexts(D()))
            ADD_FAILURE() << page << c;
    });
}

// A dialog box keeps its size, and so asks the window manager for the title
// bar of one (no minimise or maximise box); the windows made to be resized
// are the server's chooser, the document viewer, the answer's explanation
// and the report.
TEST_P(DialogTable, DialogBoxesAreOfAFixedSize) {
    const std::string name = GetParam().name;
    // Matched against the case names in kDialogs.
    const bool sizeable = name == "Доступные тесты на сервере" || name == "О партнерах" ||
                          name == "Пояснение к ответу" || name == "Результаты тестирования";
    // The message prints the minimum and maximum size, which differ for a window that can be
    // resized.
    EXPECT_EQ(IsFixedDialog(D()), !sizeable)
        << D().minimumSize().width() << "x" << D().minimumSize().height() << " to "
        << D().maximumSize().width() << "x" << D().maximumSize().height();
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogTable, ::testing::ValuesIn(kDialogs),
                         testnames::PrintedName());

}  // namespace
