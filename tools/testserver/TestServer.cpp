/*
 * Answers the remote client's HTTP requests from a ServerCatalog built once in the constructor.
 * handleRequest counts each path, checks basic authentication, passes authorised requests to
 * Answer, and turns the returned Reply, or any exception, into the response. Answer routes by
 * exact path. The tree, template, size and info index come from the catalog in memory, while
 * update and info files are read from disk on each request. Packages are scrambled with a fresh
 * key on each request, and POSTed results go through StoreResult into the inbox. counts_,
 * packageKey_ and nextResult_ are state that these requests change as they arrive.
 */
#include "tools/testserver/TestServer.h"

#include "common/ByteCursor.h"
#include "common/Log.h"
#include "common/comtypes.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTcpSocket>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcTestServer, "quorvel.testserver")

namespace fs = std::filesystem;

namespace {

// Four bytes as le::Int32Bytes produces them, used for the size answers /infosize and /updatesize.
QByteArray Int32Body(int32_t v) {
    const std::string b = le::Int32Bytes(v);
    return QByteArray(b.data(), static_cast<qsizetype>(b.size()));
}

// The size is passed explicitly, so bytes after an embedded zero byte are kept, which packed and
// binary bodies need.
QByteArray FromStd(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// The decimal index after prefix, or -1: digits only, as the client writes them.
int IndexAfter(const QString& path, const QString& prefix) {
    if (!path.startsWith(prefix))
        return -1;
    const QString digits = path.mid(prefix.size());
    // At most nine digits keeps toInt inside int, so the result cannot overflow into a negative
    // value. Leading zeros are accepted, so "/getminfo007" gives 7, while "/getminfo" or
    // "/getminfo-1" give -1.
    if (digits.isEmpty() || digits.size() > 9)
        return -1;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    return digits.toInt();
}

// Read afresh on each request, so a file changed on disk after start is served as it is now;
// anything this throws becomes a 500 in handleRequest.
std::string ReadServed(const fs::path& file) { return ReadWholeFile(file.string()); }

// Only for the log line; methods other than these five are logged as OTHER.
const char* MethodName(QHttpServerRequest::Method m) {
    switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    default: return "OTHER";
    }
}

}  // namespace

// catalog_ is built from options_.Root, not from the parameter, which has been moved from by then;
// this relies on options_ being declared before catalog_.
TestServer::TestServer(TestServerOptions options, QObject* parent)
    : QAbstractHttpServer(parent), options_(std::move(options)), catalog_(BuildServerCatalog(options_.Root)) {
    if (options_.Inbox.empty())
        options_.Inbox = options_.Root / "inbox";
}

quint16 TestServer::Start() { return listen(options_.Bind, options_.Port); }

bool TestServer::Authorised(const QHttpServerRequest& request) const {
    const QByteArray header = request.value("Authorization").trimmed();
    if (!header.startsWith("Basic "))
        return false;
    // mid(6) skips "Basic " after the prefix check; the decoded bytes must equal "User:Password"
    // exactly, so a missing header, another scheme or any other credentials are refused.
    const QByteArray given = QByteArray::fromBase64(header.mid(6).trimmed());
    const QByteArray wanted = (options_.User + QLatin1Char(':') + options_.Password).toUtf8();
    return given == wanted;
}

TestServer::Reply TestServer::StoreResult(const QByteArray& body) {
    std::error_code ec;
    // Called on each upload, so an inbox removed while the server runs is made again.
    fs::create_directories(options_.Inbox, ec);
    if (ec) {
        qCWarning(lcTestServer) << "cannot make the inbox" << options_.Inbox.c_str() << ec.message().c_str();
        return {500, "inbox missing", "text/plain"};
    }
    // The body goes to a temp file first and is then linked under a new name:
    // a result is whole or absent, and a name taken already is never replaced.
    const std::string temp = (options_.Inbox / ".incoming-XXXXXX").string();
    std::string tempName = temp;
    // mkstemp rewrites the six X characters in place, so it works on a copy; tempName then holds
    // the real name used for link and unlink.
    const int fd = mkstemp(tempName.data());
    if (fd < 0) {
        qCWarning(lcTestServer) << "cannot create a temp file in the inbox:" << std::strerror(errno);
        return {500, "cannot store", "text/plain"};
    }
    const char* p = body.constData();
    qsizetype left = body.size();
    bool ok = true;
    // write may take only part of the buffer, so the loop goes on from where it stopped. It
    // retries on EINTR and treats a return of 0 or any other error as failure.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= n;
    }
    // fsync before naming puts the bytes on disk before the result becomes visible. close is
    // called even when ok is already false, so the descriptor is released on every path.
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        qCWarning(lcTestServer) << "cannot write the result into the inbox:" << std::strerror(errno);
        ::unlink(tempName.c_str());
        return {500, "cannot store", "text/plain"};
    }
    // link fails with EEXIST rather than replacing an existing file. Each try moves nextResult_
    // on, so with result-000001.bin and result-000002.bin present the upload becomes
    // result-000003.bin, and the next one starts from 4.
    for (int tries = 0; tries < 1000000; ++tries) {
        char name[32];
        std::snprintf(name, sizeof name, "result-%06u.bin", nextResult_++);
        const fs::path file = options_.Inbox / name;
        if (::link(tempName.c_str(), file.c_str()) == 0) {
            ::unlink(tempName.c_str());
            qCInfo(lcTestServer) << "result stored as" << name;
            return {200, "OK", "text/plain"};
        }
        if (errno != EEXIST) {
            qCWarning(lcTestServer) << "cannot name the result in the inbox:" << std::strerror(errno);
            break;
        }
    }
    ::unlink(tempName.c_str());
    return {500, "cannot store", "text/plain"};
}

TestServer::Reply TestServer::Answer(const QHttpServerRequest& request, const QString& path) {
    const bool get = request.method() == QHttpServerRequest::Method::Get;
    // Checked before the GET-only rule below, since it is the one path that takes POST.
    if (path == QLatin1String("/sendresults")) {
        if (request.method() != QHttpServerRequest::Method::Post)
            return {405, "POST only", "text/plain"};
        return StoreResult(request.body());
    }
    if (!get)
        return {405, "GET only", "text/plain"};

    // Request counts per path as a compact JSON object; handleRequest never counts this path
    // itself.
    if (path == QLatin1String("/__stats")) {
        QJsonObject o;
        for (auto it = counts_.cbegin(); it != counts_.cend(); ++it)
            o.insert(it.key(), it.value());
        return {200, QJsonDocument(o).toJson(QJsonDocument::Compact), "application/json"};
    }
    if (path == QLatin1String("/zvasizetree"))
        return {200, FromStd(WriteTreeSizeInfo(catalog_.SizeInfo))};
    if (path == QLatin1String("/zvatree"))
        return {200, FromStd(catalog_.TreePacked)};
    if (path == QLatin1String("/zvazhablon"))
        return {200, FromStd(catalog_.TemplatePacked)};
    if (path == QLatin1String("/infosize"))
        return {200, Int32Body(static_cast<int32_t>(catalog_.InfoIndex.size()))};
    if (path == QLatin1String("/infotree"))
        return {200, FromStd(catalog_.InfoIndex)};
    if (path == QLatin1String("/updatesize")) {
        // A folder without an update answers size 0, not an error.
        if (catalog_.UpdateFile.empty())
            return {200, Int32Body(0)};
        std::error_code ec;
        const auto n = fs::file_size(catalog_.UpdateFile, ec);
        if (ec) {
            qCWarning(lcTestServer) << "cannot take the update's size:" << ec.message().c_str();
            return {500, "cannot read", "text/plain"};
        }
        // Sizes beyond int32 are clamped, so a 3 GiB file reports 2147483647.
        return {200, Int32Body(n > uintmax_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n))};
    }
    if (path == QLatin1String("/update") || path == QLatin1String("/update.sig")) {
        const fs::path& file = path == QLatin1String("/update") ? catalog_.UpdateFile : catalog_.UpdateSignature;
        // Update and signature are looked up separately, so either one can be 404 while the other
        // is served.
        if (file.empty())
            return {404, "no update", "text/plain"};
        return {200, FromStd(ReadServed(file))};
    }
    const int info = IndexAfter(path, QStringLiteral("/getminfo"));
    if (info >= 0) {
        // An index past InfoFiles is 404, while -1 from IndexAfter falls through to the next
        // route.
        if (static_cast<size_t>(info) >= catalog_.InfoFiles.size())
            return {404, "no such file", "text/plain"};
        return {200, FromStd(ReadServed(catalog_.InfoFiles[static_cast<size_t>(info)]))};
    }
    const int ordinal = IndexAfter(path, QStringLiteral("/getquorvel"));
    if (ordinal >= 0) {
        if (static_cast<size_t>(ordinal) >= catalog_.Items.size())
            return {404, "no such item", "text/plain"};
        // Any first byte will do; a different one each time shows that the
        // client takes it from the package.
        const auto key = static_cast<uint8_t>(++packageKey_ * 37u + 11u);
        // ReadServedPackage throws when the file cannot be read; the catch in handleRequest turns
        // that into a 500.
        return {200, FromStd(ReadServedPackage(catalog_.Items[static_cast<size_t>(ordinal)], key))};
    }
    return {404, "not found", "text/plain"};
}

bool TestServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const QString path = request.url().path();
    // Counted before authorisation, so refused requests appear in the statistics too.
    if (path != QLatin1String("/__stats"))
        ++counts_[path];
    Reply reply;
    if (!Authorised(request)) {
        reply = {401, "authentication required", "text/plain"};
    } else {
        try {
            reply = Answer(request, path);
        } catch (...) {
            qCWarning(lcTestServer) << "request" << path << "failed:" << CurrentExceptionText().c_str();
            reply = {500, "server error", "text/plain"};
        }
    }
    qCInfo(lcTestServer).noquote() << MethodName(request.method())
                                   << path << reply.Status;
    QHttpServerResponder responder = makeResponder(request, socket);
    const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.Status);
    // The challenge header goes only with a 401, telling the client to retry with basic
    // credentials.
    if (reply.Status == 401)
        responder.write(reply.Body,
                        {{"Content-Type", reply.Type}, {"WWW-Authenticate", "Basic realm=\"Quorvel\""}}, status);
    else
        responder.write(reply.Body, reply.Type, status);
    // Returning true tells QAbstractHttpServer that this request was answered here.
    return true;
}

// Answers 404 with no body.
void TestServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}
