#pragma once
// The test server the remote client talks to, on the toolkit's HTTP server:
// every request must carry the client's basic authentication; what it serves
// comes from a ServerCatalog built from its folder at start.

#include "tools/testserver/ServerCatalog.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QString>

#include <filesystem>

struct TestServerOptions {
    std::filesystem::path Root;
    std::filesystem::path Inbox;  // empty: Root / "inbox"
    QHostAddress Bind{QHostAddress::LocalHost};
    quint16 Port = 0;  // 0: the system picks one
    QString User = QStringLiteral("xlfgiwrbnft");
    QString Password = QStringLiteral("kq47tzp61");
};

class TestServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    // Builds the catalog; throws what BuildServerCatalog throws.
    explicit TestServer(TestServerOptions options, QObject* parent = nullptr);

    // The port listened on, or 0 when listening failed.
    quint16 Start();

    const ServerCatalog& Catalog() const { return catalog_; }
    // Uploaded results are stored in the inbox as "result-000001.bin" and on,
    // skipping names that exist.
    // Requests per path, refused ones included ("/__stats" itself is not counted).
    const QMap<QString, int>& Counts() const { return counts_; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Reply {
        int Status = 200;
        QByteArray Body;
        QByteArray Type = "application/octet-stream";
    };
    Reply Answer(const QHttpServerRequest& request, const QString& path);
    bool Authorised(const QHttpServerRequest& request) const;
    Reply StoreResult(const QByteArray& body);

    TestServerOptions options_;
    ServerCatalog catalog_;
    QMap<QString, int> counts_;
    quint32 packageKey_ = 0;
    unsigned nextResult_ = 1;  // names below it are taken
};
