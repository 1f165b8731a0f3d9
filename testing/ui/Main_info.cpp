// What the test server hands out besides tests: the information files kept in
// "chart" and offered in the Information menu, and updates of the module.

#include "testing/ui/Main.h"

#include "common/ByteCursor.h"
#include "common/comtypes.h"
#include "common/Log.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Shell.h"
#include "platform/TempFiles.h"
#include "testing/core/InfoFiles.h"
#include "testing/core/UpdateSignature.h"
#include "testing/ui/About2.h"
#include "testing/ui/HttpClient.h"
#include "testing/ui/InfoForm.h"
#include "testing/ui/VeskorSettings.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMimeDatabase>
#include <QPainter>
#include <QSaveFile>

namespace {

// The picture of a menu entry: image 12 pictures, 13 documents, 14 sheets, 15 folders.
QIcon MenuPicture(int index) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 12:
        g.setPen(QColor(0x40, 0x60, 0x90));
        g.setBrush(QColor(0xB0, 0xD8, 0xF0));
        g.drawRect(QRectF(1.5, 2.5, 13, 11));
        g.setBrush(QColor(0x40, 0x90, 0x40));
        g.drawPolygon(QPolygonF({QPointF(2, 13), QPointF(7, 7), QPointF(14, 13)}));
        break;
    case 13:
    case 14:
        g.setPen(QColor(0x50, 0x50, 0x50));
        g.setBrush(Qt::white);
        g.drawRect(QRectF(3.5, 1.5, 9, 13));
        g.setBrush(index == 13 ? QColor(0x30, 0x50, 0xC0) : QColor(0x20, 0x90, 0x40));
        g.drawRect(QRectF(3.5, 1.5, 9, 4));
        break;
    default:
        g.setPen(QColor(0x90, 0x70, 0x20));
        g.setBrush(QColor(0xF0, 0xD0, 0x60));
        g.drawRect(QRectF(1.5, 4.5, 13, 9));
        g.drawRect(QRectF(1.5, 2.5, 5, 2));
        break;
    }
    return QIcon(p);
}

const QString kCaption = QStringLiteral("Тестирование");

// The extension with its dot, in lower case; empty without one.
QString LowerExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

QString Local(const std::string& path) { return QString::fromLocal8Bit(path.c_str()); }

qint64 LocalSize(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

void TransferError(const THttpCli::Result& r) {
    TestingMessage(QStringLiteral("Ошибка передачи данных : %1 %2").arg(r.status).arg(r.reason),
                   2);
}

// What FetchToFile puts into errorText when the file itself failed.
const QString kFileFailed = QStringLiteral("Невозможно создать файл ");

// A transfer that failed without a status: the connection, or the file.
void ConnectionError(const THttpCli::Result& r) {
    TestingMessage(r.errorText.startsWith(kFileFailed)
                       ? r.errorText
                       : QStringLiteral("Ошибка соединения с сервером: ") + r.errorText,
                   2);
}

THttpCli::Result Fail(const QString& text) {
    THttpCli::Result r;
    r.errorText = text;
    return r;
}

void ConfigureClient(THttpCli& http) {
    http.SetCredentials(QByteArray::fromStdString(veskor_settings::RemoteUser.Get()),
                        QByteArray::fromStdString(veskor_settings::RemotePassword.Get()));
}

// GET url into the file at path, whole or not at all. A failed transfer
// leaves no file: an older one of the same name would otherwise pass for the
// answer.
THttpCli::Result FetchToFile(THttpCli& http, const QString& url, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcVeskor) << "cannot create" << path << file.errorString();
        return Fail(kFileFailed + path);
    }
    THttpCli::Result r = http.Get(url, file);
    if (r.ok && !file.commit()) {
        qCWarning(lcVeskor) << "cannot write" << path << file.errorString();
        r.ok = false;
        r.errorText = kFileFailed + path;
    }
    if (!r.ok) {
        file.cancelWriting();
        if (QFile::exists(path) && !QFile::remove(path))
            qCWarning(lcVeskor) << "cannot remove the old" << path;
    }
    return r;
}

THttpCli::Result FetchToMemory(THttpCli& http, const QString& url, QByteArray& into) {
    QBuffer sink(&into);
    sink.open(QIODevice::WriteOnly);
    return http.Get(url, sink);
}

// The four names of the update, cp1251 from the registry; none unless all are set.
struct UpdateNames {
    QString sizePath, sizeFile, file, path;
};
// Asks the server for a size answer (one int32) kept in sizeFile. nullopt when
// the server could not be reached, which is reported; an HTTP error or an answer
// of another length counts as size 0.
std::optional<int32_t> FetchServerSize(THttpCli& http, const QString& url,
                                       const QString& sizeFile) {
    const THttpCli::Result r = FetchToFile(http, url, sizeFile);
    if (!r.ok && !r.httpError) {
        ConnectionError(r);
        return std::nullopt;
    }
    if (r.httpError)
        qCInfo(lcVeskor) << "size not served:" << url << r.status << r.reason;
    QByteArray bytes;
    QFile f(sizeFile);
    if (f.open(QIODevice::ReadOnly))
        bytes = f.read(8);
    return ServerSizeFromBytes(bytes.toStdString());
}

std::optional<UpdateNames> ConfiguredUpdate() {
    using namespace veskor_settings;
    const std::string sizePath = UpdateSizePath.Get(), sizeFile = UpdateSizeFile.Get(),
                      file = UpdateFile.Get(), path = UpdatePath.Get();
    if (sizePath.empty() || sizeFile.empty() || file.empty() || path.empty()) {
        qCInfo(lcVeskor) << "no module update is configured";
        return std::nullopt;
    }
    // The two local names stay in their folders whatever the configuration says.
    const std::string plainSize = PlainFileName(sizeFile), plainFile = PlainFileName(file);
    if (plainSize.empty() || plainFile.empty()) {
        qCWarning(lcVeskor) << "module update refused: its file names are not plain names";
        return std::nullopt;
    }
    return UpdateNames{FromCp1251(sizePath), FromCp1251(plainSize), FromCp1251(plainFile),
                       FromCp1251(path)};
}

}  // namespace

QIcon IconForFile(const QString& fileName) {
    static QMimeDatabase mimes;
    const QMimeType mime = mimes.mimeTypeForFile(fileName);
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(mime.genericIconName());
    if (icon.isNull()) {
        static QFileIconProvider provider;
        icon = provider.icon(QAbstractFileIconProvider::File);
    }
    return icon;
}

void Tmf::SetDownloadStatus(const QString& text) {
    QLabel* line = AboutStatusLine ? AboutStatusLine()
                                   : (AboutWindow() ? AboutWindow()->Label2 : nullptr);
    if (!line)
        return;
    line->setText(text);
    line->repaint();
}

void Tmf::CheckInfoUpdate(const QString& base, bool forced) {
    SetDownloadStatus(QStringLiteral("Загрузка информации..."));
    THttpCli http;
    ConfigureClient(http);
    const std::optional<int32_t> asked =
        FetchServerSize(http, base + "/infosize", Local(TempFolder() + "informsize.bin"));
    if (!asked)
        return;
    const int32_t serverSize = *asked;
    const qint64 localSize = LocalSize(Local(ProgramFolder() + "informtree.bin"));
    switch (DecideDownload(serverSize, localSize, forced)) {
    case DownloadNeed::Nothing:
        return;
    case DownloadNeed::Ask:
        if (ShowMessage(nullptr, kCaption,
                        QStringLiteral("Информация уже загружена. Обновить информацию еще раз?"),
                        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes)
            return;
        break;
    case DownloadNeed::Download:
        break;
    }
    DownloadInfoTree(base);
}

void Tmf::DownloadInfoTree(const QString& base) {
    THttpCli http;
    ConfigureClient(http);
    const QString indexFile = Local(ProgramFolder() + "informtree.bin");
    const QString chart = Local(ProgramFolder() + "chart");
    const THttpCli::Result r = FetchToFile(http, base + "/infotree", indexFile);
    if (r.httpError) {
        TransferError(r);
    } else if (!r.ok) {
        ConnectionError(r);
        return;
    }
    DeleteFolderFiles(chart);
    // A fresh installation has no "chart" yet; without it no file could ever
    // arrive. When it cannot be made, the first file's error below says so.
    if (!QDir().mkpath(chart))
        qCWarning(lcVeskor) << "cannot make the information folder" << chart;

    std::vector<InfoIndexEntry> entries;
    QFile index(indexFile);
    if (index.open(QIODevice::ReadOnly)) {
        const std::string bytes = index.readAll().toStdString();
        try {
            entries = ReadInfoIndex(bytes);
        } catch (const ByteFormatError& e) {
            qCWarning(lcVeskor) << "information index refused:" << e.what();
            TestingMessage(QStringLiteral("Список информационных файлов сервера повреждён."), 2);
        }
    }
    for (const InfoIndexEntry& e : entries) {
        if (e.fileName.empty())
            continue;  // refused and logged by the reader
        const QString target = chart + '/' + FromCp1251(e.fileName);
        const THttpCli::Result got =
            FetchToFile(http, base + "/getminfo" + QString::number(e.index), target);
        if (got.httpError) {
            TransferError(got);
            break;
        }
        if (!got.ok) {
            ConnectionError(got);
            break;
        }
    }
    // The menu shows what arrived, whatever stopped the fetching.
    BuildInfoMenu();
}

void Tmf::CheckModuleUpdate(const QString& base, bool forced) {
    SetDownloadStatus(QStringLiteral("Загрузка обновления..."));
    const std::optional<UpdateNames> names = ConfiguredUpdate();
    if (!names)
        return;
    THttpCli http;
    ConfigureClient(http);
    const std::optional<int32_t> asked =
        FetchServerSize(http, base + names->sizePath, Local(TempFolder()) + names->sizeFile);
    if (!asked)
        return;
    const int32_t serverSize = *asked;
    const qint64 localSize = LocalSize(Local(ProgramFolder()) + names->file);
    switch (DecideDownload(serverSize, localSize, forced)) {
    case DownloadNeed::Nothing:
        return;
    case DownloadNeed::Ask:
        if (ShowMessage(nullptr, kCaption,
                        QStringLiteral(
                            "Обновление уже загружено. Обновить модуль тестирование повторно?"),
                        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes)
            return;
        break;
    case DownloadNeed::Download:
        break;
    }
    DownloadModuleUpdate(base);
}

void Tmf::DownloadModuleUpdate(const QString& base) {
    const std::optional<UpdateNames> names = ConfiguredUpdate();
    if (!names)
        return;
    // Nothing is fetched that could not be checked.
    const std::string key = veskor_settings::UpdateKey.Get();
    const UpdateVerdict keyVerdict = VerifyUpdate({}, std::nullopt, key);
    if (keyVerdict == UpdateVerdict::NoKey || keyVerdict == UpdateVerdict::BadKey) {
        qCWarning(lcVeskor) << "module update refused: no usable key to check it";
        TestingMessage(keyVerdict == UpdateVerdict::NoKey
                           ? QStringLiteral("Обновление не установлено: не задан ключ проверки "
                                            "подписи обновления.")
                           : QStringLiteral("Обновление не установлено: ключ проверки подписи "
                                            "обновления задан неверно."),
                       2);
        return;
    }
    THttpCli http;
    ConfigureClient(http);
    QByteArray update;
    const THttpCli::Result r = FetchToMemory(http, base + names->path, update);
    if (r.httpError) {
        qCWarning(lcVeskor) << "update not served:" << r.status << r.reason;
        return;
    }
    if (!r.ok) {
        ConnectionError(r);
        return;
    }
    QByteArray signature;
    const THttpCli::Result s = FetchToMemory(http, base + names->path + ".sig", signature);
    if (!s.ok)
        qCWarning(lcVeskor) << "update signature not received:" << s.status << s.reason
                            << s.errorText;
    const std::string updateBytes = update.toStdString();
    const std::string signatureBytes = signature.toStdString();
    const UpdateVerdict verdict = VerifyUpdate(
        updateBytes, s.ok ? std::optional<std::string_view>(signatureBytes) : std::nullopt, key);
    if (verdict != UpdateVerdict::Good) {
        qCWarning(lcVeskor) << "module update refused: its signature"
                            << (verdict == UpdateVerdict::NoSignature ? "did not arrive"
                                                                      : "does not match");
        TestingMessage(verdict == UpdateVerdict::NoSignature
                           ? QStringLiteral("Обновление не установлено: подпись обновления не "
                                            "получена с сервера.")
                           : QStringLiteral("Обновление не установлено: подпись обновления "
                                            "неверна."),
                       2);
        return;
    }
    const std::string target = ProgramFolder() + names->file.toLocal8Bit().toStdString();
    try {
        WriteWholeFile(target, updateBytes);
    } catch (...) {
        LogWarning("DownloadModuleUpdate", "update not saved: " + CurrentExceptionText());
        TestingMessage(QStringLiteral("Невозможно создать файл ") + Local(target), 2);
        return;
    }
    if (!StartProgram(target)) {
        qCWarning(lcVeskor) << "the update could not be started:" << Local(target);
        TestingMessage(QStringLiteral("Невозможно запустить обновление ") + Local(target), 2);
        return;
    }
    Terminate();
}

// ---- Information menu ----------------------------------------------------------

void Tmf::BuildInfoMenu() {
    N36->clear();
    BuildFolderMenu(Local(ProgramFolder() + "chart"), N36);
    N36->menuAction()->setVisible(!N36->actions().isEmpty());
}

// Entries in name order, letters of either case together: the order in which
// the module's first home listed a folder. A Linux folder lists its entries
// in no order worth showing.
bool Tmf::BuildFolderMenu(const QString& folder, QMenu* parent) {
    QDir dir(folder);
    if (!dir.exists())
        return false;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& e : entries) {
        const QString name = e.fileName();
        if (e.isDir() && !e.isSymLink()) {
            auto* sub = new QMenu(name, parent);
            sub->menuAction()->setIcon(MenuPicture(15));
            sub->menuAction()->setProperty("imageIndex", 15);
            parent->addMenu(sub);
            BuildFolderMenu(e.absoluteFilePath(), sub);
            continue;
        }
        // A link to a folder could lead round in a circle, and a pipe or a
        // device would block the window when opened: only files are offered.
        if (!e.isFile()) {
            qCInfo(lcVeskor) << "information menu skips" << e.absoluteFilePath()
                             << "(not a regular file)";
            continue;
        }
        const QString ext = LowerExtension(name);
        int image = -1;
        if (ext == ".jpg" || ext == ".bmp")
            image = 12;
        else if (ext == ".doc" || ext == ".rtf")
            image = 13;
        else if (ext == ".xls" || ext == ".xlw")
            image = 14;
        const QIcon icon = image >= 0 ? MenuPicture(image) : IconForFile(e.absoluteFilePath());
        // The caption drops the last four characters, as for a three-letter extension.
        auto* item = parent->addAction(icon, name.left(std::max<qsizetype>(0, name.size() - 4)));
        item->setProperty("imageIndex", image);
        item->setToolTip(e.absoluteFilePath());
        item->setStatusTip(e.absoluteFilePath());
        connect(item, &QAction::triggered, this, [this, item] { InfoMenuItemClick(item); });
    }
    return true;
}

void Tmf::InfoMenuItemClick(QAction* item) {
    const QString path = item->toolTip();
    const QString ext = LowerExtension(path);
    if (ext == ".jpg" || ext == ".bmp") {
        TInfoForm w(this);
        // Only a regular file is read: a pipe put in its place would hang the window.
        if (!QFileInfo(path).isFile() || !w.LoadPicture(path)) {
            qCWarning(lcVeskor) << "picture cannot be read:" << path;
            ShowMessage(this, QApplication::applicationDisplayName(),
                        QStringLiteral("Невозможно прочитать файл ") + path,
                        QMessageBox::Critical);
            return;
        }
        w.setWindowTitle(item->text());
        w.SetAutoSize(true);
        w.FitToPicture();
        ExecModal(w);
        return;
    }
    if (!OpenDocument(path.toLocal8Bit().toStdString()))
        qCWarning(lcVeskor) << "information file could not be opened:" << path;
}

void Tmf::DeleteFolderFiles(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists())
        return;
    // Only regular files: a link is not followed, a sub-folder stays whole.
    for (const QFileInfo& e : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System |
                                                QDir::NoDotAndDotDot)) {
        if (e.isSymLink() || !e.isFile())
            continue;
        if (!QFile::remove(e.absoluteFilePath()))
            qCWarning(lcVeskor) << "information file cannot be deleted:" << e.absoluteFilePath();
    }
}
