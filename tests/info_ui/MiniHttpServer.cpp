#include "MiniHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <gtest/gtest.h>

MiniHttpServer::MiniHttpServer() {
    if (!server_.listen(QHostAddress::LocalHost, 0))
        ADD_FAILURE() << "test server cannot listen: " << server_.errorString().toStdString();
    connect(&server_, &QTcpServer::newConnection, this, [this] { Incoming(); });
}

MiniHttpServer::~MiniHttpServer() {
    server_.close();
    for (auto& [socket, data] : pending_)
        socket->abort();
}

QString MiniHttpServer::Base() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
}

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

void MiniHttpServer::Incoming() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        pending_[socket];
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            pending_.erase(socket);
            socket->deleteLater();
        });
    }
}

void MiniHttpServer::Read(QTcpSocket* socket) {
    auto it = pending_.find(socket);
    if (it == pending_.end())
        return;
    QByteArray& data = it->second;
    data += socket->readAll();
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    HttpRequestSeen req;
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    req.method = first.value(0);
    req.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            req.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    const qsizetype length = req.headers.value("content-length", "0").toLongLong();
    if (data.size() < headEnd + 4 + length)
        return;  // the body is still on its way
    req.body = data.mid(headEnd + 4, length);
    data.clear();
    seen_.push_back(req);

    const auto route = routes_.find(req.path);
    const HttpAnswer answer =
        route != routes_.end() ? route->second(req) : Status(404, "Not Found");
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + answer.reason + "\r\n";
    for (const auto& [name, value] : answer.headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (answer.stallAfter >= 0) {
        out += answer.body.left(answer.stallAfter);
        socket->write(out);
        return;
    }
    out += answer.body;
    socket->write(out);
    socket->disconnectFromHost();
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

HttpAnswer RedirectTo(const QByteArray& location) {
    HttpAnswer a = Status(302, "Found");
    a.headers.emplace_back("Location", location);
    return a;
}
