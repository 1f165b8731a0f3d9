// The HTTP client against a server in the test: headers on every request,
// statuses, redirects, cancelling, the transfer signals and the upload.

#include "MiniHttpServer.h"
#include "testing/ui/HttpClient.h"
#include "tests/support/CaseNames.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

namespace {

const QByteArray kUser = "xlfgiwrbnft";
const QByteArray kPassword = "kq47tzp61";
const QByteArray kBasic = "Basic " + (kUser + ":" + kPassword).toBase64();

// Enough for any answer of the local server; a client that never ends its
// request fails the test instead of hanging it.
constexpr int kPatienceMs = 30000;

THttpCli::Result GetInto(THttpCli& cli, const QString& url, QByteArray& into) {
    QBuffer sink(&into);
    sink.open(QIODevice::WriteOnly);
    return cli.Get(url, sink);
}

// A chain of `hops` redirects /r0 -> /r1 -> ... ending at /doc.
void RouteChain(MiniHttpServer& server, int hops) {
    for (int i = 0; i < hops; ++i) {
        const QByteArray next = i + 1 < hops ? "/r" + QByteArray::number(i + 1) : "/doc";
        server.Route("/r" + QByteArray::number(i), RedirectTo(next));
    }
    server.Route("/doc", Ok("document"));
}

TEST(HttpClient, EveryRequestCarriesCredentialsAgentAndAccept) {
    MiniHttpServer server;
    RouteChain(server, 2);
    THttpCli cli;
    cli.SetCredentials(kUser, kPassword);
    QByteArray got;
    const THttpCli::Result r = GetInto(cli, server.Base() + "/r0", got);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(got, "document");
    ASSERT_EQ(server.PathsSeen(), (std::vector<QByteArray>{"/r0", "/r1", "/doc"}));
    for (const HttpRequestSeen& req : server.Seen()) {
        SCOPED_TRACE(req.path.toStdString());
        EXPECT_EQ(req.method, "GET");
        EXPECT_EQ(req.headers.value("authorization"), kBasic);
        EXPECT_EQ(req.headers.value("user-agent"), "Mozilla/3.0 (compatible)");
        EXPECT_EQ(req.headers.value("accept"),
                  "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    }
}

TEST(HttpClient, ErrorStatusGivesStatusAndReasonAndKeepsTheErrorPageOut) {
    MiniHttpServer server;
    THttpCli cli;
    QByteArray got;
    const THttpCli::Result r = GetInto(cli, server.Base() + "/missing", got);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.httpError);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.reason, "Not Found");
    EXPECT_TRUE(got.isEmpty()) << got.toStdString();
    EXPECT_EQ(r.received, 0);
}

struct RedirectCase {
    int hops;
    bool ok;
};
void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.hops << " redirects"; }

class Redirects : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(Redirects, FollowedUpToFive) {
    const RedirectCase c = GetParam();
    MiniHttpServer server;
    RouteChain(server, c.hops);
    THttpCli cli;
    QByteArray got;
    const THttpCli::Result r = GetInto(cli, server.Base() + (c.hops ? "/r0" : "/doc"), got);
    EXPECT_EQ(r.ok, c.ok);
    if (c.ok) {
        EXPECT_EQ(got, "document");
        EXPECT_EQ(r.status, 200);
    } else {
        // The client's own failure, not the server's status.
        EXPECT_FALSE(r.httpError);
        EXPECT_EQ(r.fault, THttpCli::Fault::TooManyRedirects);
        EXPECT_EQ(r.status, 302);
        EXPECT_TRUE(got.isEmpty());
        // The sixth redirect is not followed.
        EXPECT_EQ(server.Seen().size(), 6u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Redirects,
                         ::testing::Values(RedirectCase{0, true}, RedirectCase{1, true},
                                           RedirectCase{5, true}, RedirectCase{6, false}),
                         testnames::PrintedName());

TEST(HttpClient, RedirectToALocalFileIsRefused) {
    MiniHttpServer server;
    server.Route("/r", RedirectTo("file:///etc/passwd"));
    THttpCli cli;
    QByteArray got;
    const THttpCli::Result r = GetInto(cli, server.Base() + "/r", got);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(got.isEmpty());
    EXPECT_FALSE(r.errorText.isEmpty());
}

TEST(HttpClient, CancelDuringAStalledBodyEndsTheTransfer) {
    MiniHttpServer server;
    HttpAnswer slow = Ok(QByteArray(100000, 'x'));
    slow.stallAfter = 10;
    server.Route("/slow", slow);
    THttpCli cli;
    const QMetaObject::Connection cancelling =
        QObject::connect(&cli, &THttpCli::DocData, &cli, [&cli](qint64) { cli.Cancel(); });
    QByteArray got;
    const THttpCli::Result r = GetInto(cli, server.Base() + "/slow", got);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(got, QByteArray(10, 'x'));
    EXPECT_EQ(r.received, 10);

    // The client works again after a cancel.
    QObject::disconnect(cancelling);
    server.Route("/doc", Ok("after"));
    QByteArray again;
    EXPECT_TRUE(GetInto(cli, server.Base() + "/doc", again).ok);
    EXPECT_EQ(again, "after");
}

TEST(HttpClient, TheApplicationsEndDuringABodyIsNotTakenForAWholeDocument) {
    MiniHttpServer server;
    HttpAnswer slow = Ok(QByteArray(1000, 'x'));
    slow.stallAfter = 10;
    server.Route("/slow", slow);
    THttpCli cli;
    QObject::connect(&cli, &THttpCli::DocData, &cli, [](qint64) { QCoreApplication::exit(0); });
    QByteArray got;
    const THttpCli::Result r = GetInto(cli, server.Base() + "/slow", got);
    // The application's end holds for every later loop until the main loop
    // runs once: run it, so that the tests after this one get their loops back.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.received, 10);
}

TEST(HttpClient, DocumentSignalsCountTheBytesAsTheyArrive) {
    MiniHttpServer server;
    const QByteArray body(300000, 'b');
    server.Route("/big", Ok(body));
    THttpCli cli;
    std::vector<QString> events;
    std::vector<qint64> counts;
    QObject::connect(&cli, &THttpCli::DocBegin, &cli, [&] { events.push_back("begin"); });
    QObject::connect(&cli, &THttpCli::DocData, &cli, [&](qint64 n) {
        if (events.empty() || events.back() != "data")
            events.push_back("data");
        counts.push_back(n);
    });
    QObject::connect(&cli, &THttpCli::DocEnd, &cli, [&] { events.push_back("end"); });
    QByteArray got;
    const THttpCli::Result r = GetInto(cli, server.Base() + "/big", got);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(got, body);
    EXPECT_EQ(r.received, body.size());
    EXPECT_EQ(events, (std::vector<QString>{"begin", "data", "end"}));
    ASSERT_FALSE(counts.empty());
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(counts.back(), body.size());
}

TEST(HttpClient, NoServerGivesANetworkErrorWithoutStatus) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    THttpCli cli;
    QByteArray got;
    const THttpCli::Result r =
        GetInto(cli, QStringLiteral("http://127.0.0.1:%1/x").arg(port), got);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.httpError);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.errorText.isEmpty());
}

TEST(HttpClient, SinkThatRefusesDataEndsTheTransferAsAFailure) {
    MiniHttpServer server;
    server.Route("/doc", Ok("document"));
    THttpCli cli;
    QByteArray store;
    QBuffer sink(&store);
    sink.open(QIODevice::ReadOnly);
    const THttpCli::Result r = cli.Get(server.Base() + "/doc", sink);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.errorText.isEmpty());
    EXPECT_EQ(r.received, 0);
}

TEST(HttpClient, PostSendsTheFormAndReportsSendEndThenRequestDone) {
    MiniHttpServer server;
    server.Route("/sendresults", Ok("thanks"));
    THttpCli cli;
    cli.SetCredentials(kUser, kPassword);
    std::vector<QString> order;
    QObject::connect(&cli, &THttpCli::SendEnd, &cli, [&] { order.push_back("sent"); });
    QObject::connect(&cli, &THttpCli::RequestDone, &cli, [&] { order.push_back("done"); });
    QSignalSpy done(&cli, &THttpCli::RequestDone);
    QSignalSpy socketErrors(&cli, &THttpCli::SocketError);
    const QByteArray body("\x01\x02result\x00bytes", 14);
    cli.Post(server.Base() + "/sendresults", body);
    ASSERT_TRUE(done.count() > 0 || done.wait(kPatienceMs));
    EXPECT_EQ(order, (std::vector<QString>{"sent", "done"}));
    const QList<QVariant> args = done.takeFirst();
    EXPECT_EQ(args.at(0).toInt(), 0);
    EXPECT_EQ(args.at(1).toInt(), 200);
    EXPECT_EQ(args.at(2).toString(), "OK");
    EXPECT_TRUE(socketErrors.isEmpty());
    ASSERT_EQ(server.Seen().size(), 1u);
    const HttpRequestSeen& req = server.Seen().front();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.body, body);
    EXPECT_EQ(req.headers.value("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(req.headers.value("authorization"), kBasic);
}

TEST(HttpClient, PostWithoutServerReportsSocketErrorAndANonZeroCode) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    THttpCli cli;
    QSignalSpy sent(&cli, &THttpCli::SendEnd);
    QSignalSpy done(&cli, &THttpCli::RequestDone);
    QSignalSpy socketErrors(&cli, &THttpCli::SocketError);
    cli.Post(QStringLiteral("http://127.0.0.1:%1/sendresults").arg(port), "body");
    ASSERT_TRUE(done.count() > 0 || done.wait(kPatienceMs));
    EXPECT_NE(done.takeFirst().at(0).toInt(), 0);
    EXPECT_FALSE(socketErrors.isEmpty());
    EXPECT_TRUE(sent.isEmpty());
}

}  // namespace
