#include "testing/ui/HttpClient.h"

#include "platform/Log.h"

#include <QEventLoop>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>

namespace {

// The server's tools expect the user agent and the accept list of the old client.
const QByteArray kUserAgent = "Mozilla/3.0 (compatible)";
const QByteArray kAccept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
// A server that stops sending for this long is taken for gone: a download must
// not hold the window's loop for ever.
constexpr int kStallTimeoutMs = 60000;

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool Is2xx(int status) { return status >= 200 && status < 300; }

// Only web addresses: a redirect to "file:" or another scheme would make the
// network layer read a local file or speak a protocol nobody asked for.
bool IsWebUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

int StatusOf(const QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString ReasonOf(const QNetworkReply* reply) {
    return QString::fromLatin1(
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
}

// The address for the log, without a user name or password it may carry.
QString ForLog(const QUrl& url) { return url.toDisplayString(QUrl::RemoveUserInfo); }

}  // namespace

THttpCli::THttpCli(QObject* parent) : QObject(parent), manager_(new QNetworkAccessManager(this)) {
    manager_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

THttpCli::~THttpCli() = default;

void THttpCli::SetCredentials(const QByteArray& user, const QByteArray& password) {
    authorization_ = "Basic " + (user + ':' + password).toBase64();
}

QNetworkRequest THttpCli::MakeRequest(const QUrl& url) const {
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", kUserAgent);
    request.setRawHeader("Accept", kAccept);
    // Set by hand on each request, so that every redirected request carries it
    // too and no challenge round trip is needed.
    if (!authorization_.isEmpty())
        request.setRawHeader("Authorization", authorization_);
    // Redirects are followed here, to count them and to check where they lead.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(kStallTimeoutMs);
    return request;
}

THttpCli::Result THttpCli::Get(const QString& url, QIODevice& sink) {
    Result result;
    if (getRunning_) {
        result.errorText = QStringLiteral("Предыдущая загрузка ещё не завершена.");
        qCWarning(lcVeskor) << "HTTP GET refused, another one runs:" << ForLog(QUrl(url));
        return result;
    }
    getRunning_ = true;
    cancelRequested_ = false;
    QUrl current(url);
    int redirects = 0;
    int errorCode = 0;  // the network error's code when no status arrived
    for (;;) {
        if (!IsWebUrl(current)) {
            result.errorText = QStringLiteral("Неверный адрес: ") + ForLog(current);
            errorCode = int(QNetworkReply::ProtocolUnknownError);
            qCWarning(lcVeskor) << "HTTP GET refused, not a web address:" << ForLog(current);
            break;
        }
        QNetworkReply* reply = manager_->get(MakeRequest(current));
        getReply_ = reply;
        bool begun = false;
        bool sinkFailed = false;
        auto begin = [&] {
            if (!begun && Is2xx(StatusOf(reply))) {
                begun = true;
                emit DocBegin();
            }
        };
        auto take = [&] {
            if (!reply->isOpen())
                return;  // aborted
            const QByteArray chunk = reply->readAll();
            if (chunk.isEmpty() || sinkFailed)
                return;
            if (!Is2xx(StatusOf(reply)))
                return;  // a redirect's or an error's page is not the document
            begin();
            if (sink.write(chunk) != chunk.size()) {
                sinkFailed = true;
                reply->abort();
                return;
            }
            result.received += chunk.size();
            emit DocData(result.received);
        };
        QEventLoop loop;
        connect(reply, &QNetworkReply::metaDataChanged, &loop, begin);
        connect(reply, &QNetworkReply::readyRead, &loop, take);
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The client may go with its window while the loop runs; the loop
        // must not wait for a reply that no longer exists.
        connect(reply, &QObject::destroyed, &loop, &QEventLoop::quit);
        const QPointer<THttpCli> self(this);
        if (!reply->isFinished())
            loop.exec();
        if (!self) {
            qCWarning(lcVeskor) << "HTTP GET ended: the client was destroyed during the transfer";
            result.errorText = QStringLiteral("Загрузка прервана.");
            return result;
        }
        take();
        const int status = StatusOf(reply);
        const QString location = QString::fromUtf8(reply->rawHeader("Location"));
        const QNetworkReply::NetworkError error = reply->error();
        const QString errorString = reply->errorString();
        result.status = status;
        result.reason = status ? ReasonOf(reply) : QString();
        reply->deleteLater();
        getReply_ = nullptr;

        if (status == 0)
            errorCode = error != QNetworkReply::NoError ? int(error) : -1;
        if (cancelRequested_) {
            result.cancelled = true;
        } else if (sinkFailed) {
            result.errorText = QStringLiteral("Ошибка записи полученных данных: ") +
                               sink.errorString();
            qCWarning(lcVeskor) << "HTTP GET: the sink refused the data:" << sink.errorString();
        } else if (status == 0) {
            result.errorText = errorString;
            qCWarning(lcVeskor) << "HTTP GET failed:" << ForLog(current) << errorString;
        } else if (IsRedirect(status) && !location.isEmpty()) {
            if (redirects == kMaxRedirects) {
                result.httpError = true;
                result.errorText = QStringLiteral("Слишком много перенаправлений.");
                qCWarning(lcVeskor) << "HTTP GET: too many redirects at" << ForLog(current);
            } else {
                ++redirects;
                current = current.resolved(QUrl(location));
                continue;
            }
        } else if (!Is2xx(status)) {
            result.httpError = true;
        } else if (error != QNetworkReply::NoError) {
            // The status arrived but the body was cut short.
            result.errorText = errorString;
            qCWarning(lcVeskor) << "HTTP GET cut short:" << ForLog(current) << errorString;
        } else {
            begin();
            result.ok = true;
        }
        if (begun)
            emit DocEnd();
        break;
    }
    getRunning_ = false;
    emit RequestDone(result.status ? 0 : errorCode, result.status, result.reason);
    return result;
}

void THttpCli::Cancel() {
    cancelRequested_ = true;
    if (getReply_)
        getReply_->abort();
    if (postReply_)
        postReply_->abort();
}

void THttpCli::Post(const QString& url, const QByteArray& body) {
    const QUrl target(url);
    cancelRequested_ = false;
    if (!IsWebUrl(target)) {
        qCWarning(lcVeskor) << "HTTP POST refused, not a web address:" << ForLog(target);
        const QString text = QStringLiteral("Неверный адрес: ") + ForLog(target);
        emit SocketError(text);
        emit RequestDone(int(QNetworkReply::ProtocolUnknownError), 0, QString());
        return;
    }
    if (postReply_)
        qCWarning(lcVeskor) << "HTTP POST started while another one runs; both go on";
    QNetworkRequest request = MakeRequest(target);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArray("application/x-www-form-urlencoded"));
    QNetworkReply* reply = manager_->post(request, body);
    postReply_ = reply;
    auto sent = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::uploadProgress, this, [this, sent](qint64 done, qint64 total) {
        if (!*sent && total > 0 && done == total) {
            *sent = true;
            emit SendEnd();
        }
    });
    // The server's answer is not used; it is read only so that it does not pile up.
    connect(reply, &QNetworkReply::readyRead, this, [reply] { reply->readAll(); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, sent, target] {
        reply->readAll();
        const int status = StatusOf(reply);
        const bool cancelled = reply->error() == QNetworkReply::OperationCanceledError &&
                               cancelRequested_;
        if (postReply_ == reply)
            postReply_ = nullptr;
        reply->deleteLater();
        if (status != 0) {
            // The server answered, so it had the whole body.
            if (!*sent) {
                *sent = true;
                emit SendEnd();
            }
            emit RequestDone(0, status, ReasonOf(reply));
            return;
        }
        const int code = reply->error() != QNetworkReply::NoError ? int(reply->error()) : -1;
        if (!cancelled) {
            qCWarning(lcVeskor) << "HTTP POST failed:" << ForLog(target) << reply->errorString();
            emit SocketError(reply->errorString());
        }
        emit RequestDone(code, 0, QString());
    });
}
