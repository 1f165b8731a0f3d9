// The downloads of the remote client and of the server editor's updates
// against a hostile server in the test: each answer's ceiling, "Отмена" and
// Esc in each download's window, a stall, files replaced only whole, and the
// one Russian message a failure gives (its technical text in the log).
#include "common/ByteCursor.h"
#include "common/HandOff.h"
#include "common/comproc.h"
#include "common/comtypes.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/TempFiles.h"
#include "testing/core/RemoteTree.h"
#include "testing/core/ServerList.h"
#include "testing/core/TestStream.h"
#include "testing/ui/Downloads.h"
#include "testing/ui/Failures.h"
#include "testing/ui/LoadTest.h"
#include "testing/ui/Loading.h"
#include "testing/ui/Main.h"
#include "testing/ui/VeskorSettings.h"
#include "tests/info_ui/MiniHttpServer.h"
#include "tests/remote_ui/RemoteFlowParts.h"
#include "tests/remote_ui/RemoteWindowFixture.h"
#include "tests/support/CaseNames.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestHelpers.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <sodium.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>

namespace fs = std::filesystem;
using namespace remoteflow;

namespace {

// The tree's openable items, by ordinal: a credit test, a training test, a
// textbook; their nodes in the chooser.
constexpr int kCreditNode = 1, kTrainingNode = 2, kBookNode = 3;
// One mebibyte, 1048576 bytes. The constructor sets every download ceiling to 1 MB, so a case with
// limit kMB gets Oversized(kMB + 1), a body of 1048577 bytes: one byte past the ceiling.
constexpr qint64 kMB = 1 << 20;

// Serialized records are built as std::string, and the server's routes take QByteArray. This
// converts one to the other.
QByteArray Bytes(const std::string& s) { return QByteArray::fromStdString(s); }

// The answer a hostile server gives instead of the document: `size` bytes
// without a length, up to its close.
HttpAnswer Oversized(qint64 size) {
    // The body is `size` filler bytes. Callers pass limit + 1, so the answer is exactly one byte
    // over what the client may accept.
    HttpAnswer a = Ok(QByteArray(size, 'h'));
    // -2 is the same value Silent and the "ends with the close" tree case use, so no length
    // reaches the client. It can only meet the ceiling by counting bytes as they arrive, not by
    // refusing an announced length.
    a.announced = -2;
    return a;
}

// An answer whose length is announced but whose body stops after `sent` bytes.
HttpAnswer CutAt(qint64 announced, qsizetype sent) {
    // Only `sent` bytes exist to send. CutAt(16, 4) announces 16 and delivers 4, which the client
    // logs as "closed after 4 of 16 bytes".
    HttpAnswer a = Ok(QByteArray(sent, 'c'));
    // The announced length may be larger than the body. With -2 instead, the answer ends at the
    // close, and the client compares what came with the size announced elsewhere.
    a.announced = announced;
    return a;
}

// An answer that stops after its headers, for as long as the client waits.
HttpAnswer Silent() {
    // No length is announced, so the client cannot tell the body is complete. Only its stall timer
    // or a cancel in the loading window can end the wait.
    HttpAnswer a = Ok(QByteArray(10, 's'));
    a.announced = -2;
    // The stall begins zero bytes into the body. The tests pair this with StallTime: 2000 ms where
    // the stall itself is under test, 20000 ms where a cancel must come first.
    a.stallAfter = 0;
    return a;
}

// The stall time of one test, put back afterwards.
class StallTime {
public:
    // The timeout is a static setting of THttpCli and outlives the test. The destructor writes 0
    // back so a later test does not inherit this one's value.
    explicit StallTime(int ms) { THttpCli::SetStallTimeoutMs(ms); }
    ~StallTime() { THttpCli::SetStallTimeoutMs(0); }
};

// The flows a download belongs to: the remote client's, the information
// update's, the module update's.
enum class Flow { Remote, Info, Update };

// One server carries working routes for all three flows. Each test routes one path again before
// Run to make that single answer hostile, while every earlier step of the flow still succeeds.
class DownloadFlow : public RemoteWindowFixture {
protected:
    // EXPECT is used throughout rather than ASSERT, since a fatal assertion would only return from
    // the constructor and leave the fixture half built.
    DownloadFlow() {
        // The machine's key without "Server": the server list names the server.
        Registry machine(RootKey::LocalMachine);
        EXPECT_TRUE(machine.OpenKey(handoff::kRemoteModuleKey, true));
        WriteServerList(ProgramDir() + kServerListFile,
                        {{Cp("Сервер"), "...", "127.0.0.1", std::to_string(server_.Port()), "11"}});
        // A root with three children at level 1. Their order gives the chooser nodes 1 to 3, which
        // is what kCreditNode, kTrainingNode and kBookNode name.
        const std::string text = WriteTreeText(
            {{0, Cp("Тесты")}, {1, Cp("зачет")}, {1, Cp("обучение")}, {1, Cp("книга")}});
        // The records line up with the tree text: this group record for the root, then one item
        // record for each child.
        TLeaf group;
        group.Kind = 1;
        const std::vector<TLeaf> records = {group, Item(kRemoteItemTest, 0, "Зачетный"),
                                            Item(kRemoteItemTest, 2, "Учебный"),
                                            Item(kRemoteItemTextbook, 0, "Учебник")};
        // tree_ keeps the packed bytes exactly as /zvatree serves them.
        tree_ = PackServerFile(WriteTreeFile(text, WriteNodeBlock(records)), "0123456789");
        // Unpacking here gives the size and checksum /zvasizetree will announce, so the client's
        // checks on a sound tree pass. Size counts the packed bytes, as the truncated_tree case
        // builds it from cut.size(). treeSize_ is therefore both the tree's announced length and
        // its ceiling.
        const UnpackedFile seen = UnpackServerFile(tree_);
        treeSize_ = seen.Size;
        RemoteTemplate t;
        t.Layout = std::string(29, '\0');
        // The template is served at /zvazhablon. Only the credit test fetches it, which is why its
        // ceiling and cut cases use kCreditNode and expect /getquorvel0 not to be asked
        // afterwards.
        template_ = PackServerFile(WriteRemoteTemplate(t), "abcdefghij");
        server_.Route("/zvasizetree",
                      Ok(Bytes(WriteTreeSizeInfo({seen.Size, seen.Checksum, 210, 5}))));
        server_.Route("/zvatree", Ok(Bytes(tree_)));
        server_.Route("/zvazhablon", Ok(Bytes(template_)));
        // Packages are routed by ordinal among the openable items: 0 the credit test, 1 the
        // training test, 2 the textbook. So training-node cases end at /getquorvel1.
        server_.Route("/getquorvel0",
                      Ok(Bytes(ScrambleTestPackage(OneQuestionTest(0, "Зачетный тест"), 3))));
        server_.Route("/getquorvel1",
                      Ok(Bytes(ScrambleTestPackage(OneQuestionTest(2, "Учебный тест"), 5))));
        server_.Route("/getquorvel2", Ok(Bytes(ScrambleTestPackage("a textbook", 7))));

        // The information flow asks /infosize for the index length, then /infotree for the index,
        // then /getminfo<i> for each name in index order.
        index_ = IndexOf({"a.doc", "b.doc"});
        server_.Route("/infosize", Ok(Bytes(le::Int32Bytes(int32_t(index_.size())))));
        server_.Route("/infotree", Ok(index_));
        server_.Route("/getminfo0", Ok("a"));
        server_.Route("/getminfo1", Ok("b"));

        // A fresh key pair is made for each fixture. Only the signature made here verifies against
        // the key placed in the settings.
        update_ = QByteArray("#!/bin/sh\necho updated\n");
        unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
        // sodium_init returns 0 on first use and 1 when already initialized, -1 only on failure,
        // so the check passes for every test after the first.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(pk, sk);
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(update_.constData()),
                             static_cast<unsigned long long>(update_.size()), sk);
        // The update flow reads its size from /updatesize, then fetches /update and /update.sig.
        // The /update case in DownloadCeilings reroutes the size answer to make it the ceiling.
        server_.Route("/updatesize", Ok(Bytes(le::Int32Bytes(int32_t(update_.size())))));
        server_.Route("/update", Ok(update_));
        server_.Route("/update.sig", Ok(sig));
        using namespace veskor_settings;
        EXPECT_TRUE(UpdateSizePath.Set("/updatesize"));
        EXPECT_TRUE(UpdateSizeFile.Set("updsize.bin"));
        EXPECT_TRUE(UpdateFile.Set("update.sh"));
        EXPECT_TRUE(UpdatePath.Set("/update"));
        // The public key is stored as hex: 32 bytes become 64 characters.
        EXPECT_TRUE(UpdateKey.Set(QByteArray(reinterpret_cast<const char*>(pk), sizeof pk)
                                      .toHex()
                                      .toStdString()));
        // Ceilings a test can reach.
        for (const Setting<int32_t>* s : {&MaxServerFileMB, &MaxPackageMB, &MaxInfoFileMB,
                                          &MaxUpdateMB})
            EXPECT_TRUE(s->Set(1));
        QDir().mkpath(QString::fromStdString(ProgramDir() + "chart"));
    }
    // A cancelled or failed flow can leave the loading form or the window open. Closing both here
    // keeps them out of the next test.
    ~DownloadFlow() override {
        CloseLoadingForm();
        CloseWindow();
    }

    // Each name is written through ByteWriter::Str. A route that serves a custom index must
    // announce its size() in /infosize, as the 200-name test does.
    static QByteArray IndexOf(const std::vector<std::string>& names) {
        std::string out;
        ByteWriter w(out);
        for (const std::string& n : names)
            w.Str(n, "name");
        return Bytes(out);
    }

    // The chooser, when it comes, picks the node; a sign-in is answered with a name.
    void Choose(int node) {
        // The chooser answer is queued before the flow starts, and only the credit test also gets
        // a sign-in answer.
        script_.Dialog(ChooserPicks(node));
        if (node == kCreditNode)
            script_.Dialog(SignInAnswer(QStringLiteral("Иванов Иван")));
    }

    // The flows a download belongs to, run to their end.
    void Run(Flow flow, int node) {
        // The first Run makes the window and keeps it in window_, so later Runs and the checks on
        // Session.TestRunning use the same one.
        Tmf& f = window_ ? *window_ : Make();
        window_ = &f;
        switch (flow) {
        case Flow::Remote: {
            Choose(node);
            f.StartRemoteTesting(QStringLiteral("Сервер"));
            // The flow is over once nothing waits: no timer step, no window.
            Spin([&] { return ended_ || f.Session.TestRunning || !script_.Shown().empty(); });
            // The spin's condition can hold before the flow's last steps run. Settling lets any
            // later message or request land, so Shown() and Asked() see the whole flow.
            settle();
            break;
        }
        case Flow::Info:
            // The information and update checks are called without a spin or settle; the tests
            // read their outcome right after the call returns.
            f.CheckInfoUpdate(server_.Base(), false);
            break;
        case Flow::Update:
            f.CheckModuleUpdate(server_.Base(), false);
            break;
        }
    }
    // A few turns of the event loop: any step still to come has come.
    void settle() {
        // This always runs the full 300 ms, even when nothing is pending, handing the loop at most
        // 20 ms per pass.
        QDeadlineTimer t(300);
        while (!t.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The message texts in the order shown. Comparing them to a one-element vector checks that a
    // failure is said exactly once.
    std::vector<QString> Shown() const {
        std::vector<QString> out;
        for (const MessageRequest& m : script_.Shown())
            out.push_back(m.text);
        return out;
    }
    // True if any request used this path. Cases with nothing that must follow pass "/none", which
    // no route serves.
    bool Asked(const QByteArray& path) const {
        const auto paths = server_.PathsSeen();
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    }
    QString Temp(const char* name) const { return QString::fromStdString(TempFolder() + name); }

    MiniHttpServer server_;
    std::string tree_, template_;
    // The packed tree's length: what /zvasizetree announces for /zvatree, and the ceiling of a
    // CeilingCase whose limit is 0.
    int32_t treeSize_ = 0;
    QByteArray index_, update_;
    Tmf* window_ = nullptr;
    // Set only by the cancel timers, so Run's spin can stop on a cancel, which shows no message
    // and starts no test.
    bool ended_ = false;
};

// ---- Ceilings -------------------------------------------------------------------

struct CeilingCase {
    const char* path;
    Flow flow;
    int node;
    // The ceiling the answer meets; 0: the tree's announced size.
    qint64 limit;
    const char* size;    // the ceiling as the message says it; "": the tree's in bytes
    const char* lead;    // what leads the message, "" none
    const char* after;   // a path the flow must not reach afterwards
};
void PrintTo(const CeilingCase& c, std::ostream* os) { *os << c.path << "_" << c.node; }

// DownloadFlow is already a gtest fixture, so parameters come from WithParamInterface rather than
// TestWithParam.
class DownloadCeilings : public DownloadFlow, public ::testing::WithParamInterface<CeilingCase> {};

TEST_P(DownloadCeilings, AnAnswerPastItsCeilingIsCutAndSaidOnce) {
    const CeilingCase& c = GetParam();
    // For the tree, a limit of 0 means its own announced length. The body is then treeSize_ + 1
    // bytes, and the message names treeSize_ in bytes.
    const qint64 limit = c.limit ? c.limit : treeSize_;
    server_.Route(c.path, Oversized(limit + 1));
    // The index's announced size is what its ceiling is.
    if (QByteArray(c.path) == "/infotree")
        server_.Route("/infosize", Ok(Bytes(le::Int32Bytes(int32_t(limit)))));
    if (QByteArray(c.path) == "/update")
        server_.Route("/updatesize", Ok(Bytes(le::Int32Bytes(int32_t(limit)))));
    Run(c.flow, c.node);
    // An empty size text means the bytes form built from limit. For limit 1000 it reads "1000
    // байт", as the /infotree case lists.
    const QString size = *c.size ? QString::fromUtf8(c.size) : QStringLiteral("%1 байт").arg(limit);
    QString expected = QStringLiteral("Ответ сервера больше допустимого размера (%1). "
                                      "Загрузка прервана.")
                           .arg(size);
    // Only the update signature case has a lead, which comes before the ceiling text and is joined
    // to it by a space.
    if (*c.lead)
        expected = QString::fromUtf8(c.lead) + ' ' + expected;
    EXPECT_EQ(Shown(), std::vector<QString>{expected});
    EXPECT_TRUE(Asked(c.path));
    EXPECT_FALSE(Asked(c.after));
    // A failure must also take the loading window down, not just report.
    EXPECT_FALSE(LoadingForm && LoadingForm->isVisible());
}

// Size answers meet download_limits::kSizeAnswer and the signature meets
// download_limits::kSignature. The others meet the 1 MB setting or an announced size.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadCeilings,
    ::testing::Values(
        CeilingCase{"/zvasizetree", Flow::Remote, kTrainingNode, download_limits::kSizeAnswer,
                    "64 байт", "", "/zvatree"},
        CeilingCase{"/zvatree", Flow::Remote, kTrainingNode, 0, "", "", "/getquorvel1"},
        CeilingCase{"/zvazhablon", Flow::Remote, kCreditNode, kMB, "1 МБ", "", "/getquorvel0"},
        CeilingCase{"/getquorvel1", Flow::Remote, kTrainingNode, kMB, "1 МБ", "", "/none"},
        CeilingCase{"/getquorvel2", Flow::Remote, kBookNode, kMB, "1 МБ", "", "/none"},
        CeilingCase{"/infosize", Flow::Info, 0, download_limits::kSizeAnswer, "64 байт", "",
                    "/infotree"},
        CeilingCase{"/infotree", Flow::Info, 0, 1000, "1000 байт", "", "/getminfo0"},
        CeilingCase{"/getminfo0", Flow::Info, 0, kMB, "1 МБ", "", "/getminfo1"},
        CeilingCase{"/updatesize", Flow::Update, 0, download_limits::kSizeAnswer, "64 байт", "",
                    "/update"},
        CeilingCase{"/update", Flow::Update, 0, 5000, "5000 байт", "", "/update.sig"},
        CeilingCase{"/update.sig", Flow::Update, 0, download_limits::kSignature, "1 КБ",
                    "Обновление не установлено.", "/none"}),
    testnames::PrintedName());

// ---- "Отмена" and Esc -------------------------------------------------------------

struct CancelCase {
    const char* path;
    Flow flow;
    int node;
    bool esc;           // Esc, else a click on "Отмена"
    const char* after;  // a path the flow must not reach afterwards
};
// The suffix keeps the Esc and button cases of one path apart in the test names.
void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << c.path << "_" << c.node << (c.esc ? "_esc" : "_button");
}

class DownloadCancel : public DownloadFlow, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(DownloadCancel, TheWindowIsUpAndStopsTheDownloadAtOnce) {
    const CancelCase& c = GetParam();
    bool shown = false, enabled = false;
    // The handler runs when the request arrives, so the timer fires while the answer is stalled
    // and the loading window should be up.
    server_.Route(c.path, [&](const HttpRequestSeen&) {
        // Once the answer has begun and stalls: the person gives up.
        QTimer::singleShot(100, [&] {
            shown = LoadingForm && LoadingForm->isVisible();
            enabled = shown && LoadingForm->Button1->isEnabled();
            // If the window is not up, nothing is pressed and ended_ stays false. The spin then
            // waits on its other conditions, and the check on shown fails.
            if (!shown)
                return;
            if (c.esc)
                QTest::keyClick(LoadingForm, Qt::Key_Escape);
            else
                QTest::mouseClick(LoadingForm->Button1, Qt::LeftButton);
            ended_ = true;
        });
        return Silent();
    });
    const StallTime stall(20000);
    Run(c.flow, c.node);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(ended_);
    // A cancel is silent: DownloadFailureTexts expects an empty text for Fault::Cancelled.
    EXPECT_TRUE(Shown().empty()) << Messages().toStdString();
    EXPECT_FALSE(Asked(c.after));
    EXPECT_FALSE(LoadingForm && LoadingForm->isVisible());
    EXPECT_FALSE(window_->Session.TestRunning);
}

std::vector<CancelCase> CancelCases() {
    using F = Flow;
    // Every path of all three flows is listed once, as a button click.
    const CancelCase paths[] = {
        {"/zvasizetree", F::Remote, kTrainingNode, false, "/zvatree"},
        {"/zvatree", F::Remote, kTrainingNode, false, "/getquorvel1"},
        {"/zvazhablon", F::Remote, kCreditNode, false, "/getquorvel0"},
        {"/getquorvel0", F::Remote, kCreditNode, false, "/none"},
        {"/getquorvel1", F::Remote, kTrainingNode, false, "/none"},
        {"/getquorvel2", F::Remote, kBookNode, false, "/none"},
        {"/infosize", F::Info, 0, false, "/infotree"},
        {"/infotree", F::Info, 0, false, "/getminfo0"},
        {"/getminfo0", F::Info, 0, false, "/getminfo1"},
        {"/updatesize", F::Update, 0, false, "/update"},
        {"/update", F::Update, 0, false, "/update.sig"},
        {"/update.sig", F::Update, 0, false, "/none"},
    };
    std::vector<CancelCase> out;
    // c is a copy, so after the button case is pushed, changing esc makes the Esc twin. The 12
    // paths yield 24 cases.
    for (CancelCase c : paths) {
        out.push_back(c);
        c.esc = true;
        out.push_back(c);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadCancel, ::testing::ValuesIn(CancelCases()),
                         testnames::PrintedName());

TEST_F(DownloadFlow, TheInformationIndexCanBeLeftBetweenItsFiles) {
    // A long index: every file is its own request; "Отмена" ends them all.
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i)
        names.push_back(QStringLiteral("f%1.doc").arg(i).toStdString());
    const QByteArray index = IndexOf(names);
    server_.Route("/infosize", Ok(Bytes(le::Int32Bytes(int32_t(index.size())))));
    server_.Route("/infotree", Ok(index));
    int files = 0;
    // Each of the 200 files gets its own route, and all of them share one request counter.
    for (int i = 0; i < 200; ++i)
        server_.Route("/getminfo" + QByteArray::number(i), [&](const HttpRequestSeen&) {
            // On the third request, Esc is queued for the next loop turn, after this answer is
            // returned.
            if (++files == 3)
                QTimer::singleShot(0, [] {
                    if (LoadingForm)
                        QTest::keyClick(LoadingForm, Qt::Key_Escape);
                });
            return Ok("x");
        });
    Run(Flow::Info, 0);
    // Up to four requests are allowed, since one more may already be under way when the Esc lands.
    // That is still far short of 200.
    EXPECT_LE(files, 4);
    EXPECT_TRUE(Shown().empty()) << Messages().toStdString();
}

// ---- A stall ------------------------------------------------------------------------

TEST_F(DownloadFlow, AStalledTreeEndsWithAMessage) {
    // Long enough for the size information to come whole on a busy machine.
    const StallTime stall(2000);
    // The size information arrives whole. Only the tree stalls, so the stall message must come
    // from the 2000 ms timer.
    server_.Route("/zvatree", Silent());
    Run(Flow::Remote, kTrainingNode);
    EXPECT_EQ(Shown(), std::vector<QString>{QStringLiteral("Сервер не отвечает: передача данных "
                                                           "остановилась. Загрузка прервана.")});
    EXPECT_FALSE(LoadingForm && LoadingForm->isVisible());
    // The flow must stop at the tree and never reach the training test's package.
    EXPECT_FALSE(Asked("/getquorvel1"));
}

// ---- Files replaced whole ---------------------------------------------------------

struct KeptCase {
    const char* path;
    const char* file;
    int node;
    bool before;         // an older file stands there
    qint64 announced;    // within the ceiling; 0: the tree's announced size
};
void PrintTo(const KeptCase& c, std::ostream* os) {
    *os << c.file << (c.before ? "_old" : "_none");
}

class FailedTransfer : public DownloadFlow, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(FailedTransfer, LeavesTheOldFileOrNone) {
    const KeptCase& c = GetParam();
    // Each case's file lives in the run's temp folder under the name the flow saves that answer
    // to.
    const std::string file = TempFolder() + c.file;
    if (c.before)
        WriteWholeFile(file, "the older answer");
    // Four bytes arrive of an announced length within the ceiling. For the size information, 16 is
    // well under its 64-byte ceiling.
    server_.Route(c.path, CutAt(c.announced ? c.announced : treeSize_, 4));
    Run(Flow::Remote, c.node);
    EXPECT_EQ(Shown(), std::vector<QString>{QStringLiteral(
                           "Сервер прервал соединение до окончания передачи данных.")});
    if (c.before) {
        EXPECT_EQ(ReadWholeFile(file), "the older answer");
    } else {
        EXPECT_FALSE(fs::exists(file));
    }
    // Nothing of the cut transfer is left beside it either.
    for (const auto& e : fs::directory_iterator(TempFolder()))
        EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos)
            << e.path().string();
}

// Without an older file the size information must leave nothing. The tree and template cases check
// that a cut download leaves the older file as it was.
INSTANTIATE_TEST_SUITE_P(Cases, FailedTransfer,
                         ::testing::Values(
                             KeptCase{"/zvasizetree", "tsize.bin", kTrainingNode, false, 16},
                             KeptCase{"/zvasizetree", "tsize.bin", kTrainingNode, true, 16},
                             KeptCase{"/zvatree", "tree.bin", kTrainingNode, true, 0},
                             KeptCase{"/zvazhablon", "shablon.arc", kCreditNode, true, 5000}),
                         testnames::PrintedName());

// ---- Messages in Russian, once ----------------------------------------------------

struct MessageCase {
    const char* name;
    std::function<void(MiniHttpServer&)> serve;
    const char* shown;   // "%1" stands for the server's port
    const char* logged;  // part of the log line, "" none asked
    // Most cases fail before the chooser matters, so they share the training test's path.
    int node = kTrainingNode;
};
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class RussianMessages : public DownloadFlow, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(RussianMessages, AFailureIsToldOnceAndLoggedWithItsTechnicalText) {
    const MessageCase& c = GetParam();
    // Long enough for the answers before the failing one on a busy machine.
    const StallTime stall(2000);
    c.serve(server_);
    // The capture starts before Run, so it holds every log line the flow writes.
    LogCapture log;
    Run(Flow::Remote, c.node);
    EXPECT_EQ(Shown(), std::vector<QString>{QString::fromUtf8(c.shown).arg(server_.Port())});
    if (*c.logged) {
        // Only the "quorvel.veskor" lines are searched. package_no_test passes "" and checks only
        // the message.
        EXPECT_TRUE(log.Holds("quorvel.veskor", QString::fromUtf8(c.logged)))
            << log.Lines("quorvel.veskor").join('\n').toStdString();
    }
}

// /zvasizetree redirects to itself, so the client follows until it passes its redirect limit,
// logged as "more than 5 redirects".
HttpAnswer Redirect(const QByteArray& to) { return RedirectTo(to); }

INSTANTIATE_TEST_SUITE_P(
    Cases, RussianMessages,
    ::testing::Values(
        MessageCase{"http_status",
                    [](MiniHttpServer& s) { s.Route("/zvasizetree", Status(404, "Not Found")); },
                    "Ошибка передачи данных : 404 Not Found", "status 404 Not Found"},
        MessageCase{"redirect_loop",
                    [](MiniHttpServer& s) { s.Route("/zvasizetree", Redirect("/zvasizetree")); },
                    "Слишком много перенаправлений.", "more than 5 redirects"},
        MessageCase{"cut_connection",
                    [](MiniHttpServer& s) { s.Route("/zvasizetree", CutAt(16, 4)); },
                    "Сервер прервал соединение до окончания передачи данных.",
                    "closed after 4 of 16 bytes"},
        MessageCase{"tree_short_of_its_announced_size",
                    [](MiniHttpServer& s) {
                        // The size information announces 100 bytes for the tree. The tree sends 40
                        // with no length and closes, so the client can only compare 40 with 100.
                        s.Route("/zvasizetree",
                                Ok(Bytes(WriteTreeSizeInfo({100, 0, 210, 5}))));
                        s.Route("/zvatree", CutAt(-2, 40));  // ends with the close
                    },
                    "Сервер передал меньше данных, чем объявил: 40 байт из 100. "
                    "Загрузка прервана.",
                    "40 of the 100 bytes announced"},
        MessageCase{"stalled", [](MiniHttpServer& s) { s.Route("/zvatree", Silent()); },
                    "Сервер не отвечает: передача данных остановилась. Загрузка прервана.",
                    "less than 1024 bytes"},
        MessageCase{"not_http",
                    [](MiniHttpServer& s) {
                        HttpAnswer a = Ok("x");
                        // A chunked coding header on a plain body. The client cannot read the
                        // answer and logs "transfer coding".
                        a.headers.emplace_back("Transfer-Encoding", "chunked");
                        s.Route("/zvasizetree", a);
                    },
                    "Ответ сервера не удалось прочитать.", "transfer coding"},
        MessageCase{"truncated_tree",
                    [](MiniHttpServer& s) {
                        const std::string packed =
                            PackServerFile(WriteTreeFile(WriteTreeText({{0, "a"}}),
                                                         WriteNodeBlock({})));
                        // The last 8 packed bytes are dropped. The size information announces the
                        // cut length and its checksum, so the transfer succeeds and the failure
                        // comes from decompression.
                        const std::string cut = packed.substr(0, packed.size() - 8);
                        const UnpackedFile seen{int32_t(cut.size()), PackedChecksum(cut), {}};
                        s.Route("/zvasizetree", Ok(Bytes(WriteTreeSizeInfo(
                                                    {seen.Size, seen.Checksum, 210, 5}))));
                        s.Route("/zvatree", Ok(Bytes(cut)));
                    },
                    "Дерево тестов сервера не прочитано. Сжатые данные повреждены или неполны.",
                    "bzip2 stream is truncated"},
        MessageCase{"hostile_record_count",
                    [](MiniHttpServer& s) {
                        std::string block;
                        // The record count is 0x7fffffff, 2147483647, the largest int32, followed
                        // by only 42 bytes. The reader must reject the count rather than try to
                        // read that many records.
                        ByteWriter(block).Int(0x7fffffff);
                        block += std::string(42, '\0');
                        const std::string packed = PackServerFile(
                            WriteTreeFile(WriteTreeText({{0, "a"}}), block));
                        // The announced size is the packed length, so the transfer completes and
                        // the failure comes from reading the tree.
                        s.Route("/zvasizetree", Ok(Bytes(WriteTreeSizeInfo(
                                                    {int32_t(packed.size()), 0, 210, 5}))));
                        s.Route("/zvatree", Ok(Bytes(packed)));
                    },
                    "Дерево тестов сервера не прочитано. Данные повреждены или имеют неверный "
                    "формат.",
                    "RecordCount"},
        MessageCase{"package_no_test",
                    [](MiniHttpServer& s) {
                        // Sixty-four filler bytes scrambled as a package hold no test, so the
                        // message names an unsupported test version.
                        s.Route("/getquorvel1",
                                Ok(Bytes(ScrambleTestPackage(std::string(64, 'q'), 9))));
                    },
                    "Версия теста не поддерживается программой тестирования.", ""}),
    testnames::PrintedName());

TEST_F(DownloadFlow, NobodyListeningIsSaidInRussian) {
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Closing the probe leaves nothing listening there,
    // so the connection is refused.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    // The server list is rewritten to the dead port after the constructor wrote the live one.
    WriteServerList(ProgramDir() + kServerListFile,
                    {{Cp("Сервер"), "...", "127.0.0.1", std::to_string(port), "11"}});
    LogCapture log;
    Run(Flow::Remote, kTrainingNode);
    EXPECT_EQ(Shown(), std::vector<QString>{
                           QStringLiteral("Не удалось подключиться к серверу 127.0.0.1:%1: "
                                          "соединение отвергнуто.")
                               .arg(port)});
    EXPECT_TRUE(log.Holds("quorvel.veskor", QStringLiteral("refused")))
        << log.Lines("quorvel.veskor").join('\n').toStdString();
}

}  // namespace

namespace {

// ---- The testing module's words for each failure ------------------------------------

struct FaultCase {
    const char* name;
    THttpCli::Fault fault;
    const char* shown;  // "" nothing is shown
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// No window or server is needed: DownloadFailure maps a Result to its texts.
class DownloadFailureTexts : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DownloadFailureTexts, AreRussianAndKeepTheTechnicalText) {
    THttpCli::Result r;
    r.fault = GetParam().fault;
    r.status = 503;
    r.reason = QStringLiteral("Service Unavailable");
    r.limit = 64;
    r.received = 33;
    r.announced = 66;
    r.url = QStringLiteral("http://10.0.0.7:8080/zvatree");
    r.errorText = QStringLiteral("the technical words");
    const Failure f = DownloadFailure(r);
    EXPECT_EQ(f.shown, QString::fromUtf8(GetParam().shown));
    // A cancel shows nothing, so only the other faults are checked for keeping errorText as the
    // technical text.
    if (r.fault != THttpCli::Fault::Cancelled) {
        EXPECT_EQ(f.technical, r.errorText);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadFailureTexts,
    ::testing::Values(
        FaultCase{"http_status", THttpCli::Fault::HttpStatus,
                  "Ошибка передачи данных : 503 Service Unavailable"},
        FaultCase{"cancelled", THttpCli::Fault::Cancelled, ""},
        FaultCase{"stalled", THttpCli::Fault::Stalled,
                  "Сервер не отвечает: передача данных остановилась. Загрузка прервана."},
        FaultCase{"too_large", THttpCli::Fault::TooLarge,
                  "Ответ сервера больше допустимого размера (64 байт). Загрузка прервана."},
        FaultCase{"too_many_redirects", THttpCli::Fault::TooManyRedirects,
                  "Слишком много перенаправлений."},
        FaultCase{"bad_address", THttpCli::Fault::BadAddress,
                  "Неверный адрес сервера: http://10.0.0.7:8080/zvatree"},
        FaultCase{"host_not_found", THttpCli::Fault::HostNotFound,
                  "Сервер 10.0.0.7:8080 не найден."},
        FaultCase{"refused", THttpCli::Fault::Refused,
                  "Не удалось подключиться к серверу 10.0.0.7:8080: соединение отвергнуто."},
        FaultCase{"closed", THttpCli::Fault::Closed,
                  "Сервер прервал соединение до окончания передачи данных."},
        FaultCase{"short", THttpCli::Fault::Short,
                  "Сервер передал меньше данных, чем объявил: 33 байт из 66. Загрузка прервана."},
        FaultCase{"bad_answer", THttpCli::Fault::BadAnswer, "Ответ сервера не удалось прочитать."},
        FaultCase{"network", THttpCli::Fault::Network,
                  "Ошибка соединения с сервером 10.0.0.7:8080."},
        FaultCase{"sink", THttpCli::Fault::Sink, "Невозможно записать полученные данные."},
        FaultCase{"busy", THttpCli::Fault::Busy, "Предыдущая загрузка ещё не завершена."}),
    testnames::PrintedName());

struct ReaderCase {
    const char* name;
    std::function<void()> fail;
    const char* shown;
};
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class TestingFailureTexts : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(TestingFailureTexts, NameWhatWentWrongInRussian) {
    try {
        GetParam().fail();
        // Reaching this line means fail() threw nothing. Otherwise the thrown exception is matched
        // as std::exception and passed to TestingFailure.
        FAIL() << "nothing thrown";
    } catch (const std::exception& e) {
        EXPECT_EQ(TestingFailure(e).shown, QString::fromUtf8(GetParam().shown));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TestingFailureTexts,
    ::testing::Values(
        ReaderCase{"test_version",
                   [] { throw TestStreamError(TestStreamFault::UnsupportedVersion, "2005"); },
                   "Версия теста не поддерживается программой тестирования."},
        ReaderCase{"test_cut", [] { throw TestStreamError(TestStreamFault::Truncated, "cut"); },
                   "Тест повреждён или имеет неверный формат."},
        ReaderCase{"test_bzip2",
                   [] { throw TestStreamError(TestStreamFault::Decompression, "bzip2"); },
                   "Сжатые данные теста повреждены или неполны."},
        ReaderCase{"tree_level", [] { LoadTreeText("a\r\n\t\t\tb"); },
                   "Уровни или записи узлов дерева заданы неверно."},
        ReaderCase{"shown_as_it_stands",
                   [] { throw ShownError(QStringLiteral("Невозможно открыть файл \"x\".")); },
                   "Невозможно открыть файл \"x\"."}),
    testnames::PrintedName());

}  // namespace
