// The remote testing flow of the main window against a small server in the
// test: the address from the server list, the version gate, the cached tree,
// the ordinal of a download, the template rule, and the upload's outcomes.
#include "common/Cp1251.h"
#include "common/HandOff.h"
#include "common/ResBundle.h"
#include "platform/Shell.h"
#include "testing/ui/BookSav.h"
#include "common/comproc.h"
#include "common/comtypes.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/TempFiles.h"
#include "testing/core/RemoteTree.h"
#include "testing/core/ServerList.h"
#include "testing/ui/LoadTest.h"
#include "testing/ui/Loading.h"
#include "testing/ui/Main.h"
#include "tests/remote_ui/RemoteFlowParts.h"
#include "tests/remote_ui/RemoteWindowFixture.h"
#include "tests/support/CaseNames.h"
#include "tests/support/EndSignal.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/TestStreamWriter.h"

#include <QAbstractHttpServer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTcpSocket>
#include <QThread>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

namespace fs = std::filesystem;
using namespace remoteflow;

namespace {

// A local HTTP server for the tests. It records each request's path, the latest Authorization
// header and the latest POST body, then answers from the answers map. A path that is not in the
// map gets 404.
class FakeServer : public QAbstractHttpServer {
public:
    // How one path is answered. Normally the status and body are sent. The interim bytes go out
    // raw first. After them, cut closes the connection and hang leaves the request open with no
    // reply.
    struct Answer {
        int status = 200;
        QByteArray body;
        bool cut = false;   // the connection is closed without an answer
        bool hang = false;  // the request is taken and never answered
        QByteArray interim = {};  // sent as it stands before the answer ("100 Continue")
    };
    // Keyed by the exact URL path, such as "/zvatree". A path missing here is answered 404 but is
    // still recorded in requests.
    std::map<QString, Answer> answers;
    // Every path in arrival order, 404s included, so Count can tell how often the client asked for
    // each one.
    std::vector<QString> requests;
    // Only the body of the latest POST is kept. GET requests leave it unchanged.
    QByteArray posted;
    // Overwritten by every request. This means it holds the header of the most recent request
    // only.
    QByteArray authorization;

    // Counts exact matches, so "/getquorvel2" and "/getquorvel3" are counted apart.
    int Count(const QString& path) const {
        return int(std::count(requests.begin(), requests.end(), path));
    }

protected:
    // The request is recorded before any answer is chosen, so cut and hanging requests are counted
    // too. Every branch returns true, marking the request as handled.
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        const QString path = request.url().path();
        requests.push_back(path);
        authorization = request.value("Authorization");
        // The body is read only for POST, which is what the upload tests compare byte for byte.
        if (request.method() == QHttpServerRequest::Method::Post)
            posted = request.body();
        const auto it = answers.find(path);
        if (it == answers.end()) {
            makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
            return true;
        }
        // The interim bytes are written before cut and hang are checked. This lets a cut or
        // hanging answer still send "100 Continue" first.
        if (!it->second.interim.isEmpty())
            socket->write(it->second.interim);
        // No status line is sent at all, so the client sees a closed connection rather than an
        // HTTP error code.
        if (it->second.cut) {
            socket->disconnectFromHost();
            return true;
        }
        // Nothing is written and the socket stays open, so the client waits until it gives up on
        // its own.
        if (it->second.hang)
            return true;
        // The int status is cast straight to StatusCode, so any code such as 500 can be answered.
        makeResponder(request, socket)
            .write(it->second.body, "application/octet-stream",
                   QHttpServerResponder::StatusCode(it->second.status));
        return true;
    }
    // Answers 404, the same as an unknown path in handleRequest, which itself never leaves a
    // request unhandled.
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }
};

// An upload body with bytes that no text conversion keeps.
std::string UploadBody() {
    // The length-taking constructors keep the zero bytes that a plain literal would stop at. That
    // gives 8 + 5 + 1 = 14 bytes, which the upload and the kept file must both reproduce exactly.
    return std::string("\x01\x00\x00\x00\x05\x00\x00\x00", 8) + "rec\xC0\xFF" + std::string(1, '\0');
}

// A record with Kind 1 only. It is placed first, ahead of the records made by Item.
TLeaf GroupRecord() {
    TLeaf g;
    g.Kind = 1;
    return g;
}

// Sets up the registry keys, a server list that points at the FakeServer, and canned answers for
// the tree size, the tree, one test and the upload. Each test then starts the flow from the main
// window that Make returns.
class RemoteFlow : public RemoteWindowFixture {
protected:
    // The server must listen before the list is written, because the list carries the port the
    // server actually got.
    RemoteFlow() {
        // The machine's key exists without "Server": the user's key is not
        // asked, the server list is.
        Registry machine(RootKey::LocalMachine);
        EXPECT_TRUE(machine.OpenKey(handoff::kRemoteModuleKey, true));
        machine.WriteString("Port", "1");
        Registry user(RootKey::CurrentUser);
        EXPECT_TRUE(user.OpenKey(handoff::kRemoteModuleKey, true));
        // A decoy address. The tests expect the URL from the list, so this value must never be
        // used.
        user.WriteString("Server", "user-key.invalid");

        // Port 0 lets the system pick a free port, and listen returns it. A return of 0 means the
        // listen failed.
        port_ = server_.listen(QHostAddress::LocalHost, 0);
        EXPECT_NE(port_, 0);
        WriteServerList(ProgramDir() + kServerListFile,
                        {{Cp("Другой"), "10.0.0.9", "", "1", "00"},
                         {Cp("Сервер"), "...", " 127.0.0.1 ", std::to_string(port_), "00"}});

        // One root at level 0 with four children at level 1. These are the nodes the chooser picks
        // by number.
        const std::string text = WriteTreeText({{0, Cp("Тесты")},
                                                {1, Cp("зачет")},
                                                {1, Cp("проверка")},
                                                {1, Cp("обучение")},
                                                {1, Cp("книга")}});
        // A chosen node N is asked for as "/getquorvel" plus N−1, counted over openable items. For
        // example, node 3 asks for "/getquorvel2", and node 4, the textbook, asks for
        // "/getquorvel3" even though its Item ordinal is 0.
        const std::vector<TLeaf> records = {GroupRecord(),
                                            Item(kRemoteItemTest, 0, "Зачетный"),
                                            Item(kRemoteItemTest, 1, "Проверочный"),
                                            Item(kRemoteItemTest, 2, "Учебный"),
                                            Item(kRemoteItemTextbook, 0, "Учебник")};
        // The tree is unpacked again so the size answer reports exactly the size and checksum that
        // the downloaded tree has. That match is what lets a cached tree be reused.
        const std::string packed =
            PackServerFile(WriteTreeFile(text, WriteNodeBlock(records)), "0123456789");
        const UnpackedFile seen = UnpackServerFile(packed);
        // 210 passes the version gate, while 211 in the first test is refused. The fourth field is
        // 0 here and 77 in the template tests.
        SetSize({seen.Size, seen.Checksum, 210, 0});
        // The test package for ordinal 2 is scrambled with 7. It holds one question under the
        // title "Учебный тест".
        server_.answers["/zvatree"].body = QByteArray::fromStdString(packed);
        server_.answers["/getquorvel2"].body =
            QByteArray::fromStdString(ScrambleTestPackage(OneQuestionTest(2, "Учебный тест"), 7));
        // By default the upload is answered 200 with "OK". The upload cases replace this whole
        // Answer.
        server_.answers["/sendresults"].body = "OK";
    }
    // The body runs before the members are destroyed, so the window closes while server_ is still
    // alive.
    ~RemoteFlow() override { CloseWindow(); }
    // Only the first bytes of the written record are served. With 12 the tail carrying the
    // template checksum is dropped, as the short-size test relies on.
    void SetSize(const TreeSizeInfo& info, size_t bytes = 16) {
        server_.answers["/zvasizetree"].body =
            QByteArray::fromStdString(WriteTreeSizeInfo(info).substr(0, bytes));
    }
    // The chooser, when it comes, picks the node (or cancels with -1).
    void Choose(int node) { script_.Dialog(ChooserPicks(node)); }
    // The files kept in the program folder's "unsent/", none when it is not there.
    std::vector<std::string> Unsent() const {
        // Full paths are returned, in directory order. Callers only rely on the count, and on the
        // content when exactly one file is kept.
        std::vector<std::string> kept;
        if (fs::exists(ProgramDir() + "unsent"))
            for (const auto& e : fs::directory_iterator(ProgramDir() + "unsent"))
                kept.push_back(e.path().string());
        return kept;
    }
    // Matches by prefix against every message shown so far, not just the latest.
    bool Said(const QString& start) const {
        for (const MessageRequest& m : script_.Shown())
            if (m.text.startsWith(start))
                return true;
        return false;
    }
    FakeServer server_;
    quint16 port_ = 0;
};

TEST_F(RemoteFlow, ANewerServerIsRefusedBeforeTheTreeIsAskedFor) {
    // Size and checksum are 1 because the gate refuses the server before they are compared with
    // anything.
    SetSize({1, 1, 211, 0});
    Tmf& f = Make();
    f.StartRemoteTesting(QStringLiteral("Сервер"));
    ASSERT_TRUE(Spin([&] { return !script_.Shown().empty(); })) << "no message";
    EXPECT_EQ(script_.Shown().front().text.toStdString(),
              "Версия 2.1.0 модуля \"Тестирование\" несовместима с версией тест-сервера. "
              "Для обновления модуля тестирование обратитесь к администратору.");
    EXPECT_EQ(f.Session.ServerUrl, "http://127.0.0.1:" + std::to_string(port_));
    EXPECT_EQ(server_.Count("/zvasizetree"), 1);
    EXPECT_EQ(server_.Count("/zvatree"), 0);
    // The client sends Basic authorization with a fixed credential pair, compared here in its
    // base64 form.
    EXPECT_EQ(server_.authorization, "Basic " + QByteArray("xlfgiwrbnft:kq47tzp61").toBase64());
}

TEST_F(RemoteFlow, AnUnchangedTreeIsNotDownloadedASecondTime) {
    Tmf& f = Make();
    // Each start opens the chooser once, so a cancel is queued before each start. DialogsRun then
    // counts 1 and 2.
    Choose(-1);
    f.StartRemoteTesting(QStringLiteral("Сервер"));
    ASSERT_TRUE(Spin([&] { return script_.DialogsRun() == 1; })) << Messages().toStdString();
    Choose(-1);
    f.StartRemoteTesting(QStringLiteral("Сервер"));
    ASSERT_TRUE(Spin([&] { return script_.DialogsRun() == 2; })) << Messages().toStdString();
    // Both runs ask for the size, but only the first downloads the tree. The second finds the
    // reported size and checksum equal to the cached ones.
    EXPECT_EQ(server_.Count("/zvasizetree"), 2);
    EXPECT_EQ(server_.Count("/zvatree"), 1);
    EXPECT_TRUE(script_.Shown().empty()) << Messages().toStdString();
}

TEST_F(RemoteFlow, TheThirdOpenableItemIsAskedForWithOrdinalTwo) {
    Tmf& f = Make();
    Choose(3);
    f.StartRemoteTesting(QStringLiteral("Сервер"));
    ASSERT_TRUE(Spin([&] { return server_.Count("/getquorvel2") == 1 && f.Session.TestRunning; }))
        << Messages().toStdString();
    // A test download sets RemoteMode to 1, and its title comes from the unscrambled package.
    EXPECT_EQ(f.RemoteMode, 1);
    EXPECT_EQ(f.Session.TestTitle, Cp("Учебный тест"));
    EXPECT_TRUE(script_.Shown().empty()) << Messages().toStdString();
}

TEST_F(RemoteFlow, ATextbookBecomesAProgramOfItsOwn) {
    // The template, the testing module and the report library are copied into the program folder,
    // and the textbook program is built from them.
    fs::copy_file(std::string(VESKOR_BUILD_DIR) + "/testing/book.dll", ProgramDir() + kBookTemplateFile);
    // The textbook runs its tests with the testing module and report it carries.
    fs::copy_file(std::string(VESKOR_BUILD_DIR) + "/testing/veskor",
                  ProgramDir() + kTestingModuleCopyFile);
    fs::copy_file(std::string(VESKOR_BUILD_DIR) + "/testing/lumbra.dll",
                  ProgramDir() + kReportLibraryCopyFile);
    const std::string book = "the textbook container";
    server_.answers["/getquorvel3"].body =
        QByteArray::fromStdString(ScrambleTestPackage(book, 11));
    std::vector<ShellRequest> started;
    // Shell launches are captured instead of run. The previous responder is restored before the
    // first ASSERT, so an early return never leaves a lambda holding the local started installed.
    const ShellResponder previous = SetShellResponder([&](const ShellRequest& r) {
        started.push_back(r);
        return true;
    });
    Tmf& f = Make();
    Choose(4);
    f.StartRemoteTesting(QStringLiteral("Сервер"));
    const bool done = Spin([&] { return !started.empty(); });
    SetShellResponder(previous);
    ASSERT_TRUE(done) << Messages().toStdString();
    EXPECT_EQ(server_.Count("/getquorvel3"), 1);
    // The started program carries the downloaded container, unscrambled, as BOOK and the copied
    // module's bytes as VESKOR.
    EXPECT_EQ(ResourceFile(started[0].path).Read(RT_RCDATA_TYPE, "BOOK"), book);
    EXPECT_EQ(ResourceFile(started[0].path).Read(RT_RCDATA_TYPE, "VESKOR"),
              ReadWholeFile(ProgramDir() + kTestingModuleCopyFile));
    // The built program is recorded among the window's temp files, and RemoteMode is back at 0
    // after a textbook.
    EXPECT_TRUE(f.TempFiles.contains(QString::fromStdString(started[0].path)));
    EXPECT_EQ(f.RemoteMode, 0);
}

TEST_F(RemoteFlow, ShortSizeInformationKeepsTheTemplateAndAsksNoDownload) {
    // 12 bytes: no template checksum, so the cached one (none yet) holds.
    const UnpackedFile seen = UnpackServerFile(server_.answers["/zvatree"].body.toStdString());
    // The cut record loses 77, so the cached template checksum, none yet, still holds. Nothing is
    // downloaded, and rejecting the sign-in keeps "/getquorvel0" unasked.
    SetSize({seen.Size, seen.Checksum, 210, 77}, 12);
    Tmf& f = Make();
    Choose(1);
    script_.Dialog([](QDialog&) { return int(QDialog::Rejected); });  // the sign-in
    f.StartRemoteTesting(QStringLiteral("Сервер"));
    ASSERT_TRUE(Spin([&] { return script_.DialogsRun() == 2; })) << Messages().toStdString();
    EXPECT_EQ(server_.Count("/zvazhablon"), 0);
    EXPECT_EQ(server_.Count("/getquorvel0"), 0);
}

TEST_F(RemoteFlow, TheTemplatesProgressWindowIsGoneWhenTheSignInShows) {
    const UnpackedFile seen = UnpackServerFile(server_.answers["/zvatree"].body.toStdString());
    // With the full record, 77 differs from the cache (none yet), so the template is downloaded
    // once before the sign-in appears.
    SetSize({seen.Size, seen.Checksum, 210, 77});
    server_.answers["/zvazhablon"].body =
        QByteArray::fromStdString(PackServerFile(WriteRemoteTemplate(RemoteTemplate{})));
    Tmf& f = Make();
    Choose(1);
    // This starts as true, so the EXPECT_FALSE below can only pass if the sign-in check actually
    // ran.
    bool progressShown = true;
    script_.Dialog([&progressShown](QDialog&) {
        progressShown = LoadingForm && LoadingForm->isVisible();
        return int(QDialog::Rejected);
    });
    f.StartRemoteTesting(QStringLiteral("Сервер"));
    ASSERT_TRUE(Spin([&] { return script_.DialogsRun() == 2; })) << Messages().toStdString();
    EXPECT_EQ(server_.Count("/zvazhablon"), 1);
    EXPECT_FALSE(progressShown);
}

TEST_F(RemoteFlow, AServerNotInTheListIsNotAskedAndSaysNothing) {
    Tmf& f = Make();
    f.StartRemoteTesting(QStringLiteral("Нет такого"));
    // One pass of events lets any queued work run before the test checks that nothing happened.
    QCoreApplication::processEvents();
    EXPECT_TRUE(server_.requests.empty());
    EXPECT_TRUE(script_.Shown().empty()) << Messages().toStdString();
}

struct UploadFlowCase {
    const char* name;
    FakeServer::Answer answer;
    // Whether the body should end up as a file in the program folder's "unsent/".
    bool kept;
    const char* message;  // the failure's message start; nullptr when none
};
// Makes gtest print the case by its name.
void PrintTo(const UploadFlowCase& c, std::ostream* os) { *os << c.name; }

class RemoteUpload : public RemoteFlow, public ::testing::WithParamInterface<UploadFlowCase> {};

TEST_P(RemoteUpload, TheServerGetsTheBodyAndARefusedResultIsKept) {
    const UploadFlowCase& c = GetParam();
    server_.answers["/sendresults"] = c.answer;
    const std::string body = UploadBody();
    const std::string uploadFile = TempFolder() + handoff::kUploadBodyFile;
    WriteWholeFile(uploadFile, body);
    Tmf& f = Make();
    // The path must be "/sendresults" to reach the case's answer, since the server matches paths
    // exactly.
    f.UploadResult("http://127.0.0.1:" + std::to_string(port_) + "/sendresults", body);
    // The report follows the end of the request; no report library is here.
    ASSERT_TRUE(Spin([&] { return Said(QStringLiteral("Невозможно загрузить библиотеку")); }))
        << Messages().toStdString();
    EXPECT_EQ(server_.posted.toStdString(), body);
    // The temporary upload file is removed in every case, whether the result was taken or kept.
    EXPECT_FALSE(fs::exists(uploadFile));
    if (!c.kept) {
        EXPECT_FALSE(fs::exists(ProgramDir() + "unsent"));
        // When the result is taken, the only message is the report library failure.
        EXPECT_EQ(script_.Shown().size(), 1u) << Messages().toStdString();
        return;
    }
    const std::vector<std::string> kept = Unsent();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadWholeFile(kept[0]), body);
    EXPECT_TRUE(Said(QString::fromUtf8(c.message))) << Messages().toStdString();
    // The full message text names the kept file's path.
    EXPECT_TRUE(Messages().contains(QString::fromStdString(kept[0])));
}

// The braces fill status, body, cut, hang and interim in that order, so {200, "OK", false} leaves
// hang false and interim empty. A "100 Continue" before a final answer is taken like a plain
// answer, while a cut after it is kept. The name generator's results serve as gtest names.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteUpload,
    ::testing::Values(UploadFlowCase{"taken", {200, "OK", false}, false, nullptr},
                      UploadFlowCase{"refused_500", {500, "", false}, true, "Ошибка 500"},
                      UploadFlowCase{"cut_off", {200, "", true}, true, "Ошибка"},
                      UploadFlowCase{"taken_after_continue",
                                     {200, "OK", false, false, "HTTP/1.1 100 Continue\r\n\r\n"},
                                     false, nullptr},
                      UploadFlowCase{"cut_off_after_continue",
                                     {200, "", true, false, "HTTP/1.1 100 Continue\r\n\r\n"},
                                     true, "Ошибка"}),
    [](const ::testing::TestParamInfo<UploadFlowCase>& i) { return std::string(i.param.name); });

// A server that takes the body and never answers: the window says that the
// result is on its way, and however the examinee stops waiting, the result is
// kept byte for byte, the message names the file, and the report follows.
struct GiveUpCase {
    const char* name;
    // Ends the wait the way the examinee would.
    std::function<void(Tmf&)> stop;
    // Whether the main window is expected to be hidden once the wait has ended.
    bool windowCloses;
};
void PrintTo(const GiveUpCase& c, std::ostream* os) { *os << c.name; }

class RemoteUploadGivenUp : public RemoteFlow, public ::testing::WithParamInterface<GiveUpCase> {};

TEST_P(RemoteUploadGivenUp, TheResultIsKeptAndTheReportFollows) {
    const GiveUpCase& c = GetParam();
    server_.answers["/sendresults"].hang = true;
    const std::string body = UploadBody();
    const std::string uploadFile = TempFolder() + handoff::kUploadBodyFile;
    WriteWholeFile(uploadFile, body);
    Tmf& f = Make();
    // The window is shown so the final visibility check can tell closing apart from cancelling.
    f.show();
    f.UploadResult("http://127.0.0.1:" + std::to_string(port_) + "/sendresults", body);
    // The progress window is checked only after the body has arrived, when the client is waiting
    // on a reply that never comes.
    ASSERT_TRUE(Spin([&] { return server_.posted.toStdString() == body; }));
    ASSERT_NE(LoadingForm, nullptr);
    EXPECT_TRUE(LoadingForm->isVisible());
    EXPECT_EQ(LoadingForm->windowTitle(), QStringLiteral("Передача результатов..."));
    EXPECT_EQ(LoadingForm->Label1->text(), QStringLiteral("Результат теста передается на сервер."));
    EXPECT_TRUE(LoadingForm->Button1->isEnabled());
    EXPECT_TRUE(f.UploadWaiting());
    EXPECT_TRUE(script_.Shown().empty()) << Messages().toStdString();

    c.stop(f);
    ASSERT_TRUE(Spin([&] { return Said(QStringLiteral("Невозможно загрузить библиотеку")); }))
        << Messages().toStdString();
    EXPECT_FALSE(f.UploadWaiting());
    EXPECT_FALSE(LoadingForm->isVisible());
    const std::vector<std::string> kept = Unsent();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadWholeFile(kept[0]), body);
    EXPECT_FALSE(fs::exists(uploadFile));
    // Exactly two messages appear: the interruption notice naming the kept file, then the report
    // library failure.
    ASSERT_EQ(script_.Shown().size(), 2u) << Messages().toStdString();
    EXPECT_EQ(script_.Shown()[0].text,
              QStringLiteral("Передача результата на сервер прервана.\nРезультат не передан на "
                             "сервер и сохранён в файле «") +
                  QString::fromStdString(kept[0]) + QStringLiteral("»."));
    EXPECT_TRUE(script_.Shown()[1].text.startsWith(QStringLiteral("Невозможно загрузить")));
    EXPECT_EQ(f.isVisible(), !c.windowCloses);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteUploadGivenUp,
    ::testing::Values(
        GiveUpCase{"cancel_button",
                   [](Tmf&) { QTest::mouseClick(LoadingForm->Button1, Qt::LeftButton); }, false},
        GiveUpCase{"escape", [](Tmf&) { QTest::keyClick(LoadingForm, Qt::Key_Escape); }, false},
        GiveUpCase{"exit_command", [](Tmf& f) { f.Exit1->trigger(); }, true},
        GiveUpCase{"main_window_closed", [](Tmf& f) { f.close(); }, true}),
    testnames::PrintedName());

// The session ends (logout, shutdown) while the server has the body and has
// not answered: the program ends, its run folder goes, and the result is kept
// byte for byte where a refused one is.
class RemoteUploadEndSignal : public RemoteFlow,
                              public ::testing::WithParamInterface<EndSignalCase> {};

// A separate helper program does the upload, so an end signal can be sent to it. It gets the URL,
// the program folder and the body file, plus two folders made for it, and it prints its run folder
// as its first line.
TEST_P(RemoteUploadEndSignal, TheRunFolderGoesAndTheResultIsKept) {
    server_.answers["/sendresults"].hang = true;
    const std::string body = UploadBody();
    const std::string bodyFile = MakeDir("data") + "body.bin";
    WriteWholeFile(bodyFile, body);
    QProcess program;
    StartProgram(program, QStringLiteral(UPLOAD_HELPER),
                 {QString::fromStdString("http://127.0.0.1:" + std::to_string(port_) +
                                         "/sendresults"),
                  QString::fromStdString(ProgramDir()), QString::fromStdString(bodyFile)},
                 MakeDir("tmp"), MakeDir("config"));
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(Spin([&] { return program.canReadLine(); }));
    const std::string folder = program.readLine().trimmed().toStdString();
    // The body is already in the helper's run folder before the signal is sent. Afterwards that
    // folder must be gone, with the body kept in "unsent/".
    ASSERT_TRUE(fs::exists(folder + handoff::kUploadBodyFile)) << folder;
    ASSERT_TRUE(Spin([&] { return server_.posted.toStdString() == body; }));

    // The helper must end cleanly within 20 seconds of the signal.
    EXPECT_TRUE(EndsCleanlyOn(program, GetParam().signal, 20000));
    EXPECT_FALSE(fs::exists(folder));
    const std::vector<std::string> kept = Unsent();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadWholeFile(kept[0]), body);
}

// The signals come from EndSignals, and each case is named by its printed form.
INSTANTIATE_TEST_SUITE_P(Cases, RemoteUploadEndSignal, EndSignals(), testnames::PrintedName());

}  // namespace
