#pragma once
// A small HTTP server for the download tests: listens on 127.0.0.1 on a port
// it picks, answers each request from a table of routes, records what it was
// asked, and stops when it is destroyed. Each answer closes its connection.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <map>
#include <vector>

class QTcpSocket;

struct HttpRequestSeen {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
};

struct HttpAnswer {
    int status = 200;
    QByteArray reason = "OK";
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Only this part of the body is sent; the connection then stays open
    // without another byte (a server that stalls mid-document).
    qsizetype stallAfter = -1;
};

class MiniHttpServer : public QObject {
public:
    MiniHttpServer();
    ~MiniHttpServer() override;

    // "http://127.0.0.1:<port>"
    QString Base() const;
    // path -> answer; an unknown path gets "404 Not Found".
    void Route(const QByteArray& path, HttpAnswer answer);
    void Route(const QByteArray& path, std::function<HttpAnswer(const HttpRequestSeen&)> fn);
    const std::vector<HttpRequestSeen>& Seen() const { return seen_; }
    std::vector<QByteArray> PathsSeen() const;

private:
    void Incoming();
    void Read(QTcpSocket* socket);

    QTcpServer server_;
    std::map<QByteArray, std::function<HttpAnswer(const HttpRequestSeen&)>> routes_;
    std::map<QTcpSocket*, QByteArray> pending_;
    std::vector<HttpRequestSeen> seen_;
};

// Answers that tests use often.
HttpAnswer Ok(const QByteArray& body);
HttpAnswer Status(int status, const QByteArray& reason);
HttpAnswer RedirectTo(const QByteArray& location);
