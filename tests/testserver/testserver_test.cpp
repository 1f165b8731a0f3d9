/*
 * Tests an HTTP server that hands a client module its tree of tests and textbooks, a settings
 * template, information files, a signed update, and takes in results. ServerFixture lays out a
 * root folder on disk and starts a TestServer in-process. Each test then talks to it through Send,
 * a blocking Qt request that carries Basic credentials, and decodes the answers with the client's
 * own readers (ReadTreeSizeInfo, UnpackServerFile, ReadTreeFile, UnscrambleTestPackage). The last
 * tests start the built server program with QProcess to cover its options, port file, log and
 * self-stop.
 */
#include "tools/testserver/TestServer.h"

#include "common/ByteCursor.h"
#include "common/comproc.h"
#include "common/comtypes.h"
#include "tests/support/CaseNames.h"
#include "tests/support/ContainerWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestStreamWriter.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>

namespace fs = std::filesystem;

namespace {

// "Физика", "Раздел 1" and "Раздел 2" in code page 1251.
const std::string kPhysics = "\xD4\xE8\xE7\xE8\xEA\xE0";
const std::string kSection1 = "\xD0\xE0\xE7\xE4\xE5\xEB 1";
const std::string kSection2 = "\xD0\xE0\xE7\xE4\xE5\xEB 2";

// Group g gets g + 2 choice questions, because q runs from 0 to g + 1 inclusive. Each question has
// answer "a" worth 1 and "b" worth 0. So groups = 2 gives 2 + 3 = 5 questions, and groups = 1
// gives 2. The first group takes the first section name and every later group the second.
std::string TestStream(const std::string& title, int32_t mode, int32_t minutes, int groups) {
    teststream::TestSpec spec;
    spec.Title = title;
    spec.Mode = mode;
    spec.TotalMinutes = minutes;
    for (int g = 0; g < groups; ++g) {
        teststream::GroupSpec group;
        group.SectionName = g == 0 ? kSection1 : kSection2;
        group.RandomSelection = 1;
        group.RandomByPercent = 1;
        group.Percent = 100;
        for (int q = 0; q <= g + 1; ++q)
            group.Questions.push_back(teststream::ChoiceQuestion(q + 1, {{"a", 1}, {"b", 0}}));
        spec.Groups.push_back(group);
    }
    return teststream::WriteTestStream(spec);
}

// status stays 0 when the reply carries no HTTP status, as after the abort in Send; authenticate
// holds the WWW-Authenticate header, empty if absent.
struct Reply {
    int status = 0;
    QByteArray body;
    QByteArray authenticate;
};

// The header value is "Basic " followed by the base64 of "user:password" in UTF-8.
QByteArray BasicAuth(const QString& user, const QString& password) {
    return "Basic " + (user + ':' + password).toUtf8().toBase64();
}

// Blocks in a local event loop until the reply finishes. An empty auth sends no Authorization
// header, which the auth cases rely on for "no header". A null postBody makes a GET, anything else
// a POST with that body.
Reply Send(quint16 port, const QString& path, const QByteArray& auth, const QByteArray* postBody = nullptr) {
    QNetworkAccessManager net;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    if (!auth.isEmpty())
        request.setRawHeader("Authorization", auth);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply* reply = postBody ? net.post(request, *postBody) : net.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Only a guard against a server that never answers; no test depends on it.
    QTimer::singleShot(20000, &loop, [reply] { reply->abort(); });
    loop.exec();
    Reply r;
    // The attribute is read after the loop ends; an aborted reply has no status attribute and
    // toInt yields 0.
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    r.authenticate = reply->rawHeader("WWW-Authenticate");
    // deleteLater rather than delete, since the reply may still be referenced by queued signals
    // from this loop.
    reply->deleteLater();
    return r;
}

// Copies by explicit size so zero bytes inside the body survive, which the results and template
// checks need.
std::string Std(const QByteArray& b) { return std::string(b.constData(), static_cast<size_t>(b.size())); }

// SetUp builds the root and starts the server. Every test of this fixture and its parameterised
// subclasses sees the same file layout and port.
class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.Path() + "/root";
        // The folder name is a UTF-8 path here; the tree test expects its caption back in code
        // page 1251.
        fs::create_directories(root_ + "/" + "Группа");
        fs::create_directories(root_ + "/template");
        fs::create_directories(root_ + "/info");
        fs::create_directories(root_ + "/update");
        // Mode 0 with 25 minutes and 2 groups gives 5 questions, while mode 1 with 10 minutes and
        // 1 group gives 2. broken.lts is unreadable as a stream and must be left out of the tree.
        Put("credit.lts", TestStream(kPhysics, 0, 25, 2));
        Put("Группа/check.lts", TestStream("Check", 1, 10, 1));
        Put("Группа/broken.lts", "not a test stream");
        container::Book book;
        book.Title = "Textbook";
        book.Description = "About it";
        Put("book.qbx", container::WriteBook(book));
        Put("notes.txt", "neither a test nor a textbook");
        // These two template files become Layout and List1 of the template; no files exist for the
        // other parts, so those stay empty.
        Put("template/rcfg.cf2", std::string(29, '\0'));
        Put("template/spr1.dat", le::Int32Bytes(7) + le::Int32Bytes(3) + "abc");
        Put("info/a.jpg", "picture");
        Put("info/b.doc", std::string(3000, 'd'));
        // 70000 bytes, so the update size and body go beyond a small buffer.
        Put("update/update.bin", std::string(70000, 'u'));
        Put("update/update.bin.sig", std::string(64, 's'));

        TestServerOptions options;
        options.Root = root_;
        // The inbox folder is named but not made here; the results test creates it.
        options.Inbox = dir_.Path() + "/inbox";
        server_ = std::make_unique<TestServer>(options);
        // Start returns 0 when the server could not listen, and the assertion stops the test
        // there.
        port_ = server_->Start();
        ASSERT_NE(port_, 0);
    }

    void Put(const std::string& name, const std::string& bytes) { WriteWholeFile(root_ + "/" + name, bytes); }
    // These credentials are the ones the server accepts with default options, as the tests show;
    // the program test shows them refused once --user and --password are given.
    Reply Get(const QString& path) { return Send(port_, path, BasicAuth("xlfgiwrbnft", "kq47tzp61")); }
    Reply Post(const QString& path, const QByteArray& body) {
        return Send(port_, path, BasicAuth("xlfgiwrbnft", "kq47tzp61"), &body);
    }

    TempDir dir_;
    std::string root_;
    std::unique_ptr<TestServer> server_;
    quint16 port_ = 0;
};

}  // namespace

// The size answer is exactly 16 bytes. Its tree size and checksums must match what /zvatree and
// /zvazhablon actually return, so a client can compare them against cached copies.
TEST_F(ServerFixture, SizeInformationDescribesTheTreeAndTemplateAsTheClientSeesThem) {
    const Reply size = Get("/zvasizetree");
    const Reply tree = Get("/zvatree");
    const Reply templ = Get("/zvazhablon");
    ASSERT_EQ(size.status, 200);
    ASSERT_EQ(tree.status, 200);
    ASSERT_EQ(templ.status, 200);
    ASSERT_EQ(size.body.size(), 16);
    const TreeSizeInfo info = ReadTreeSizeInfo(Std(size.body), 0);
    // The head is not the bzip2 one: the client has to put its own back.
    EXPECT_NE(Std(tree.body.left(10)), std::string(kPackedHead));
    const UnpackedFile t = UnpackServerFile(Std(tree.body));
    const UnpackedFile s = UnpackServerFile(Std(templ.body));
    EXPECT_EQ(info.TreeSize, tree.body.size());
    EXPECT_EQ(info.TreeChecksum, t.Checksum);
    EXPECT_EQ(info.ServerVersion, 210);
    EXPECT_EQ(info.TemplateChecksum, s.Checksum);

    // Layout and List1 come back byte for byte from rcfg.cf2 and spr1.dat; the remaining parts are
    // empty because no files back them.
    const RemoteTemplate parts = ReadRemoteTemplate(s.Content);
    EXPECT_EQ(parts.Layout, std::string(29, '\0'));
    EXPECT_EQ(parts.List1, le::Int32Bytes(7) + le::Int32Bytes(3) + "abc");
    EXPECT_EQ(parts.List2, "");
    EXPECT_EQ(parts.Users, "");
    EXPECT_EQ(parts.List4, "");
}

// Node 0 is the folder and node 1 its test (Parent 0); nodes 2 and 3 are root files at level 0,
// book.qbx before credit.lts by name. The check test has ordinal 0 and the credit test 2, the
// numbers /getquorvel takes.
TEST_F(ServerFixture, TreeHoldsTheFoldersTestsAndTextbooks) {
    const RemoteTree tree = ReadTreeFile(UnpackServerFile(Std(Get("/zvatree").body)).Content);
    // Sub-folders first, then the files, each by name; unreadable and other files
    // are left out.
    ASSERT_EQ(tree.Nodes.size(), 4u);
    EXPECT_EQ(tree.Nodes[0].Caption, "\xC3\xF0\xF3\xEF\xEF\xE0");  // "Группа"
    EXPECT_EQ(tree.Nodes[0].Image, kImageGroupCollapsed);
    EXPECT_EQ(tree.Nodes[1].Parent, 0);
    EXPECT_EQ(tree.Nodes[2].Level, 0);
    EXPECT_EQ(tree.Nodes[3].Level, 0);

    // LeafOf returns null for nodes without leaf data, which the package test relies on to skip
    // the folder.
    const TLeaf* check = tree.LeafOf(1);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->Title, "Check");
    EXPECT_EQ(check->Mode, kRemoteModeCheck);
    EXPECT_EQ(tree.Nodes[1].Image, kImageCheckTest);
    EXPECT_EQ(check->TotalMinutes, 10);
    EXPECT_EQ(check->QuestionCount, 2);
    EXPECT_EQ(check->Ordinal, 0);

    const TLeaf* book = tree.LeafOf(2);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->ItemType, kRemoteItemTextbook);
    EXPECT_EQ(book->Title, "Textbook");
    EXPECT_EQ(book->FullName, "About it");
    EXPECT_EQ(book->SizeBytes, static_cast<int32_t>(fs::file_size(root_ + "/book.qbx")));
    EXPECT_EQ(tree.Nodes[2].Image, kImageTextbook);

    const TLeaf* credit = tree.LeafOf(3);
    ASSERT_NE(credit, nullptr);
    EXPECT_EQ(credit->Title, kPhysics);
    EXPECT_EQ(credit->Mode, kRemoteModeCredit);
    // 5 questions are split as 2 in the first section and 3 in the second, per TestStream with two
    // groups.
    EXPECT_EQ(credit->QuestionCount, 5);
    EXPECT_EQ(credit->SizeBytes, static_cast<int32_t>(fs::file_size(root_ + "/credit.lts")));
    const std::vector<std::pair<std::string, std::string>> sections{{kSection1, "2"}, {kSection2, "3"}};
    EXPECT_EQ(SectionRows(*credit), sections);
    EXPECT_EQ(credit->Ordinal, 2);
}

// Each leaf is fetched by its ordinal and unscrambled, and the result must equal the file on disk.
// The map goes from leaf title to that file.
TEST_F(ServerFixture, PackagesUnscrambleToTheServedFiles) {
    const RemoteTree tree = ReadTreeFile(UnpackServerFile(Std(Get("/zvatree").body)).Content);
    const std::map<std::string, std::string> files{
        {"Check", "Группа/check.lts"}, {"Textbook", "book.qbx"}, {kPhysics, "credit.lts"}};
    for (size_t n = 0; n < tree.Nodes.size(); ++n) {
        const TLeaf* leaf = tree.LeafOf(static_cast<int>(n));
        if (!leaf)
            continue;
        // Twice: the package's first byte changes, the content does not.
        for (int round = 0; round < 2; ++round) {
            const Reply r = Get(QStringLiteral("/getquorvel%1").arg(leaf->Ordinal));
            ASSERT_EQ(r.status, 200) << leaf->Title;
            TMemoryStream source(Std(r.body));
            TMemoryStream back;
            UnscrambleTestPackage(source, back);
            EXPECT_EQ(back.Data(), ReadWholeFile(root_ + "/" + files.at(leaf->Title))) << leaf->Title;
        }
    }
}

// Each case is a path that must be answered 404.
struct MissingCase {
    std::string path;
};
void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.path; }

class ServerMissing : public ServerFixture, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(ServerMissing, Answers404) {
    EXPECT_EQ(Get(QString::fromStdString(GetParam().path)).status, 404);
}

// The cases cover an ordinal past the last one, a missing or negative number, trailing characters,
// and a number too big for an int. Also an information index past the two files, an unknown path
// suffix, the bare root, and a root file asked for by its own path.
INSTANTIATE_TEST_SUITE_P(Cases, ServerMissing,
                         ::testing::Values(MissingCase{"/getquorvel3"}, MissingCase{"/getquorvel"},
                                           MissingCase{"/getquorvel-1"}, MissingCase{"/getquorvel1x"},
                                           MissingCase{"/getquorvel99999999999"}, MissingCase{"/getminfo2"},
                                           MissingCase{"/getminfo"}, MissingCase{"/zvatree2"}, MissingCase{"/"},
                                           MissingCase{"/template/rcfg.cf2"}),
                         testnames::PrintedName());

// /infosize is the little-endian 4-byte length of /infotree's body. The index lists the info
// folder's names in order, and /getminfoN serves the Nth of them.
TEST_F(ServerFixture, InformationFilesByIndex) {
    const Reply size = Get("/infosize");
    const Reply index = Get("/infotree");
    ASSERT_EQ(size.status, 200);
    ASSERT_EQ(size.body.size(), 4);
    EXPECT_EQ(le::I32(size.body.constData()), index.body.size());
    const std::string names = Std(index.body);
    ByteCursor c(names);
    EXPECT_EQ(c.Str("name 0"), "a.jpg");
    EXPECT_EQ(c.Str("name 1"), "b.doc");
    EXPECT_TRUE(c.AtEnd());
    EXPECT_EQ(Std(Get("/getminfo0").body), "picture");
    EXPECT_EQ(Std(Get("/getminfo1").body), std::string(3000, 'd'));
}

// The size is little-endian like /infosize; the update and its signature come back unchanged.
TEST_F(ServerFixture, ModuleUpdateWithItsSignature) {
    const Reply size = Get("/updatesize");
    ASSERT_EQ(size.body.size(), 4);
    EXPECT_EQ(le::I32(size.body.constData()), 70000);
    EXPECT_EQ(Std(Get("/update").body), std::string(70000, 'u'));
    EXPECT_EQ(Std(Get("/update.sig").body), std::string(64, 's'));
}

// A root with no template, info or update folders still serves a readable empty tree and a default
// template. Both sizes are zero and the update paths give 404.
TEST(ServerWithoutExtras, EmptyFolderServesAnEmptyTreeAndNoUpdate) {
    TempDir dir;
    TestServerOptions options;
    options.Root = dir.Path();
    TestServer server(options);
    const quint16 port = server.Start();
    ASSERT_NE(port, 0);
    const QByteArray auth = BasicAuth("xlfgiwrbnft", "kq47tzp61");
    const RemoteTree tree = ReadTreeFile(UnpackServerFile(Std(Send(port, "/zvatree", auth).body)).Content);
    EXPECT_TRUE(tree.Nodes.empty());
    EXPECT_EQ(ReadRemoteTemplate(UnpackServerFile(Std(Send(port, "/zvazhablon", auth).body)).Content),
              RemoteTemplate{});
    EXPECT_EQ(Std(Send(port, "/infosize", auth).body), le::Int32Bytes(0));
    EXPECT_EQ(Std(Send(port, "/updatesize", auth).body), le::Int32Bytes(0));
    EXPECT_EQ(Send(port, "/update", auth).status, 404);
    EXPECT_EQ(Send(port, "/update.sig", auth).status, 404);
}

// Each case is an Authorization header value the server must refuse.
struct AuthCase {
    std::string name;
    QByteArray header;
};
void PrintTo(const AuthCase& c, std::ostream* os) { *os << c.name; }

class ServerAuth : public ServerFixture, public ::testing::WithParamInterface<AuthCase> {};

// Every path, including the stats and an unknown one, is refused with 401 rather than 404. The
// body never echoes the password. A refused POST leaves no result file behind.
TEST_P(ServerAuth, RefusesEveryPathWith401) {
    for (const char* path : {"/zvasizetree", "/zvatree", "/getquorvel0", "/infotree", "/update", "/__stats",
                             "/nowhere"}) {
        const Reply r = Send(port_, path, GetParam().header);
        EXPECT_EQ(r.status, 401) << path;
        EXPECT_TRUE(r.authenticate.startsWith("Basic")) << path;
        EXPECT_EQ(r.body.indexOf("kq47tzp61"), -1);
    }
    const QByteArray body = "result";
    EXPECT_EQ(Send(port_, "/sendresults", GetParam().header, &body).status, 401);
    EXPECT_FALSE(fs::exists(dir_.Path() + "/inbox/result-000001.bin"));
}

// The cases differ from the accepted credentials by one password character, by the case of one
// user letter, or by a truncated password. The last two use another scheme, or send the
// credentials without base64.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerAuth,
    ::testing::Values(AuthCase{"no header", {}}, AuthCase{"wrong password", BasicAuth("xlfgiwrbnft", "kq47tzp62")},
                      AuthCase{"wrong user", BasicAuth("xlfgiwrbnfT", "kq47tzp61")},
                      AuthCase{"password prefix", BasicAuth("xlfgiwrbnft", "kq47tzp6")},
                      AuthCase{"not basic", "Bearer " + QByteArray("xlfgiwrbnft:kq47tzp61").toBase64()},
                      AuthCase{"unencoded", "Basic xlfgiwrbnft:kq47tzp61"}),
    testnames::PrintedName());

// Numbering goes on past names already taken, so the two earlier files stay and new bodies get 3,
// 4 and 5. Two identical posts still make two files.
TEST_F(ServerFixture, ResultsAreStoredWholeUnderNewNames) {
    const std::string inbox = dir_.Path() + "/inbox";
    fs::create_directories(inbox);
    // Names taken already stay as they are.
    WriteWholeFile(inbox + "/result-000001.bin", "earlier one");
    WriteWholeFile(inbox + "/result-000002.bin", "earlier two");

    // Byte i holds i * 31 truncated to a char, so zeros and every byte value appear; a body cut
    // short or altered would not match.
    QByteArray big(200000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31);
    // 14 bytes with zeros inside, so a body stored as a C string would come out shorter.
    const QByteArray small = QByteArray("\x01\x00\x00\x00zero\0byte", 14);
    EXPECT_EQ(Post("/sendresults", big).status, 200);
    EXPECT_EQ(Post("/sendresults", small).status, 200);
    EXPECT_EQ(Post("/sendresults", small).status, 200);

    EXPECT_EQ(ReadWholeFile(inbox + "/result-000001.bin"), "earlier one");
    EXPECT_EQ(ReadWholeFile(inbox + "/result-000002.bin"), "earlier two");
    EXPECT_EQ(ReadWholeFile(inbox + "/result-000003.bin"), Std(big));
    EXPECT_EQ(ReadWholeFile(inbox + "/result-000004.bin"), Std(small));
    EXPECT_EQ(ReadWholeFile(inbox + "/result-000005.bin"), Std(small));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(inbox))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected{"result-000001.bin", "result-000002.bin", "result-000003.bin",
                                            "result-000004.bin", "result-000005.bin"};
    EXPECT_EQ(names, expected);

    // /sendresults takes only POST, and tree paths take only GET; the wrong method gives 405.
    EXPECT_EQ(Get("/sendresults").status, 405);
    EXPECT_EQ(Post("/zvatree", small).status, 405);
}

// Counts are per path, unknown paths included. The unauthenticated /zvazhablon request is counted
// too, while the /__stats request itself is not in the result.
TEST_F(ServerFixture, StatsCountWhatWasAsked) {
    Get("/zvasizetree");
    Get("/zvatree");
    Get("/zvatree");
    Get("/getquorvel1");
    Get("/nowhere");
    Send(port_, "/zvazhablon", {});
    const Reply stats = Get("/__stats");
    ASSERT_EQ(stats.status, 200);
    const QJsonObject o = QJsonDocument::fromJson(stats.body).object();
    const QJsonObject expected{{"/zvasizetree", 1}, {"/zvatree", 2}, {"/getquorvel1", 1},
                               {"/nowhere", 1},     {"/zvazhablon", 1}};
    EXPECT_EQ(o, expected) << stats.body.toStdString();
}

// The program itself: options, the port file, the log, its own end.
TEST(ServerProgram, ServesWithGivenCredentialsAndNeverLogsThePassword) {
    TempDir dir;
    // Port 0 lets the program pick a free port and write it to the port file. --quit-after keeps a
    // failed test from leaving the process running.
    WriteWholeFile(dir.File("t.lts"), TestStream("T", 2, 0, 1));
    const QString portFile = QString::fromStdString(dir.File("port"));
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(VESKOR_BUILD_DIR "/tools/testserver/testserver"),
            {"--root", QString::fromStdString(dir.Path()), "--port", "0", "--port-file", portFile, "--user",
             "someone", "--password", "Secret-77", "--quit-after", "120"});
    ASSERT_TRUE(p.waitForStarted());
    // The port file appears whole once the server listens.
    while (!fs::exists(portFile.toStdString()) && p.state() == QProcess::Running)
        p.waitForReadyRead(100);
    ASSERT_TRUE(fs::exists(portFile.toStdString())) << p.readAll().toStdString();
    // The port file holds the number as text.
    const quint16 port = static_cast<quint16>(std::stoi(ReadWholeFile(portFile.toStdString())));
    ASSERT_NE(port, 0);

    // The fixture's default credentials no longer work once --user and --password are set.
    EXPECT_EQ(Send(port, "/zvasizetree", BasicAuth("xlfgiwrbnft", "kq47tzp61")).status, 401);
    const Reply ok = Send(port, "/zvasizetree", BasicAuth("someone", "Secret-77"));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ReadTreeSizeInfo(Std(ok.body), 0).ServerVersion, 210);

    p.terminate();
    ASSERT_TRUE(p.waitForFinished(30000));
    // The log is read after exit, with stdout and stderr merged. It must name the listen address
    // and one line per request with its status, but never the password, plain or in base64.
    const std::string log = p.readAll().toStdString();
    EXPECT_NE(log.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << log;
    EXPECT_NE(log.find("/zvasizetree 401"), std::string::npos) << log;
    EXPECT_NE(log.find("/zvasizetree 200"), std::string::npos) << log;
    EXPECT_EQ(log.find("Secret-77"), std::string::npos) << log;
    EXPECT_EQ(log.find(QByteArray("someone:Secret-77").toBase64().toStdString()), std::string::npos) << log;
}

// With --quit-after 1 the program exits normally with code 0 without being told to stop.
TEST(ServerProgram, StopsByItself) {
    TempDir dir;
    QProcess p;
    p.start(QStringLiteral(VESKOR_BUILD_DIR "/tools/testserver/testserver"),
            {"--root", QString::fromStdString(dir.Path()), "--quit-after", "1"});
    ASSERT_TRUE(p.waitForStarted());
    // Generous: the program ends after one second; the wait only bounds a hang.
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

// Each argument list is refused with exit code 2: no root at all, a port above 65535, an
// unparsable bind address, and a zero lifetime.
TEST(ServerProgram, RefusesBadOptions) {
    TempDir dir;
    for (const QStringList& args :
         {QStringList{}, QStringList{"--root", QString::fromStdString(dir.Path()), "--port", "70000"},
          QStringList{"--root", QString::fromStdString(dir.Path()), "--bind", "not-an-address"},
          QStringList{"--root", QString::fromStdString(dir.Path()), "--quit-after", "0"}}) {
        QProcess p;
        p.start(QStringLiteral(VESKOR_BUILD_DIR "/tools/testserver/testserver"), args);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString();
    }
}
