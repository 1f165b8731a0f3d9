// Local test files: opening one and running it, adding such files to the
// desktop and "Desktop.dat", removing them, and the properties of a desktop test.

#include "testing/ui/Main.h"

#include "common/ByteCursor.h"
#include "common/comtypes.h"
#include "common/HandOff.h"
#include "common/Log.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "testing/core/LocalDesktop.h"
#include "testing/ui/CpText.h"
#include "testing/ui/Failures.h"
#include "testing/ui/Loading.h"
#include "testing/ui/OpenF.h"
#include "testing/ui/TestProp.h"


#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QStatusBar>

#include <algorithm>

namespace {

// The filter is in the "description|pattern" form passed to OpenSaveDialog.
const QString kLocalFilter = QStringLiteral("Локальные тесты (*.lts)|*.lts");
// Shown when OpenTest returns false, which can also come from the user stopping the test.
const QString kCannotOpen =
    QStringLiteral("Невозможно открыть тест, либо тестирование прервано пользователем.");

// Callers compare the answer with Yes, so closing the box counts as No.
QMessageBox::StandardButton AskYesNo(QWidget* owner, const QString& text) {
    return ShowMessage(owner, QStringLiteral("Тестирование"), text, QMessageBox::Question,
                       QMessageBox::Yes | QMessageBox::No);
}

std::string ProgramFile(const Tmf& f, const char* name) {
    return JoinPath(f.ProgramFolder(), name);
}

void ClearStatusPanel0(QStatusBar* bar) {
    // The label is found by its object name; without it the status bar is left as it is.
    if (auto* panel0 = bar->findChild<QLabel*>(QStringLiteral("SBarPanel0")))
        panel0->clear();
}

// A failure to open or read a test file, in words the user can read; the
// system's own words go into the log.
[[noreturn]] void FileFailure(const QString& what, const QString& fileName, const QFile& file) {
    const QFileInfo info(fileName);
    // The reason is picked in order: a missing file is "not found", an existing but unreadable one
    // "no access", anything else an input/output error.
    const QString why = !info.exists()        ? QStringLiteral("файл не найден")
                        : !info.isReadable() ? QStringLiteral("нет доступа")
                                             : QStringLiteral("ошибка ввода-вывода");
    qCWarning(lcVeskor) << what << fileName << file.errorString();
    throw ShownError(
        QStringLiteral("%1 \"%2\": %3.").arg(what, QDir::toNativeSeparators(fileName), why));
}

void OpenForReading(QFile& file) {
    // A folder, a pipe or a device would read nothing or never end (or block
    // in the opening itself): only a plain file is a test file.
    const QFileInfo info(file.fileName());
    // Only an existing non-file is refused here; a missing file goes on to open, which fails, and
    // FileFailure names it "not found".
    if (info.exists() && !info.isFile())
        throw ShownError(QStringLiteral("Невозможно открыть файл \"%1\": это не файл.")
                             .arg(QDir::toNativeSeparators(file.fileName())));
    if (!file.open(QIODevice::ReadOnly))
        FileFailure(QStringLiteral("Невозможно открыть файл"), file.fileName(), file);
}

void CheckRead(const QFile& file) {
    // readAll and read return what they got without failing, so the file's error state has to be
    // checked after them.
    if (file.error() != QFileDevice::NoError)
        FileFailure(QStringLiteral("Ошибка чтения файла"), file.fileName(), file);
}

// A file's bytes.
std::string ReadTestFileBytes(const QString& fileName) {
    // The whole file is read into memory.
    QFile file(fileName);
    OpenForReading(file);
    const QByteArray bytes = file.readAll();
    CheckRead(file);
    return bytes.toStdString();
}

// The bytes of a test file its desktop header takes: no more is read of a
// file that may be large or no test at all.
std::string ReadTestFileHead(const QString& fileName) {
    QFile file(fileName);
    OpenForReading(file);
    // The probe is what LocalTestHeaderSize needs to learn the header's length.
    const QByteArray probe = file.read(static_cast<qint64>(kLocalHeaderProbe));
    // The need is capped by the file's size, so a short file is never read past its end; example:
    // a probe of 64 bytes and a header of 100 read 36 bytes more.
    const qint64 need = std::min<qint64>(
        static_cast<qint64>(LocalTestHeaderSize(std::string_view(probe.data(), probe.size()))),
        file.size());
    QByteArray head = probe;
    if (need > head.size())
        head += file.read(need - head.size());
    CheckRead(file);
    return head.toStdString();
}

}  // namespace

bool Tmf::OpenTestFile(const QString& fileName) {
    // A failure to read throws ShownError before OpenTest is reached.
    TMemoryStream stream(ReadTestFileBytes(fileName));
    return OpenTest(stream);
}

void Tmf::RunTestFile(const QString& fileName) {
    // 0 marks a local run before the test is opened.
    RemoteMode = 0;
    try {
        // A false return and an exception both close the loading window, but only the exception
        // goes to ReportError.
        if (!OpenTestFile(fileName)) {
            TestingMessage(kCannotOpen, 2);
            CloseLoadingForm();
        }
    } catch (const std::exception& e) {
        CloseLoadingForm();
        ReportError(QStringLiteral("local test ") + fileName + QStringLiteral(" not opened"), e,
                    kCannotOpenTest);
    }
}

void Tmf::N31Click() {
    RemoteMode = 0;
    // The dialog may change the current folder; it is restored after the dialog and the run,
    // whatever they did.
    const QString folder = QDir::currentPath();
    QString fileName;
    if (OpenSaveDialog(this, QStringLiteral("lts"), kLocalFilter, true, fileName,
                       QStringLiteral("Открытие локального теста..."), folder))
        RunTestFile(fileName);
    QDir::setCurrent(folder);
}

void Tmf::N18Click() {
    const QString folder = QDir::currentPath();
    QString fileName;
    if (!OpenSaveDialog(this, QStringLiteral("lts"), kLocalFilter, true, fileName,
                        QStringLiteral("Добавление локального теста..."), folder))
        return;
    try {
        LocalTestHeader header;
        try {
            header = ReadLocalTestHeader(ReadTestFileHead(fileName));
        } catch (const LocalTestError& e) {
            // Only an old-version test gets its own message here; any other LocalTestError is
            // thrown on and ends in the input/output message below.
            if (e.GetKind() != LocalTestError::Kind::OldVersion)
                throw;
            qCWarning(lcVeskor) << "local test" << fileName << "not added:" << e.what();
            TestingMessage(QStringLiteral("Невозможно открыть тест (версия теста не "
                                          "поддерживается данной версией программы)."),
                           2);
            // The early return restores the current folder too.
            QDir::setCurrent(folder);
            return;
        }
        std::string title = header.Title;
        // The title is shortened only after a Yes; a No keeps it whole.
        if (TitleTooLong(title) &&
            AskYesNo(this, QStringLiteral("Длина наименования теста \"") + FromCp(title) +
                               QStringLiteral("\" больше 50 символов. Сократить наименование "
                                              "теста?")) == QMessageBox::Yes)
            title = ShortenedTitle(title);
        // The path is stored in the code page, the form ToCp gives.
        const std::string path = ToCp(fileName);
        // The record is written before the item is added: when writing fails, no item shows for a
        // test the list does not keep.
        AppendDesktopRecord(ProgramFile(*this, kLocalDesktopFile), {path, title});
        // Resource number 0 marks an item added from a file; N22Click reads the file's size for
        // it.
        AddDesktopItem(DesktopImageForMode(header.Mode), FromCp(title), fileName, 0);
    } catch (const std::exception& e) {
        qCWarning(lcVeskor) << "local test" << fileName << "not added:" << e.what();
        TestingMessage(QStringLiteral("Невозможно открыть тест (ошибка ввода-вывода)."), 2);
    }
    QDir::setCurrent(folder);
}

void Tmf::N20Click() {
    QListWidgetItem* item = ListView1->currentItem();
    // Items whose image index is below kImageCredit are left alone.
    if (!item || !item->isSelected() || ItemImageIndex(item) < kImageCredit)
        return;
    if (AskYesNo(this, QStringLiteral("Удалить тест \"") + item->text() +
                           QStringLiteral("\" из списка?")) != QMessageBox::Yes)
        return;
    try {
        // Records are removed by the item's stored path.
        RemoveDesktopRecords(ProgramFile(*this, kLocalDesktopFile), ToCp(ItemSubItem(item)));
    } catch (const ByteFormatError& e) {
        // The list cannot be rewritten without losing what follows the damage.
        qCWarning(lcVeskor) << "desktop: the test stays, the list of local tests is damaged:"
                            << e.what();
        TestingMessage(QStringLiteral("Список локальных тестов \"Desktop.dat\" поврежден: "
                                      "тест не удален из списка."),
                       2);
        return;
    } catch (const std::exception& e) {
        qCWarning(lcVeskor) << "desktop: the test stays, the list of local tests is not rewritten:"
                            << e.what();
        return;
    }
    // The item is deleted only after the list is rewritten; on any failure above it stays on the
    // desktop.
    delete item;
    ClearStatusPanel0(SBar);
}

void Tmf::N50Click() {
    if (AskYesNo(this, QStringLiteral("Удалить все тесты с рабочего стола?")) != QMessageBox::Yes)
        return;
    try {
        // A failure is only logged; the status panel is cleared and the embedded tests are loaded
        // again either way.
        EmptyDesktopFiles(ProgramFolder());
    } catch (const std::exception& e) {
        qCWarning(lcVeskor) << "desktop: the lists of added tests are not emptied:" << e.what();
    }
    ClearStatusPanel0(SBar);
    LoadEmbeddedTests();
}

// ---- Test properties ----------------------------------------------------------

namespace {

QString KindText(int image) {
    switch (image) {
    case kImageCredit: return QStringLiteral("Вид теста: Зачетный тест");
    case kImageCheck: return QStringLiteral("Вид теста: Проверочный тест");
    case kImageTraining: return QStringLiteral("Вид теста: Обучение");
    // An unknown image gives an empty kind line.
    default: return QString();
    }
}

QString SizeText(qint64 size) {
    // Division is by whole kilobytes: 5000 bytes show as 4 kbytes with 5000 bytes in brackets.
    return QStringLiteral("%1 кбайт (%2 байт)").arg(size / 1024).arg(size);
}

}  // namespace

// Fills the properties window for a desktop item: its picture, title, kind,
// path and size. The size is the file's for an item added from a file, the
// resource's for an embedded test.
static void FillTestProperties(TTestPropForm& form, const QIcon& icon, const QString& caption,
                               int image, const QString& path, std::optional<qint64> size) {
    form.Image1->setPixmap(icon.pixmap(32, 32));
    form.Label2->setText(KindText(image));
    form.Label1->setText(caption);
    // A size that could not be found shows as 0 kbytes.
    form.Label6->setText(size ? SizeText(*size) : QStringLiteral("0 кбайт"));
    form.Label4->setText(QDir::toNativeSeparators(path));
}

void Tmf::N22Click() {
    QListWidgetItem* item = ListView1->currentItem();
    if (!item || !item->isSelected() || ItemImageIndex(item) < kImageCredit)
        return;
    const QString path = ItemSubItem(item);
    const int resource = ItemResourceNumber(item);
    std::optional<qint64> size;
    // An item with resource 0 and a path takes its file's size; any other item, even resource 0
    // with an empty path, is looked up as a resource.
    if (resource == 0 && !path.isEmpty()) {
        const QFileInfo file(path);
        if (file.isFile())
            size = file.size();
        else
            qCWarning(lcVeskor) << "test properties: no file" << path;
    } else {
        try {
            // An empty result and an exception both only log, leaving the size unknown.
            if (const auto data = env_.ReadResource(handoff::TestResourceName(resource)))
                size = static_cast<qint64>(data->size());
            else
                qCWarning(lcVeskor) << "test properties: no resource"
                                    << handoff::TestResourceName(resource).c_str();
        } catch (...) {
            qCWarning(lcVeskor) << "test properties: the resource is not read:"
                                << CurrentExceptionText().c_str();
        }
    }
    TTestPropForm form(this);
    FillTestProperties(form, item->icon(), item->text(), ItemImageIndex(item), path, size);
    // Only an accepted window goes on to open the test.
    if (ExecModal(form) != QDialog::Accepted)
        return;
    // The item opens as a double-click opens it: its file, or its resource.
    try {
        // The test is opened through the double-click handler of the list, which works on the
        // current item.
        ListView1DblClick();
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("test properties: the test is not opened"), e, kCannotOpenTest);
    }
}
