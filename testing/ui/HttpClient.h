#pragma once
// The testing module's HTTP client: synchronous downloads that keep the
// windows alive, and an asynchronous upload reported through signals.
//
// Every request is HTTP/1.0, one per connection ("Connection: close"), with
// the old client's user agent and accept list and no content coding: a
// server that keeps a connection open or compresses its answer cannot hold
// up the next request of a flow. Each request has a ceiling for its answer
// and ends when the server stalls.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QIODevice;
class HttpExchange;

// Whether a request to next may carry the credentials that trusted had: the
// same host name with the same scheme and port, or the step up from http to
// https on the same port or from port 80 to 443. Another host or port, or a
// step down from https to http, does not get them.
bool KeepsCredentials(const QUrl& trusted, const QUrl& next);

// An address as the log and the messages name it: without the user name and
// password before its host, whatever characters the password holds, also
// where they make the text no address or another address than meant.
QString AddressForLog(const QString& address);

class THttpCli : public QObject {
    Q_OBJECT
public:
    // Why a request did not bring its document.
    enum class Fault {
        None,
        HttpStatus,        // the server answered with a status other than 2xx
        Cancelled,         // Cancel(), or the application's end
        Stalled,           // next to nothing arrived for StallTimeoutMs()
        TooLarge,          // the answer would pass the request's ceiling
        TooManyRedirects,  // more than kMaxRedirects
        BadAddress,        // not an http or https address
        HostNotFound,
        Refused,           // nobody listens at the address
        Closed,            // the connection ended before the answer was whole
        Short,             // fewer bytes than the size announced before
        BadAnswer,         // not an HTTP answer this client reads
        Network,           // any other failure of the connection
        Sink,              // the sink refused the data
        Busy,              // another GET of this client runs
    };

    struct Result {
        bool ok = false;          // transfer completed with a 2xx status
        bool httpError = false;   // the server answered with a non-2xx status
        bool cancelled = false;   // Cancel() ended it
        int status = 0;           // HTTP status code, 0 when none arrived
        QString reason;           // reason phrase of the status line
        QString errorText;        // the technical text of a failure, for the log
        qint64 received = 0;      // body bytes written to the sink
        Fault fault = Fault::None;
        qint64 limit = -1;        // the ceiling of the request, -1 none
        qint64 announced = -1;    // the size announced before, -1 none
        QString url;              // the last address asked, without user info
    };

    // The most redirects one request follows; one more is an error.
    static constexpr int kMaxRedirects = 5;
    static constexpr qint64 kNoLimit = -1;
    static constexpr qint64 kNotAnnounced = -1;
    // The ceiling of the upload's answer: the server's word that it took the
    // result, which nobody reads beyond its status.
    static constexpr qint64 kPostAnswerLimit = 64 * 1024;

    explicit THttpCli(QObject* parent = nullptr);
    ~THttpCli() override;

    // The remote client's credentials; sent as Basic authentication to the
    // server a request starts at and to the addresses of it that its
    // redirects name (KeepsCredentials), never logged or shown.
    void SetCredentials(const QByteArray& user, const QByteArray& password);

    // Synchronous GET: runs a local event loop until the transfer ends, so
    // windows repaint, timers run and a Cancel button works. Only the body of
    // a 2xx answer goes into sink, as it arrives; an error page is not read,
    // so a caller never takes it for the document. An answer that announces
    // or brings more than limit bytes ends the transfer (TooLarge). Redirects
    // are followed up to kMaxRedirects times, to http and https addresses
    // only. One GET at a time: a second one started from inside the loop is
    // refused. announced: the document's size as the server gave it before
    // (a size answer; 0 or less: none): also a ceiling, and a document that
    // ends short of it, by the server's close or its own length, is no
    // document (Short).
    Result Get(const QString& url, QIODevice& sink, qint64 limit = kNoLimit,
               qint64 announced = kNotAnnounced);
    // Ends the running GET or POST; the GET returns with `cancelled`.
    void Cancel();

    // Asynchronous POST (content type "application/x-www-form-urlencoded").
    // SendEnd follows once the whole body went out, RequestDone when the
    // request ended: error code 0 when the server answered (whatever its
    // status), else the network error's code, after SocketError with a
    // Russian text. At most kPostAnswerLimit bytes of the answer are read.
    void Post(const QString& url, const QByteArray& body);

    // A transfer that brings less than kStallBytes in this time has stalled.
    static int StallTimeoutMs();
    // For tests and benchmarks: another stall time (0 restores the default).
    static void SetStallTimeoutMs(int ms);
    static constexpr int kDefaultStallMs = 30000;
    static constexpr qint64 kStallBytes = 1024;

    // The code a failure is reported under in RequestDone (the numbers of
    // QNetworkReply::NetworkError).
    static int ErrorCodeOf(Fault fault);

signals:
    void DocBegin();
    void DocData(qint64 receivedSoFar);
    void DocEnd();
    void SendEnd();                                   // the whole body was sent
    void RequestDone(int errorCode, int status, const QString& reason);
    void SocketError(const QString& errorText);

private:
    QByteArray authorization_;
    QPointer<HttpExchange> get_;
    QPointer<HttpExchange> post_;
    bool getRunning_ = false;
    bool cancelRequested_ = false;
};
