// The remote testing client of the main window: the server's address, its
// tree of tests and textbooks, the chooser, the template of the sign-in, the
// test download, and the upload of a credit-mode result.
#include "testing/ui/Main.h"

#include "common/HandOff.h"
#include "common/Cp1251.h"
#include "common/Log.h"
#include "common/comproc.h"
#include "common/comtypes.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/TempFiles.h"
#include "testing/core/RemoteTree.h"
#include "testing/core/ServerList.h"
#include "testing/ui/BookSav.h"
#include "testing/ui/Downloads.h"
#include "testing/ui/FIO.h"
#include "testing/ui/Failures.h"
#include "testing/ui/FinishSink.h"
#include "testing/ui/HttpClient.h"
#include "testing/ui/LoadTest.h"
#include "testing/ui/Loading.h"
#include "testing/ui/RemoteClient.h"
#include "testing/ui/VeskorSettings.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <utility>

namespace {

// Each pass writes these names into the folder from TempFolder, and Timer7Timer, LoadRemoteTree
// and TimerUnPackShablonTimer read them back. Whether a cached tree or template is reused depends
// on the checksums the client keeps, not on whether the files exist.
constexpr const char* kSizeFile = "tsize.bin";
constexpr const char* kTreeFile = "tree.bin";
constexpr const char* kTemplateFile = "shablon.arc";

// Local helper for cp1251 text from the server, used for the examinee's name on the status bar.
QString FromCp(const std::string& cp1251) { return FromCp1251(cp1251); }

// Paths are kept as std::string and become QString through the local 8-bit codec only when handed
// to the download calls.
QString Local(const std::string& path) { return QString::fromLocal8Bit(path.c_str()); }

const QString kTreeCaption = QStringLiteral("Загрузка дерева тестов...");

// Pops every override cursor still stacked, however many waits were pushed, so a message or the
// chooser after a step shows the normal arrow.
void NormalCursor() {
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

}  // namespace

// The client's state for the program's lifetime: the cache of the tree and
// the template survives between passes.
class TRemoteClient : public QObject {
public:
    // The client is parented to the main window as a QObject, so it is deleted with the window.
    // Tmf creates it on first need in StartRemoteTesting or UploadResult.
    explicit TRemoteClient(Tmf& f);
    ~TRemoteClient() override;

    // caption is the display name of the chosen server; it is matched against the server list when
    // the registry gives no address.
    void Start(const QString& caption);
    void Upload(const std::string& url, const std::string& body);
    // True only while an upload object exists and says it is running; after an upload ends,
    // upload_ stays but no longer counts as waiting.
    bool UploadWaiting() const { return upload_ && upload_->Running(); }
    // thenClose: the main window closes once the report is done.
    void GiveUpUpload(bool thenClose);

    // HttpCli1 carries every download (size answer, tree, template, packages); HttpCli2 carries
    // only the result upload, and its signals feed upload_ alone.
    THttpCli* HttpCli1;
    THttpCli* HttpCli2;
    // All three timers are single-shot at 1 ms, so each step of the flow starts from the event
    // loop rather than from inside the step before it.
    QTimer* Timer7;
    QTimer* TreeTimer;
    QTimer* TimerUnPackShablon;

    // A tree is reused only when TreeCached is set and both its size and checksum match the
    // server's size answer. The template is downloaded again only when the server's checksum
    // differs from CachedTemplateChecksum.
    bool TreeCached = false;
    int32_t CachedTreeSize = 0, CachedTreeChecksum = 0;
    int32_t ServerTreeChecksum = 0, ServerTemplateChecksum = 0;
    int32_t CachedTemplateChecksum = 0;
    // Set by LoadRemoteTree and read by TimerUnPackShablonTimer: only a freshly downloaded
    // template is unpacked. Otherwise the template streams from an earlier pass are used as they
    // stand.
    bool TemplateDownloaded = false;

private:
    bool GetServerAddress(const QString& caption);
    // The downloads of the flow, each under the loading window with its
    // caption and "Отмена": true when the document arrived whole; after a
    // failure the window is closed and the failure told, once, and the flow
    // stops there.
    bool DownloadFile(const std::string& path, const std::string& file, qint64 limit,
                      const QString& caption, qint64 announced = THttpCli::kNotAnnounced);
    std::optional<std::string> DownloadPackage(const QString& caption);
    // Returns d.Ok(). On failure it closes the loading window, resets the cursor and reports once,
    // with the path in the log text.
    bool Arrived(const DownloadOutcome& d, const std::string& path);
    QString Url(const std::string& path) const;
    void Timer7Timer();
    void LoadRemoteTree(bool reload);
    void TimerUnPackShablonTimer();
    void OpenRemoteTest(const std::string& package);
    void ShowUploadReport();
    void ShowUploadWaiting();
    void EndUploadWaiting();
    TLoadingForm* Loading(const QString& caption, bool cancelEnabled);

    // temp_ is set anew by each Start. chosen_ holds the chooser's leaf: its Ordinal names the
    // package to fetch and its Mode selects the credit flow.
    Tmf& f_;
    std::string temp_;
    // Kept for the next pass, and shared with the chooser rather than copied.
    std::shared_ptr<const RemoteTree> tree_;
    TLeaf chosen_;
    std::unique_ptr<TUploadOutcome> upload_;
    // Set by GiveUpUpload(true) and read once by ShowUploadReport, which clears it and then closes
    // the main window.
    bool closeAfterReport_ = false;
};

TRemoteClient::TRemoteClient(Tmf& f) : QObject(&f), f_(f) {
    HttpCli1 = new THttpCli(this);
    HttpCli2 = new THttpCli(this);
    for (QTimer** t : {&Timer7, &TreeTimer, &TimerUnPackShablon}) {
        *t = new QTimer(this);
        (*t)->setSingleShot(true);
        (*t)->setInterval(1);
    }
    // The flow runs Start, then Timer7Timer, then LoadRemoteTree(true) through TreeTimer, then
    // TimerUnPackShablonTimer for credit tests only.
    connect(Timer7, &QTimer::timeout, this, [this] { Timer7Timer(); });
    connect(TreeTimer, &QTimer::timeout, this, [this] { LoadRemoteTree(true); });
    connect(TimerUnPackShablon, &QTimer::timeout, this, [this] { TimerUnPackShablonTimer(); });

    // The transfer display of the downloads; "Отмена" is the download
    // window's (Downloads.h).
    connect(HttpCli1, &THttpCli::DocData, this, [](qint64 received) {
        // LoadingForm is a global pointer and may be null when a data signal arrives, so each
        // handler checks it.
        if (!LoadingForm)
            return;
        LoadingForm->Label1->setText(QStringLiteral("Байт принято: ") + QString::number(received));
        // repaint paints at once rather than queuing an update, so the byte count moves during the
        // transfer.
        LoadingForm->repaint();
    });
    connect(HttpCli1, &THttpCli::DocEnd, this, [] {
        if (LoadingForm)
            LoadingForm->Label1->clear();
    });
    // While an upload waits, the loading window's "Отмена", Esc or closing
    // gives it up.
    if (TLoadingForm* loading = EnsureLoadingForm(&f_))
        connect(loading, &TLoadingForm::CancelRequested, this, [this] {
            if (UploadWaiting())
                GiveUpUpload(false);
        });

    // Each HttpCli2 signal is forwarded only when an upload object exists; a signal arriving with
    // none is dropped.
    connect(HttpCli2, &THttpCli::SendEnd, this, [this] {
        if (upload_)
            upload_->SendEnd();
    });
    connect(HttpCli2, &THttpCli::RequestDone, this,
            [this](int errorCode, int status, const QString& reason) {
                if (upload_)
                    upload_->RequestDone(errorCode, status, reason);
            });
    connect(HttpCli2, &THttpCli::SocketError, this, [this](const QString& text) {
        if (upload_)
            upload_->SocketError(text);
    });
}

TRemoteClient::~TRemoteClient() {
    // The program ends (a signal, the window destroyed) while the server has
    // not answered: the result must outlive the run folder.
    if (upload_)
        upload_->KeepAtExit();
}

// Every step reuses the one loading window with the bar set back to 0–100, because the upload wait
// sets it to 0–0. Cancel is allowed only where the caller asks for it.
TLoadingForm* TRemoteClient::Loading(const QString& caption, bool cancelEnabled) {
    TLoadingForm* loading = EnsureLoadingForm(&f_);
    loading->ShowProgress(caption);
    loading->PB->setRange(0, 100);
    loading->Button1->setEnabled(cancelEnabled);
    return loading;
}

// The flow is address, then size answer, then Timer7. A download that fails has already reported
// the failure in Arrived, so the flow just stops.
void TRemoteClient::Start(const QString& caption) {
    temp_ = TempFolder();
    if (!GetServerAddress(caption))
        return;
    // The size information is the tree's first step: it is asked under the
    // tree's window, so that a silent server can be left at once.
    Loading(kTreeCaption, true);
    // The size answer is capped by kSizeAnswer, so a server sending more than that fails here
    // instead of filling the disk.
    if (!DownloadFile("/zvasizetree", temp_ + kSizeFile, download_limits::kSizeAnswer,
                      kTreeCaption))
        return;
    Timer7->start();
}

bool TRemoteClient::GetServerAddress(const QString& caption) {
    // An address from the registry takes priority, and the server list file is then not read at
    // all.
    if (const auto url = RegistryServerUrl()) {
        f_.Session.ServerUrl = *url;
        return true;
    }
    const ServerListRead list = ReadServerListFile(f_.ProgramFolder() + kServerListFile);
    // The list's display names are compared as cp1251 bytes, so the UTF-8 caption is converted
    // first.
    const std::string name = Utf8ToCp1251(caption.toStdString());
    for (const ServerRecord& r : list.Servers)
        if (r.DisplayName == name) {
            f_.Session.ServerUrl = ServerRecordUrl(r.IpAddress, r.HostName, r.PortText);
            return true;
        }
    // Only a missing or damaged list is told to the examinee; a readable list without this caption
    // returns false silently.
    if (list.Missing || !list.Damage.empty()) {
        qCWarning(lcVeskor).noquote() << "remote testing: the server list is not read:"
                                      << QString::fromStdString(list.Damage);
        NormalCursor();
        TestingMessage(QStringLiteral("Не установлены параметры удаленного тестирования."), 2);
    }
    return false;
}

QString TRemoteClient::Url(const std::string& path) const {
    return QString::fromStdString(f_.Session.ServerUrl + path);
}

bool TRemoteClient::Arrived(const DownloadOutcome& d, const std::string& path) {
    if (d.Ok())
        return true;
    CloseLoadingForm();
    NormalCursor();
    ReportFailure(QStringLiteral("remote testing: ") + QString::fromStdString(path), d.failure);
    return false;
}

bool TRemoteClient::DownloadFile(const std::string& path, const std::string& file, qint64 limit,
                                 const QString& caption, qint64 announced) {
    // Credentials are read from the settings at every download, so a changed user or password
    // applies from the next request on.
    HttpCli1->SetCredentials(QByteArray::fromStdString(veskor_settings::RemoteUser.Get()),
                             QByteArray::fromStdString(veskor_settings::RemotePassword.Get()));
    // The download window lives only for the length of this call and closes when the function
    // returns.
    TDownloadWindow window(&f_, *HttpCli1, caption);
    return Arrived(DownloadToFile(*HttpCli1, Url(path), Local(file), limit, announced), path);
}

std::optional<std::string> TRemoteClient::DownloadPackage(const QString& caption) {
    HttpCli1->SetCredentials(QByteArray::fromStdString(veskor_settings::RemoteUser.Get()),
                             QByteArray::fromStdString(veskor_settings::RemotePassword.Get()));
    // The path is the leaf's Ordinal appended to the prefix: Ordinal 7 gives "/getquorvel7".
    const std::string path = "/getquorvel" + std::to_string(chosen_.Ordinal);
    QByteArray bytes;
    {
        TDownloadWindow window(&f_, *HttpCli1, caption);
        if (!Arrived(DownloadToMemory(*HttpCli1, Url(path), bytes, download_limits::Package()),
                     path))
            return std::nullopt;
    }
    return bytes.toStdString();
}

void TRemoteClient::Timer7Timer() {
    Timer7->stop();
    TLoadingForm* loading = Loading(kTreeCaption, false);
    // Cleared first so an unreadable size answer cannot match the cache through an old server
    // checksum.
    ServerTreeChecksum = 0;
    TreeSizeInfo info;
    try {
        info = ReadTreeSizeInfo(ReadWholeFile(temp_ + kSizeFile), ServerTemplateChecksum);
        // A version of 0 ends the pass with a log entry only. A version above kRemoteServerVersion
        // is told to the examinee, and neither case touches the cache.
        if (info.ServerVersion == 0) {
            CloseLoadingForm();
            qCWarning(lcVeskor) << "remote testing: the server gave no version";
            return;
        }
        if (info.ServerVersion > kRemoteServerVersion) {
            CloseLoadingForm();
            TestingMessage(QStringLiteral("Версия 2.1.0 модуля \"Тестирование\" несовместима с "
                                          "версией тест-сервера. Для обновления модуля "
                                          "тестирование обратитесь к администратору."),
                           2);
            return;
        }
        ServerTreeChecksum = info.TreeChecksum;
        ServerTemplateChecksum = info.TemplateChecksum;
    } catch (...) {
        qCWarning(lcVeskor).noquote() << "remote testing: no size information:"
                                      << QString::fromStdString(CurrentExceptionText());
    }
    loading->Button1->setEnabled(false);
    loading->show();
    loading->repaint();
    // A matching cache skips both the download and the file read: LoadRemoteTree(false) shows the
    // tree_ kept from the last pass.
    if (info.TreeSize == CachedTreeSize && ServerTreeChecksum == CachedTreeChecksum &&
        TreeCached) {
        LoadRemoteTree(false);
        return;
    }
    // The tree has the size the server announced, no more and no less.
    if (!DownloadFile("/zvatree", temp_ + kTreeFile, download_limits::ServerFile(), kTreeCaption,
                      info.TreeSize))
        return;
    TreeTimer->start();
}

void TRemoteClient::LoadRemoteTree(bool reload) {
    TreeTimer->stop();
    try {
        if (reload) {
            // Set before reading, and reset by the catch below, so a damaged tree file forces a
            // new download next pass. The stored size and checksum are the received tree's own,
            // and the next pass compares them with the size answer.
            TreeCached = true;
            Loading(kTreeCaption, false);
            ReceivedTree tree = ReadReceivedTree(ReadWholeFile(temp_ + kTreeFile));
            CachedTreeChecksum = tree.Checksum;
            CachedTreeSize = tree.Size;
            tree_ = std::make_shared<const RemoteTree>(std::move(tree.Tree));
        }
    } catch (const std::exception& e) {
        // The tree cannot be shown; the next pass downloads it again.
        TreeCached = false;
        CloseLoadingForm();
        NormalCursor();
        ReportFailure(QStringLiteral("remote testing: the tree is not read"),
                      TestingFailure(e).Within(
                          QStringLiteral("Дерево тестов сервера не прочитано.")));
        return;
    }
    // The chooser gets tree_ through the shared pointer, so the cached tree is not copied for each
    // pass.
    TLoadTestForm chooser(f_.ProgramFolder(), &f_);
    chooser.Prepare(tree_);
    chooser.AddToDesktop = [this](const QString& title) { f_.AddRemoteDesktopItem(title); };
    CloseLoadingForm();
    NormalCursor();
    // A cancelled chooser, or one without a chosen item, ends the pass with RemoteMode untouched.
    if (ExecModal(chooser) != QDialog::Accepted || !chooser.ChosenItem())
        return;
    chosen_ = *chooser.ChosenItem();
    const int image = chooser.ImageOf(chooser.tv->currentItem());

    // A textbook package is downloaded, unscrambled and handed to OpenTextbookPackage, and the
    // pass ends there. RemoteMode is set only for tests.
    if (image == kImageTextbook) {
        const QString caption = QStringLiteral("Загрузка учебника...");
        Loading(caption, true);
        const auto package = DownloadPackage(caption);
        CloseLoadingForm();
        NormalCursor();
        if (!package)
            return;
        try {
            TMemoryStream in(*package), out;
            UnscrambleTestPackage(in, out);
            OpenTextbookPackage(out.Data(), f_.ProgramFolder(), f_.TempFiles);
        } catch (const std::exception& e) {
            ReportFailure(QStringLiteral("remote testing: the textbook is not opened"),
                          TestingFailure(e).Within(QStringLiteral("Учебник не открыт.")));
        }
        return;
    }
    // From here on a test is opened. OpenTestBytes passes this flag to the opener through
    // OpenTestParams.RemoteMode.
    f_.RemoteMode = 1;
    if (chosen_.Mode == kRemoteModeCredit) {
        // An unchanged template checksum means no download. TemplateDownloaded is cleared so the
        // unpack step reuses the streams as they are.
        if (ServerTemplateChecksum == CachedTemplateChecksum) {
            TemplateDownloaded = false;
        } else {
            const QString caption = QStringLiteral("Загрузка шаблона...");
            Loading(caption, true);
            if (!DownloadFile("/zvazhablon", temp_ + kTemplateFile, download_limits::ServerFile(),
                              caption))
                return;
            TemplateDownloaded = true;
        }
        TimerUnPackShablon->start();
        return;
    }
    const QString caption = QStringLiteral("Загрузка теста...");
    Loading(caption, true);
    if (const auto package = DownloadPackage(caption))
        OpenRemoteTest(*package);
}

void TRemoteClient::TimerUnPackShablonTimer() {
    TimerUnPackShablon->stop();
    try {
        if (TemplateDownloaded) {
            // This pushes a wait cursor; NormalCursor pops it on both the success path and the
            // catch.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            UnpackedFile packed = UnpackServerFile(ReadWholeFile(temp_ + kTemplateFile));
            // The unpacked file's checksum becomes the cache key, compared with the server's on
            // the next credit test.
            CachedTemplateChecksum = packed.Checksum;
            const RemoteTemplate t = ReadRemoteTemplate(packed.Content);
            const std::pair<TMemoryStream*, const std::string*> parts[] = {
                {&f_.TemplateCfg, &t.Layout}, {&f_.TemplateList1, &t.List1},
                {&f_.TemplateList2, &t.List2}, {&f_.TemplateUsers, &t.Users},
                {&f_.TemplateList4, &t.List4}};
            for (const auto& [stream, bytes] : parts) {
                stream->Clear();
                stream->Data() = *bytes;
            }
            // The layout is also written to a file, because ShowUploadReport later passes that
            // file's path to the report library.
            WriteWholeFile(temp_ + handoff::kRemoteLayoutFile, t.Layout);
            NormalCursor();
        }
        // The template's progress window has done its work: the sign-in
        // stands alone, not over an empty bar.
        CloseLoadingForm();
        TFIOForm form(&f_);
        // The streams are rewound on every pass, because an earlier sign-in form may have read
        // them to their end.
        for (TMemoryStream* s : {&f_.TemplateCfg, &f_.TemplateList1, &f_.TemplateList2,
                                 &f_.TemplateList4, &f_.TemplateUsers})
            s->Seek(0);
        form.SetTemplates(&f_.TemplateCfg, &f_.TemplateList1, &f_.TemplateList2,
                          &f_.TemplateList4, &f_.TemplateUsers);
        form.CloseLoadingWindow = [] { CloseLoadingForm(); };
        // If the examinee cancels the sign-in, the title is reset and no test is downloaded.
        if (ExecModal(form) != QDialog::Accepted) {
            f_.setWindowTitle(QStringLiteral("Тестирование"));
            return;
        }
        const SignInResult who = form.Result();
        f_.Session.ExamineeName = who.ExamineeName;
        f_.Session.Directory1 = who.Directory1;
        f_.Session.Directory2 = who.Directory2;
        f_.Session.Directory3 = who.Directory3;
        f_.Session.LevelIndex = who.LevelIndex;
        // With LevelIndex at -1, the level text from the session is kept as it was.
        if (who.LevelIndex != -1)
            f_.Session.LevelText = who.LevelText;
        if (auto* panel0 = f_.SBar->findChild<QLabel*>("SBarPanel0"))
            panel0->setText(FromCp(who.ExamineeName));
    } catch (const std::exception& e) {
        CloseLoadingForm();
        NormalCursor();
        ReportFailure(QStringLiteral("remote testing: the sign-in template is not used"),
                      TestingFailure(e).Within(
                          QStringLiteral("Шаблон регистрации сервера не прочитан.")));
        return;
    }
    const QString caption = QStringLiteral("Загрузка теста...");
    Loading(caption, true);
    if (const auto package = DownloadPackage(caption))
        OpenRemoteTest(*package);
}

void TRemoteClient::OpenRemoteTest(const std::string& package) {
    try {
        // The package is unscrambled into a memory stream and rewound. OpenTest then takes that
        // stream's buffer over instead of copying it.
        TMemoryStream in(package), test;
        UnscrambleTestPackage(in, test);
        test.Seek(0);
        if (!f_.OpenTest(test)) {
            CloseLoadingForm();
            // The opening has said why when it could (an unsupported version,
            // the end of the period); a test that did not read is said here.
            if (!f_.OpeningSaidWhy())
                ReportFailure(QStringLiteral("remote testing: the test is not opened"),
                              Failure{QStringLiteral("Невозможно открыть тест, либо "
                                                     "тестирование прервано пользователем."),
                                      QStringLiteral("the opening failed")});
        }
    } catch (const std::exception& e) {
        CloseLoadingForm();
        NormalCursor();
        ReportFailure(QStringLiteral("remote testing: the test is not opened"),
                      TestingFailure(e).Within(QStringLiteral("Невозможно открыть тест.")));
    }
}

void TRemoteClient::Upload(const std::string& url, const std::string& body) {
    TUploadOutcome::Hooks hooks;
    hooks.ShowError = [](const QString& text) { TestingMessage(text, 2); };
    hooks.ShowReport = [this] {
        // Out of the client's event: the report's window runs its own loop.
        QTimer::singleShot(0, this, [this] { ShowUploadReport(); });
    };
    hooks.Ended = [this] { EndUploadWaiting(); };
    hooks.StopTransfer = [this] { HttpCli2->Cancel(); };
    // Assigning a new upload destroys any earlier upload object. The body is also given a file
    // name in the temp folder.
    upload_ = std::make_unique<TUploadOutcome>(f_.ProgramFolder(),
                                               TempFolder() + handoff::kUploadBodyFile, body,
                                               std::move(hooks));
    HttpCli2->SetCredentials(QByteArray::fromStdString(veskor_settings::RemoteUser.Get()),
                             QByteArray::fromStdString(veskor_settings::RemotePassword.Get()));
    // Shown first: a request refused at once ends the upload inside Post.
    ShowUploadWaiting();
    HttpCli2->Post(QString::fromStdString(url), QByteArray::fromStdString(body));
}

// The server may take its time to answer: the examinee sees that the result
// is on its way and can stop waiting.
void TRemoteClient::ShowUploadWaiting() {
    TLoadingForm* loading = EnsureLoadingForm(&f_);
    loading->ShowProgress(QStringLiteral("Передача результатов..."));
    loading->Label1->setText(QStringLiteral("Результат теста передается на сервер."));
    // A range of 0–0 makes the progress bar a busy indicator, since the server's answer time is
    // unknown.
    loading->PB->setRange(0, 0);
    loading->Button1->setEnabled(true);
}

void TRemoteClient::EndUploadWaiting() {
    // The bar and label are set back so the next download's window starts at 0–100 with an empty
    // label.
    if (!LoadingForm)
        return;
    CloseLoadingForm();
    LoadingForm->PB->setRange(0, 100);
    LoadingForm->Label1->clear();
}

void TRemoteClient::GiveUpUpload(bool thenClose) {
    if (!UploadWaiting())
        return;
    // The flag is set before GiveUp, so a report that GiveUp brings on already knows whether to
    // close the window.
    closeAfterReport_ = thenClose;
    upload_->GiveUp();
}

void TRemoteClient::ShowUploadReport() {
    const std::string temp = TempFolder();
    // The report library gets the temp folder and the layout file written by
    // TimerUnPackShablonTimer. Only a failure to load the library is told to the examinee.
    if (CallReportLibrary(f_.ProgramFolder() + handoff::kReportLibraryFile, temp,
                          temp + handoff::kRemoteLayoutFile) == ReportCall::LoadFailed)
        TestingMessage(QStringLiteral("Невозможно загрузить библиотеку lumbra.dll"), 2);
    if (closeAfterReport_) {
        closeAfterReport_ = false;
        f_.close();
    }
}

void Tmf::StartRemoteTesting(const QString& caption) {
    // The client is created on first use and then kept, so its tree and template cache survive
    // between passes.
    if (!RemoteClient)
        RemoteClient = new TRemoteClient(*this);
    RemoteClient->Start(caption);
}

void Tmf::UploadResult(const std::string& url, const std::string& body) {
    if (!RemoteClient)
        RemoteClient = new TRemoteClient(*this);
    RemoteClient->Upload(url, body);
}

// With no client yet, nothing can be uploading.
bool Tmf::UploadWaiting() const { return RemoteClient && RemoteClient->UploadWaiting(); }

void Tmf::GiveUpUpload(bool thenClose) {
    if (RemoteClient)
        RemoteClient->GiveUpUpload(thenClose);
}
