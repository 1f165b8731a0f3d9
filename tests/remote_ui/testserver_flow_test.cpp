// The remote testing flow of the main window against the real test server
// program, serving the demo's tests and textbook: the size information and the
// tree, the cache of the tree, a credit test from the template to the upload
// landing in the server's inbox, and credentials the server refuses.
#include "common/Cp1251.h"
#include "common/HandOff.h"
#include "common/ResultFiles.h"
#include "common/comtypes.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/TempFiles.h"
#include "testing/core/ResultsWriter.h"
#include "testing/core/ServerList.h"
#include "testing/ui/CloseTest.h"
#include "testing/ui/Edit97.h"
#include "testing/ui/FIO.h"
#include "testing/ui/LoadTest.h"
#include "testing/ui/Main.h"
#include "tests/remote_ui/RemoteWindowFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

const std::string kBuild = VESKOR_BUILD_DIR;
const std::string kServerProgram = TESTSERVER_PATH;
const QByteArray kClientAuthorization =
    "Basic " + QByteArray("xlfgiwrbnft:kq47tzp61").toBase64();

// The chooser's rows as the server's folder makes them: the sub-folder first,
// its tests by file name, then the textbook.
enum Row { kGroupRow = 0, kCheckRow = 1, kCreditRow = 2, kTrainingRow = 3, kBookRow = 4 };

std::string RunInspect(const std::string& what, const std::string& file, int& status) {
    const std::string cmd = kBuild + "/tools/inspect/inspect " + what + " '" + file + "'";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    const int st = pclose(p);
    status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

class ServerFlow : public RemoteWindowFixture {
protected:
    void SetUp() override {
        if (!fs::exists(kServerProgram))
            GTEST_SKIP() << "the test server was not built: " << kServerProgram;
        const std::string samples = kBuild + "/samples/";
        if (!fs::exists(samples + "demo.book"))
            GTEST_SKIP() << "the demo textbook was not built";
        fs::create_directories(Root() + "Демонстрация");
        fs::create_directories(Root() + "template");
        for (const char* t : {"check.lts", "credit.lts", "training.lts"})
            fs::copy_file(samples + "tests/" + t, Root() + "Демонстрация/" + t);
        fs::copy_file(samples + "demo.book", Root() + "demo.book");
        // The sign-in layout with every optional row hidden: the name alone.
        WriteWholeFile(Root() + "template/rcfg.cf2", std::string(29, '\0'));
        StartServer();
    }

    ~ServerFlow() override {
        CloseWindow();
        if (server_.state() != QProcess::NotRunning) {
            server_.kill();
            if (!server_.waitForFinished(5000))
                ADD_FAILURE() << "the test server did not stop";
        }
    }

    std::string Root() const { return dir_.File("root") + "/"; }
    std::string Inbox() const { return dir_.File("inbox") + "/"; }

    void StartServer() {
        const std::string portFile = dir_.File("port");
        // It stops by itself should the test be killed before it stops it.
        server_.setProgram(QString::fromStdString(kServerProgram));
        server_.setArguments({"--root", QString::fromStdString(Root()), "--port", "0",
                              "--port-file", QString::fromStdString(portFile), "--inbox",
                              QString::fromStdString(Inbox()), "--quit-after", "120"});
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start();
        ASSERT_TRUE(server_.waitForStarted(10000)) << server_.errorString().toStdString();
        ASSERT_TRUE(Spin([&] {
            return fs::exists(portFile) || server_.state() == QProcess::NotRunning;
        }));
        ASSERT_TRUE(fs::exists(portFile)) << "the server stopped: " << server_.exitCode();
        port_ = std::stoi(ReadWholeFile(portFile));
        ASSERT_GT(port_, 0);
        WriteServerList(ProgramDir() + kServerListFile,
                        {{Cp("Сервер"), "127.0.0.1", "", std::to_string(port_), "00"}});
    }

    // The chooser, when it comes, has its rows' captions noted and picks row
    // (or cancels with -1).
    void Choose(int row) {
        script_.Dialog([this, row](QDialog& d) {
            auto* chooser = dynamic_cast<TLoadTestForm*>(&d);
            if (!chooser)
                return int(QDialog::Rejected);
            rows_.clear();
            for (int i = 0; i < chooser->NodeCount(); ++i)
                rows_.push_back(chooser->NodeAt(i)->text(0));
            if (row < 0)
                return int(QDialog::Rejected);
            chooser->tv->setCurrentItem(chooser->NodeAt(row));
            chooser->BitBtn1Click();
            return chooser->result();
        });
    }
    void SignIn(const QString& name) {
        script_.Dialog(SignInAnswer(name));
    }

    // The server's request counts per path.
    QJsonObject Stats() {
        QNetworkAccessManager net;
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1/__stats").arg(port_)));
        request.setRawHeader("Authorization", kClientAuthorization);
        QNetworkReply* reply = net.get(request);
        const bool done = Spin([&] { return reply->isFinished(); });
        const QByteArray body = reply->readAll();
        const bool ok = done && reply->error() == QNetworkReply::NoError;
        if (!ok)
            ADD_FAILURE() << "/__stats: " << reply->errorString().toStdString();
        delete reply;
        return QJsonDocument::fromJson(body).object();
    }
    int Count(const char* path) { return Stats().value(QLatin1String(path)).toInt(); }

    std::vector<fs::path> Received() const {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Inbox(), ec))
            files.push_back(e.path());
        return files;
    }

    QProcess server_;
    int port_ = 0;
    std::vector<QString> rows_;
};

TEST_F(ServerFlow, TheChooserShowsTheServersTestsAndTextbook) {
    Tmf& f = Make();
    Choose(-1);
    f.StartRemoteTesting(QStringLiteral("Сервер"));
    ASSERT_TRUE(Spin([&] { return script_.DialogsRun() == 1; })) << Messages().toStdString();
    EXPECT_EQ(f.Session.ServerUrl, "http://127.0.0.1:" + std::to_string(port_));
    ASSERT_EQ(rows_.size(), 5u);
    EXPECT_EQ(rows_[kGroupRow], QStringLiteral("Демонстрация"));
    EXPECT_EQ(rows_[kCheckRow], QStringLiteral("Проверочный тест по информации"));
    EXPECT_EQ(rows_[kCreditRow], QStringLiteral("Зачет по курсу"));
    EXPECT_EQ(rows_[kTrainingRow], QStringLiteral("Тренировка по устройству компьютера"));
    EXPECT_EQ(rows_[kBookRow], QStringLiteral("Основы информатики"));
    const QJsonObject stats = Stats();
    EXPECT_EQ(stats.value("/zvasizetree").toInt(), 1);
    EXPECT_EQ(stats.value("/zvatree").toInt(), 1);
    EXPECT_TRUE(script_.Shown().empty()) << Messages().toStdString();
}

TEST_F(ServerFlow, TheSameTreeIsDownloadedOnceForTwoOpenings) {
    Tmf& f = Make();
    for (int pass = 1; pass <= 2; ++pass) {
        Choose(-1);
        f.StartRemoteTesting(QStringLiteral("Сервер"));
        ASSERT_TRUE(Spin([&] { return script_.DialogsRun() == pass; }))
            << "pass " << pass << ": " << Messages().toStdString();
        EXPECT_EQ(rows_.size(), 5u) << "pass " << pass;
    }
    const QJsonObject stats = Stats();
    EXPECT_EQ(stats.value("/zvasizetree").toInt(), 2);
    EXPECT_EQ(stats.value("/zvatree").toInt(), 1);
    EXPECT_TRUE(script_.Shown().empty()) << Messages().toStdString();
}

TEST_F(ServerFlow, ACreditTestIsTakenAndItsResultLandsInTheInbox) {
    Tmf& f = Make();
    Choose(kCreditRow);
    SignIn(QStringLiteral("Петров"));
    f.StartRemoteTesting(QStringLiteral("Сервер"));
    ASSERT_TRUE(Spin([&] { return bool(f.Session.TestRunning); })) << Messages().toStdString();
    EXPECT_EQ(f.RemoteMode, 1);
    EXPECT_EQ(f.Session.TestTitle, Cp("Зачет по курсу"));
    EXPECT_EQ(f.Session.ExamineeName, Cp("Петров"));
    {
        const QJsonObject stats = Stats();
        EXPECT_EQ(stats.value("/zvazhablon").toInt(), 1);
        // The credit test is the second item the server serves.
        EXPECT_EQ(stats.value("/getquorvel1").toInt(), 1);
        EXPECT_EQ(stats.value("/getquorvel0").toInt(), 0);
    }

    script_.Dialog([](QDialog&) { return TCloseTestForm::kYes; });
    f.ToolButton4->click();
    EXPECT_FALSE(f.Session.TestRunning);
    // The body is on the disk until the server has taken it; the personal
    // result goes with the window's temp files.
    const std::string bodyFile = TempFolder() + handoff::kUploadBodyFile;
    ASSERT_TRUE(fs::exists(bodyFile)) << Messages().toStdString();
    const std::string body = ReadWholeFile(bodyFile);
    const std::string personal = dir_.File("oneres.bin");
    fs::copy_file(TempFolder() + handoff::kPersonalResultFile, personal);
    // The report follows the end of the upload; no report library is here.
    ASSERT_TRUE(Spin([&] { return !script_.Shown().empty(); })) << Messages().toStdString();
    EXPECT_EQ(Messages(), QStringLiteral("Невозможно загрузить библиотеку lumbra.dll | "));
    const std::vector<fs::path> received = Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].filename(), "result-000001.bin");
    EXPECT_FALSE(fs::exists(ProgramDir() + "unsent"));
    const QJsonObject stats = Stats();
    EXPECT_EQ(stats.value("/sendresults").toInt(), 1);
    // The chooser, the sign-in and the confirmation; nothing else was asked.
    EXPECT_EQ(script_.DialogsRun(), 3);

    const std::string landed = ReadWholeFile(received[0].string());
    EXPECT_EQ(landed, body);
    EXPECT_FALSE(fs::exists(bodyFile));
    const UploadResultFile upload = ReadUploadResultFile(landed);
    EXPECT_EQ(upload.Marker, 1);
    EXPECT_EQ(upload.Record.ExamineeName, Cp("Петров"));
    EXPECT_EQ(upload.Record.TestTitle, Cp("Зачет по курсу"));
    // The personal result written beside the upload reads in the tool too.
    int status = -1;
    const std::string json = RunInspect("result", personal, status);
    EXPECT_EQ(status, 0) << json;
    EXPECT_NE(json.find("\"examineeName\":\"Петров\""), std::string::npos) << json;
}

// A home that takes nothing (the registry's folder and the folder for kept
// results are files): the examinee is told that the textbook's results page
// will not show the result, and the result still reaches the server.
TEST_F(ServerFlow, ACreditResultReachesTheServerWhenTheHomeTakesNothing) {
    WriteWholeFile(dir_.File("blocked"), "a file where the folders would be");
    ScopedEnv config("XDG_CONFIG_HOME", dir_.File("blocked"));
    ScopedEnv data("XDG_DATA_HOME", dir_.File("blocked"));
    Tmf& f = Make();
    Choose(kCreditRow);
    SignIn(QStringLiteral("Петров"));
    f.StartRemoteTesting(QStringLiteral("Сервер"));
    ASSERT_TRUE(Spin([&] { return bool(f.Session.TestRunning); })) << Messages().toStdString();

    script_.Dialog([](QDialog&) { return TCloseTestForm::kYes; });
    f.ToolButton4->click();
    // The report follows the end of the upload; no report library is here.
    ASSERT_TRUE(Spin([&] { return script_.Shown().size() == 2; })) << Messages().toStdString();
    EXPECT_EQ(Messages(), QString::fromUtf8(kMsgRegistryNotWritable) +
                              QStringLiteral(" | Невозможно загрузить библиотеку lumbra.dll | "));
    const std::vector<fs::path> received = Received();
    ASSERT_EQ(received.size(), 1u);
    const UploadResultFile upload = ReadUploadResultFile(ReadWholeFile(received[0].string()));
    EXPECT_EQ(upload.Record.ExamineeName, Cp("Петров"));
    EXPECT_EQ(upload.Record.TestTitle, Cp("Зачет по курсу"));
    // Taken by the server: nothing kept anywhere.
    EXPECT_FALSE(fs::exists(ProgramDir() + "unsent"));
    EXPECT_FALSE(fs::exists(TempFolder() + handoff::kUploadBodyFile));
}

TEST_F(ServerFlow, RefusedCredentialsAreReportedWithTheStatus) {
    Registry user(RootKey::CurrentUser);
    ASSERT_TRUE(user.OpenKey(handoff::kRemoteModuleKey, true));
    user.WriteString("UserName", "someone");
    user.WriteString("Password", "wrong");
    Tmf& f = Make();
    f.StartRemoteTesting(QStringLiteral("Сервер"));
    ASSERT_TRUE(Spin([&] { return !script_.Shown().empty(); }));
    ASSERT_EQ(script_.Shown().size(), 1u) << Messages().toStdString();
    EXPECT_TRUE(script_.Shown().front().text.startsWith(QStringLiteral("Ошибка передачи данных : 401 ")))
        << Messages().toStdString();
    EXPECT_EQ(script_.DialogsRun(), 0);
    const QJsonObject stats = Stats();
    EXPECT_EQ(stats.value("/zvasizetree").toInt(), 1);
    EXPECT_EQ(stats.value("/zvatree").toInt(), 0);
    // The window goes on: with the right credentials the tree comes.
    user.WriteString("UserName", "xlfgiwrbnft");
    user.WriteString("Password", "kq47tzp61");
    Choose(-1);
    f.StartRemoteTesting(QStringLiteral("Сервер"));
    ASSERT_TRUE(Spin([&] { return script_.DialogsRun() == 1; })) << Messages().toStdString();
    EXPECT_EQ(rows_.size(), 5u);
}

}  // namespace
