#pragma once
// The testing module's HTTP client: synchronous downloads that keep the
// windows alive, and an asynchronous upload reported through signals.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QUrl;

class THttpCli : public QObject {
    Q_OBJECT
public:
    struct Result {
        bool ok = false;          // transfer completed with a 2xx status
        bool httpError = false;   // the server answered with a non-2xx status
        bool cancelled = false;   // Cancel() ended it
        int status = 0;           // HTTP status code, 0 when none arrived
        QString reason;           // reason phrase of the status line
        QString errorText;        // network error text when no status arrived
        qint64 received = 0;      // body bytes written to the sink
    };

    // The most redirects one request follows; one more is an error.
    static constexpr int kMaxRedirects = 5;

    explicit THttpCli(QObject* parent = nullptr);
    ~THttpCli() override;

    // The remote client's credentials; sent as Basic authentication on every
    // request, never logged or shown.
    void SetCredentials(const QByteArray& user, const QByteArray& password);

    // Synchronous GET: runs a local event loop until the transfer ends, so
    // windows repaint, timers run and a Cancel button works. Only the body of
    // a 2xx answer goes into sink, as it arrives; an error page is dropped, so
    // a caller never takes it for the document. Redirects are followed up to
    // kMaxRedirects times, to http and https addresses only. One GET at a
    // time: a second one started from inside the loop is refused.
    Result Get(const QString& url, QIODevice& sink);
    // Ends the running GET or POST; the GET returns with `cancelled`.
    void Cancel();

    // Asynchronous POST (content type "application/x-www-form-urlencoded").
    // SendEnd follows once the whole body went out, RequestDone when the
    // request ended: error code 0 when the server answered (whatever its
    // status), else the network error's code, after SocketError.
    void Post(const QString& url, const QByteArray& body);

signals:
    void DocBegin();
    void DocData(qint64 receivedSoFar);
    void DocEnd();
    void SendEnd();                                   // the whole body was sent
    void RequestDone(int errorCode, int status, const QString& reason);
    void SocketError(const QString& errorText);

private:
    QNetworkRequest MakeRequest(const QUrl& url) const;

    QNetworkAccessManager* manager_;
    QByteArray authorization_;
    QPointer<QNetworkReply> getReply_;
    QPointer<QNetworkReply> postReply_;
    bool getRunning_ = false;
    bool cancelRequested_ = false;
};
