/*
 * Checks the message and platform layer through a MessageScript, which records each message that
 * would be shown and supplies scripted answers in place of a user. TestingMessage turns a kind
 * code into an icon or shows nothing, and converts code-page-1251 bytes to text. ErrorMessageText
 * and ShowErrorMessage map an index to a numbered error line. ExecModal hands a modal dialog to
 * the script's handler. UseThemes follows the application style unless overridden.
 * LoadBitmapResource reads from the running program. UpdateExeResourceShown reports a failed write
 * as a message but throws when the target file is missing.
 */
#include "common/ResBundle.h"
#include "platform/ExeResources.h"
#include "platform/Messages.h"
#include "platform/Themes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

// Kinds 0 to 2 are the only ones shown, each with its own icon; 3, negative and large codes show
// nothing at all, not even a box without an icon.
TEST(Messages, TestingMessageKinds) {
    const struct {
        int kind;
        bool shown;
        QMessageBox::Icon icon;
    } cases[] = {{0, true, QMessageBox::Information},
                 {1, true, QMessageBox::Warning},
                 {2, true, QMessageBox::Critical},
                 {3, false, QMessageBox::NoIcon},
                 {-1, false, QMessageBox::NoIcon},
                 {255, false, QMessageBox::NoIcon}};
    for (const auto& c : cases) {
        // A fresh script for each case, so Shown() holds only this case's message and the expected
        // count is 1 or 0.
        MessageScript script;
        TestingMessage(QString::fromUtf8("Идет тестирование!"), c.kind);
        ASSERT_EQ(script.Shown().size(), c.shown ? 1u : 0u) << c.kind;
        if (!c.shown)
            continue;
        const MessageRequest& r = script.Shown()[0];
        EXPECT_EQ(r.caption, QString::fromUtf8("Тестирование"));
        EXPECT_EQ(r.text, QString::fromUtf8("Идет тестирование!"));
        EXPECT_EQ(r.icon, c.icon) << c.kind;
        EXPECT_EQ(r.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
}

TEST(Messages, Cp1251TextArrivesAsText) {
    MessageScript script;
    // "Выделите выражения." in code page 1251.
    TestingMessage(std::string("\xC2\xFB\xE4\xE5\xEB\xE8\xF2\xE5 \xE2\xFB\xF0\xE0\xE6\xE5\xED\xE8\xFF."),
                   0);
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text, QString::fromUtf8("Выделите выражения."));
}

// Index n gives the text of error number n+1, in two digits: index 7 reads "Ошибка 08", index 0
// reads "Ошибка 01". Index 8 and -1 give empty text.
TEST(Messages, NumberedErrorTexts) {
    EXPECT_EQ(ErrorMessageText(7),
              QString::fromUtf8("Ошибка 08: Общая ошибка программы. Обратитесь к разработчику."));
    EXPECT_EQ(ErrorMessageText(0), QString::fromUtf8("Ошибка 01: Невозможно создать файл."));
    EXPECT_EQ(ErrorMessageText(5),
              QString::fromUtf8("Ошибка 06: Доступ к настройкам программы запрещен."));
    EXPECT_TRUE(ErrorMessageText(8).isEmpty());
    EXPECT_TRUE(ErrorMessageText(-1).isEmpty());

    MessageScript script;
    ShowErrorMessage(7);
    // An index with empty text shows no message, so only the call with 7 is recorded.
    ShowErrorMessage(8);
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text, ErrorMessageText(7));
    EXPECT_EQ(script.Shown()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(script.Shown()[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

// Queued answers are used in the order given. Once the queue is empty, the default button passed
// to ShowMessage is returned, so the third call gets Cancel.
TEST(Messages, ScriptAnswersInOrderThenWithTheDefault) {
    MessageScript script;
    script.Answer(QMessageBox::No);
    script.Answer(QMessageBox::Yes);
    const auto ask = [] {
        return ShowMessage(nullptr, "c", "t", QMessageBox::Question,
                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                           QMessageBox::Cancel);
    };
    EXPECT_EQ(ask(), QMessageBox::No);
    EXPECT_EQ(ask(), QMessageBox::Yes);
    EXPECT_EQ(ask(), QMessageBox::Cancel);
    // With no queued answer and no default passed, this call returns Yes.
    EXPECT_EQ(ShowMessage(nullptr, "c", "t", QMessageBox::Question,
                          QMessageBox::Yes | QMessageBox::No),
              QMessageBox::Yes);
    // Every call is recorded in Shown(), whether its answer came from the queue or from a default.
    EXPECT_EQ(script.Shown().size(), 4u);
}

// While the inner script lives, it takes the messages and the outer one sees none. Once the inner
// script is destroyed, the outer one records again, so it holds only "b".
TEST(Messages, ScriptsNestAndRestore) {
    MessageScript outer;
    {
        MessageScript inner;
        TestingMessage(QStringLiteral("a"), 0);
        EXPECT_EQ(inner.Shown().size(), 1u);
    }
    TestingMessage(QStringLiteral("b"), 0);
    ASSERT_EQ(outer.Shown().size(), 1u);
    EXPECT_EQ(outer.Shown()[0].text, QStringLiteral("b"));
}

TEST(Messages, ModalDialogsAreAnsweredByTheScript) {
    MessageScript script;
    QDialog dlg;
    auto* edit = new QLineEdit(&dlg);
    // The handler stands in for the user: it checks that it got the dialog passed to ExecModal,
    // fills the field and accepts.
    script.Dialog([&](QDialog& d) {
        EXPECT_EQ(&d, &dlg);
        edit->setText(QStringLiteral("Иванов"));
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(ExecModal(dlg), QDialog::Accepted);
    EXPECT_EQ(edit->text(), QStringLiteral("Иванов"));
    // The handler answers only once; a second ExecModal with no handler left yields Rejected.
    // DialogsRun still counts both runs.
    EXPECT_EQ(ExecModal(dlg), QDialog::Rejected);
    EXPECT_EQ(script.DialogsRun(), 2);
}

// The override wins over the style in both directions, and nullopt returns control to the style.
// The original style is put back at the end so that later tests see it unchanged.
TEST(Themes, FollowTheStyleUnlessOverridden) {
    const QString before = QApplication::style()->name();
    ASSERT_TRUE(QStyleFactory::keys().contains(QStringLiteral("Windows"), Qt::CaseInsensitive));
    QApplication::setStyle(QStringLiteral("Windows"));
    EXPECT_FALSE(UseThemes());
    QApplication::setStyle(QStringLiteral("Fusion"));
    EXPECT_TRUE(UseThemes());
    SetUseThemesOverride(false);
    EXPECT_FALSE(UseThemes());
    SetUseThemesOverride(std::nullopt);
    EXPECT_TRUE(UseThemes());
    QApplication::setStyle(before);
}

// The running test program carries a 3-by-2 bitmap under this name whose top-left pixel is pure
// red. A name it does not carry gives a null pixmap rather than an error.
TEST(ExeResources, BitmapOfTheRunningProgram) {
    const QPixmap p = LoadBitmapResource("bitmap_1");
    ASSERT_FALSE(p.isNull());
    EXPECT_EQ(p.size(), QSize(3, 2));
    EXPECT_EQ(p.toImage().pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_TRUE(LoadBitmapResource("BITMAP_2").isNull());
}

// Works on a copy of the running executable, so a real program file is the target.
TEST(ExeResources, FailedCommitShowsTheMessageAndKeepsTheFile) {
    TempDir dir;
    const std::string exe = dir.File("veskor.exe");
    std::filesystem::copy_file("/proc/self/exe", exe);
    const auto size = std::filesystem::file_size(exe);

    MessageScript script;
    const std::string big(10000, 'x');
    {
        // A lowered file-size limit makes writing the new file fail.
        ScopedFileSizeLimit full(size + 100);
        UpdateExeResourceShown(exe, big.data(), big.size(), "TEST1");
    }

    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text, QString::fromUtf8("Ошибка при создании исполняемого файла."));
    // The failed write leaves the copy as it was: same size and no TEST1 resource.
    EXPECT_EQ(std::filesystem::file_size(exe), size);
    EXPECT_FALSE(ResourceFile(exe).Find(RT_RCDATA_TYPE, "TEST1"));

    // With the limit gone, the same call succeeds and adds no message. A missing target throws
    // ResourceError instead of showing a message.
    UpdateExeResourceShown(exe, big.data(), big.size(), "TEST1");
    EXPECT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(ResourceFile(exe).Read(RT_RCDATA_TYPE, "TEST1"), big);
    EXPECT_THROW(UpdateExeResourceShown(dir.File("missing"), "x", 1, "TEST1"), ResourceError);
}
