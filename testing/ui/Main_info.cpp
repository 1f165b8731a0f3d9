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
#include "testing/ui/Downloads.h"
#include "testing/ui/Failures.h"
#include "testing/ui/HttpClient.h"
#include "testing/ui/InfoForm.h"
#include "testing/ui/VeskorSettings.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMimeDatabase>
#include <QPainter>

namespace {

// The picture of a menu entry: image 12 pictures, 13 documents, 14 sheets, 15 folders.
QIcon MenuPicture(int index) {
    // Each picture is drawn at run time on a transparent 16 by 16 pixmap; any index other than 12,
    // 13 or 14, not only 15, falls to the folder drawing of the default branch.
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 12:
        g.setPen(QColor(0x40, 0x60, 0x90));
        g.setBrush(QColor(0xB0, 0xD8, 0xF0));
        // With antialiasing on, the half-pixel offsets such as 1.5 and 2.5 put the one-pixel
        // outlines on pixel centres, so they are not smeared over two pixels.
        g.drawRect(QRectF(1.5, 2.5, 13, 11));
        g.setBrush(QColor(0x40, 0x90, 0x40));
        g.drawPolygon(QPolygonF({QPointF(2, 13), QPointF(7, 7), QPointF(14, 13)}));
        break;
    case 13:
    case 14:
        g.setPen(QColor(0x50, 0x50, 0x50));
        g.setBrush(Qt::white);
        g.drawRect(QRectF(3.5, 1.5, 9, 13));
        // Documents and sheets share one page shape; only the band over its top four units
        // differs: blue for 13, green for 14.
        g.setBrush(index == 13 ? QColor(0x30, 0x50, 0xC0) : QColor(0x20, 0x90, 0x40));
        g.drawRect(QRectF(3.5, 1.5, 9, 4));
        break;
    default:
        g.setPen(QColor(0x90, 0x70, 0x20));
        g.setBrush(QColor(0xF0, 0xD0, 0x60));
        g.drawRect(QRectF(1.5, 4.5, 13, 9));
        // The second, smaller rectangle sits just above the body's left end as the folder's tab.
        g.drawRect(QRectF(1.5, 2.5, 5, 2));
        break;
    }
    return QIcon(p);
}

// The title of the yes/no questions asked by CheckInfoUpdate and CheckModuleUpdate.
const QString kCaption = QStringLiteral("Тестирование");
// The loading window's captions, as the server editor shows them.
const QString kInfoCaption = QStringLiteral("Обновление информации...");
const QString kUpdateCaption = QStringLiteral("Обновление модуля...");

// The extension with its dot, in lower case; empty without one.
QString LowerExtension(const QString& path) {
    // The file name is taken first, so a dot in a folder name never counts: "C:/a.b/Plan.Doc"
    // gives ".doc", "data.tar.gz" gives ".gz" and "README" gives an empty string.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

// Paths built from ProgramFolder and TempFolder are in the local 8-bit encoding, so they are
// decoded with it.
QString Local(const std::string& path) { return QString::fromLocal8Bit(path.c_str()); }

qint64 LocalSize(const QString& path) {
    const QFileInfo info(path);
    // A missing file or a folder counts as size 0, so DecideDownload sees no local copy the same
    // way as an empty one.
    return info.isFile() ? info.size() : 0;
}

void ConfigureClient(THttpCli& http) {
    // Each THttpCli made in this file gets the stored remote user and password before its first
    // request.
    http.SetCredentials(QByteArray::fromStdString(veskor_settings::RemoteUser.Get()),
                        QByteArray::fromStdString(veskor_settings::RemotePassword.Get()));
}

// A server's name as a message can show it: control characters as "?".
QString Printable(QString name) {
    // Example: a name "a", tab, "b" becomes "a?b" in double quotes; characters below 0x20 and 0x7F
    // are replaced, all others kept.
    for (QChar& c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('?');
    return QStringLiteral("\"") + name + QLatin1Char('"');
}

void RemoveStale(const QString& path) {
    // A missing file is not an error here; only an existing file that cannot be removed is logged.
    if (QFile::exists(path) && !QFile::remove(path))
        qCWarning(lcVeskor) << "cannot remove the old" << path;
}

// The four names of the update, cp1251 from the registry; none unless all are set.
struct UpdateNames {
    // sizePath and path are appended to the server's base address; sizeFile and file are plain
    // local names.
    QString sizePath, sizeFile, file, path;
};
// Asks the server for a size answer (one int32) kept in sizeFile. nullopt when
// the server could not be reached or the user cancelled (told, unless
// cancelled); an HTTP error or an answer of another length counts as size 0.
std::optional<int32_t> FetchServerSize(THttpCli& http, const QString& url,
                                       const QString& sizeFile) {
    // The size answer is written to a local file, capped by the size-answer limit.
    const DownloadOutcome d = DownloadToFile(http, url, sizeFile, download_limits::kSizeAnswer);
    if (d.result.httpError) {
        qCInfo(lcVeskor) << "size not served:" << AddressForLog(url) << d.result.status
                         << d.result.reason;
        // An older answer must not pass for this one.
        RemoveStale(sizeFile);
    } else if (!d.Ok()) {
        ReportFailure(QStringLiteral("size of ") + AddressForLog(url), d.failure);
        return std::nullopt;
    }
    // When the file cannot be opened, bytes stays empty and goes on as it is.
    QByteArray bytes;
    QFile f(sizeFile);
    if (f.open(QIODevice::ReadOnly))
        bytes = f.read(8);
    // At most 8 bytes are read, more than the four of an int32, so an answer longer than four
    // bytes still reaches ServerSizeFromBytes as a longer one.
    return ServerSizeFromBytes(bytes.toStdString());
}

std::optional<UpdateNames> ConfiguredUpdate() {
    using namespace veskor_settings;
    const std::string sizePath = UpdateSizePath.Get(), sizeFile = UpdateSizeFile.Get(),
                      file = UpdateFile.Get(), path = UpdatePath.Get();
    // All four settings must be non-empty; one missing setting turns the whole update off.
    if (sizePath.empty() || sizeFile.empty() || file.empty() || path.empty()) {
        qCInfo(lcVeskor) << "no module update is configured";
        return std::nullopt;
    }
    // The two local names stay in their folders whatever the configuration says.
    const std::string plainSize = PlainFileName(sizeFile), plainFile = PlainFileName(file);
    // An empty result from PlainFileName is taken as a refusal of the name, and the update is not
    // offered at all.
    if (plainSize.empty() || plainFile.empty()) {
        qCWarning(lcVeskor) << "module update refused: its file names are not plain names";
        return std::nullopt;
    }
    // The names are converted from cp1251 only after the checks, and the local names used are the
    // plain ones, not the configured ones.
    return UpdateNames{FromCp1251(sizePath), FromCp1251(plainSize), FromCp1251(plainFile),
                       FromCp1251(path)};
}

}  // namespace

QIcon IconForFile(const QString& fileName) {
    // The databases are static, so they are made once and reused by every call.
    static QMimeDatabase mimes;
    const QMimeType mime = mimes.mimeTypeForFile(fileName);
    QIcon icon = QIcon::fromTheme(mime.iconName());
    // The icon falls back in three steps: the theme icon of the exact type, then the theme icon of
    // its generic type, then the platform's plain file icon.
    if (icon.isNull())
        icon = QIcon::fromTheme(mime.genericIconName());
    if (icon.isNull()) {
        static QFileIconProvider provider;
        icon = provider.icon(QAbstractFileIconProvider::File);
    }
    return icon;
}

void Tmf::SetDownloadStatus(const QString& text) {
    // The AboutStatusLine callback wins when it is set; otherwise the about window's Label2 is
    // used, and with neither the text is dropped.
    QLabel* line = AboutStatusLine ? AboutStatusLine()
                                   : (AboutWindow() ? AboutWindow()->Label2 : nullptr);
    if (!line)
        return;
    line->setText(text);
    // repaint paints at once instead of waiting for the event loop, so the text is shown before
    // the download calls that follow.
    line->repaint();
}

// The size is fetched into informsize.bin in the temporary folder and compared with the size of
// the local informtree.bin; the tree itself is fetched by DownloadInfoTree, which makes its own
// client and window.
void Tmf::CheckInfoUpdate(const QString& base, bool forced) {
    SetDownloadStatus(QStringLiteral("Загрузка информации..."));
    THttpCli http;
    ConfigureClient(http);
    // The window is tied to this client and lives until the function returns, across the size
    // request.
    TDownloadWindow window(this, http, kInfoCaption);
    const std::optional<int32_t> asked =
        FetchServerSize(http, base + "/infosize", Local(TempFolder() + "informsize.bin"));
    if (!asked)
        return;
    const int32_t serverSize = *asked;
    const qint64 localSize = LocalSize(Local(ProgramFolder() + "informtree.bin"));
    // Nothing ends here, Ask goes on only after a Yes, and Download goes on at once.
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
    // The server's size goes on as the announced size of the index download.
    DownloadInfoTree(base, serverSize);
}

void Tmf::DownloadInfoTree(const QString& base, qint64 announcedSize) {
    THttpCli http;
    ConfigureClient(http);
    TDownloadWindow window(this, http, kInfoCaption);
    const QString indexFile = Local(ProgramFolder() + "informtree.bin");
    const QString chart = Local(ProgramFolder() + "chart");
    // The old files are deleted and the new ones written inside "chart": a
    // link standing there would have that done in whatever folder it names.
    if (QFileInfo(chart).isSymLink()) {
        ReportFailure(QStringLiteral("information download"),
                      Failure{QStringLiteral("Информация не загружена: папка %1 является "
                                             "символической ссылкой. Замените её обычной папкой.")
                                  .arg(chart),
                              chart + QStringLiteral(" is a symbolic link")});
        return;
    }
    // The index replaces informtree.bin directly, under the information-file limit and checked
    // against the announced size.
    const DownloadOutcome index = DownloadToFile(http, base + "/infotree", indexFile,
                                                 download_limits::InfoFile(), announcedSize);
    // A cancel returns before "chart" is emptied, so the information files already there stay.
    if (index.Cancelled())
        return;
    // An HTTP error does not return: the old index is removed, so opening it fails below, no
    // entries are read, "chart" is still emptied and the menu is rebuilt empty. Any other failure
    // returns and keeps the old files.
    if (index.result.httpError) {
        ReportFailure(QStringLiteral("information index"), index.failure);
        // The old index is not this server's answer.
        RemoveStale(indexFile);
    } else if (!index.Ok()) {
        ReportFailure(QStringLiteral("information index"), index.failure);
        return;
    }
    // Only files and links go; real sub-folders and their contents stay.
    DeleteFolderFiles(chart);
    // A fresh installation has no "chart" yet; without it no file could ever
    // arrive. When it cannot be made, the first file's error below says so.
    if (!QDir().mkpath(chart))
        qCWarning(lcVeskor) << "cannot make the information folder" << chart;

    std::vector<InfoIndexEntry> entries;
    QFile indexBytes(indexFile);
    if (indexBytes.open(QIODevice::ReadOnly)) {
        const std::string bytes = indexBytes.readAll().toStdString();
        try {
            // When ReadInfoIndex throws, entries stays empty, and the loop below fetches nothing
            // into the emptied folder.
            entries = ReadInfoIndex(bytes);
        } catch (const ByteFormatError& e) {
            ReportFailure(QStringLiteral("information index refused"),
                          Failure{QStringLiteral("Список информационных файлов сервера повреждён."),
                                  QString::fromUtf8(e.what())});
        }
    }
    QStringList refused;
    // Set by a cancel or by a failed file; either one also keeps back the report of refused names.
    bool stopped = false;
    for (const InfoIndexEntry& e : entries) {
        // Cancelling is checked before each file, so the files fetched before it stay in "chart".
        if (window.Cancelled()) {
            stopped = true;
            break;
        }
        if (e.fileName.empty()) {
            refused << Printable(FromCp1251(e.name));  // logged by the reader
            continue;
        }
        // The local name is the index's own file name under "chart"; the server's number of the
        // entry picks the file.
        const QString target = chart + '/' + FromCp1251(e.fileName);
        const DownloadOutcome got =
            DownloadToFile(http, base + "/getminfo" + QString::number(e.index), target,
                           download_limits::InfoFile());
        // The first failed file ends the loop: the files after it are not tried.
        if (!got.Ok()) {
            ReportFailure(QStringLiteral("information file ") + target, got.failure);
            stopped = true;
            break;
        }
    }
    if (!stopped && !refused.isEmpty()) {
        // Example: 13 refused names show the first 10, joined by commas, followed by a count of 3
        // more; the log line gets the full count of 13.
        constexpr qsizetype kNamed = 10;
        QString names = QStringList(refused.mid(0, kNamed)).join(QStringLiteral(", "));
        if (refused.size() > kNamed)
            names += QStringLiteral(" и ещё %1").arg(refused.size() - kNamed);
        ReportFailure(QStringLiteral("information files refused"),
                      Failure{QStringLiteral("Файлы с недопустимыми именами не загружены: ") +
                                  names,
                              QStringLiteral("%1 names of the index are no plain file names")
                                  .arg(refused.size())});
    }
    // The menu shows what arrived, whatever stopped the fetching.
    BuildInfoMenu();
}

// Runs the same way as CheckInfoUpdate, but the addresses and local names come from the update
// settings, and nothing starts when they are not all set.
void Tmf::CheckModuleUpdate(const QString& base, bool forced) {
    SetDownloadStatus(QStringLiteral("Загрузка обновления..."));
    const std::optional<UpdateNames> names = ConfiguredUpdate();
    if (!names)
        return;
    THttpCli http;
    ConfigureClient(http);
    TDownloadWindow window(this, http, kUpdateCaption);
    const std::optional<int32_t> asked =
        FetchServerSize(http, base + names->sizePath, Local(TempFolder()) + names->sizeFile);
    if (!asked)
        return;
    const int32_t serverSize = *asked;
    // The size compared is that of the update file already saved in the program folder.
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
    // The server's size goes on as the announced size of the update download.
    DownloadModuleUpdate(base, serverSize);
}

void Tmf::DownloadModuleUpdate(const QString& base, qint64 announcedSize) {
    // The names are read from the settings again here rather than taken from the caller.
    const std::optional<UpdateNames> names = ConfiguredUpdate();
    if (!names)
        return;
    // Nothing is fetched that could not be checked.
    const std::string key = veskor_settings::UpdateKey.Get();
    // Called with empty data and no signature only to test the key: NoKey and BadKey end the
    // update before any request is made, and any other verdict of this call is ignored.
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
    TDownloadWindow window(this, http, kUpdateCaption);
    QByteArray update;
    // The whole update is held in memory, under the update limit and checked against the announced
    // size; nothing is written to disk before the signature check below.
    const DownloadOutcome r = DownloadToMemory(http, base + names->path, update,
                                               download_limits::Update(), announcedSize);
    // An update the server does not serve is only logged, with no message to the user.
    if (r.result.httpError) {
        qCWarning(lcVeskor) << "update not served:" << r.result.status << r.result.reason;
        return;
    }
    if (!r.Ok()) {
        ReportFailure(QStringLiteral("module update"), r.failure);
        return;
    }
    QByteArray signature;
    // The signature's address is the update's with ".sig" added: "/upd/module.exe" gives
    // "/upd/module.exe.sig".
    const DownloadOutcome s = DownloadToMemory(http, base + names->path + ".sig", signature,
                                               download_limits::kSignature);
    if (!s.Ok() && !s.result.httpError) {
        // Cut short, too long or stalled: it could not be a signature anyway.
        ReportFailure(QStringLiteral("module update signature"),
                      s.failure.Within(QStringLiteral("Обновление не установлено.")));
        return;
    }
    // An HTTP error on the signature does not stop here: it goes on as nullopt, and the verdict
    // below decides.
    if (!s.Ok())
        qCWarning(lcVeskor) << "update signature not served:" << s.result.status
                            << s.result.reason;
    const std::string updateBytes = update.toStdString();
    const std::string signatureBytes = signature.toStdString();
    const UpdateVerdict verdict = VerifyUpdate(
        updateBytes, s.Ok() ? std::optional<std::string_view>(signatureBytes) : std::nullopt, key);
    // Only Good goes on; NoSignature gets the "not received" message and every other verdict the
    // "wrong signature" one.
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
    // The update is written into the program folder under the plain name from ConfiguredUpdate.
    const std::string target = ProgramFolder() + names->file.toLocal8Bit().toStdString();
    try {
        WriteWholeFile(target, updateBytes);
    } catch (...) {
        LogWarning("DownloadModuleUpdate", "update not saved: " + CurrentExceptionText());
        TestingMessage(QStringLiteral("Невозможно создать файл ") + Local(target), 2);
        return;
    }
    // The saved update is started, and the module ends only when that start succeeds; otherwise it
    // keeps running and tells the user.
    if (!StartProgram(target)) {
        qCWarning(lcVeskor) << "the update could not be started:" << Local(target);
        TestingMessage(QStringLiteral("Невозможно запустить обновление ") + Local(target), 2);
        return;
    }
    Terminate();
}

// ---- Information menu ----------------------------------------------------------

void Tmf::BuildInfoMenu() {
    // The entries built from the previous contents of "chart" are removed before the folder is
    // read again.
    N36->clear();
    BuildFolderMenu(Local(ProgramFolder() + "chart"), N36);
    // The menu is hidden when "chart" is missing or gave no entries.
    N36->menuAction()->setVisible(!N36->actions().isEmpty());
}

// Entries in name order, letters of either case together: the order in which
// the module's first home listed a folder. A Linux folder lists its entries
// in no order worth showing.
bool Tmf::BuildFolderMenu(const QString& folder, QMenu* parent) {
    QDir dir(folder);
    if (!dir.exists())
        return false;
    // Hidden and system entries are listed too, so every name the server sent shows in the menu.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& e : entries) {
        const QString name = e.fileName();
        // Only a real folder becomes a submenu; a link to a folder goes on to the file check below
        // and is skipped there.
        if (e.isDir() && !e.isSymLink()) {
            auto* sub = new QMenu(name, parent);
            sub->menuAction()->setIcon(MenuPicture(15));
            // The imageIndex property records the drawn picture's number next to the icon.
            sub->menuAction()->setProperty("imageIndex", 15);
            parent->addMenu(sub);
            // The result is not used: an empty sub-folder still shows as an empty submenu.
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
        // Example: "Plan.DOC" gives ".doc" and picture 13; an extension not listed keeps -1 and
        // gets the icon of its file type from IconForFile.
        if (ext == ".jpg" || ext == ".bmp")
            image = 12;
        else if (ext == ".doc" || ext == ".rtf")
            image = 13;
        else if (ext == ".xls" || ext == ".xlw")
            image = 14;
        const QIcon icon = image >= 0 ? MenuPicture(image) : IconForFile(e.absoluteFilePath());
        // The caption drops the last four characters, as for a three-letter extension.
        auto* item = parent->addAction(icon, name.left(std::max<qsizetype>(0, name.size() - 4)));
        // -1 marks an icon taken from the file type rather than drawn.
        item->setProperty("imageIndex", image);
        // The tooltip is the one place the entry keeps its path: InfoMenuItemClick reads the file
        // to open back from it.
        item->setToolTip(e.absoluteFilePath());
        item->setStatusTip(e.absoluteFilePath());
        connect(item, &QAction::triggered, this, [this, item] { InfoMenuItemClick(item); });
    }
    return true;
}

void Tmf::InfoMenuItemClick(QAction* item) {
    // The path comes back from the tooltip set by BuildFolderMenu.
    const QString path = item->toolTip();
    const QString ext = LowerExtension(path);
    // Pictures are shown inside the module in a modal window; every other file goes to
    // OpenDocument.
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
        // The window's title is the entry's caption, the file name without its extension.
        w.setWindowTitle(item->text());
        w.SetAutoSize(true);
        w.FitToPicture();
        ExecModal(w);
        return;
    }
    // A file that cannot be opened is only logged; the user gets no message.
    if (!OpenDocument(path.toLocal8Bit().toStdString()))
        qCWarning(lcVeskor) << "information file could not be opened:" << path;
}

void Tmf::DeleteFolderFiles(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists())
        return;
    // The files of the folder a link names are not this folder's.
    if (QFileInfo(folder).isSymLink()) {
        qCWarning(lcVeskor) << "information files not deleted:" << folder << "is a link";
        return;
    }
    // A link is removed itself and never followed; only a real sub-folder stays.
    for (const QFileInfo& e : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                QDir::NoDotAndDotDot)) {
        // Real sub-folders are skipped and their files kept; a link, even one to a folder, is
        // removed as an entry.
        if (e.isDir() && !e.isSymLink())
            continue;
        // One file that cannot be removed is logged and the others are still removed.
        if (!QFile::remove(e.absoluteFilePath()))
            qCWarning(lcVeskor) << "information file cannot be deleted:" << e.absoluteFilePath();
    }
}
