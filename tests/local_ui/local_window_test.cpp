// The desktop's local test files, driven through the main window as a person
// would: the file dialog and the boxes are answered by the test.

#include "testing/ui/Main.h"

#include "common/ByteCursor.h"
#include "common/comtypes.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/Translations.h"
#include "testing/core/LocalDesktop.h"
#include "testing/ui/OpenF.h"
#include "testing/ui/TestProp.h"
#include "testing/ui/VeskorSettings.h"
#include "tests/support/TestingWindowFixture.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/TestStreamWriter.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <map>
#include <optional>

using namespace teststream;

namespace {

// Expected text when local testing cannot read a damaged file; it is compared by exact text with
// what the message script records.
const QString kCannotOpen =
    QStringLiteral("Невозможно открыть тест, либо тестирование прервано пользователем.");
// Expected text when adding a file that is missing, cut short, empty, or not a plain file.
const QString kIoError = QStringLiteral("Невозможно открыть тест (ошибка ввода-вывода).");
// Expected text when a stream's version is refused, as in the version 2005 case.
const QString kOldVersion = QStringLiteral(
    "Невозможно открыть тест (версия теста не поддерживается данной версией программы).");

// Builds a test with one group of `questions` choice questions and the caller's mode, e.g.
// MakeTest(t, 1, 3) gives three questions "Вопрос 1" to "Вопрос 3". The finish rule is always 1.
TestSpec MakeTest(const std::string& title, int32_t mode, int questions = 2) {
    GroupSpec g;
    g.GroupTitle = Cp("Раздел");
    g.SectionName = Cp("Раздел");
    g.FixedSelection = 1;
    // The selection data holds one byte per question, so its length always equals the question
    // count.
    g.SelectionData = std::string(static_cast<size_t>(questions), '\x01');
    for (int i = 1; i <= questions; ++i) {
        // Each question offers "да" paired with 1 and "нет" paired with 0.
        QuestionSpec q = ChoiceQuestion(i, {{Cp("да"), 1}, {Cp("нет"), 0}});
        q.Caption = Cp("Вопрос ") + std::to_string(i);
        q.Body = Bz(Rtf(q.Caption));
        g.Questions.push_back(q);
    }
    TestSpec t;
    t.Title = title;
    t.Mode = mode;
    t.FinishRule = 1;
    t.Groups.push_back(g);
    return t;
}

// The file dialog is answered from a queue filled by Choose, and every request is kept in
// requests_ for checking. A window exists only after Start; tests that need a second window reset
// form_ and call Start again.
class LocalWindow : public TestingWindowFixture {
protected:
    LocalWindow() {
        MakeDir("tests");
        // The responder pops answers front-first in the order Choose queued them. On an empty
        // queue it returns nullopt, which the window takes as a cancelled dialog.
        previousDialog_ = SetFileDialogResponder([this](const FileDialogRequest& r) {
            requests_.push_back(r);
            std::optional<QString> answer;
            if (!dialogAnswers_.empty()) {
                answer = dialogAnswers_.front();
                dialogAnswers_.erase(dialogAnswers_.begin());
            }
            return answer;
        });
    }
    // The saved responder goes back first because the installed lambda captures this and would
    // outlive the fixture otherwise.
    ~LocalWindow() override {
        SetFileDialogResponder(previousDialog_);
        CloseWindow();
    }

    // The desktop list the window writes; tests parse it to check the stored records.
    std::string DesktopFile() const { return ProgramDir() + kLocalDesktopFile; }

    // A shown window over the given resources; with none the desktop stays empty.
    Tmf& Start() {
        // The start-up hides the local commands (and a hidden action is
        // disabled too) unless every command is switched on.
        EXPECT_TRUE(veskor_settings::AllCommandsUser.Set(1));
        // Make builds form_ from resources_, so a test must fill resources_ before calling Start.
        Make();
        form_->show();
        // Lets the show and the start-up work finish before the test clicks or reads anything.
        QCoreApplication::processEvents();
        return *form_;
    }

    // A test file in the tests folder; its path.
    QString WriteTest(const char* name, const std::string& bytes) {
        // The tests folder is made in the constructor; writing here would fail without it.
        const std::string path = dir_.File("tests") + "/" + name;
        WriteWholeFile(path, bytes);
        return QString::fromStdString(path);
    }
    // Serialises the spec with WriteTestStream and writes those bytes.
    QString WriteTest(const char* name, const TestSpec& spec) {
        return WriteTest(name, WriteTestStream(spec));
    }

    // The next file dialog is confirmed with this path (nullopt: cancelled).
    void Choose(std::optional<QString> path) { dialogAnswers_.push_back(std::move(path)); }

    // Adds a file through the main menu's command.
    void Add(const QString& path) {
        // The answer is queued before the command runs so that the responder finds it when the
        // command opens its dialog.
        Choose(path);
        form_->N33->trigger();
    }

    // Texts of the message boxes the fixture's script recorded, in the order they were shown.
    std::vector<QString> Messages() const {
        std::vector<QString> out;
        for (const auto& m : script_.Shown())
            out.push_back(m.text);
        return out;
    }
    // Item texts in row order, which is the order the tests compare against.
    std::vector<QString> Captions() const {
        std::vector<QString> out;
        for (int i = 0; i < form_->ListView1->count(); ++i)
            out.push_back(form_->ListView1->item(i)->text());
        return out;
    }
    // Text of the status bar's first panel, found by its object name.
    QString StatusPanel0() const {
        return form_->SBar->findChild<QLabel*>(QStringLiteral("SBarPanel0"))->text();
    }
    // TestPath of each record in file order; a path stored twice appears twice.
    std::vector<std::string> StoredPaths() const {
        std::vector<std::string> out;
        for (const DesktopRecord& r : ReadDesktopRecords(ReadWholeFile(DesktopFile())))
            out.push_back(r.TestPath);
        return out;
    }
    // A click (or double-click) on a desktop item where it is painted.
    void ClickItem(int row, bool dbl = false) {
        // The layout and the pending events are flushed first so that visualItemRect gives where
        // the item is painted now.
        QListWidget* list = form_->ListView1;
        list->doItemsLayout();
        QCoreApplication::processEvents();
        const QPoint at = list->visualItemRect(list->item(row)).center();
        // Guards against clicking a neighbour or empty space when the item lies outside the
        // viewport.
        ASSERT_EQ(list->itemAt(at), list->item(row)) << "the item is not painted at " << row;
        if (dbl) {
            // A double-click comes after the click of its first press.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        }
    }
    // Selects without a mouse event, so the tests call the click or double-click handler
    // themselves afterwards.
    void Select(int row) {
        form_->ListView1->setCurrentRow(row);
        form_->ListView1->item(row)->setSelected(true);
    }
    // True whenever stat succeeds, so folders and pipes count as existing too.
    bool FileExists(const std::string& path) const {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }

    // Records shown boxes and hands out answers queued with Answer; tests that loop make a
    // MessageScript per pass and check that one instead.
    MessageScript script_;
    // Queued dialog answers, consumed front-first; a nullopt entry means the dialog is cancelled.
    std::vector<std::optional<QString>> dialogAnswers_;
    // Every dialog request in order, cancelled ones included.
    std::vector<FileDialogRequest> requests_;
    // The responder that was in place before this fixture, restored by the destructor.
    FileDialogResponder previousDialog_;
};

// ---- Adding --------------------------------------------------------------------

TEST_F(LocalWindow, AddedFileBecomesAnItemAndARecord) {
    // The added test has mode 1, so its item is expected to carry the check image.
    Tmf& f = Start();
    const QString path = WriteTest("check.lts", MakeTest(Cp("Проверочный по физике"), 1));
    // The dialog's initial folder is expected to be the process's current folder, set here to the
    // temporary folder.
    QDir::setCurrent(QString::fromStdString(dir_.Path()));
    Add(path);
    ASSERT_EQ(requests_.size(), 1u);
    const FileDialogRequest& r = requests_[0];
    EXPECT_EQ(r.title, QStringLiteral("Добавление локального теста..."));
    EXPECT_EQ(r.filter, QStringLiteral("Локальные тесты (*.lts)|*.lts"));
    EXPECT_EQ(r.defaultExtension, QStringLiteral("lts"));
    EXPECT_TRUE(r.open);
    EXPECT_EQ(QDir(r.initialFolder), QDir(QString::fromStdString(dir_.Path())));
    EXPECT_EQ(r.owner, &f);

    EXPECT_TRUE(Messages().empty());
    ASSERT_EQ(Captions(), std::vector<QString>{QStringLiteral("Проверочный по физике")});
    QListWidgetItem* item = f.ListView1->item(0);
    EXPECT_EQ(Tmf::ItemImageIndex(item), kImageCheck);
    // The item's sub-item holds the full path of the file.
    EXPECT_EQ(Tmf::ItemSubItem(item), path);
    const auto records = ReadDesktopRecords(ReadWholeFile(DesktopFile()));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].TestPath, path.toStdString());
    EXPECT_EQ(records[0].TestCaption, Cp("Проверочный по физике"));

    // A click shows the file's path in the status bar.
    ClickItem(0);
    EXPECT_EQ(StatusPanel0(), path);
    // A click on the item enables the properties command.
    EXPECT_TRUE(f.N35->isEnabled());
}

TEST_F(LocalWindow, AClickOnEmptyDesktopSpaceEndsTheItemCommandsAndThePath) {
    Tmf& f = Start();
    const QString path = WriteTest("check.lts", MakeTest(Cp("Проверочный по физике"), 1));
    Add(path);
    ClickItem(0);
    ASSERT_EQ(StatusPanel0(), path);
    ASSERT_TRUE(f.N35->isEnabled());
    QListWidget* list = f.ListView1;
    // A point four pixels in from the viewport's bottom-right corner, asserted to hold no item
    // before it is clicked.
    const QPoint empty = list->viewport()->rect().bottomRight() - QPoint(4, 4);
    ASSERT_EQ(list->itemAt(empty), nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, empty);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    // All four item commands must be off once the selection is gone.
    for (QAction* a : {f.N22, f.N35, f.N20, f.N34})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_EQ(StatusPanel0(), QString());
}

TEST_F(LocalWindow, CancelledDialogAddsNothing) {
    Tmf& f = Start();
    Choose(std::nullopt);
    // With a cancelled answer the command must add no item, write no desktop file and show no box.
    f.N18->trigger();
    EXPECT_EQ(f.ListView1->count(), 0);
    EXPECT_FALSE(FileExists(DesktopFile()));
    EXPECT_TRUE(Messages().empty());
}

// One case of title length: the generated length, the answer queued for the shortening question
// (nullopt when no question is expected), the caption length expected and whether the caption is
// shortened.
struct TitleCase {
    int length;
    std::optional<QMessageBox::StandardButton> answer;  // nullopt: no question
    int captionLength;
    bool shortened;
};
// Names the case by title length and answer, e.g. "title 51 yes".
void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << "title " << c.length << " "
        << (!c.answer ? "not asked" : *c.answer == QMessageBox::Yes ? "yes" : "no");
}

class LocalTitle : public LocalWindow, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(LocalTitle, LongTitlesAreOfferedToBeShortened) {
    // Cycles ten Cyrillic letters, e.g. a length of 12 gives "абвгдежзикаб".
    const TitleCase& c = GetParam();
    QString title;
    for (int i = 0; i < c.length; ++i)
        title += QChar(u"абвгдежзик"[i % 10]);
    Tmf& f = Start();
    // An answer is queued only when the question is expected to appear.
    if (c.answer)
        script_.Answer(*c.answer);
    // Mode 2 is used for every title case.
    Add(WriteTest("t.lts", MakeTest(Cp(title.toStdString()), 2)));
    if (!c.answer) {
        EXPECT_TRUE(Messages().empty());
    } else {
        // Exactly one box is expected, a Yes/No question quoting the whole title.
        ASSERT_EQ(script_.Shown().size(), 1u);
        const MessageRequest& q = script_.Shown()[0];
        EXPECT_EQ(q.text, QStringLiteral("Длина наименования теста \"") + title +
                              QStringLiteral("\" больше 50 символов. Сократить наименование "
                                             "теста?"));
        EXPECT_EQ(q.caption, QStringLiteral("Тестирование"));
        EXPECT_EQ(q.icon, QMessageBox::Question);
        EXPECT_EQ(q.buttons, QMessageBox::Yes | QMessageBox::No);
    }
    // A shortened caption is the first 49 characters plus "...", so 52 characters whatever the
    // title's length, e.g. 80 becomes 52.
    const QString expected = c.shortened ? title.left(49) + QStringLiteral("...") : title;
    ASSERT_EQ(Captions(), std::vector<QString>{expected});
    EXPECT_EQ(f.ListView1->item(0)->text().size(), c.captionLength);
    // The desktop record must store the same caption as the item, shortened or not.
    EXPECT_EQ(ReadDesktopRecords(ReadWholeFile(DesktopFile()))[0].TestCaption,
              Cp(expected.toStdString()));
}

// 50 characters raise no question; 51 and above are asked about, and answering No keeps all 51.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalTitle,
    ::testing::Values(TitleCase{50, std::nullopt, 50, false},
                      TitleCase{51, QMessageBox::Yes, 52, true},
                      TitleCase{51, QMessageBox::No, 51, false},
                      TitleCase{80, QMessageBox::Yes, 52, true}),
    testnames::PrintedName());

// One file given to the add command and the message it must raise; an empty message means the file
// is accepted.
struct RefusedCase {
    const char* name;
    std::string bytes;
    QString message;  // empty: accepted
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// Version 2005 is refused while 2006 is accepted; the other cases are streams that end early or
// are built by hand.
std::vector<RefusedCase> RefusedCases() {
    TestSpec v2005 = MakeTest("Old", 2);
    v2005.Version = 2005;
    TestSpec v2006 = MakeTest("New", 2);
    v2006.Version = 2006;
    // The cut cases are prefixes of this whole stream, so reading stops partway; the empty file
    // covers a zero-length read.
    const std::string whole = WriteTestStream(MakeTest("Cut", 2));
    return {
        {"version 2005", WriteTestStream(v2005), kOldVersion},
        {"version 2006", WriteTestStream(v2006), QString()},
        {"cut in the title", whole.substr(0, 4 + 18 + 4 + 1), kIoError},
        {"cut before the mode", whole.substr(0, 4 + 18 + 4 + 3 + 4 + 2), kIoError},
        {"empty file", std::string(), kIoError},
        {"hostile title length", std::string("\x6C\x4E\x00\x00", 4) + std::string(18, '\0') +
                                     std::string("\xFF\xFF\xFF\x7F", 4),
         kIoError},
    };
}

class LocalRefused : public LocalWindow, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(LocalRefused, OldOrDamagedFilesAreRefusedWithTheirMessage) {
    // An accepted file adds one item and one record without any box.
    const RefusedCase& c = GetParam();
    Tmf& f = Start();
    Add(WriteTest("t.lts", c.bytes));
    if (c.message.isEmpty()) {
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(f.ListView1->count(), 1);
        EXPECT_EQ(StoredPaths().size(), 1u);
        return;
    }
    // A refused file raises exactly one box, with the Critical icon.
    ASSERT_EQ(Messages(), std::vector<QString>{c.message});
    EXPECT_EQ(script_.Shown()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(f.ListView1->count(), 0);
    // A refused file must not create the desktop list.
    EXPECT_FALSE(FileExists(DesktopFile()));
}

INSTANTIATE_TEST_SUITE_P(Cases, LocalRefused, ::testing::ValuesIn(RefusedCases()),
                         testnames::PrintedName());

TEST_F(LocalWindow, MissingFileIsAnIoError) {
    Tmf& f = Start();
    // The path is never written, and a missing file gives the same input-output error as a damaged
    // one.
    Add(QString::fromStdString(dir_.File("tests/none.lts")));
    EXPECT_EQ(Messages(), std::vector<QString>{kIoError});
    EXPECT_EQ(f.ListView1->count(), 0);
}

// ---- Opening ---------------------------------------------------------------------

TEST_F(LocalWindow, AddedItemOpensItsOwnFileNotAnEmbeddedTest) {
    // An embedded test opens at start-up; it takes row 0 and the added file takes row 1.
    resources_["TEST1"] = WriteTestStream(MakeTest(Cp("Встроенный"), 2));
    Tmf& f = Start();
    // The embedded test opened at start; back to the desktop.
    ASSERT_TRUE(f.Session.TestRunning);
    // Stopping the view and freeing the data bring back the desktop before anything is added.
    f.StopTestingView();
    f.FreeTestData();
    Add(WriteTest("own.lts", MakeTest(Cp("Свой файл"), 2)));
    ASSERT_EQ(f.ListView1->count(), 2);
    ClickItem(1, true);
    EXPECT_TRUE(f.Session.TestRunning);
    // The window title must name the file's own test, showing that the double-click on row 1 did
    // not open the embedded one.
    EXPECT_TRUE(f.windowTitle().startsWith(QStringLiteral("Свой файл"))) << f.windowTitle().toStdString();
    EXPECT_TRUE(Messages().empty());
}

TEST_F(LocalWindow, AddedItemWhoseFileIsGoneSaysSoAndKeepsTheDesktop) {
    Tmf& f = Start();
    const QString path = WriteTest("gone.lts", MakeTest(Cp("Ушедший"), 2));
    Add(path);
    // The file is removed after it has been added, so only opening it can find the loss.
    QFile::remove(path);
    Select(0);
    f.ListView1DblClick();
    ASSERT_EQ(script_.Shown().size(), 1u);
    EXPECT_TRUE(script_.Shown()[0].text.contains(QStringLiteral("Невозможно открыть файл")))
        << script_.Shown()[0].text.toStdString();
    // The reason in Russian too, not the system's English words.
    EXPECT_TRUE(script_.Shown()[0].text.endsWith(QStringLiteral(": файл не найден.")))
        << script_.Shown()[0].text.toStdString();
    // The failed open leaves testing off and the desktop list visible.
    EXPECT_FALSE(f.Session.TestRunning);
    EXPECT_FALSE(f.ListView1->isHidden());
}

TEST_F(LocalWindow, LocalTestingOpensTheChosenFile) {
    Tmf& f = Start();
    const QString folder = QDir::currentPath();
    Choose(WriteTest("run.lts", MakeTest(Cp("Локальный"), 2)));
    // Opening a local test runs it directly through its own dialog.
    f.N31->trigger();
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].title, QStringLiteral("Открытие локального теста..."));
    EXPECT_EQ(requests_[0].filter, QStringLiteral("Локальные тесты (*.lts)|*.lts"));
    EXPECT_EQ(requests_[0].defaultExtension, QStringLiteral("lts"));
    EXPECT_TRUE(f.Session.TestRunning);
    // A mode 2 test shows "(Обучение)" after its title.
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Локальный (Обучение)"));
    // The dialog must not leave the process's current folder changed.
    EXPECT_EQ(QDir::currentPath(), folder);
    // Nothing is added to the desktop by opening.
    EXPECT_FALSE(FileExists(DesktopFile()));
}

TEST_F(LocalWindow, LocalTestingOfAFolderOrAPipeSaysItIsNoFile) {
    // Both paths end in .lts, so only their kind tells them from a test file.
    const std::string folder = MakeDir("folder.lts");
    const std::string pipe = dir_.File("pipe.lts");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {folder, pipe}) {
        SCOPED_TRACE(path);
        MessageScript script;
        // A fresh window and a fresh script for each path; form_ is reset at the end of the pass
        // so that the next Start builds a new window.
        Tmf& f = Start();
        Choose(QString::fromStdString(path));
        f.N31->trigger();
        ASSERT_EQ(script.Shown().size(), 1u);
        EXPECT_TRUE(script.Shown()[0].text.endsWith(QStringLiteral("это не файл.")))
            << script.Shown()[0].text.toStdString();
        EXPECT_FALSE(f.Session.TestRunning);
        // Adding it is the input-output error.
        Add(QString::fromStdString(path));
        // The add command gives the input-output error as the second box, after the opening
        // message.
        ASSERT_EQ(script.Shown().size(), 2u);
        EXPECT_EQ(script.Shown()[1].text, kIoError);
        form_.reset();
    }
}

TEST_F(LocalWindow, LocalTestingOfADamagedFileGivesTheOpeningMessage) {
    Tmf& f = Start();
    // Three questions and 40 bytes cut from the end make the stream end early.
    std::string cut = WriteTestStream(MakeTest(Cp("Обрыв"), 2, 3));
    cut.resize(cut.size() - 40);
    Choose(WriteTest("cut.lts", cut));
    f.N31->trigger();
    // Earlier boxes may come before it, so only the last box is checked.
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), kCannotOpen);
    EXPECT_FALSE(f.Session.TestRunning);
    // Cancelled: nothing at all.
    Choose(std::nullopt);
    // The second attempt is cancelled in its dialog.
    f.N31->trigger();
    EXPECT_EQ(Messages().back(), kCannotOpen);
    EXPECT_FALSE(f.Session.TestRunning);
}

// ---- Removing --------------------------------------------------------------------

TEST_F(LocalWindow, RemovingAPathStoredTwiceRemovesBothRecordsAndTheItem) {
    Tmf& f = Start();
    // The paths a, b and a again give three records in that order.
    const QString a = WriteTest("a.lts", MakeTest("A", 2));
    const QString b = WriteTest("b.lts", MakeTest("B", 1));
    Add(a);
    Add(b);
    Add(a);
    ASSERT_EQ(StoredPaths(), (std::vector<std::string>{a.toStdString(), b.toStdString(),
                                                        a.toStdString()}));
    Select(0);
    // The click handler puts the selected item's path in the status bar.
    f.ListView1Click();
    ASSERT_EQ(StatusPanel0(), a);
    script_.Answer(QMessageBox::Yes);
    // After Yes, every record with that path goes while only the selected item leaves the list, so
    // captions become "B", "A".
    f.N34->trigger();
    ASSERT_EQ(script_.Shown().size(), 1u);
    EXPECT_EQ(script_.Shown()[0].text, QStringLiteral("Удалить тест \"A\" из списка?"));
    EXPECT_EQ(script_.Shown()[0].icon, QMessageBox::Question);
    EXPECT_EQ(StoredPaths(), std::vector<std::string>{b.toStdString()});
    EXPECT_EQ(Captions(), (std::vector<QString>{QStringLiteral("B"), QStringLiteral("A")}));
    // The status bar is cleared once the item is gone.
    EXPECT_EQ(StatusPanel0(), QString());
}

TEST_F(LocalWindow, RemovalSaidNoOrFailingKeepsTheItem) {
    // One case of removal: the answer given, the desktop list's bytes before removal (nullopt: no
    // file) and the boxes expected.
    struct Case {
        const char* name;
        QMessageBox::StandardButton answer;
        std::optional<std::string> file;  // nullopt: no "Desktop.dat"
        std::vector<QString> messages;
    };
    // A valid list of one unrelated record; the damaged case is this list less its last byte.
    const std::string good = WriteDesktopRecords({{"/x.lts", "X"}});
    const Case cases[] = {
        {"answered no", QMessageBox::No, good, {QStringLiteral("Удалить тест \"A\" из списка?")}},
        {"no list", QMessageBox::Yes, std::nullopt,
         {QStringLiteral("Удалить тест \"A\" из списка?")}},
        {"damaged list", QMessageBox::Yes, good.substr(0, good.size() - 1),
         {QStringLiteral("Удалить тест \"A\" из списка?"),
          QStringLiteral("Список локальных тестов \"Desktop.dat\" поврежден: тест не удален из "
                         "списка.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageScript script;
        Tmf& f = Start();
        // The item goes straight onto the desktop, so no dialog or added record is involved.
        f.AddDesktopItem(kImageTraining, QStringLiteral("A"), QStringLiteral("/a.lts"), 0);
        ::unlink(DesktopFile().c_str());
        // The list is deleted after the item is added, so only the case decides what the file
        // holds.
        if (c.file)
            WriteWholeFile(DesktopFile(), *c.file);
        Select(0);
        f.ListView1Click();
        script.Answer(c.answer);
        f.N20->trigger();
        std::vector<QString> shown;
        for (const auto& m : script.Shown())
            shown.push_back(m.text);
        EXPECT_EQ(shown, c.messages);
        // In every case the item stays and the list is left byte for byte as it was.
        EXPECT_EQ(f.ListView1->count(), 1);
        if (c.file)
            EXPECT_EQ(ReadWholeFile(DesktopFile()), *c.file);
        else
            EXPECT_FALSE(FileExists(DesktopFile()));
        form_.reset();
    }
}

TEST_F(LocalWindow, RemovingAllEmptiesBothListsAndLeavesTheEmbeddedTests) {
    // Here the remote desktop list also holds content, so that clearing both lists can be checked.
    resources_["TEST2"] = WriteTestStream(MakeTest(Cp("Встроенный"), 2));
    Tmf& f = Start();
    f.StopTestingView();
    f.FreeTestData();
    Add(WriteTest("a.lts", MakeTest("A", 2)));
    WriteWholeFile(ProgramDir() + kRemoteDesktopFile, "servers");
    ASSERT_EQ(f.ListView1->count(), 2);

    // The first command is answered No and must change neither the desktop nor the stored records.
    script_.Answer(QMessageBox::No);
    f.N1->trigger();
    EXPECT_EQ(f.ListView1->count(), 2);
    EXPECT_EQ(StoredPaths().size(), 1u);

    script_.Answer(QMessageBox::Yes);
    f.N50->trigger();
    // The two questions come from both commands: the refused one and this accepted one.
    EXPECT_EQ(Messages(), std::vector<QString>(2, QStringLiteral(
                                                      "Удалить все тесты с рабочего стола?")));
    // Only the embedded item survives, and both list files read back empty.
    EXPECT_EQ(Captions(), std::vector<QString>{QStringLiteral("Встроенный")});
    EXPECT_EQ(ReadWholeFile(DesktopFile()), "");
    EXPECT_EQ(ReadWholeFile(ProgramDir() + kRemoteDesktopFile), "");
}

// ---- Which items enable which commands ------------------------------------------------

struct EnableCase {
    int image;
    bool onClick;
    bool onContext;
};
// Names the case by its image index.
void PrintTo(const EnableCase& c, std::ostream* os) { *os << "image " << c.image; }

class LocalEnable : public LocalWindow, public ::testing::WithParamInterface<EnableCase> {};

TEST_P(LocalEnable, ClickAndContextMenuEnableTheItemCommands) {
    const EnableCase& c = GetParam();
    Tmf& f = Start();
    // The path is shown in the status bar for every image except kImageRemote, which shows a fixed
    // text.
    f.AddDesktopItem(c.image, QStringLiteral("item"), QStringLiteral("/p.lts"), 0);
    auto enabled = [&f] {
        return std::vector<bool>{f.N22->isEnabled(), f.N35->isEnabled(), f.N20->isEnabled(),
                                 f.N34->isEnabled()};
    };
    Select(0);
    f.ListView1Click();
    EXPECT_EQ(enabled(), std::vector<bool>(4, c.onClick)) << "click";
    EXPECT_EQ(StatusPanel0(), c.image == kImageRemote
                                  ? QStringLiteral("Удаленное тестирование через Internet")
                                  : QStringLiteral("/p.lts"));
    // Opening the context menu resets the commands by image; the menu is hidden at once so the
    // test does not wait on it.
    f.ListView1ContextPopup(QPoint(1, 1));
    f.PopupMenu3->hide();
    EXPECT_EQ(enabled(), std::vector<bool>(4, c.onContext)) << "context menu";
    // Nothing selected: everything off again.
    f.ListView1->clearSelection();
    f.ListView1Click();
    EXPECT_EQ(enabled(), std::vector<bool>(4, false));
}

// Images 0 and 1 enable on click but not from the context menu, image 2 never enables, and images
// 3 to 5 enable both ways.
INSTANTIATE_TEST_SUITE_P(Cases, LocalEnable,
                         ::testing::Values(EnableCase{0, true, false}, EnableCase{1, true, false},
                                           EnableCase{2, false, false}, EnableCase{3, true, true},
                                           EnableCase{4, true, true}, EnableCase{5, true, true}),
                         testnames::PrintedName());

// ---- Properties ------------------------------------------------------------------------

// A label of the properties window; the dialog must be that window.
QString LabelText(QDialog& d, const char* name) {
    if (!dynamic_cast<TTestPropForm*>(&d))
        return QStringLiteral("<not the properties window>");
    auto* l = d.findChild<QLabel*>(QLatin1String(name));
    return l ? l->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

TEST_F(LocalWindow, PropertiesShowTheFileAndOpenIt) {
    Tmf& f = Start();
    // Mode 0 is expected to show "Зачетный тест" as its kind.
    const std::string bytes = WriteTestStream(MakeTest(Cp("Зачетный файл"), 0));
    const QString path = WriteTest("credit.lts", bytes);
    Add(path);
    ClickItem(0);
    std::map<std::string, QString> seen;
    // Reads four labels and then rejects, so the test is never started.
    script_.Dialog([&seen](QDialog& d) {
        for (const char* name : {"Label1", "Label2", "Label4", "Label6"})
            seen[name] = LabelText(d, name);
        return int(QDialog::Rejected);
    });
    f.N35->trigger();
    ASSERT_EQ(script_.DialogsRun(), 1);
    EXPECT_EQ(seen["Label1"], QStringLiteral("Зачетный файл"));
    EXPECT_EQ(seen["Label2"], QStringLiteral("Вид теста: Зачетный тест"));
    EXPECT_EQ(seen["Label4"], path);
    // Kilobytes come from integer division, e.g. 3000 bytes give "2 кбайт (3000 байт)".
    EXPECT_EQ(seen["Label6"], QStringLiteral("%1 кбайт (%2 байт)")
                                  .arg(bytes.size() / 1024)
                                  .arg(bytes.size()));
    EXPECT_FALSE(f.Session.TestRunning);
}

struct PropCase {
    const char* name;
    int32_t mode;
    QString kind;
};
void PrintTo(const PropCase& c, std::ostream* os) { *os << c.name; }

class LocalProperties : public LocalWindow, public ::testing::WithParamInterface<PropCase> {};

TEST_P(LocalProperties, EmbeddedTestShowsItsResourceAndOpensOnOk) {
    const PropCase& c = GetParam();
    std::string bytes = WriteTestStream(MakeTest(Cp("Встроенный"), c.mode));
    // Padding makes the resource's size differ from the test stream's own size.
    bytes += std::string(3000, 'x');  // the size is the resource's, not the test's
    resources_["TEST3"] = bytes;
    Tmf& f = Start();
    // Testing is marked off before the view is stopped, bringing back the desktop with the
    // embedded item at row 0.
    f.Session.TestRunning = 0;
    f.StopTestingView();
    f.FreeTestData();
    Select(0);
    f.ListView1Click();
    std::map<std::string, QString> seen;
    // The properties dialog is accepted, which is expected to open the embedded test.
    script_.Dialog([&seen](QDialog& d) {
        for (const char* name : {"Label1", "Label2", "Label4", "Label6"})
            seen[name] = LabelText(d, name);
        return int(QDialog::Accepted);
    });
    // The credit test asks for a name: cancel the sign-in.
    if (c.mode == 0)
        script_.Dialog([](QDialog&) { return int(QDialog::Rejected); });
    f.N22->trigger();
    EXPECT_EQ(seen["Label1"], QStringLiteral("Встроенный"));
    EXPECT_EQ(seen["Label2"], c.kind);
    // An embedded test has no file, so its path label is expected to be empty.
    EXPECT_EQ(seen["Label4"], QString());
    EXPECT_EQ(seen["Label6"], QStringLiteral("%1 кбайт (%2 байт)")
                                  .arg(bytes.size() / 1024)
                                  .arg(bytes.size()));
    if (c.mode != 0) {
        EXPECT_TRUE(f.Session.TestRunning);
        EXPECT_EQ(f.windowTitle().left(10), QStringLiteral("Встроенный"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalProperties,
    ::testing::Values(PropCase{"check", 1, QStringLiteral("Вид теста: Проверочный тест")},
                      PropCase{"training", 2, QStringLiteral("Вид теста: Обучение")}),
    testnames::PrintedName());

TEST_F(LocalWindow, PropertiesOfAMissingResourceShowNoSize) {
    resources_["TEST1"] = WriteTestStream(MakeTest(Cp("Встроенный"), 2));
    Tmf& f = Start();
    f.StopTestingView();
    f.FreeTestData();
    // The resources are dropped after start-up, so the properties window finds no resource to
    // measure.
    resources_.clear();
    Select(0);
    f.ListView1Click();
    QString size;
    script_.Dialog([&size](QDialog& d) {
        size = LabelText(d, "Label6");
        return int(QDialog::Rejected);
    });
    f.N22->trigger();
    // Without a resource the size label shows "0 кбайт" with no byte count.
    EXPECT_EQ(size, QStringLiteral("0 кбайт"));
}

// ---- Desktop view --------------------------------------------------------------------

struct ViewCase {
    // One view case: the commands triggered in order, the view and font size expected, and the
    // marked font item.
    const char* name;
    std::vector<const char*> commands;  // object names of the menu items, in order
    bool icons;
    int font;
    const char* fontItem;  // the marked font item of the popup
};
void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

class LocalView : public LocalWindow, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(LocalView, ViewAndFontFollowTheCommandsAndComeBackAtTheNextStart) {
    const ViewCase& c = GetParam();
    // The first run triggers the commands; the second starts a new window and must find the same
    // state saved from the first.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "after the commands" : "at the next start");
        Tmf& f = Start();
        if (run == 0)
            for (const char* name : c.commands) {
                QAction* a = f.findChild<QAction*>(QLatin1String(name));
                ASSERT_NE(a, nullptr) << name;
                a->trigger();
            }
        EXPECT_EQ(f.DesktopIconView(), c.icons);
        EXPECT_EQ(f.DesktopFontSize(), c.font);
        // Both menus mark the same items.
        EXPECT_EQ(f.N61->isChecked(), c.icons);
        EXPECT_EQ(f.N69->isChecked(), c.icons);
        EXPECT_EQ(f.N62->isChecked(), !c.icons);
        EXPECT_EQ(f.N70->isChecked(), !c.icons);
        // Each pair couples a popup font item with its main-menu counterpart.
        const std::pair<QAction*, QAction*> fonts[] = {{f.N64, f.N71}, {f.N65, f.N72},
                                                       {f.N66, f.N73}};
        for (const auto& [popup, main] : fonts) {
            const bool marked = popup->objectName() == QLatin1String(c.fontItem);
            EXPECT_EQ(popup->isChecked(), marked) << popup->objectName().toStdString();
            EXPECT_EQ(main->isChecked(), marked) << main->objectName().toStdString();
        }
        form_.reset();
    }
}

// In icon view the size stays 8 whatever font item is marked; in list view normal, medium and
// large give 8, 12 and 16, e.g. N73 then N70 gives 16 with N66 marked.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalView,
    ::testing::Values(
        ViewCase{"design state", {}, true, 8, "N64"},
        ViewCase{"large in icon view keeps 8", {"N66"}, true, 8, "N66"},
        ViewCase{"large then list gives 16", {"N73", "N70"}, false, 16, "N66"},
        ViewCase{"list then medium gives 12", {"N62", "N65"}, false, 12, "N65"},
        ViewCase{"list large then icons gives 8", {"N62", "N66", "N61"}, true, 8, "N66"},
        ViewCase{"list large then normal gives 8", {"N70", "N73", "N71"}, false, 8, "N64"}),
    testnames::PrintedName());

TEST_F(LocalWindow, IconsBackFromTheListStandSideBySide) {
    Tmf& f = Start();
    // The items are placed straight onto the desktop with no file path.
    for (const char* caption : {"A", "B", "C"})
        f.AddDesktopItem(kImageTraining, QLatin1String(caption), QString(), 0);
    f.N62->trigger();
    f.N61->trigger();
    f.ListView1->doItemsLayout();
    QCoreApplication::processEvents();
    const QRect a = f.ListView1->visualItemRect(f.ListView1->item(0));
    const QRect b = f.ListView1->visualItemRect(f.ListView1->item(1));
    // After going back to icons, the first two items share a row: the same top, and the second
    // starts to the right of the first.
    EXPECT_EQ(a.top(), b.top());
    EXPECT_GT(b.left(), a.right());
}

// ---- The dialog's filter ------------------------------------------------------------

TEST(OpenSaveFilter, PairsBecomeTheToolkitsEntries) {
    // Pairs of "name|patterns" become toolkit entries joined by ";;", and ';' between patterns
    // becomes a space. A name already showing its pattern in parentheses is not given it a second
    // time; an empty filter stays empty.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Локальные тесты (*.lts)|*.lts"), QStringLiteral("Локальные тесты (*.lts)")},
        {QStringLiteral("Тесты|*.lts;*.tst|Все файлы|*.*"),
         QStringLiteral("Тесты (*.lts *.tst);;Все файлы (*.*)")},
        {QString(), QString()},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(DialogFilters(in), out) << in.toStdString();
    // Every occurrence of the character is replaced, the trailing one included.
    EXPECT_EQ(ReplaceChar(QStringLiteral("a|b|"), QLatin1Char('|'), QLatin1Char('/')),
              QStringLiteral("a/b/"));
}

// The dialog of "Локальное тестирование..." and "Добавить локальный тест...",
// shown over a folder of a subfolder and two test files changed on
// 15 December 2026 at 14:05 local time, with the toolkit's Russian catalogue
// (these tests run in the "C" locale). The toolkit keeps a file dialog's
// state (its columns among it) in the user's settings when it closes and
// takes it back at the next one; each case starts from settings of its own.
struct DialogCase {
    // Names the case in test output.
    const char* name;
    // When true, a plain toolkit dialog is shown and closed over the same folder before the tested
    // one.
    bool toolkitDialogBefore;  // a dialog of the toolkit's own was closed first
};
void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

// No window is involved here: only the file dialog that MakeFileDialog builds from a request is
// tested.
class LocalFileDialog : public ::testing::TestWithParam<DialogCase> {
protected:
    // A long name that makes the name column need more room than the toolkit's start-up width.
    static constexpr const char* kLong = "Контрольная работа по физике за первое полугодие.lts";

    void SetUp() override {
        // The Russian default locale is expected to be in place once translations_ is constructed.
        ASSERT_EQ(QLocale().language(), QLocale::Russian);
        const QString settings = QString::fromStdString(dir_.File("settings"));
        // Both settings formats point into the temporary folder, so each case starts from empty
        // settings of its own.
        for (QSettings::Format f : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(f, QSettings::UserScope, settings);
        ASSERT_TRUE(QDir().mkdir(QString::fromStdString(dir_.File("Тесты"))));
        // 3072 bytes, shown by the dialog as "3,0 КБ".
        WriteWholeFile(dir_.File("demo.lts"), std::string(3 * 1024, 'x'));
        WriteWholeFile(dir_.File(kLong), "x");
        const QDateTime changed(QDate(2026, 12, 15), QTime(14, 5));
        // Access and modification times are both set, so all three entries show the same date.
        const utimbuf times{changed.toSecsSinceEpoch(), changed.toSecsSinceEpoch()};
        for (const char* name : {"Тесты", "demo.lts", kLong})
            ASSERT_EQ(::utime(dir_.File(name).c_str(), &times), 0) << name;

        const QString folder = QString::fromStdString(dir_.Path());
        if (GetParam().toolkitDialogBefore) {
            // The plain dialog closes when this block ends, which saves its state for the tested
            // dialog to read back.
            QFileDialog plain(nullptr, QString(), folder);
            plain.setOption(QFileDialog::DontUseNativeDialog);
            plain.show();
            ASSERT_TRUE(WaitForTheFiles(plain));
        }
        FileDialogRequest request;
        request.title = QStringLiteral("Открытие локального теста...");
        request.filter = QStringLiteral("Локальные тесты (*.lts)|*.lts");
        request.initialFolder = folder;
        dialog_ = MakeFileDialog(request);
        dialog_->show();
        ASSERT_TRUE(WaitForTheFiles(*dialog_));
    }

    // The folder is read in the background.
    bool WaitForTheFiles(QFileDialog& dialog) {
        // The dialog's list is found by its object name; without it the wait fails at once.
        view_ = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        // Waits up to 10000 ms for all three entries to appear in the model.
        return view_ && QTest::qWaitFor(
                            [&] { return Row("Тесты") && Row("demo.lts") && Row(kLong); }, 10000);
    }

    QModelIndex Root() const { return view_->rootIndex(); }
    // Searches column 0 under the root for a matching name; nullopt when the folder has not listed
    // it yet.
    std::optional<int> Row(const QString& name) const {
        const QAbstractItemModel* model = view_->model();
        for (int r = 0; r < model->rowCount(Root()); ++r)
            if (model->index(r, 0, Root()).data().toString() == name)
                return r;
        return std::nullopt;
    }
    QString Cell(const QString& name, int column) const {
        // Dereferences Row, so callers pass only names that WaitForTheFiles has seen.
        return view_->model()->index(*Row(name), column, Root()).data().toString();
    }

    // Declared first so it is destroyed last, after the dialog, the list and the temporary folder.
    ScopedToolkitTranslations translations_;
    TempDir dir_;
    std::unique_ptr<QFileDialog> dialog_;
    QTreeView* view_ = nullptr;
};

// It names a folder's type and writes the dates and sizes in Russian,
// whatever the machine's own language.
TEST_P(LocalFileDialog, ShowsFileTypesDatesAndSizesInRussian) {
    // Column 1 holds the size, 2 the type and 3 the date.
    EXPECT_EQ(Cell("Тесты", 2), QStringLiteral("Папка"));
    EXPECT_EQ(Cell("Тесты", 3), QStringLiteral("15.12.2026 14:05"));
    EXPECT_EQ(Cell("demo.lts", 3), QStringLiteral("15.12.2026 14:05"));
    EXPECT_EQ(Cell("demo.lts", 1), QStringLiteral("3,0 КБ"));
    // The columns' captions come from the toolkit's own catalogue.
    EXPECT_EQ(view_->model()->headerData(3, Qt::Horizontal).toString(),
              QStringLiteral("Дата изменения"));
}

// Every cell and every caption of the list is shown whole, at the dialog's
// first size and once it is made wider: the Russian dates, types and names
// are longer than the toolkit's English samples its columns start from.
TEST_P(LocalFileDialog, ShowsEveryCellAndCaptionWhole) {
    // A visible column is whole when its width covers both its caption's size hint and each of its
    // cells' size hints.
    const QHeaderView* header = view_->header();
    auto expectWhole = [&](const char* when) {
        SCOPED_TRACE(when);
        QCoreApplication::processEvents();
        const QAbstractItemModel* model = view_->model();
        for (int c = 0; c < model->columnCount(Root()); ++c) {
            if (header->isSectionHidden(c))
                continue;
            const int width = header->sectionSize(c);
            EXPECT_GE(width, header->sectionSizeHint(c))
                << "caption " << model->headerData(c, Qt::Horizontal).toString().toStdString();
            for (int r = 0; r < model->rowCount(Root()); ++r) {
                const QModelIndex cell = model->index(r, c, Root());
                EXPECT_GE(width, view_->sizeHintForIndex(cell).width())
                    << cell.data().toString().toStdString();
            }
        }
    };
    expectWhole("first size");
    // Widening by 300 pixels must not squeeze any column below those hints.
    dialog_->resize(dialog_->width() + 300, dialog_->height());
    expectWhole("widened");
}

// Each case runs with fresh settings or after a plain toolkit dialog has stored its state.
INSTANTIATE_TEST_SUITE_P(Cases, LocalFileDialog,
                         ::testing::Values(DialogCase{"fresh settings", false},
                                           DialogCase{"after a toolkit dialog", true}),
                         testnames::PrintedName());

}  // namespace
