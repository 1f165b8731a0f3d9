#pragma once
// The downloads of the testing module from the test server: each with its
// ceiling, into memory or into a file written whole (a temporary beside it,
// renamed over the name only once the transfer is complete), shown in the
// loading window whose "Отмена" and Esc stop it.

#include "platform/Failure.h"
#include "testing/ui/HttpClient.h"

#include <QByteArray>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <memory>

class QWidget;
class TLoadingForm;

// The ceilings of the answers, in bytes.
namespace download_limits {
// A size answer ("/zvasizetree", "/infosize", the update's size).
inline constexpr qint64 kSizeAnswer = 64;
// The detached signature of an update (64 bytes).
inline constexpr qint64 kSignature = 1024;
// The packed tree and template, a test or textbook package, an information
// file or the index, a module update: the registry's ceilings
// (testing/ui/VeskorSettings.h), or their defaults.
qint64 ServerFile();
qint64 Package();
qint64 InfoFile();
qint64 Update();
}  // namespace download_limits

struct DownloadOutcome {
    THttpCli::Result result;
    Failure failure;  // what to tell; its text empty when it went well or was cancelled
    bool Ok() const { return result.ok; }
    bool Cancelled() const { return result.cancelled; }
};

// GET url into path. The file at path is replaced only by a complete answer:
// whatever stood there (a file, a link, a pipe) stays as it was after a failed
// transfer, and a link is replaced itself, never written through. announced:
// the size the server gave before (a size answer; 0 or less: none), which the
// answer must have (THttpCli::Get).
DownloadOutcome DownloadToFile(THttpCli& http, const QString& url, const QString& path,
                               qint64 limit, qint64 announced = THttpCli::kNotAnnounced);
DownloadOutcome DownloadToMemory(THttpCli& http, const QString& url, QByteArray& into,
                                 qint64 limit, qint64 announced = THttpCli::kNotAnnounced);

// While it lives, the loading window stands for the downloads of http: shown
// (with caption) when it is not, above a modal dialog that would block it,
// its "Отмена" enabled, and "Отмена" or Esc cancel the running transfer and
// every later one of the guard. Afterwards the button is disabled again and
// a window it showed is closed.
class TDownloadWindow {
public:
    TDownloadWindow(QWidget* owner, THttpCli& http, const QString& caption);
    ~TDownloadWindow();
    TDownloadWindow(const TDownloadWindow&) = delete;
    TDownloadWindow& operator=(const TDownloadWindow&) = delete;

    // The user asked to stop.
    bool Cancelled() const { return *cancelled_; }

private:
    QPointer<TLoadingForm> window_;
    QPointer<THttpCli> http_;
    std::shared_ptr<bool> cancelled_;
    QMetaObject::Connection cancel_;
    bool shown_ = false;   // the guard showed the window
    bool modal_ = false;   // the guard made it modal
};
