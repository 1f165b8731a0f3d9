#include "testing/ui/HttpClient.h"

#include "platform/Log.h"
#include "testing/core/HttpHead.h"
#include "testing/ui/Failures.h"

#include <QEventLoop>
#include <QIODevice>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <optional>

namespace {

// The server's tools expect the user agent and the accept list of the old client.
const QByteArray kUserAgent = "Mozilla/3.0 (compatible)";
const QByteArray kAccept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
// A status line and headers longer than this, with the interim answers
// before them, are no answer of a test server.
constexpr qsizetype kMaxHead = 64 * 1024;
// What the socket may hold unread: the body goes to its sink as it arrives.
constexpr qint64 kReadBuffer = 256 * 1024;

int g_stallMs = 0;

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool Is2xx(int status) { return status >= 200 && status < 300; }

// Only web addresses: a redirect to "file:" or another scheme would make the
// client read a local file or speak a protocol nobody asked for.
bool IsWebUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

int DefaultPort(const QUrl& url) {
    return url.scheme().toLower() == QLatin1String("https") ? 443 : 80;
}

// An address's text without what stands between its scheme and its last
// "@": the user name and password. A password with "/", "?" or "#" in it ends
// the host part early for the address's own reading, which then takes the
// password for a port, a path, a query or a fragment (or for nothing that
// forms an address), so the parts the address reads are no guide. An "@" in
// the path of a test server's address is rarer than such a password, and
// costs only the log's view of that path.
QString WithoutUserInfo(QString text) {
    const qsizetype scheme = text.indexOf(QLatin1String("://"));
    const qsizetype from = scheme < 0 ? 0 : scheme + 3;
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at >= from)
        text.remove(from, at + 1 - from);
    return text;
}

// The address for the log, without a user name or password it may carry.
QString ForLog(const QUrl& url) {
    return WithoutUserInfo(url.toDisplayString(QUrl::RemoveUserInfo));
}

// An address as it was given, for the log and the messages: what does not
// form an address at all (a port out of range) is named as typed, only
// without its user name and password.
QString ForLog(const QUrl& url, const QString& typed) {
    return url.isValid() ? ForLog(url) : WithoutUserInfo(typed);
}

}  // namespace

// One request on one connection: the request goes out, the status line and
// headers are read, then the body into the sink up to the ceiling, until the
// announced length or the server's close.
class HttpExchange : public QObject {
public:
    struct Spec {
        QUrl url;
        QByteArray method;
        QByteArray body;
        QByteArray contentType;
        QByteArray authorization;  // empty: none
        QIODevice* sink = nullptr;  // null: the body is read and dropped
        qint64 limit = THttpCli::kNoLimit;
        // Read the body of a 2xx answer only; other answers end at their headers.
        bool bodyOf2xxOnly = true;
    };
    struct Hooks {
        std::function<void()> begin;               // a 2xx answer's body starts
        std::function<void(qint64)> data;          // body bytes so far
        std::function<void()> sent;                // the whole request went out
        std::function<void()> done;                // the exchange ended
    };

    HttpExchange(QObject* parent, Spec spec, Hooks hooks)
        : QObject(parent), spec_(std::move(spec)), hooks_(std::move(hooks)) {}

    void Start() {
        const bool tls = spec_.url.scheme().toLower() == QLatin1String("https");
        if (tls && !QSslSocket::supportsSsl()) {
            End(THttpCli::Fault::Network,
                QStringLiteral("no TLS support for ") + ForLog(spec_.url));
            return;
        }
        request_ = RequestBytes();
        if (tls) {
            auto* s = new QSslSocket(this);
            socket_ = s;
            connect(s, &QSslSocket::encrypted, this, [this] { Connected(); });
        } else {
            socket_ = new QTcpSocket(this);
            connect(socket_, &QTcpSocket::connected, this, [this] { Connected(); });
        }
        // The test server stands in the same network as its examinees: a
        // proxy of the environment ("http_proxy") must not be asked for it.
        socket_->setProxy(QNetworkProxy::NoProxy);
        socket_->setReadBufferSize(kReadBuffer);
        connect(socket_, &QTcpSocket::bytesWritten, this, [this](qint64 n) { Written(n); });
        connect(socket_, &QTcpSocket::readyRead, this, [this] { Read(); });
        connect(socket_, &QTcpSocket::disconnected, this, [this] { ServerClosed(); });
        connect(socket_, &QTcpSocket::errorOccurred, this,
                [this](QAbstractSocket::SocketError e) { SocketFailed(e); });
        stall_.setSingleShot(true);
        connect(&stall_, &QTimer::timeout, this, [this] {
            End(THttpCli::Fault::Stalled,
                QStringLiteral("less than %1 bytes in %2 ms from %3")
                    .arg(THttpCli::kStallBytes)
                    .arg(THttpCli::StallTimeoutMs())
                    .arg(ForLog(spec_.url)));
        });
        stall_.start(THttpCli::StallTimeoutMs());
        const quint16 port = quint16(spec_.url.port(DefaultPort(spec_.url)));
        if (tls)
            static_cast<QSslSocket*>(socket_)->connectToHostEncrypted(spec_.url.host(), port);
        else
            socket_->connectToHost(spec_.url.host(), port);
    }

    // Ends the exchange from outside (a cancel); nothing more is reported
    // but the end.
    void Abort(THttpCli::Fault fault, const QString& why) { End(fault, why); }

    bool Finished() const { return finished_; }
    THttpCli::Fault Fault() const { return fault_; }
    int Status() const { return status_; }
    const QString& Reason() const { return reason_; }
    const QString& Location() const { return location_; }
    const QString& ErrorText() const { return errorText_; }
    qint64 Received() const { return bodySeen_; }
    bool Begun() const { return begun_; }

private:
    QByteArray RequestBytes() const {
        const QUrl& u = spec_.url;
        QByteArray target = u.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (u.hasQuery())
            target += '?' + u.query(QUrl::FullyEncoded).toLatin1();
        QByteArray r = spec_.method + ' ' + target + " HTTP/1.0\r\n";
        r += "Host: " + u.authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded).toLatin1() + "\r\n";
        r += "User-Agent: " + kUserAgent + "\r\n";
        r += "Accept: " + kAccept + "\r\n";
        r += "Accept-Encoding: identity\r\n";
        r += "Connection: close\r\n";
        if (!spec_.authorization.isEmpty())
            r += "Authorization: " + spec_.authorization + "\r\n";
        if (spec_.method == "POST") {
            r += "Content-Type: " + spec_.contentType + "\r\n";
            r += "Content-Length: " + QByteArray::number(spec_.body.size()) + "\r\n";
        }
        r += "\r\n";
        return r + spec_.body;
    }

    void Progress(qint64 bytes) {
        moved_ += bytes;
        if (moved_ >= THttpCli::kStallBytes) {
            moved_ = 0;
            stall_.start(THttpCli::StallTimeoutMs());
        }
    }

    void Connected() {
        if (finished_)
            return;
        stall_.start(THttpCli::StallTimeoutMs());
        socket_->write(request_);
    }

    void Written(qint64 n) {
        if (finished_)
            return;
        written_ += n;
        Progress(n);
        if (!sentReported_ && written_ >= request_.size()) {
            sentReported_ = true;
            request_.clear();
            if (hooks_.sent)
                hooks_.sent();
        }
    }

    void Read() {
        while (!finished_ && socket_ && socket_->bytesAvailable() > 0) {
            const QByteArray chunk = socket_->read(kReadBuffer);
            if (chunk.isEmpty())
                return;
            Progress(chunk.size());
            if (!headDone_)
                Head(chunk);
            else
                Body(chunk);
        }
    }

    void Head(const QByteArray& chunk) {
        head_ += chunk;
        // Interim answers ("100 Continue") come before the answer itself and
        // are passed over; they count against the ceiling with it, so that a
        // server that sends them without end is refused, not followed.
        qsizetype at = 0;  // where the head after the interim answers read so far starts
        for (;;) {
            const std::string_view bytes(head_.constData() + at, size_t(head_.size() - at));
            const size_t length = HttpHeadLength(bytes);
            const qsizetype seen = interimSeen_ + (length == std::string_view::npos
                                                       ? qsizetype(bytes.size())
                                                       : qsizetype(length));
            if (seen > kMaxHead) {
                End(THttpCli::Fault::BadAnswer,
                    QStringLiteral("headers longer than %1 bytes").arg(kMaxHead));
                return;
            }
            if (length == std::string_view::npos) {
                head_.remove(0, at);
                return;
            }
            HttpHead head;
            try {
                head = ParseHttpHead(bytes.substr(0, length));
            } catch (const HttpHeadError& e) {
                End(THttpCli::Fault::BadAnswer, QString::fromUtf8(e.what()));
                return;
            }
            if (head.IsInterim()) {
                interimSeen_ += qsizetype(length);
                at += qsizetype(length);
                continue;
            }
            if (head.status == 101) {
                // Nobody asked for another protocol on this connection.
                End(THttpCli::Fault::BadAnswer,
                    QStringLiteral("the server switched protocols: ") +
                        QString::fromLatin1(head.reason));
                return;
            }
            const QByteArray rest = head_.mid(at + qsizetype(length));
            head_.clear();
            status_ = head.status;
            reason_ = QString::fromLatin1(head.reason);
            length_ = head.contentLength;
            chunked_ = head.chunked;
            hasBody_ = head.HasBody();
            location_ = QString::fromUtf8(head.location);
            headDone_ = true;
            AfterHead();
            if (!finished_ && !rest.isEmpty())
                Body(rest);
            return;
        }
    }

    void AfterHead() {
        const bool readBody = !spec_.bodyOf2xxOnly || Is2xx(status_);
        if (!readBody) {
            // A redirect's or an error's page is not the document.
            End(THttpCli::Fault::None, {});
            return;
        }
        if (!hasBody_) {
            // A 204 or 304 is the server's whole answer, and the connection
            // it leaves open carries nothing more of it.
            if (Is2xx(status_)) {
                begun_ = true;
                if (hooks_.begin)
                    hooks_.begin();
            }
            End(THttpCli::Fault::None, {});
            return;
        }
        if (chunked_) {
            // Answers to an HTTP/1.0 request carry no transfer coding.
            End(THttpCli::Fault::BadAnswer,
                QStringLiteral("a transfer coding in an answer to HTTP/1.0"));
            return;
        }
        if (spec_.limit >= 0 && length_ > spec_.limit) {
            End(THttpCli::Fault::TooLarge, QStringLiteral("%1 bytes announced, at most %2 taken")
                                                   .arg(length_)
                                                   .arg(spec_.limit));
            return;
        }
        if (Is2xx(status_)) {
            begun_ = true;
            if (hooks_.begin)
                hooks_.begin();
        }
        if (length_ == 0)
            End(THttpCli::Fault::None, {});
    }

    void Body(QByteArray chunk) {
        if (length_ >= 0 && bodySeen_ + chunk.size() > length_)
            chunk.truncate(length_ - bodySeen_);  // bytes past the announced end are no part of it
        if (spec_.limit >= 0 && bodySeen_ + chunk.size() > spec_.limit) {
            End(THttpCli::Fault::TooLarge,
                QStringLiteral("more than %1 bytes sent").arg(spec_.limit));
            return;
        }
        if (spec_.sink && !chunk.isEmpty() && spec_.sink->write(chunk) != chunk.size()) {
            End(THttpCli::Fault::Sink, spec_.sink->errorString());
            return;
        }
        bodySeen_ += chunk.size();
        if (!chunk.isEmpty() && hooks_.data)
            hooks_.data(bodySeen_);
        if (!finished_ && length_ >= 0 && bodySeen_ == length_)
            End(THttpCli::Fault::None, {});
    }

    void ServerClosed() {
        if (finished_)
            return;
        Read();
        if (finished_)
            return;
        if (!headDone_) {
            End(THttpCli::Fault::Closed,
                QStringLiteral("the connection closed before an answer from ") + ForLog(spec_.url));
        } else if (length_ >= 0 && bodySeen_ < length_) {
            End(THttpCli::Fault::Closed,
                QStringLiteral("the connection closed after %1 of %2 bytes")
                    .arg(bodySeen_)
                    .arg(length_));
        } else {
            End(THttpCli::Fault::None, {});  // the body ends with the connection
        }
    }

    void SocketFailed(QAbstractSocket::SocketError e) {
        if (finished_)
            return;
        if (e == QAbstractSocket::RemoteHostClosedError) {
            ServerClosed();
            return;
        }
        const QString text =
            socket_->errorString() + QStringLiteral(" (") + ForLog(spec_.url) + ')';
        switch (e) {
        case QAbstractSocket::ConnectionRefusedError:
            End(THttpCli::Fault::Refused, text);
            break;
        case QAbstractSocket::HostNotFoundError:
            End(THttpCli::Fault::HostNotFound, text);
            break;
        default:
            End(THttpCli::Fault::Network, text);
            break;
        }
    }

    void End(THttpCli::Fault fault, const QString& why) {
        if (finished_)
            return;
        finished_ = true;
        fault_ = fault;
        errorText_ = why;
        stall_.stop();
        if (socket_) {
            socket_->disconnect(this);
            socket_->abort();
            socket_->deleteLater();
            socket_ = nullptr;
        }
        if (hooks_.done)
            hooks_.done();
    }

    Spec spec_;
    Hooks hooks_;
    QTcpSocket* socket_ = nullptr;
    QTimer stall_;
    QByteArray request_;
    qint64 written_ = 0;
    bool sentReported_ = false;
    qint64 moved_ = 0;  // bytes since the stall clock last started again
    QByteArray head_;
    qsizetype interimSeen_ = 0;  // bytes of the interim answers passed over
    bool headDone_ = false;
    int status_ = 0;
    QString reason_;
    QString location_;
    qint64 length_ = -1;
    bool chunked_ = false;
    bool hasBody_ = true;
    qint64 bodySeen_ = 0;
    bool begun_ = false;
    bool finished_ = false;
    THttpCli::Fault fault_ = THttpCli::Fault::None;
    QString errorText_;
};

QString AddressForLog(const QString& address) { return ForLog(QUrl(address), address); }

THttpCli::THttpCli(QObject* parent) : QObject(parent) {}

THttpCli::~THttpCli() = default;

int THttpCli::StallTimeoutMs() { return g_stallMs > 0 ? g_stallMs : kDefaultStallMs; }

void THttpCli::SetStallTimeoutMs(int ms) { g_stallMs = ms > 0 ? ms : 0; }

int THttpCli::ErrorCodeOf(Fault fault) {
    switch (fault) {
    case Fault::None:
    case Fault::HttpStatus:
        return 0;
    case Fault::Refused:
        return int(QNetworkReply::ConnectionRefusedError);
    case Fault::Closed:
        return int(QNetworkReply::RemoteHostClosedError);
    case Fault::HostNotFound:
        return int(QNetworkReply::HostNotFoundError);
    case Fault::Stalled:
        return int(QNetworkReply::TimeoutError);
    case Fault::Cancelled:
        return int(QNetworkReply::OperationCanceledError);
    case Fault::BadAddress:
        return int(QNetworkReply::ProtocolUnknownError);
    case Fault::TooManyRedirects:
        return int(QNetworkReply::TooManyRedirectsError);
    case Fault::BadAnswer:
    case Fault::TooLarge:
    case Fault::Short:
        return int(QNetworkReply::ProtocolFailure);
    case Fault::Network:
    case Fault::Sink:
    case Fault::Busy:
        break;
    }
    return int(QNetworkReply::UnknownNetworkError);
}

void THttpCli::SetCredentials(const QByteArray& user, const QByteArray& password) {
    authorization_ = "Basic " + (user + ':' + password).toBase64();
}

bool KeepsCredentials(const QUrl& trusted, const QUrl& next) {
    // The same host name; the same scheme and port, or the step up from http
    // to https on the same port or from the one default port to the other.
    // Another host or port, or a step down to http, must not learn them.
    if (trusted.host().toLower() != next.host().toLower())
        return false;
    const QString from = trusted.scheme().toLower(), to = next.scheme().toLower();
    const int fromPort = trusted.port(DefaultPort(trusted)), toPort = next.port(DefaultPort(next));
    if (from == to)
        return fromPort == toPort;
    return from == QLatin1String("http") && to == QLatin1String("https") &&
           (fromPort == toPort || (fromPort == 80 && toPort == 443));
}

THttpCli::Result THttpCli::Get(const QString& url, QIODevice& sink, qint64 limit,
                               qint64 announced) {
    Result result;
    if (announced > 0 && (limit < 0 || announced < limit))
        limit = announced;
    result.limit = limit;
    result.announced = announced > 0 ? announced : kNotAnnounced;
    QUrl current(url);
    QString typed = url;  // the address as given, for one that forms none
    result.url = ForLog(current, typed);
    if (getRunning_) {
        result.fault = Fault::Busy;
        result.errorText = QStringLiteral("another GET runs");
        qCWarning(lcVeskor) << "HTTP GET refused, another one runs:" << result.url;
        return result;
    }
    getRunning_ = true;
    cancelRequested_ = false;
    // Where the credentials may go: the address the request started at, or
    // the https address of the same server a redirect stepped up to.
    QUrl trusted = current;
    int redirects = 0;
    const QPointer<THttpCli> self(this);
    for (;;) {
        result.url = ForLog(current, typed);
        if (!IsWebUrl(current)) {
            result.fault = Fault::BadAddress;
            result.errorText = QStringLiteral("not a web address: ") + result.url;
            qCWarning(lcVeskor) << "HTTP GET refused, not a web address:" << result.url;
            break;
        }
        const bool credentials = !authorization_.isEmpty() && KeepsCredentials(trusted, current);
        if (credentials)
            trusted = current;
        HttpExchange::Spec spec;
        spec.url = current;
        spec.method = "GET";
        if (credentials)
            spec.authorization = authorization_;
        spec.sink = &sink;
        spec.limit = limit;
        QEventLoop loop;
        HttpExchange::Hooks hooks;
        hooks.begin = [this] { emit DocBegin(); };
        hooks.data = [this](qint64 n) { emit DocData(n); };
        hooks.done = [&loop] { loop.quit(); };
        auto* exchange = new HttpExchange(this, spec, hooks);
        get_ = exchange;
        // The client may go with its window while the loop runs; the loop
        // must not wait for an exchange that no longer exists.
        connect(exchange, &QObject::destroyed, &loop, &QEventLoop::quit);
        if (cancelRequested_)
            exchange->Abort(Fault::Cancelled, QStringLiteral("cancelled"));
        else
            exchange->Start();
        if (!exchange->Finished())
            loop.exec();
        if (!self) {
            qCWarning(lcVeskor) << "HTTP GET ended: the client was destroyed during the transfer";
            result.fault = Fault::Cancelled;
            result.cancelled = true;
            result.errorText = QStringLiteral("the client was destroyed");
            return result;
        }
        if (!exchange->Finished()) {
            // The application's end leaves every loop, this one too.
            qCWarning(lcVeskor) << "HTTP GET ended by the application's end:" << ForLog(current);
            exchange->Abort(Fault::Cancelled, QStringLiteral("the application ends"));
        }
        get_ = nullptr;
        exchange->deleteLater();
        const int status = exchange->Status();
        result.status = status;
        result.reason = status ? exchange->Reason() : QString();
        result.received = exchange->Received();
        result.fault = exchange->Fault();
        result.errorText = exchange->ErrorText();
        const bool begun = exchange->Begun();
        if (result.fault == Fault::Cancelled || cancelRequested_) {
            result.fault = Fault::Cancelled;
            result.cancelled = true;
        } else if (result.fault != Fault::None) {
            qCWarning(lcVeskor).noquote()
                << "HTTP GET" << ForLog(current) << "failed:" << result.errorText;
        } else if (IsRedirect(status) && !exchange->Location().isEmpty()) {
            if (redirects == kMaxRedirects) {
                result.fault = Fault::TooManyRedirects;
                result.errorText = QStringLiteral("more than %1 redirects, the last at ")
                                       .arg(kMaxRedirects) + ForLog(current);
                qCWarning(lcVeskor).noquote() << "HTTP GET:" << result.errorText;
            } else {
                ++redirects;
                typed = exchange->Location();
                current = current.resolved(QUrl(typed));
                continue;
            }
        } else if (!Is2xx(status)) {
            result.fault = Fault::HttpStatus;
            result.httpError = true;
            result.errorText = QStringLiteral("status %1 %2 from ").arg(status).arg(result.reason) +
                               ForLog(current);
        } else if (result.announced > 0 && result.received < result.announced) {
            result.fault = Fault::Short;
            result.errorText = QStringLiteral("%1 of the %2 bytes announced from ")
                                   .arg(result.received)
                                   .arg(result.announced) +
                               ForLog(current);
            qCWarning(lcVeskor).noquote() << "HTTP GET:" << result.errorText;
        } else {
            result.ok = true;
        }
        if (begun)
            emit DocEnd();
        break;
    }
    getRunning_ = false;
    emit RequestDone(result.status ? 0 : ErrorCodeOf(result.fault), result.status, result.reason);
    return result;
}

void THttpCli::Cancel() {
    cancelRequested_ = true;
    if (get_)
        get_->Abort(Fault::Cancelled, QStringLiteral("cancelled"));
    if (post_)
        post_->Abort(Fault::Cancelled, QStringLiteral("cancelled"));
}

void THttpCli::Post(const QString& url, const QByteArray& body) {
    const QUrl target(url);
    cancelRequested_ = false;
    if (!IsWebUrl(target)) {
        qCWarning(lcVeskor) << "HTTP POST refused, not a web address:" << ForLog(target, url);
        Result r;
        r.fault = Fault::BadAddress;
        r.url = ForLog(target, url);
        emit SocketError(DownloadFailureText(r));
        emit RequestDone(ErrorCodeOf(Fault::BadAddress), 0, QString());
        return;
    }
    if (post_)
        qCWarning(lcVeskor) << "HTTP POST started while another one runs; both go on";
    HttpExchange::Spec spec;
    spec.url = target;
    spec.method = "POST";
    spec.body = body;
    spec.contentType = "application/x-www-form-urlencoded";
    spec.authorization = authorization_;
    spec.limit = kPostAnswerLimit;
    // The server's answer is not used; it is read only so that the
    // connection ends in order, and never past its ceiling.
    spec.bodyOf2xxOnly = false;
    auto sent = std::make_shared<bool>(false);
    auto exchange = std::make_shared<QPointer<HttpExchange>>();
    HttpExchange::Hooks hooks;
    hooks.sent = [this, sent] {
        if (!*sent) {
            *sent = true;
            emit SendEnd();
        }
    };
    hooks.done = [this, sent, exchange, target] {
        HttpExchange* e = *exchange;
        if (!e)
            return;
        if (post_ == e)
            post_ = nullptr;
        e->deleteLater();
        const int status = e->Status();
        if (status != 0) {
            // The server answered, so it had the whole body.
            if (e->Fault() != Fault::None)
                qCWarning(lcVeskor).noquote() << "HTTP POST: the answer of" << ForLog(target)
                                              << "was not read whole:" << e->ErrorText();
            if (!*sent) {
                *sent = true;
                emit SendEnd();
            }
            emit RequestDone(0, status, e->Reason());
            return;
        }
        const bool cancelled = e->Fault() == Fault::Cancelled;
        Result r;
        r.fault = e->Fault() == Fault::None ? Fault::Closed : e->Fault();
        r.url = ForLog(target);
        r.errorText = e->ErrorText();
        if (!cancelled) {
            qCWarning(lcVeskor).noquote() << "HTTP POST failed:" << ForLog(target) << r.errorText;
            emit SocketError(DownloadFailureText(r));
        }
        emit RequestDone(ErrorCodeOf(r.fault), 0, QString());
    };
    auto* e = new HttpExchange(this, spec, hooks);
    *exchange = e;
    post_ = e;
    e->Start();
}
