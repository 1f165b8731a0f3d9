#pragma once
// A small HTTP server for the download tests: listens on 127.0.0.1 on a port
// it picks, answers each request from a table of routes, records what it was
// asked, and stops when it is destroyed. Each answer closes its connection,
// unless the answer says otherwise. It can also misbehave as a hostile server
// does: an answer without end, a drip, a length it does not keep. With TLS
// on, a connection that opens with a TLS handshake is answered over TLS on
// the same port (the test's own certificate for 127.0.0.1).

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
    QByteArray version;  // "HTTP/1.0"
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    bool tls = false;
};

struct HttpAnswer {
    int status = 200;
    QByteArray reason = "OK";
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Only this part of the body is sent; the connection then stays open
    // without another byte (a server that stalls mid-document).
    qsizetype stallAfter = -1;
    // The "Content-Length" sent: -1 the body's own, -2 none (the body ends
    // with the connection), else this number whatever the body is.
    qint64 announced = -1;
    // The body without end: after `body`, the same bytes again for as long as
    // the client takes them (no length is announced unless `announced` says).
    bool endless = false;
    // The body a byte at a time, one every dripMs, for ever (with `endless`)
    // or to its end.
    int dripMs = 0;
    // Over 0: an HTTP/1.1 answer that does not say "Connection: close", and
    // the server closes the connection only this long after it.
    int closeAfterMs = 0;
    // When set: sent as it stands in place of the status line and headers
    // made of the fields above (interim answers before them, odd line ends);
    // the body follows it as the other fields say.
    QByteArray rawHead;
};

class MiniHttpServer : public QObject {
public:
    MiniHttpServer();
    ~MiniHttpServer() override;

    // "http://127.0.0.1:<port>"
    QString Base() const;
    quint16 Port() const;
    // path -> answer; an unknown path gets "404 Not Found".
    void Route(const QByteArray& path, HttpAnswer answer);
    void Route(const QByteArray& path, std::function<HttpAnswer(const HttpRequestSeen&)> fn);
    const std::vector<HttpRequestSeen>& Seen() const { return seen_; }
    std::vector<QByteArray> PathsSeen() const;
    // Answers connections that start with a TLS handshake over TLS; the
    // client must trust TrustLoopbackCertificate().
    void EnableTls();

private:
    class Listener;
    void Incoming(qintptr descriptor);
    void Adopt(QTcpSocket* socket);
    void Read(QTcpSocket* socket);
    void Feed(QTcpSocket* socket);
    static QByteArray HeadOf(const HttpAnswer& a);

    Listener* server_;
    bool tls_ = false;
    std::map<QByteArray, std::function<HttpAnswer(const HttpRequestSeen&)>> routes_;
    struct Pending {
        QByteArray data;
        bool answered = false;
        HttpAnswer answer;
        qint64 fed = 0;  // body bytes sent so far
    };
    std::map<QTcpSocket*, Pending> pending_;
    std::vector<HttpRequestSeen> seen_;
};

// Makes the test's certificate for 127.0.0.1 trusted by every TLS socket of
// the process made after it.
void TrustLoopbackCertificate();

// Answers that tests use often.
HttpAnswer Ok(const QByteArray& body);
HttpAnswer Status(int status, const QByteArray& reason);
HttpAnswer RedirectTo(const QByteArray& location);
// An answer whose head goes out as it stands, with body after it.
HttpAnswer RawAnswer(const QByteArray& head, const QByteArray& body = {});
