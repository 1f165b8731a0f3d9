// The testing module's downloads against a hostile server: for each request
// path of the remote client, the information and module updates and the
// upload, the server answers that one path with a body without end, with a
// huge announced length (and a body without end), or with a drip of one byte
// at a time for ever; every other path gets its proper answer. Each case is
// one start of bench_downloads_probe running the real flow; this program
// serves it on 127.0.0.1 at a port it picks, watches the probe's memory and
// the files it writes, and reports its peak resident memory (VmHWM) and
// whether the flow ended with a message.
//
// A probe that passes a ceiling is killed there and reported as "> N MB at
// T s": memory QUORVEL_BENCH_MEM_CAP_MB (1536), files written
// QUORVEL_BENCH_DISK_CAP_MB (2048), time QUORVEL_BENCH_TIME_CAP_S (45). The
// counters: peak_MB, seconds, message (1 when the flow ended with one),
// killed (1 memory, 2 files, 3 time). QUORVEL_BENCH_VERBOSE shows the
// probes' output and what they said.

#include "bench/ProbePeak.h"
#include "common/ByteCursor.h"
#include "common/comproc.h"
#include "testing/core/RemoteTree.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestStreamWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each value becomes one registered case per path in main; Name gives its label for the case name
// and the report line.
enum class Hostility { Endless, HugeLength, Drip };
const char* Name(Hostility h) {
    switch (h) {
    case Hostility::Endless: return "endless";
    case Hostility::HugeLength: return "huge_length";
    case Hostility::Drip: return "drip";
    }
    return "";
}

// Returns the variable's value only when it is set and positive; unset, zero, negative or
// non-numeric text (atoi gives 0) all fall back, so "0" cannot switch a cap off.
int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// The server: proper answers for every path but the one under attack.
class HostileServer : public QObject {
public:
    // Port 0 lets the system pick a free loopback port, which Port hands to the probe's arguments.
    // Each accepted socket is parented to the server, so it goes with it, and is deleted once the
    // client disconnects.
    HostileServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { Read(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    quint16 Port() const { return server_.serverPort(); }
    // proper maps request paths to bodies; attacked and how pick the one path that gets the
    // hostile answer and its kind. RunCase sets all three before the probe starts.
    std::map<QByteArray, QByteArray> proper;
    QByteArray attacked;
    Hostility how = Hostility::Endless;

private:
    // Bytes are collected per socket in the "data" property until the header end "\r\n\r\n"
    // arrives; once answered, further input is read and dropped so it does not pile up in the
    // socket's buffer.
    void Read(QTcpSocket* s) {
        if (s->property("answered").toBool()) {
            s->readAll();
            return;
        }
        QByteArray data = s->property("data").toByteArray() + s->readAll();
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0) {
            s->setProperty("data", data);
            return;
        }
        // The path is the second space-separated word of the request line, e.g. "GET /zvatree
        // HTTP/1.0" gives "/zvatree"; a line without one gives an empty array, which matches no
        // proper entry.
        const QByteArray path = data.left(data.indexOf('\n')).split(' ').value(1);
        // A POST's body may still come; it is not needed.
        s->setProperty("answered", true);
        if (path != attacked) {
            const auto it = proper.find(path);
            const QByteArray body = it != proper.end() ? it->second : QByteArray("not found");
            // Proper answers carry an exact Content-Length and close the connection after writing;
            // unknown paths get a 404 with a short body.
            s->write(QByteArray(it != proper.end() ? "HTTP/1.0 200 OK\r\n"
                                                  : "HTTP/1.0 404 Not Found\r\n") +
                     "Content-Length: " + QByteArray::number(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body);
            s->disconnectFromHost();
            return;
        }
        // The path under test never gets a true length: Endless and Drip send none, HugeLength
        // announces one far beyond anything the server sends.
        QByteArray head = "HTTP/1.0 200 OK\r\n";
        if (how == Hostility::HugeLength)
            head += "Content-Length: 1099511627776\r\n";
        s->write(head + "Connection: close\r\n\r\n");
        if (how == Hostility::Drip) {
            // The timer is a child of the socket, so it goes with it; it writes one byte every 250
            // ms, e.g. 180 bytes within the default 45 s time cap.
            auto* t = new QTimer(s);
            connect(t, &QTimer::timeout, s, [s] { s->write("d"); });
            t->start(250);
            return;
        }
        // Without end, as fast as the client takes it.
        static const QByteArray block(256 * 1024, 'h');
        // feed tops the write buffer up until it holds at least 1 MiB, in 256 KiB blocks; calling
        // it on every bytesWritten keeps the stream going as fast as the client reads, while the
        // buffer stays under 1.25 MiB.
        auto feed = [s] {
            while (s->bytesToWrite() < 1024 * 1024)
                s->write(block);
        };
        connect(s, &QTcpSocket::bytesWritten, s, feed);
        feed();
    }

    QTcpServer server_;
};

// What the cases share: the server's proper content and the signing key.
struct Content {
    std::map<QByteArray, QByteArray> answers;
    std::string keyHex;
};

// QByteArray::fromStdString takes the string's full size, embedded zero bytes included, as binary
// bodies need.
QByteArray B(const std::string& s) { return QByteArray::fromStdString(s); }

// A one-group, one-question test stream in the given mode; MakeContent scrambles two of them as
// the packages served at "/getquorvel0" (mode 0) and "/getquorvel1" (mode 2).
std::string TrainingOrCredit(int32_t mode) {
    using namespace teststream;
    QuestionSpec q = ChoiceQuestion(1, {{"a", 1}, {"b", 0}});
    q.Caption = "q";
    q.Body = Bz(Rtf("q"));
    GroupSpec g;
    g.GroupTitle = "g";
    g.SectionName = "g";
    g.FixedSelection = 1;
    g.SelectionData = "\x01";
    g.Questions = {q};
    TestSpec t;
    t.Title = "t";
    t.Mode = mode;
    t.FinishRule = 1;
    t.Groups = {g};
    return WriteTestStream(t);
}

// Builds the answers every case shares: a tree of one group with two tests, a template, the two
// test packages, a two-entry information index, and a small update signed with a fresh key pair.
Content MakeContent() {
    Content c;
    TLeaf group;
    group.Kind = 1;
    auto item = [](uint8_t mode) {
        TLeaf i;
        i.ItemType = kRemoteItemTest;
        i.Mode = mode;
        i.Title = i.FullName = "test";
        return i;
    };
    const std::string tree = PackServerFile(
        WriteTreeFile(WriteTreeText({{0, "tests"}, {1, "credit"}, {1, "training"}}),
                      WriteNodeBlock({group, item(0), item(2)})),
        "0123456789");
    const UnpackedFile seen = UnpackServerFile(tree);
    RemoteTemplate t;
    t.Layout = std::string(29, '\0');
    // The size record takes its size and checksum from unpacking the very file "/zvatree" serves,
    // so the two answers always agree.
    c.answers["/zvasizetree"] = B(WriteTreeSizeInfo({seen.Size, seen.Checksum, 210, 5}));
    c.answers["/zvatree"] = B(tree);
    c.answers["/zvazhablon"] = B(PackServerFile(WriteRemoteTemplate(t), "abcdefghij"));
    c.answers["/getquorvel0"] = B(ScrambleTestPackage(TrainingOrCredit(0), 3));
    c.answers["/getquorvel1"] = B(ScrambleTestPackage(TrainingOrCredit(2), 5));
    std::string index;
    ByteWriter w(index);
    w.Str("a.doc", "name");
    w.Str("b.doc", "name");
    // "/infosize" is the index's length as four little-endian bytes, so it always matches the
    // "/infotree" body.
    c.answers["/infosize"] = B(le::Int32Bytes(int32_t(index.size())));
    c.answers["/infotree"] = B(index);
    c.answers["/getminfo0"] = "a";
    c.answers["/getminfo1"] = "b";
    const QByteArray update = "#!/bin/sh\n";
    // Only the public half of the key leaves here, as keyHex, which the "update" flow's probe gets
    // as its last argument.
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    // Signing needs libsodium initialised; without it no signature can be made, so the program
    // stops.
    if (sodium_init() < 0)
        std::abort();
    crypto_sign_keypair(pk, sk);
    QByteArray sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(update.constData()),
                         static_cast<unsigned long long>(update.size()), sk);
    c.answers["/updatesize"] = B(le::Int32Bytes(int32_t(update.size())));
    c.answers["/update"] = update;
    c.answers["/update.sig"] = sig;
    c.answers["/sendresults"] = "OK";
    c.keyHex = QByteArray(reinterpret_cast<const char*>(pk), sizeof pk).toHex().toStdString();
    return c;
}

// One case's target: the path, the probe mode whose flow requests it, and for "remote" the chooser
// node passed as an extra argument.
struct Path {
    const char* path;
    const char* flow;  // the probe's mode
    int node;          // the chooser's node of a remote flow
};

// Each entry runs once with each Hostility, 33 cases in all; "/getquorvel0" and "/getminfo1" are
// served properly but never put under test.
const Path kPaths[] = {
    {"/zvasizetree", "remote", 2}, {"/zvatree", "remote", 2},   {"/zvazhablon", "remote", 1},
    {"/getquorvel1", "remote", 2}, {"/sendresults", "upload", 0}, {"/infosize", "info", 0},
    {"/infotree", "info", 0},      {"/getminfo0", "info", 0},   {"/updatesize", "update", 0},
    {"/update", "update", 0},      {"/update.sig", "update", 0},
};

// Finds a "Field:   1234 kB" line of /proc/PID/status and returns its number in kB; atoll skips
// the spaces and stops at " kB". A missing file or field gives 0.
qint64 StatusKb(qint64 pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::atoll(line.c_str() + std::strlen(field));
    return 0;
}

// The error_code overloads make a walk that hits an error stop there instead of throwing.
qint64 BytesUnder(const fs::path& dir) {
    qint64 n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            n += qint64(it->file_size(ec));
    return n;
}

void RunCase(benchmark::State& state, const Path& p, Hostility how) {
    // Built once and shared by every case, so every update case uses the same key.
    static const Content content = MakeContent();
    // Units match what they are compared with: memory in kB like /proc (1536 MB gives 1572864 kB),
    // files in bytes (2048 MB gives 2147483648), time in ms (45 s gives 45000).
    const qint64 memCapKb = qint64(EnvInt("QUORVEL_BENCH_MEM_CAP_MB", 1536)) * 1024;
    const qint64 diskCap = qint64(EnvInt("QUORVEL_BENCH_DISK_CAP_MB", 2048)) << 20;
    const qint64 timeCapMs = qint64(EnvInt("QUORVEL_BENCH_TIME_CAP_S", 45)) * 1000;
    for (auto _ : state) {
        // A fresh server and folder per case, so no socket or file of an earlier case carries
        // over.
        HostileServer server;
        server.proper = content.answers;
        server.attacked = p.path;
        server.how = how;
        TempDir dir;
        // The probe's configuration, temporary and runtime folders are pointed into dir, so what
        // it writes there is counted by BytesUnder.
        for (const char* sub : {"prog", "config", "tmp", "run", "machine"})
            fs::create_directories(dir.File(sub));
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.File("config")));
        env.insert("XDG_CONFIG_DIRS", QString::fromStdString(dir.File("machine")));
        env.insert("TMPDIR", QString::fromStdString(dir.File("tmp")));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.File("run")));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The probe's peak figure and its message are written to these files and read after it
        // ends.
        env.insert(procbench::kPeakFileVar, QString::fromStdString(dir.File("peak")));
        env.insert("QUORVEL_PROBE_SAID", QString::fromStdString(dir.File("said")));
        probe.setProcessEnvironment(env);
        if (!std::getenv("QUORVEL_BENCH_VERBOSE")) {
            probe.setStandardOutputFile(QProcess::nullDevice());
            probe.setStandardErrorFile(QProcess::nullDevice());
        } else {
            probe.setProcessChannelMode(QProcess::ForwardedChannels);
        }
        // Arguments: mode, program folder, server port, then the node for "remote" or the public
        // key in hex for "update".
        QStringList args = {QString::fromLatin1(p.flow), QString::fromStdString(dir.File("prog")),
                            QString::number(server.Port())};
        if (std::string(p.flow) == "remote")
            args << QString::number(p.node);
        if (std::string(p.flow) == "update")
            args << QString::fromStdString(content.keyHex);
        QElapsedTimer clock;
        clock.start();
        probe.start(QStringLiteral(DOWNLOADS_PROBE), args);
        probe.waitForStarted();
        // processId is 0 when the start failed; the state check below then skips the loop, so
        // StatusKb never sees that pid.
        const qint64 pid = probe.processId();
        qint64 peakKb = 0;
        int killed = 0;
        QEventLoop loop;
        QTimer watch;
        QObject::connect(&probe, &QProcess::finished, &loop, &QEventLoop::quit);
        // Every 50 ms: VmHWM keeps the highest mark seen, and the caps are checked in the order
        // memory, files, time, so the first one passed names the kill; memory is judged on current
        // VmRSS.
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            peakKb = std::max(peakKb, StatusKb(pid, "VmHWM:"));
            if (StatusKb(pid, "VmRSS:") > memCapKb)
                killed = 1;
            else if (BytesUnder(dir.Path()) > diskCap)
                killed = 2;
            else if (clock.elapsed() > timeCapMs)
                killed = 3;
            if (killed) {
                watch.stop();
                probe.kill();
            }
        });
        watch.start(50);
        // A probe no longer running would never send finished to this loop, so it is entered only
        // while the probe runs.
        if (probe.state() != QProcess::NotRunning)
            loop.exec();
        watch.stop();
        // Reaps the probe after a kill or a normal exit before its files are read.
        probe.waitForFinished();
        const double seconds = clock.elapsed() / 1000.0;
        double reported = 0;
        // When there is no "peak" file the read fails and reported stays 0, so the sampled VmHWM
        // stands; otherwise the larger of the two wins.
        std::ifstream(dir.File("peak")) >> reported;
        peakKb = std::max<qint64>(peakKb, qint64(reported));
        std::string said;
        {
            std::ifstream in(dir.File("said"));
            std::getline(in, said);
        }
        state.counters["peak_MB"] = double(peakKb) / 1024.0;
        state.counters["seconds"] = seconds;
        // 1 for any non-empty first line of "said".
        state.counters["message"] = said.empty() ? 0 : 1;
        state.counters["killed"] = killed;
        static const char* kKilledBy[] = {"", "memory", "files", "time"};
        // Makes report lines such as "/zvatree endless > 1540 MB at 3.2 s (killed: memory)"; the
        // "> " marks a figure cut short by a kill.
        const std::string outcome = killed ? std::string(" (killed: ") + kKilledBy[killed] + ")"
                                    : said.empty() ? std::string(", no message")
                                                   : ", message: " + said;
        std::fprintf(stderr, "%-14s %-12s %s%.0f MB at %.1f s%s\n", p.path, Name(how),
                     killed ? "> " : "", double(peakKb) / 1024.0, seconds, outcome.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A probe dropping its connection while the server still writes would otherwise raise SIGPIPE
    // and end this program.
    std::signal(SIGPIPE, SIG_IGN);
    // One case per path and Hostility, named like "downloads/zvatree/drip", each a single
    // iteration: one probe start is the measure.
    for (const Path& p : kPaths)
        for (Hostility h : {Hostility::Endless, Hostility::HugeLength, Hostility::Drip})
            benchmark::RegisterBenchmark(
                (std::string("downloads") + p.path + "/" + Name(h)).c_str(),
                [p, h](benchmark::State& s) { RunCase(s, p, h); })
                ->Iterations(1)
                ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
