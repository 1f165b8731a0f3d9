// The HTTP client against a server in the test: headers on every request,
// statuses, redirects, cancelling, the transfer signals and the upload.

#include "MiniHttpServer.h"
#include "testing/ui/Downloads.h"
#include "testing/ui/Failures.h"
#include "testing/ui/HttpClient.h"
#include "tests/support/CaseNames.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <optional>
#include <ostream>
#include <utility>

namespace {

const QByteArray kUser = "xlfgiwrbnft";
const QByteArray kPassword = "kq47tzp61";
const QByteArray kBasic = "Basic " + (kUser + ":" + kPassword).toBase64();

// Enough for any answer of the local server; a client that never ends its
// request fails the test instead of hanging it.
constexpr int kPatienceMs = 30000;

THttpCli::Result GetInto(THttpCli& cli, const QString& url, QByteArray& into,
                         qint64 limit = THttpCli::kNoLimit,
                         qint64 announced = THttpCli::kNotAnnounced) {
    QBuffer sink(&into);
    sink.open(QIODevice::WriteOnly);
    return cli.Get(url, sink, limit, announced);
}

// One GET of a document that a server in the test answers with answer.
THttpCli::Result GetAnswer(const HttpAnswer& answer, QByteArray& got,
                           qint64 limit = THttpCli::kNoLimit,
                           qint64 announced = THttpCli::kNotAnnounced) {
    MiniHttpServer server;
    server.Route("/doc", answer);
    THttpCli cli;
    return GetInto(cli, server.Base() + "/doc", got, limit, announced);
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

// The stall time of one test, put back afterwards.
class StallTime {
public:
    explicit StallTime(int ms) { THttpCli::SetStallTimeoutMs(ms); }
    ~StallTime() { THttpCli::SetStallTimeoutMs(0); }
};

TEST(HttpClient, RequestsReachTheServerAsHttp10OnePerConnectionWithoutContentCoding) {
    MiniHttpServer server;
    server.Route("/doc", Ok("document"));
    server.Route("/sendresults", Ok("taken"));
    THttpCli cli;
    cli.SetCredentials(kUser, kPassword);
    QByteArray got;
    ASSERT_TRUE(GetInto(cli, server.Base() + "/doc", got).ok);
    QSignalSpy done(&cli, &THttpCli::RequestDone);
    cli.Post(server.Base() + "/sendresults", "body");
    ASSERT_TRUE(done.count() > 0 || done.wait(kPatienceMs));
    ASSERT_EQ(server.Seen().size(), 2u);
    for (const HttpRequestSeen& req : server.Seen()) {
        SCOPED_TRACE(req.method.toStdString());
        EXPECT_EQ(req.version, "HTTP/1.0");
        EXPECT_EQ(req.headers.value("connection"), "close");
        EXPECT_EQ(req.headers.value("accept-encoding"), "identity");
        EXPECT_FALSE(req.headers.contains("accept-language"));
        EXPECT_FALSE(req.headers.contains("keep-alive"));
        EXPECT_EQ(req.headers.value("host"), "127.0.0.1:" + QByteArray::number(server.Port()));
        EXPECT_EQ(req.headers.value("user-agent"), "Mozilla/3.0 (compatible)");
        EXPECT_EQ(req.headers.value("accept"),
                  "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
        EXPECT_EQ(req.headers.value("authorization"), kBasic);
    }
}

// A server that keeps the connection open long after its answer: longer than
// any test runs, so that a client waiting for the close would stall instead.
constexpr int kLateCloseMs = 10 * 60 * 1000;

TEST(HttpClient, AServerThatClosesLateDoesNotHoldUpTheNextRequest) {
    // HTTP/1.1 answers with their length, no "Connection: close", and the
    // connection closed only much later: each request ends at its announced
    // length, on a connection of its own, so the second never waits on the
    // first one's.
    MiniHttpServer server;
    HttpAnswer late = Ok("first");
    late.closeAfterMs = kLateCloseMs;
    server.Route("/a", late);
    late.body = "second";
    server.Route("/b", late);
    THttpCli cli;
    QByteArray a, b;
    const THttpCli::Result first = GetInto(cli, server.Base() + "/a", a);
    const THttpCli::Result second = GetInto(cli, server.Base() + "/b", b);
    EXPECT_TRUE(first.ok) << first.errorText.toStdString();
    EXPECT_TRUE(second.ok) << second.errorText.toStdString();
    EXPECT_EQ(a, "first");
    EXPECT_EQ(b, "second");
}

// One GET that the test gives up after kPatienceMs: a client that waits for
// something that never comes returns as cancelled instead of hanging.
THttpCli::Result GetWithinPatience(THttpCli& cli, const QString& url, QByteArray& into) {
    QTimer patience;
    patience.setSingleShot(true);
    QObject::connect(&patience, &QTimer::timeout, &cli, [&cli] { cli.Cancel(); });
    patience.start(kPatienceMs);
    return GetInto(cli, url, into);
}

// The upload's RequestDone (error code, status), or nothing when it did not
// come within kPatienceMs.
std::optional<std::pair<int, int>> PostWithinPatience(THttpCli& cli, const QString& url) {
    QSignalSpy done(&cli, &THttpCli::RequestDone);
    cli.Post(url, "body");
    if (done.count() == 0 && !done.wait(kPatienceMs))
        return std::nullopt;
    const QList<QVariant> args = done.takeFirst();
    return std::make_pair(args.at(0).toInt(), args.at(1).toInt());
}

// The answers that carry no body end with their head, whatever their headers
// say, while the server keeps the connection open: neither the server's close
// nor a stall may end the exchange before the test gives up on it.
struct NoBodyCase {
    const char* name;
    QByteArray head;
    int status;
    bool ok;
};
void PrintTo(const NoBodyCase& c, std::ostream* os) { *os << c.name; }

class NoBodyAnswers : public ::testing::TestWithParam<NoBodyCase> {};

TEST_P(NoBodyAnswers, EndAtTheirHeadWithoutWaitingForTheClose) {
    const NoBodyCase& c = GetParam();
    const StallTime stall(kLateCloseMs);
    MiniHttpServer server;
    HttpAnswer answer = RawAnswer(c.head);
    answer.closeAfterMs = kLateCloseMs;
    server.Route("/doc", answer);
    THttpCli cli;
    QByteArray got;
    const THttpCli::Result r = GetWithinPatience(cli, server.Base() + "/doc", got);
    ASSERT_FALSE(r.cancelled) << "the GET waited for more than the head";
    EXPECT_EQ(r.ok, c.ok) << r.errorText.toStdString();
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.fault, c.ok ? THttpCli::Fault::None : THttpCli::Fault::HttpStatus);
    EXPECT_TRUE(got.isEmpty());

    // The upload's answer as well: its status arrives while the connection is open.
    const auto done = PostWithinPatience(cli, server.Base() + "/doc");
    ASSERT_TRUE(done) << "the upload waited for more than the head";
    EXPECT_EQ(done->first, 0);
    EXPECT_EQ(done->second, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoBodyAnswers,
    ::testing::Values(
        NoBodyCase{"no_content", "HTTP/1.1 204 No Content\r\n\r\n", 204, true},
        NoBodyCase{"not_modified", "HTTP/1.1 304 Not Modified\r\n\r\n", 304, false},
        NoBodyCase{"not_modified_with_a_length",
                   "HTTP/1.1 304 Not Modified\r\nContent-Length: 12\r\n\r\n", 304, false},
        NoBodyCase{"continue_then_no_content",
                   "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n", 204, true}),
    testnames::PrintedName());

// Interim answers before the answer itself are passed over; the answer after
// them is the one that counts, for the document and for the upload alike.
struct InterimCase {
    const char* name;
    QByteArray head;
    QByteArray body;
    THttpCli::Fault fault;
    int status;  // 0: none arrived
    QByteArray document;
};
void PrintTo(const InterimCase& c, std::ostream* os) { *os << c.name; }

class InterimAnswers : public ::testing::TestWithParam<InterimCase> {};

TEST_P(InterimAnswers, ArePassedOverToTheAnswer) {
    const InterimCase& c = GetParam();
    MiniHttpServer server;
    server.Route("/doc", RawAnswer(c.head, c.body));
    THttpCli cli;
    QByteArray got;
    const THttpCli::Result r = GetWithinPatience(cli, server.Base() + "/doc", got);
    EXPECT_EQ(r.fault, c.fault) << r.errorText.toStdString();
    EXPECT_EQ(r.ok, c.fault == THttpCli::Fault::None);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(got, c.document);

    const auto done = PostWithinPatience(cli, server.Base() + "/doc");
    ASSERT_TRUE(done);
    EXPECT_EQ(done->first, THttpCli::ErrorCodeOf(c.fault));
    EXPECT_EQ(done->second, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterimAnswers,
    ::testing::Values(
        InterimCase{"continue_then_ok",
                    "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n",
                    "document", THttpCli::Fault::None, 200, "document"},
        InterimCase{"several_with_headers",
                    "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
                    "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n"
                    "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n",
                    "document", THttpCli::Fault::None, 200, "document"},
        InterimCase{"bare_line_ends_and_an_empty_line_with_a_carriage_return",
                    "HTTP/1.1 100 Continue\n\nHTTP/1.1 200 OK\nContent-Length: 8\n\r\n",
                    "document", THttpCli::Fault::None, 200, "document"},
        InterimCase{"continue_then_not_found",
                    "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\n\r\n", "<missing>",
                    THttpCli::Fault::HttpStatus, 404, ""},
        InterimCase{"continue_then_the_close", "HTTP/1.1 100 Continue\r\n\r\n", "",
                    THttpCli::Fault::Closed, 0, ""},
        InterimCase{"switching_protocols_unasked",
                    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n", "",
                    THttpCli::Fault::BadAnswer, 0, ""}),
    testnames::PrintedName());

// The ceiling of an answer's head, interim answers included.
constexpr qsizetype kHeadCeiling = 64 * 1024;

// An answer "document" whose head, after interim, is size bytes in all.
HttpAnswer HeadOfSize(qsizetype size, const QByteArray& interim = {}) {
    QByteArray head = interim + "HTTP/1.1 200 OK\r\nContent-Length: 8\r\nX-Pad: ";
    const QByteArray end = "\r\n\r\n";
    head += QByteArray(size - head.size() - end.size(), 'p');
    return RawAnswer(head + end, "document");
}

HttpAnswer EndlessInterim() {
    const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n";
    HttpAnswer a = RawAnswer(interim, interim);
    a.endless = true;
    return a;
}

struct HeadCeilingCase {
    const char* name;
    HttpAnswer answer;
    bool ok;
};
void PrintTo(const HeadCeilingCase& c, std::ostream* os) { *os << c.name; }

class HeadCeiling : public ::testing::TestWithParam<HeadCeilingCase> {};

TEST_P(HeadCeiling, AHeadPastItIsNoAnswer) {
    const HeadCeilingCase& c = GetParam();
    MiniHttpServer server;
    server.Route("/doc", c.answer);
    THttpCli cli;
    QByteArray got;
    const THttpCli::Result r = GetWithinPatience(cli, server.Base() + "/doc", got);
    EXPECT_EQ(r.fault, c.ok ? THttpCli::Fault::None : THttpCli::Fault::BadAnswer)
        << r.errorText.toStdString();
    EXPECT_EQ(got, c.ok ? QByteArray("document") : QByteArray());
}

const QByteArray kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, HeadCeiling,
    ::testing::Values(
        HeadCeilingCase{"at_it", HeadOfSize(kHeadCeiling), true},
        HeadCeilingCase{"a_byte_past_it", HeadOfSize(kHeadCeiling + 1), false},
        HeadCeilingCase{"with_interim_answers_at_it", HeadOfSize(kHeadCeiling, kContinue + kContinue),
                        true},
        HeadCeilingCase{"with_interim_answers_a_byte_past_it",
                        HeadOfSize(kHeadCeiling + 1, kContinue + kContinue), false},
        HeadCeilingCase{"interim_answers_without_end", EndlessInterim(), false}),
    testnames::PrintedName());

TEST(HttpClient, AFoldedHeaderLineContinuesTheHeaderAboveIt) {
    // The line " Content-Length: 2" belongs to "X-Note": the document runs to
    // the close, not two bytes.
    HttpAnswer folded = Ok("document");
    folded.announced = -2;
    folded.headers.emplace_back("X-Note", "a\r\n Content-Length: 2");
    QByteArray got;
    const THttpCli::Result r = GetAnswer(folded, got);
    EXPECT_TRUE(r.ok) << r.errorText.toStdString();
    EXPECT_EQ(got, "document");
}

// The proxies a connection of the client is set to go through.
std::vector<QNetworkProxy::ProxyType> SocketProxies(const THttpCli& cli) {
    std::vector<QNetworkProxy::ProxyType> out;
    for (const QTcpSocket* socket : cli.findChildren<QTcpSocket*>())
        out.push_back(socket->proxy().type());
    return out;
}

TEST(HttpClient, EveryConnectionGoesWithoutProxy) {
    // A socket left to the process's proxy (the application's, or one from
    // "http_proxy" through the system's configuration) asks that proxy for
    // every address but the loopback ones that a test can use: so the test
    // looks at the socket's own setting while the transfer runs.
    MiniHttpServer server;
    server.Route("/doc", Ok("document"));
    server.Route("/sendresults", Ok("taken"));
    THttpCli cli;
    std::vector<QNetworkProxy::ProxyType> get, post;
    QObject::connect(&cli, &THttpCli::DocBegin, &cli, [&] { get = SocketProxies(cli); });
    QObject::connect(&cli, &THttpCli::SendEnd, &cli, [&] { post = SocketProxies(cli); });
    QByteArray got;
    const THttpCli::Result r = GetInto(cli, server.Base() + "/doc", got);
    EXPECT_TRUE(r.ok) << r.errorText.toStdString();
    QSignalSpy done(&cli, &THttpCli::RequestDone);
    cli.Post(server.Base() + "/sendresults", "body");
    ASSERT_TRUE(done.count() > 0 || done.wait(kPatienceMs));
    const std::vector<QNetworkProxy::ProxyType> direct{QNetworkProxy::NoProxy};
    EXPECT_EQ(get, direct);
    EXPECT_EQ(post, direct);
}

struct CeilingCase {
    const char* name;
    HttpAnswer answer;
    qint64 limit;
    bool ok;
};
void PrintTo(const CeilingCase& c, std::ostream* os) { *os << c.name; }

HttpAnswer Body(qint64 size, qint64 announced, bool endless = false) {
    HttpAnswer a = Ok(QByteArray(endless ? 4096 : size, 'z'));
    a.announced = announced;
    a.endless = endless;
    return a;
}

class Ceilings : public ::testing::TestWithParam<CeilingCase> {};

TEST_P(Ceilings, NoMoreThanTheCeilingIsTakenAndTheTransferEnds) {
    const CeilingCase& c = GetParam();
    QByteArray got;
    const THttpCli::Result r = GetAnswer(c.answer, got, c.limit);
    EXPECT_EQ(r.ok, c.ok) << r.errorText.toStdString();
    EXPECT_LE(got.size(), c.limit);
    EXPECT_EQ(r.limit, c.limit);
    if (!c.ok) {
        EXPECT_EQ(r.fault, THttpCli::Fault::TooLarge);
        EXPECT_FALSE(r.httpError);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ceilings,
    ::testing::Values(
        CeilingCase{"exactly_the_ceiling_announced", Body(1000, -1), 1000, true},
        CeilingCase{"exactly_the_ceiling_to_the_close", Body(1000, -2), 1000, true},
        CeilingCase{"one_byte_more_announced", Body(1001, -1), 1000, false},
        CeilingCase{"one_byte_more_to_the_close", Body(1001, -2), 1000, false},
        CeilingCase{"endless_without_length", Body(0, -2, true), 100000, false},
        CeilingCase{"huge_length_announced_and_endless", Body(0, qint64(1) << 40, true), 100000,
                    false},
        CeilingCase{"a_small_length_kept_to_past_it", Body(0, 10, true), 1000, true}),
    testnames::PrintedName());

// A document whose size the server announced before (a size answer).
struct AnnouncedCase {
    const char* name;
    HttpAnswer answer;
    THttpCli::Fault fault;
};
void PrintTo(const AnnouncedCase& c, std::ostream* os) { *os << c.name; }

class AnnouncedSize : public ::testing::TestWithParam<AnnouncedCase> {};

TEST_P(AnnouncedSize, ADocumentShortOfItIsNoDocument) {
    const AnnouncedCase& c = GetParam();
    QByteArray got;
    const THttpCli::Result r = GetAnswer(c.answer, got, 1000, 66);
    EXPECT_EQ(r.fault, c.fault) << r.errorText.toStdString();
    EXPECT_EQ(r.ok, c.fault == THttpCli::Fault::None);
    EXPECT_EQ(r.announced, 66);
    EXPECT_EQ(r.limit, 66);
    if (c.fault == THttpCli::Fault::Short) {
        EXPECT_EQ(r.received, 33);
        EXPECT_EQ(DownloadFailure(r).shown,
                  QStringLiteral("Сервер передал меньше данных, чем объявил: 33 байт из 66. "
                                 "Загрузка прервана."));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnnouncedSize,
    ::testing::Values(AnnouncedCase{"cut_by_the_close", Body(33, -2), THttpCli::Fault::Short},
                      AnnouncedCase{"shorter_by_its_own_length", Body(33, -1),
                                    THttpCli::Fault::Short},
                      AnnouncedCase{"whole_to_the_close", Body(66, -2), THttpCli::Fault::None},
                      AnnouncedCase{"one_byte_more", Body(67, -2), THttpCli::Fault::TooLarge}),
    testnames::PrintedName());

struct StallCase {
    const char* name;
    HttpAnswer answer;
};
void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

HttpAnswer Stopped(qsizetype after) {
    HttpAnswer a = Ok(QByteArray(5000, 's'));
    a.stallAfter = after;
    return a;
}

HttpAnswer Drip() {
    HttpAnswer a = Ok("d");
    a.endless = true;
    a.dripMs = 20;
    return a;
}

class Stalls : public ::testing::TestWithParam<StallCase> {};

TEST_P(Stalls, EndTheTransferAsStalled) {
    const StallTime stall(400);
    MiniHttpServer server;
    server.Route("/doc", GetParam().answer);
    THttpCli cli;
    QByteArray got;
    const THttpCli::Result r = GetInto(cli, server.Base() + "/doc", got);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.fault, THttpCli::Fault::Stalled) << r.errorText.toStdString();
    EXPECT_FALSE(r.cancelled);
}

HttpAnswer HeldAfterAnInterimAnswer() {
    HttpAnswer a = RawAnswer("HTTP/1.1 100 Continue\r\n\r\n");
    a.closeAfterMs = kLateCloseMs;
    return a;
}

INSTANTIATE_TEST_SUITE_P(Cases, Stalls,
                         ::testing::Values(StallCase{"before_the_body", Stopped(0)},
                                           StallCase{"after_an_interim_answer",
                                                     HeldAfterAnInterimAnswer()},
                                           StallCase{"in_the_body", Stopped(100)},
                                           StallCase{"a_byte_at_a_time", Drip()}),
                         testnames::PrintedName());

TEST(HttpClient, AServerThatNeverAnswersStalls) {
    const StallTime stall(400);
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    THttpCli cli;
    QByteArray got;
    const THttpCli::Result r =
        GetInto(cli, QStringLiteral("http://127.0.0.1:%1/x").arg(silent.serverPort()), got);
    EXPECT_EQ(r.fault, THttpCli::Fault::Stalled) << r.errorText.toStdString();
}

struct RedirectAuthCase {
    const char* name;
    // Where /r sends the client, given the server's port and another one's.
    std::function<QByteArray(quint16 port, quint16 otherPort)> location;
    bool otherServer;  // the document is on the other server
    bool kept;
    bool tls = false;  // the document came over TLS
};
void PrintTo(const RedirectAuthCase& c, std::ostream* os) { *os << c.name; }

class RedirectCredentials : public ::testing::TestWithParam<RedirectAuthCase> {};

TEST_P(RedirectCredentials, GoOnlyToTheSchemeHostAndPortFirstAsked) {
    const RedirectAuthCase& c = GetParam();
    TrustLoopbackCertificate();
    MiniHttpServer server, other;
    server.EnableTls();
    other.EnableTls();
    server.Route("/r", RedirectTo(c.location(server.Port(), other.Port())));
    server.Route("/doc", Ok("document"));
    // Up to https, then down to http again.
    server.Route("/down",
                 RedirectTo("http://127.0.0.1:" + QByteArray::number(server.Port()) + "/doc"));
    other.Route("/doc", Ok("document"));
    THttpCli cli;
    cli.SetCredentials(kUser, kPassword);
    QByteArray got;
    const THttpCli::Result r = GetInto(cli, server.Base() + "/r", got);
    ASSERT_TRUE(r.ok) << r.errorText.toStdString();
    EXPECT_EQ(got, "document");
    const MiniHttpServer& answered = c.otherServer ? other : server;
    ASSERT_FALSE(answered.Seen().empty());
    const HttpRequestSeen& doc = answered.Seen().back();
    EXPECT_EQ(doc.path, "/doc");
    EXPECT_EQ(doc.tls, c.tls);
    EXPECT_EQ(doc.headers.value("authorization"), c.kept ? kBasic : QByteArray());
    EXPECT_EQ(server.Seen().front().headers.value("authorization"), kBasic);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedirectCredentials,
    ::testing::Values(
        RedirectAuthCase{"same_host_and_port_relative", [](quint16, quint16) { return "/doc"; },
                         false, true},
        RedirectAuthCase{"same_host_and_port_absolute",
                         [](quint16 p, quint16) {
                             return "http://127.0.0.1:" + QByteArray::number(p) + "/doc";
                         },
                         false, true},
        RedirectAuthCase{"another_host",
                         [](quint16 p, quint16) {
                             return "http://localhost:" + QByteArray::number(p) + "/doc";
                         },
                         false, false},
        RedirectAuthCase{"another_port",
                         [](quint16, quint16 o) {
                             return "http://127.0.0.1:" + QByteArray::number(o) + "/doc";
                         },
                         true, false},
        RedirectAuthCase{"up_to_https_on_the_same_port",
                         [](quint16 p, quint16) {
                             return "https://127.0.0.1:" + QByteArray::number(p) + "/doc";
                         },
                         false, true, true},
        RedirectAuthCase{"up_to_https_on_another_port",
                         [](quint16, quint16 o) {
                             return "https://127.0.0.1:" + QByteArray::number(o) + "/doc";
                         },
                         true, false, true},
        RedirectAuthCase{"up_to_https_and_down_to_http",
                         [](quint16 p, quint16) {
                             return "https://127.0.0.1:" + QByteArray::number(p) + "/down";
                         },
                         false, false}),
    testnames::PrintedName());

struct CredentialsCase {
    const char* from;
    const char* to;
    bool kept;
};
void PrintTo(const CredentialsCase& c, std::ostream* os) { *os << c.from << " to " << c.to; }

class CredentialsOnRedirect : public ::testing::TestWithParam<CredentialsCase> {};

TEST_P(CredentialsOnRedirect, StayWithTheServerAndItsStepUpToHttps) {
    const CredentialsCase& c = GetParam();
    EXPECT_EQ(KeepsCredentials(QUrl(QString::fromUtf8(c.from)), QUrl(QString::fromUtf8(c.to))),
              c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CredentialsOnRedirect,
    ::testing::Values(CredentialsCase{"http://srv.local/a", "http://srv.local/b", true},
                      CredentialsCase{"http://srv.local/a", "http://SRV.local:80/b", true},
                      CredentialsCase{"http://srv.local/a", "https://srv.local/b", true},
                      CredentialsCase{"http://srv.local:80/a", "https://srv.local:443/b", true},
                      CredentialsCase{"http://srv.local:8080/a", "https://srv.local:8080/b", true},
                      CredentialsCase{"https://srv.local/a", "https://srv.local:443/b", true},
                      CredentialsCase{"http://srv.local/a", "https://srv.local:8443/b", false},
                      CredentialsCase{"http://srv.local:8080/a", "https://srv.local/b", false},
                      CredentialsCase{"http://srv.local:8080/a", "http://srv.local:8081/b", false},
                      CredentialsCase{"https://srv.local/a", "http://srv.local/b", false},
                      CredentialsCase{"https://srv.local:8080/a", "http://srv.local:8080/b", false},
                      CredentialsCase{"http://srv.local/a", "http://other.local/b", false},
                      CredentialsCase{"http://srv.local/a", "https://other.local/b", false}),
    testnames::PrintedName());

// The file a download writes: whatever stands at its name is replaced only by
// a whole answer, and a link is replaced itself.
class FileDownload : public ::testing::Test {
protected:
    QString Path(const char* name) const {
        return QString::fromStdString(dir_.File(name));
    }
    void Write(const char* name, const QByteArray& bytes) {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray Read(const char* name) const {
        QFile f(Path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    QStringList Names() const {
        return QDir(QString::fromStdString(dir_.Path()))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }
    TempDir dir_;
    MiniHttpServer server_;
    THttpCli cli_;
};

TEST_F(FileDownload, ALinkAtTheNameIsReplacedItselfAndItsTargetStays) {
    Write("outside.txt", "precious");
    ASSERT_EQ(::symlink(Path("outside.txt").toLocal8Bit().constData(),
                        Path("doc.txt").toLocal8Bit().constData()),
              0);
    server_.Route("/doc", Ok("new"));
    const DownloadOutcome d = DownloadToFile(cli_, server_.Base() + "/doc", Path("doc.txt"), 100);
    ASSERT_TRUE(d.Ok()) << d.failure.technical.toStdString();
    EXPECT_FALSE(QFileInfo(Path("doc.txt")).isSymLink());
    EXPECT_EQ(Read("doc.txt"), "new");
    EXPECT_EQ(Read("outside.txt"), "precious");
    EXPECT_EQ(Names(), (QStringList{"doc.txt", "outside.txt"}));
}

TEST_F(FileDownload, AFailedTransferLeavesWhatStoodThereAndNoPart) {
    Write("doc.txt", "older");
    HttpAnswer cut = Ok("abc");
    cut.announced = 1000;
    server_.Route("/doc", cut);
    const DownloadOutcome d = DownloadToFile(cli_, server_.Base() + "/doc", Path("doc.txt"), 5000);
    EXPECT_FALSE(d.Ok());
    EXPECT_EQ(d.result.fault, THttpCli::Fault::Closed);
    EXPECT_EQ(Read("doc.txt"), "older");
    EXPECT_EQ(Names(), QStringList{"doc.txt"});
}

TEST_F(FileDownload, ADocumentShortOfItsAnnouncedSizeLeavesWhatStoodThere) {
    Write("doc.txt", "older");
    HttpAnswer cut = Ok(QByteArray(33, 'c'));
    cut.announced = -2;  // no length of its own: it ends with the close
    server_.Route("/doc", cut);
    const DownloadOutcome d =
        DownloadToFile(cli_, server_.Base() + "/doc", Path("doc.txt"), 5000, 66);
    EXPECT_FALSE(d.Ok());
    EXPECT_EQ(d.result.fault, THttpCli::Fault::Short);
    EXPECT_EQ(Read("doc.txt"), "older");
    EXPECT_EQ(Names(), QStringList{"doc.txt"});
}

TEST_F(FileDownload, AFolderThatTakesNoFileIsSaidWithTheFilesName) {
    server_.Route("/doc", Ok("new"));
    const QString path = Path("missing/doc.txt");
    const DownloadOutcome d = DownloadToFile(cli_, server_.Base() + "/doc", path, 100);
    EXPECT_FALSE(d.Ok());
    EXPECT_EQ(d.failure.shown, QStringLiteral("Невозможно создать файл ") + path);
    EXPECT_TRUE(server_.Seen().empty());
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
    EXPECT_EQ(r.fault, THttpCli::Fault::BadAddress) << r.errorText.toStdString();
    EXPECT_EQ(r.url, "file:///etc/passwd");
    EXPECT_EQ(DownloadFailure(r).shown, QStringLiteral("Неверный адрес сервера: file:///etc/passwd"));
    EXPECT_EQ(server.PathsSeen(), std::vector<QByteArray>{"/r"});
    EXPECT_TRUE(got.isEmpty());
}

struct TypedAddressCase {
    const char* typed;
    const char* named;  // as the message names it
};
void PrintTo(const TypedAddressCase& c, std::ostream* os) { *os << c.typed; }

class UnformedAddress : public ::testing::TestWithParam<TypedAddressCase> {};

TEST_P(UnformedAddress, IsNamedAsTypedWithoutItsPassword) {
    const TypedAddressCase& c = GetParam();
    const LogCapture log;
    THttpCli cli;
    QByteArray got;
    const THttpCli::Result r = GetInto(cli, QString::fromUtf8(c.typed), got);
    EXPECT_EQ(r.fault, THttpCli::Fault::BadAddress);
    EXPECT_EQ(DownloadFailure(r).shown,
              QStringLiteral("Неверный адрес сервера: ") + QString::fromUtf8(c.named));
    QSignalSpy socketErrors(&cli, &THttpCli::SocketError);
    cli.Post(QString::fromUtf8(c.typed), "body");
    ASSERT_EQ(socketErrors.size(), 1);
    EXPECT_EQ(socketErrors.takeFirst().at(0).toString(),
              QStringLiteral("Неверный адрес сервера: ") + QString::fromUtf8(c.named));
    const QStringList lines = log.Lines("quorvel.veskor");
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();  // the GET's and the POST's
    for (const QString& line : lines) {
        EXPECT_TRUE(line.contains(QString::fromUtf8(c.named))) << line.toStdString();
        EXPECT_FALSE(line.contains('@')) << line.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnformedAddress,
    ::testing::Values(
        TypedAddressCase{"http://127.0.0.1:1880188010/infosize",
                         "http://127.0.0.1:1880188010/infosize"},
        TypedAddressCase{"http://10.0.0.7:80a/zvasizetree", "http://10.0.0.7:80a/zvasizetree"},
        TypedAddressCase{"http://user:secret@10.0.0.7:99999/x", "http://10.0.0.7:99999/x"},
        TypedAddressCase{"http://user:pa/ss@10.0.0.7:8080/x", "http://10.0.0.7:8080/x"},
        TypedAddressCase{"http://user:pa@word@10.0.0.7:8080/x", "http://10.0.0.7:8080/x"},
        TypedAddressCase{"user:pa/ss@10.0.0.7", "10.0.0.7"}),
    testnames::PrintedName());

// Every address the log or a message names, whatever its password holds.
struct NamedAddressCase {
    const char* name;
    const char* typed;
    const char* named;
};
void PrintTo(const NamedAddressCase& c, std::ostream* os) { *os << c.name; }

class AddressNamed : public ::testing::TestWithParam<NamedAddressCase> {};

TEST_P(AddressNamed, WithoutItsUserNameAndPassword) {
    EXPECT_EQ(AddressForLog(QString::fromUtf8(GetParam().typed)),
              QString::fromUtf8(GetParam().named));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressNamed,
    ::testing::Values(
        NamedAddressCase{"none", "http://10.0.0.7:8080/zvatree", "http://10.0.0.7:8080/zvatree"},
        NamedAddressCase{"not_a_web_address", "file:///etc/passwd", "file:///etc/passwd"},
        NamedAddressCase{"plain", "http://user:secret@10.0.0.7:8080/zvatree",
                         "http://10.0.0.7:8080/zvatree"},
        NamedAddressCase{"colon", "http://user:pa:ss@10.0.0.7:8080/x", "http://10.0.0.7:8080/x"},
        NamedAddressCase{"encoded_slash", "http://user:p%2Fss@10.0.0.7:8080/x",
                         "http://10.0.0.7:8080/x"},
        // A password that ends the host part early for the address's own
        // reading: the text forms no address, or one with the password for
        // its port, path, query or fragment.
        NamedAddressCase{"slash", "http://user:pa/ss@10.0.0.7:8080/x", "http://10.0.0.7:8080/x"},
        NamedAddressCase{"digits_then_slash", "http://user:12/ss@10.0.0.7:8080/x",
                         "http://10.0.0.7:8080/x"},
        NamedAddressCase{"slash_first", "http://user:/ss@10.0.0.7/x", "http://10.0.0.7/x"},
        NamedAddressCase{"question_mark", "http://user:pa?ss@10.0.0.7:8080/x",
                         "http://10.0.0.7:8080/x"},
        NamedAddressCase{"digits_then_question_mark", "http://user:12?ss@10.0.0.7/x",
                         "http://10.0.0.7/x"},
        NamedAddressCase{"hash", "http://user:pa#ss@10.0.0.7:8080/x", "http://10.0.0.7:8080/x"},
        NamedAddressCase{"at", "http://user:pa@ss@10.0.0.7:8080/x", "http://10.0.0.7:8080/x"},
        NamedAddressCase{"all_of_them", "http://user:p@/?#:ss@10.0.0.7:8080/x",
                         "http://10.0.0.7:8080/x"},
        NamedAddressCase{"without_scheme", "user:pa/ss@10.0.0.7", "10.0.0.7"}),
    testnames::PrintedName());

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

TEST(HttpClient, PostReadsNoMoreOfAnEndlessAnswerThanItsCeiling) {
    MiniHttpServer server;
    HttpAnswer endless = Ok(QByteArray(4096, 'a'));
    endless.endless = true;
    server.Route("/sendresults", endless);
    THttpCli cli;
    QSignalSpy done(&cli, &THttpCli::RequestDone);
    QSignalSpy socketErrors(&cli, &THttpCli::SocketError);
    cli.Post(server.Base() + "/sendresults", "body");
    ASSERT_TRUE(done.count() > 0 || done.wait(kPatienceMs));
    const QList<QVariant> args = done.takeFirst();
    // The server answered: the status decides, whatever came after it.
    EXPECT_EQ(args.at(0).toInt(), 0);
    EXPECT_EQ(args.at(1).toInt(), 200);
    EXPECT_TRUE(socketErrors.isEmpty());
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
    ASSERT_FALSE(socketErrors.isEmpty());
    // The text is for the user.
    EXPECT_EQ(socketErrors.takeFirst().at(0).toString(),
              QStringLiteral("Не удалось подключиться к серверу 127.0.0.1:%1: соединение "
                             "отвергнуто.")
                  .arg(port));
    EXPECT_TRUE(sent.isEmpty());
}

}  // namespace
