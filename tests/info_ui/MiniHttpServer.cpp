#include "MiniHttpServer.h"

#include <QFile>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

namespace {

QByteArray ReadData(const char* name) {
    QFile f(QStringLiteral(VESKOR_TEST_DATA "/tls/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "no test data " << name;
    return f.readAll();
}

// How much of an endless body may wait in the socket at once.
constexpr qint64 kFeedBlock = 64 * 1024;

}  // namespace

class MiniHttpServer::Listener : public QTcpServer {
public:
    // A child of its owner, so that it goes with it.
    explicit Listener(MiniHttpServer* owner) : QTcpServer(owner), owner_(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override { owner_->Incoming(descriptor); }

private:
    MiniHttpServer* owner_;
};

void TrustLoopbackCertificate() {
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.addCaCertificates(QSslCertificate::fromData(ReadData("loopback-cert.pem")));
    QSslConfiguration::setDefaultConfiguration(c);
}

MiniHttpServer::MiniHttpServer() : server_(new Listener(this)) {
    if (!server_->listen(QHostAddress::LocalHost, 0))
        ADD_FAILURE() << "test server cannot listen: " << server_->errorString().toStdString();
}

MiniHttpServer::~MiniHttpServer() {
    server_->close();
    for (auto& [socket, data] : pending_) {
        socket->disconnect(this);
        socket->abort();
    }
}

QString MiniHttpServer::Base() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(server_->serverPort());
}

quint16 MiniHttpServer::Port() const { return server_->serverPort(); }

void MiniHttpServer::EnableTls() { tls_ = true; }

void MiniHttpServer::Route(const QByteArray& path, HttpAnswer answer) {
    routes_[path] = [answer](const HttpRequestSeen&) { return answer; };
}

void MiniHttpServer::Route(const QByteArray& path,
                           std::function<HttpAnswer(const HttpRequestSeen&)> fn) {
    routes_[path] = std::move(fn);
}

std::vector<QByteArray> MiniHttpServer::PathsSeen() const {
    std::vector<QByteArray> out;
    for (const HttpRequestSeen& r : seen_)
        out.push_back(r.path);
    return out;
}

void MiniHttpServer::Incoming(qintptr descriptor) {
    if (!tls_) {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        Adopt(socket);
        return;
    }
    // The first byte tells a TLS handshake (0x16) from a request; it is
    // looked at once it is there, without taking it from the connection.
    auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier, descriptor] {
        notifier->setEnabled(false);
        notifier->deleteLater();
        char first = 0;
        const bool handshake =
            ::recv(int(descriptor), &first, 1, MSG_PEEK) == 1 && first == 0x16;
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        if (handshake) {
            socket->setLocalCertificate(QSslCertificate(ReadData("loopback-cert.pem")));
            socket->setPrivateKey(QSslKey(ReadData("loopback-key.pem"), QSsl::Rsa));
            socket->setProperty("tls", true);
            socket->startServerEncryption();
        }
        Adopt(socket);
    });
}

void MiniHttpServer::Adopt(QTcpSocket* socket) {
    pending_[socket];
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { Feed(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        pending_.erase(socket);
        socket->deleteLater();
    });
    if (socket->bytesAvailable() > 0)
        Read(socket);
}

void MiniHttpServer::Read(QTcpSocket* socket) {
    auto it = pending_.find(socket);
    if (it == pending_.end())
        return;
    Pending& p = it->second;
    if (p.answered) {
        socket->readAll();  // nothing more is asked on this connection
        return;
    }
    p.data += socket->readAll();
    const qsizetype headEnd = p.data.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    HttpRequestSeen req;
    const QList<QByteArray> lines = p.data.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    req.method = first.value(0);
    req.path = first.value(1);
    req.version = first.value(2);
    req.tls = socket->property("tls").toBool();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            req.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    const qsizetype length = req.headers.value("content-length", "0").toLongLong();
    if (p.data.size() < headEnd + 4 + length)
        return;  // the body is still on its way
    req.body = p.data.mid(headEnd + 4, length);
    p.data.clear();
    p.answered = true;
    seen_.push_back(req);

    const auto route = routes_.find(req.path);
    p.answer = route != routes_.end() ? route->second(req) : Status(404, "Not Found");
    socket->write(HeadOf(p.answer));
    Feed(socket);
}

QByteArray MiniHttpServer::HeadOf(const HttpAnswer& a) {
    if (!a.rawHead.isEmpty())
        return a.rawHead;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + a.reason + "\r\n";
    for (const auto& [name, value] : a.headers)
        out += name + ": " + value + "\r\n";
    const qint64 announced = a.announced == -1 ? (a.endless ? -2 : a.body.size()) : a.announced;
    if (announced >= 0)
        out += "Content-Length: " + QByteArray::number(announced) + "\r\n";
    if (a.closeAfterMs == 0)
        out += "Connection: close\r\n";
    return out + "\r\n";
}

void MiniHttpServer::Feed(QTcpSocket* socket) {
    auto it = pending_.find(socket);
    if (it == pending_.end() || !it->second.answered)
        return;
    Pending& p = it->second;
    const HttpAnswer& a = p.answer;
    if (a.stallAfter >= 0) {
        if (p.fed == 0) {
            p.fed = a.stallAfter;
            socket->write(a.body.left(a.stallAfter));
        }
        return;
    }
    auto bodyAt = [&a](qint64 from, qint64 n) {
        if (!a.endless || a.body.isEmpty())
            return a.body.mid(from, n);
        QByteArray out;
        while (out.size() < n)
            out += a.body.at((from + out.size()) % a.body.size());
        return out;
    };
    const bool finite = !a.endless;
    if (a.dripMs > 0) {
        if (socket->property("dripping").toBool())
            return;
        socket->setProperty("dripping", true);
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket, bodyAt, finite, timer] {
            auto at = pending_.find(socket);
            if (at == pending_.end())
                return;
            Pending& q = at->second;
            if (finite && q.fed >= q.answer.body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(bodyAt(q.fed, 1));
            ++q.fed;
        });
        timer->start(a.dripMs);
        return;
    }
    if (finite) {
        if (p.fed < a.body.size() || a.body.isEmpty()) {
            p.fed = a.body.size();
            socket->write(a.body);
            if (a.closeAfterMs > 0)
                QTimer::singleShot(a.closeAfterMs, socket,
                                   [socket] { socket->disconnectFromHost(); });
            else
                socket->disconnectFromHost();  // once the answer is out
        }
        return;
    }
    // Endless: keep a block or two waiting, no more.
    if (!a.body.isEmpty() && socket->bytesToWrite() < kFeedBlock) {
        const QByteArray block = bodyAt(p.fed, kFeedBlock);
        p.fed += block.size();
        socket->write(block);
    }
}

HttpAnswer Ok(const QByteArray& body) {
    HttpAnswer a;
    a.body = body;
    return a;
}

HttpAnswer Status(int status, const QByteArray& reason) {
    HttpAnswer a;
    a.status = status;
    a.reason = reason;
    a.body = "<html>" + reason + "</html>";
    return a;
}

HttpAnswer RawAnswer(const QByteArray& head, const QByteArray& body) {
    HttpAnswer a = Ok(body);
    a.rawHead = head;
    return a;
}

HttpAnswer RedirectTo(const QByteArray& location) {
    HttpAnswer a = Status(302, "Found");
    a.headers.emplace_back("Location", location);
    return a;
}
