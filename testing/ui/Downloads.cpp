#include "testing/ui/Downloads.h"

#include "platform/Log.h"
#include "testing/ui/Failures.h"
#include "testing/ui/Loading.h"
#include "testing/ui/VeskorSettings.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace download_limits {

namespace {

qint64 Megabytes(const Setting<int32_t>& setting) {
    const int32_t mb = setting.Get();
    // Nothing sensible is configured by 0 or less: the default stands.
    return qint64(mb > 0 ? mb : setting.Default()) << 20;
}

}  // namespace

qint64 ServerFile() { return Megabytes(veskor_settings::MaxServerFileMB); }
qint64 Package() { return Megabytes(veskor_settings::MaxPackageMB); }
qint64 InfoFile() { return Megabytes(veskor_settings::MaxInfoFileMB); }
qint64 Update() { return Megabytes(veskor_settings::MaxUpdateMB); }

}  // namespace download_limits

DownloadOutcome DownloadToMemory(THttpCli& http, const QString& url, QByteArray& into,
                                 qint64 limit, qint64 announced) {
    DownloadOutcome out;
    QBuffer sink(&into);
    sink.open(QIODevice::WriteOnly);
    out.result = http.Get(url, sink, limit, announced);
    if (!out.result.ok)
        out.failure = DownloadFailure(out.result);
    return out;
}

DownloadOutcome DownloadToFile(THttpCli& http, const QString& url, const QString& path,
                               qint64 limit, qint64 announced) {
    DownloadOutcome out;
    const QFileInfo target(path);
    auto fileFailure = [&](const QString& why) {
        out.result.ok = false;
        out.result.fault = THttpCli::Fault::Sink;
        out.failure.shown = QStringLiteral("Невозможно создать файл ") + path;
        out.failure.technical = path + QStringLiteral(": ") + why;
    };
    // A new name of its own in the same folder: created, never opened
    // through whatever stands at a name already.
    QTemporaryFile part(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".part-XXXXXX"));
    if (!part.open()) {
        fileFailure(part.errorString());
        return out;
    }
    out.result = http.Get(url, part, limit, announced);
    if (!out.result.ok) {
        out.failure = DownloadFailure(out.result);
        return out;  // the temporary goes; the old file stays
    }
    if (!part.flush() || ::fsync(part.handle()) != 0) {
        fileFailure(part.errorString());
        return out;
    }
    // The files of "chart" are opened by other programs of the user.
    ::fchmod(part.handle(), 0644);
    // rename() replaces the name itself: a link standing there goes, its
    // target is not touched.
    if (std::rename(QFile::encodeName(part.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        fileFailure(QString::fromLocal8Bit(std::strerror(errno)));
        return out;
    }
    part.setAutoRemove(false);
    return out;
}

namespace {

// Guards inside guards (an information download inside its check) leave the
// window to the outermost one.
int g_guards = 0;

}  // namespace

TDownloadWindow::TDownloadWindow(QWidget* owner, THttpCli& http, const QString& caption)
    : window_(EnsureLoadingForm(owner)), http_(&http), cancelled_(std::make_shared<bool>(false)) {
    ++g_guards;
    TLoadingForm* w = window_;
    const bool wasVisible = w->isVisible();
    // A modal dialog (the server editor) blocks every other window: the
    // loading window would show, but its "Отмена" could not be pressed.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != w && w->windowModality() == Qt::NonModal) {
        w->hide();
        w->setWindowModality(Qt::ApplicationModal);
        modal_ = true;
    }
    if (!wasVisible) {
        shown_ = true;
        w->ShowProgress(caption);
    } else if (modal_) {
        w->show();
    }
    w->Button1->setEnabled(true);
    cancel_ = QObject::connect(w, &TLoadingForm::CancelRequested, &http,
                               [cancelled = cancelled_, h = http_] {
                                   *cancelled = true;
                                   if (h)
                                       h->Cancel();
                               });
}

TDownloadWindow::~TDownloadWindow() {
    QObject::disconnect(cancel_);
    --g_guards;
    if (!window_)
        return;
    if (g_guards == 0)
        window_->Button1->setEnabled(false);
    if (modal_) {
        // Modality changes only while hidden; a window its caller showed and
        // nothing closed since stays up.
        const bool keep = window_->isVisible() && !shown_;
        window_->hide();
        window_->setWindowModality(Qt::NonModal);
        if (keep)
            window_->show();
    } else if (shown_) {
        window_->hide();
    }
}
