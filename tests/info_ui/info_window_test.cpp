// The Information menu, the picture window, and the downloads of information
// and module updates from a server in the test.

#include "MiniHttpServer.h"
#include "common/ByteCursor.h"
#include "platform/Messages.h"
#include "platform/Shell.h"
#include "testing/ui/InfoForm.h"
#include "testing/ui/Loading.h"
#include "testing/ui/Main.h"
#include "testing/ui/VeskorSettings.h"
#include "tests/support/CaseNames.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Builds a red picture of the given size, encoded in the given format, for tests that need real
// image bytes on disk. The default of 40 by 30 is the size that InfoClicks later expects the
// picture window to show.
QByteArray PictureBytes(const char* format, QSize size = QSize(40, 30)) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return out;
}

// Builds the server's index format. Each name is a length word followed by that many raw bytes,
// with no terminator. The word and the name go into the same string, so their order is kept. The
// short-index test confirms that each length word is four bytes: "first-file.doc",
// "second-file.doc" and "third.doc" have 14+15+9 = 38 name bytes, plus 3×4 = 12, giving 50.
QByteArray IndexOf(const std::vector<std::string>& cp1251Names) {
    std::string out;
    ByteWriter w(out);
    for (const std::string& n : cp1251Names) {
        w.Int(static_cast<int32_t>(n.size()));
        out += n;
    }
    return QByteArray::fromStdString(out);
}

// The four-byte answer the size routes send. The size test shows that a five-byte or empty answer
// is not taken as a size.
QByteArray SizeBytes(int32_t n) { return QByteArray::fromStdString(le::Int32Bytes(n)); }

// Fixture that gives each test its own program folder under a temporary directory, with a "chart"
// folder inside it. Shell requests are recorded instead of carried out. Message boxes and dialogs
// go through script_, so each test can check what was shown.
class InfoWindow : public ::testing::Test {
protected:
    // dir_ is declared before config_, temp_ and runtime_, so it already exists when MakeDir is
    // called from their initialisers. The three environment variables then point into the test's
    // own folder for the lifetime of the fixture.
    InfoWindow()
        : config_("XDG_CONFIG_HOME", dir_.File("config")),
          temp_("TMPDIR", MakeDir("tmp")),
          runtime_("XDG_RUNTIME_DIR", MakeDir("run")) {
        // Every test starts with an empty "chart" folder. Tests that need it missing or replaced
        // remove it first.
        MakeDir("prog");
        MakeDir("prog/chart");
        // The responder keeps each request in shell_ and returns true, so the code under test sees
        // success. The earlier responder is kept so that the destructor can put it back.
        previousShell_ = SetShellResponder([this](const ShellRequest& r) {
            shell_.push_back(r);
            return true;
        });
    }
    // The form is destroyed while the recording responder is still installed. Only after that is
    // the earlier responder restored.
    ~InfoWindow() override {
        form_.reset();
        // A window that asked the application to end (an update started) must
        // not end the next test's loops.
        QCoreApplication::removePostedEvents(qApp, QEvent::MetaCall);
        SetShellResponder(previousShell_);
    }

    // Creates the folder, parents included, and returns its path with a trailing slash, which is
    // the form that ScopedEnv is given.
    std::string MakeDir(const std::string& name) {
        QDir().mkpath(QString::fromStdString(dir_.File(name)));
        return dir_.File(name) + "/";
    }
    // With no argument this gives the program folder itself, without a trailing slash. Otherwise
    // it gives "prog/rel". Expected paths in the tests are built the same way, so they compare
    // equal as strings.
    QString Prog(const QString& rel = {}) const {
        return QString::fromStdString(dir_.File("prog")) + (rel.isEmpty() ? "" : "/" + rel);
    }
    // Creates any missing parent folders first, so nested paths such as "chart/Разное/b.xls" work.
    // If the open fails, ASSERT_TRUE leaves this helper early. The calling test goes on, but its
    // failure is already recorded.
    void Put(const QString& rel, const QByteArray& bytes) {
        const QString path = Prog(rel);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(bytes);
    }
    // Each call replaces form_, which destroys any earlier form. This is how the tests that call
    // Make twice, or call it in a loop, start from a fresh form. No resource is ever found,
    // because ReadResource answers nullopt for every name.
    Tmf& Make() {
        TmfEnvironment env;
        env.ProgramFolder = dir_.File("prog") + "/";
        env.ReadResource = [](const std::string&) -> std::optional<std::string> {
            return std::nullopt;
        };
        form_ = std::make_unique<Tmf>(std::move(env));
        return *form_;
    }
    // Only the texts of the message boxes shown, in the order they were shown. Captions and
    // buttons are read from script_.Shown() directly where a test needs them.
    std::vector<QString> Messages() const {
        std::vector<QString> out;
        for (const auto& m : script_.Shown())
            out.push_back(m.text);
        return out;
    }

    TempDir dir_;
    ScopedEnv config_, temp_, runtime_;
    MessageScript script_;
    std::vector<ShellRequest> shell_;
    ShellResponder previousShell_;
    std::unique_ptr<Tmf> form_;
};

// A menu item as the tests compare it. image is the action's "imageIndex" property, and children
// holds the items of a submenu.
struct MenuEntry {
    QString caption;
    int image;
    std::vector<MenuEntry> children;
};

// Walks the menu depth first and mirrors its tree. An action without the "imageIndex" property
// reads as 0. Every -1 expected in the tests must therefore have been set on the action itself.
std::vector<MenuEntry> EntriesOf(QMenu* menu) {
    std::vector<MenuEntry> out;
    for (QAction* a : menu->actions()) {
        MenuEntry e{a->text(), a->property("imageIndex").toInt(), {}};
        if (a->menu())
            e.children = EntriesOf(a->menu());
        out.push_back(e);
    }
    return out;
}

// Compares captions and image indices level by level. SCOPED_TRACE names the expected caption, so
// a failure deep in a submenu shows its path. A size mismatch stops only the current level's
// comparison.
void ExpectEntries(const std::vector<MenuEntry>& got, const std::vector<MenuEntry>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(want[i].caption.toStdString());
        EXPECT_EQ(got[i].caption, want[i].caption);
        EXPECT_EQ(got[i].image, want[i].image);
        ExpectEntries(got[i].children, want[i].children);
    }
}

// ---- The menu -------------------------------------------------------------------

TEST_F(InfoWindow, MenuShowsChartWithImagesInNameOrder) {
    // The chart holds a picture, two documents, a subfolder with one file, and a file with no
    // extension. The expected order below is by name, ignoring case: "a", "re", "Z", then the
    // Cyrillic names.
    Put("chart/a.jpg", PictureBytes("JPG"));
    Put(QStringLiteral("chart/Отчёт.doc"), "doc");
    Put(QStringLiteral("chart/Разное/b.xls"), "xls");
    Put("chart/readme", "text");
    Put("chart/Z.RTF", "rtf");
    Tmf& f = Make();
    EXPECT_TRUE(f.N36->menuAction()->isVisible());
    // Captions drop the last four characters of the file name. That turns "readme" into "re", and
    // "a.jpg" into "a". The folder becomes a submenu with its file inside.
    ExpectEntries(EntriesOf(f.N36), {{"a", 12, {}},
                                     {"re", -1, {}},
                                     {"Z", 13, {}},
                                     {QStringLiteral("Отчёт"), 13, {}},
                                     {QStringLiteral("Разное"), 15, {{"b", 14, {}}}}});
    // The tooltip of each entry is the full path of its file, nested folders included.
    const QList<QAction*> items = f.N36->actions();
    EXPECT_EQ(items[0]->toolTip(), Prog("chart/a.jpg"));
    EXPECT_EQ(items[4]->menu()->actions()[0]->toolTip(), Prog(QStringLiteral("chart/Разное/b.xls")));
}

// The first form sees the empty chart that the fixture made. The second form, made after the
// folder is removed, sees no chart at all. The menu stays hidden in both cases.
TEST_F(InfoWindow, EmptyOrMissingChartHidesTheMenu) {
    {
        Tmf& f = Make();
        EXPECT_FALSE(f.N36->menuAction()->isVisible());
    }
    ASSERT_TRUE(QDir(Prog("chart")).removeRecursively());
    Tmf& f = Make();
    EXPECT_FALSE(f.N36->menuAction()->isVisible());
}

// DownloadInfoTree starts at "/infotree" and does not ask "/infosize" first. The n-th name of the
// index is fetched from "/getminfo" followed by n.
TEST_F(InfoWindow, MissingChartIsMadeAndFilled) {
    ASSERT_TRUE(QDir(Prog("chart")).removeRecursively());
    MiniHttpServer server;
    server.Route("/infotree", Ok(IndexOf({"a.doc", "b.doc"})));
    server.Route("/getminfo0", Ok("a"));
    server.Route("/getminfo1", Ok("b"));
    Tmf& f = Make();
    f.DownloadInfoTree(server.Base());
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(QDir(Prog("chart")).entryList(QDir::Files), (QStringList{"a.doc", "b.doc"}));
    EXPECT_TRUE(f.N36->menuAction()->isVisible());
}

// A plain file stands where the chart folder should be. The error names the first target file, and
// no "/getminfo" request is made. Nothing is fetched once the first file cannot be written.
TEST_F(InfoWindow, ChartThatCannotBeMadeStopsTheFetchingWithTheFileError) {
    ASSERT_TRUE(QDir(Prog("chart")).removeRecursively());
    Put("chart", "a file where the folder should be");
    MiniHttpServer server;
    server.Route("/infotree", Ok(IndexOf({"a.doc", "b.doc"})));
    server.Route("/getminfo0", Ok("a"));
    Tmf& f = Make();
    f.DownloadInfoTree(server.Base());
    EXPECT_EQ(Messages(), (std::vector<QString>{QStringLiteral("Невозможно создать файл ") +
                                                 Prog("chart/a.doc")}));
    EXPECT_EQ(server.PathsSeen(), (std::vector<QByteArray>{"/infotree"}));
    EXPECT_FALSE(f.N36->menuAction()->isVisible());
}

// "loop" points at chart itself. Because it is not offered, building the menu ends instead of
// descending into the link again. The pipe has a picture's extension but is not offered either.
TEST_F(InfoWindow, LinksToFoldersAndPipesAreNotOffered) {
    Put("chart/a.jpg", PictureBytes("JPG"));
    ASSERT_EQ(::symlink(Prog("chart").toLocal8Bit().constData(),
                        Prog("chart/loop").toLocal8Bit().constData()),
              0);
    ASSERT_EQ(::mkfifo(Prog("chart/pipe.jpg").toLocal8Bit().constData(), 0600), 0);
    Tmf& f = Make();
    ExpectEntries(EntriesOf(f.N36), {{"a", 12, {}}});
}

// One clicked file. picture tells whether it should open in the picture window or go to the shell
// as a document.
struct ClickCase {
    const char* file;
    bool picture;
};
void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.file; }

class InfoClicks : public InfoWindow, public ::testing::WithParamInterface<ClickCase> {};

// The only chart item is triggered. The dialog script records the picture window's title and
// picture size and accepts it. Any other dialog is accepted too.
TEST_P(InfoClicks, PicturesOpenInTheWindowOtherFilesThroughTheShell) {
    const ClickCase& c = GetParam();
    const QString name = QString::fromLatin1(c.file);
    // Every case writes real image bytes, even "x.doc" and "readme". The choice between window and
    // shell therefore comes from the name alone: "x.jpeg", for example, holds a JPEG and still
    // goes to the shell.
    Put("chart/" + name, PictureBytes(name.endsWith("bmp", Qt::CaseInsensitive) ? "BMP" : "JPG",
                                      QSize(40, 30)));
    Tmf& f = Make();
    QString title;
    QSize picture;
    script_.Dialog([&](QDialog& d) {
        if (auto* w = dynamic_cast<TInfoForm*>(&d)) {
            title = w->windowTitle();
            picture = w->Image1->size();
        }
        return int(QDialog::Accepted);
    });
    ASSERT_EQ(f.N36->actions().size(), 1);
    f.N36->actions()[0]->trigger();
    if (c.picture) {
        EXPECT_EQ(script_.DialogsRun(), 1);
        // The window title, like the menu caption, drops the last four characters of the name:
        // "x.JPG" gives "x".
        EXPECT_EQ(title, name.left(name.size() - 4));
        EXPECT_EQ(picture, QSize(40, 30));
        EXPECT_TRUE(shell_.empty());
    } else {
        EXPECT_EQ(script_.DialogsRun(), 0);
        ASSERT_EQ(shell_.size(), 1u);
        EXPECT_EQ(shell_[0].kind, ShellRequest::Document);
        EXPECT_EQ(QString::fromStdString(shell_[0].path), Prog("chart/" + name));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InfoClicks,
                         ::testing::Values(ClickCase{"x.JPG", true}, ClickCase{"x.jpg", true},
                                           ClickCase{"x.Bmp", true}, ClickCase{"x.jpeg", false},
                                           ClickCase{"x.doc", false}, ClickCase{"readme", false}),
                         testnames::PrintedName());

// The chart holds a regular file, a subfolder with a file, a link to a file outside, a link to a
// folder outside, a link to nothing, and a pipe.
TEST_F(InfoWindow, DeleteFolderFilesTakesLinksThemselvesAndKeepsSubFolders) {
    Put("chart/old.jpg", "x");
    Put("chart/sub/keep.doc", "y");
    Put("outside.txt", "precious");
    QDir().mkpath(Prog("elsewhere"));
    ASSERT_EQ(::symlink(Prog("outside.txt").toLocal8Bit().constData(),
                        Prog("chart/link.txt").toLocal8Bit().constData()),
              0);
    ASSERT_EQ(::symlink(Prog("elsewhere").toLocal8Bit().constData(),
                        Prog("chart/folder-link").toLocal8Bit().constData()),
              0);
    ASSERT_EQ(::symlink(Prog("nothing-there").toLocal8Bit().constData(),
                        Prog("chart/dangling").toLocal8Bit().constData()),
              0);
    ASSERT_EQ(::mkfifo(Prog("chart/pipe").toLocal8Bit().constData(), 0600), 0);
    // Afterwards only "sub" is left in the chart, hidden and system entries included. All three
    // links are gone as links, while their targets outside the chart are untouched.
    Tmf::DeleteFolderFiles(Prog("chart"));
    EXPECT_FALSE(QFileInfo::exists(Prog("chart/old.jpg")));
    EXPECT_TRUE(QFileInfo::exists(Prog("chart/sub/keep.doc")));
    EXPECT_EQ(QDir(Prog("chart")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                            QDir::NoDotAndDotDot),
              QStringList{"sub"});
    EXPECT_TRUE(QFileInfo(Prog("elsewhere")).isDir());
    QFile outside(Prog("outside.txt"));
    ASSERT_TRUE(outside.open(QIODevice::ReadOnly));
    EXPECT_EQ(outside.readAll(), "precious");
}

// ---- The picture window -----------------------------------------------------------

TEST(InfoFormKeys, AReleaseWithoutItsPressKeepsThePictureOpen) {
    // A bare window with no fixture, showing a BMP picture.
    TInfoForm w;
    w.SetPicture(QPixmap::fromImage(QImage::fromData(PictureBytes("BMP"))));
    w.show();
    // A release of Return with no press before it leaves the window open. A full press and release
    // of Space closes it.
    QTest::keyRelease(&w, Qt::Key_Return);
    EXPECT_TRUE(w.isVisible());
    QTest::keyClick(&w, Qt::Key_Space);
    EXPECT_FALSE(w.isVisible());
}

// A picture larger than the screen opens a window that keeps to the screen's
// free area and scrolls to every part of the picture; a smaller one opens a
// window of the picture's own size.
struct FitCase {
    const char* name;
    double width, height;  // of the screen's free area
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class PictureFit : public InfoWindow, public ::testing::WithParamInterface<FitCase> {};

TEST_P(PictureFit, TheWindowKeepsToTheScreenAndScrollsToTheLowerRightCorner) {
    // The picture is made from the primary screen's free area, so the same four cases hold on any
    // screen size.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize picture(int(area.width() * GetParam().width),
                        int(area.height() * GetParam().height));
    Put("chart/big.jpg", PictureBytes("JPG", picture));
    Tmf& f = Make();
    f.show();
    QRect frame;
    QSize client;
    bool autoSize = true;
    QPoint corner(-1, -1);
    // The picture window is shown and laid out before it is measured. Any other dialog is
    // rejected.
    script_.Dialog([&](QDialog& d) {
        auto* w = dynamic_cast<TInfoForm*>(&d);
        if (!w)
            return int(QDialog::Rejected);
        w->show();
        QCoreApplication::processEvents();
        frame = w->frameGeometry();
        client = w->size();
        autoSize = w->AutoSize();
        // Scrolled to the end both ways, the picture's lower right pixel is
        // the viewport's lower right one.
        QScrollArea* box = w->ScrollBox1;
        // Both scroll bars are moved to their maximum. The viewport's lower right pixel is then
        // mapped into picture coordinates.
        box->horizontalScrollBar()->setValue(box->horizontalScrollBar()->maximum());
        box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
        const QWidget* vp = box->viewport();
        corner = w->Image1->mapFrom(vp, QPoint(vp->width() - 1, vp->height() - 1));
        return int(QDialog::Accepted);
    });
    ASSERT_EQ(f.N36->actions().size(), 1);
    f.N36->actions()[0]->trigger();
    ASSERT_EQ(script_.DialogsRun(), 1);
    // Where it stands is the window manager's; it fits, frame and all.
    EXPECT_LE(frame.width(), area.width());
    EXPECT_LE(frame.height(), area.height());
    // For every case the corner reached must be the picture's last pixel. For example, on a
    // 1000×700 area the "wider" case has a 1600×350 picture, and the corner must be (1599, 349).
    EXPECT_EQ(corner, QPoint(picture.width() - 1, picture.height() - 1));
    // A picture larger in either direction turns AutoSize off. Only a picture that fits gets a
    // window whose client size equals the picture.
    const bool larger = picture.width() > area.width() || picture.height() > area.height();
    EXPECT_EQ(autoSize, !larger);
    if (!larger) {
        EXPECT_EQ(client, picture);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureFit,
                         ::testing::Values(FitCase{"half_the_screen", 0.5, 0.5},
                                           FitCase{"wider", 1.6, 0.5},
                                           FitCase{"higher", 0.5, 1.7},
                                           FitCase{"larger_both_ways", 2.2, 1.9}),
                         testnames::PrintedName());

// ---- Information downloads --------------------------------------------------------

TEST_F(InfoWindow, InformationArrivesIntoChartUnderPlainNamesOnly) {
    MiniHttpServer server;
    // The indices are 0 "a.jpg", 1 "../evil.txt", 2 "C:\x", 3 a Cyrillic document name, 4 "a/b"
    // and 5 the empty name. Names 1, 4 and 5 are refused. Name 2 keeps only its part after the
    // backslash and is stored as "x".
    const QByteArray index =
        IndexOf({"a.jpg", "../evil.txt", "C:\\x", Cp("Отчёт.doc"), "a/b", ""});
    // The size announced is the index's own length. The refused names have routes too, so any
    // request for them would appear in PathsSeen.
    server.Route("/infosize", Ok(SizeBytes(index.size())));
    server.Route("/infotree", Ok(index));
    const QByteArray jpg = PictureBytes("JPG");
    server.Route("/getminfo0", Ok(jpg));
    server.Route("/getminfo1", Ok("evil"));
    server.Route("/getminfo2", Ok("x file"));
    server.Route("/getminfo3", Ok("report"));
    server.Route("/getminfo4", Ok("evil"));
    // A file already in the chart before the update. It is not among the files listed afterwards.
    Put("chart/stale.jpg", "old");
    Tmf& f = Make();
    QLabel status;
    // The status line comes from a callback, so the test can hand in its own label and read the
    // text that was set.
    f.AboutStatusLine = [&status] { return &status; };
    f.CheckInfoUpdate(server.Base(), false);

    // The refused names are told once, after the files that could come.
    EXPECT_EQ(Messages(), (std::vector<QString>{QStringLiteral(
                              "Файлы с недопустимыми именами не загружены: \"../evil.txt\", "
                              "\"a/b\", \"\"")}));
    EXPECT_EQ(status.text(), QStringLiteral("Загрузка информации..."));
    // Only indices 0, 2 and 3 are requested. The refused names are never asked for, and no
    // "/getminfo5" request is made.
    EXPECT_EQ(server.PathsSeen(), (std::vector<QByteArray>{"/infosize", "/infotree", "/getminfo0",
                                                           "/getminfo2", "/getminfo3"}));
    QStringList files = QDir(Prog("chart")).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, (QStringList{"a.jpg", "x", QStringLiteral("Отчёт.doc")}));
    // The parent-path name is written neither into the program folder nor into the test's
    // temporary root.
    EXPECT_FALSE(QFileInfo::exists(Prog("evil.txt")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir_.File("evil.txt"))));
    QFile saved(Prog("chart/a.jpg"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), jpg);
    // The index is stored next to the chart as "informtree.bin", byte for byte the size that was
    // announced.
    EXPECT_EQ(QFileInfo(Prog("informtree.bin")).size(), index.size());
    // "x" has fewer than four characters, so its caption is empty. It has image -1, like the
    // extensionless "readme".
    ExpectEntries(EntriesOf(f.N36), {{"a", 12, {}}, {"", -1, {}}, {QStringLiteral("Отчёт"), 13, {}}});
    EXPECT_TRUE(f.N36->menuAction()->isVisible());
}

// A link in the chart named like an incoming file is replaced by a regular file holding the
// server's bytes. The file the link pointed to keeps its contents.
TEST_F(InfoWindow, ALinkInChartIsReplacedAndItsTargetNeverWritten) {
    Put("outside.txt", "precious");
    ASSERT_EQ(::symlink(Prog("outside.txt").toLocal8Bit().constData(),
                        Prog("chart/link.txt").toLocal8Bit().constData()),
              0);
    MiniHttpServer server;
    const QByteArray index = IndexOf({"link.txt"});
    server.Route("/infosize", Ok(SizeBytes(index.size())));
    server.Route("/infotree", Ok(index));
    server.Route("/getminfo0", Ok("from the server"));
    Tmf& f = Make();
    f.CheckInfoUpdate(server.Base(), false);
    EXPECT_TRUE(Messages().empty());
    const QFileInfo stored(Prog("chart/link.txt"));
    EXPECT_FALSE(stored.isSymLink());
    EXPECT_TRUE(stored.isFile());
    QFile got(Prog("chart/link.txt"));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), "from the server");
    QFile outside(Prog("outside.txt"));
    ASSERT_TRUE(outside.open(QIODevice::ReadOnly));
    EXPECT_EQ(outside.readAll(), "precious");
}

// Dots inside a name do not cut it short. The captions again drop only the last four characters,
// so "Внимание...jpg" shows as "Внимание..".
TEST_F(InfoWindow, NamesWithDotsInsideArriveUnderTheirNames) {
    MiniHttpServer server;
    const QByteArray index = IndexOf({Cp("Итоги..2024.doc"), Cp("Внимание...jpg")});
    server.Route("/infosize", Ok(SizeBytes(index.size())));
    server.Route("/infotree", Ok(index));
    server.Route("/getminfo0", Ok("report"));
    server.Route("/getminfo1", Ok(PictureBytes("JPG")));
    Tmf& f = Make();
    f.CheckInfoUpdate(server.Base(), false);
    EXPECT_TRUE(Messages().empty());
    QStringList files = QDir(Prog("chart")).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files,
              (QStringList{QStringLiteral("Внимание...jpg"), QStringLiteral("Итоги..2024.doc")}));
    ExpectEntries(EntriesOf(f.N36), {{QStringLiteral("Внимание.."), 12, {}},
                                     {QStringLiteral("Итоги..2024"), 13, {}}});
}

TEST_F(InfoWindow, TheDownloadWindowStandsAboveTheModalServerEditor) {
    // The server editor is modal while its update runs: a loading window under
    // it would show, but take no key and no click.
    Tmf& f = Make();
    // An application-modal dialog owned by the form stands in for the server editor. It is the
    // active modal widget before the update starts.
    QDialog editor(&f);
    editor.setWindowModality(Qt::ApplicationModal);
    editor.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &editor);
    MiniHttpServer server;
    bool above = false;
    // The route answers at once, but arms a 50 ms timer. The test relies on the download still
    // running when the timer fires. The timer then records whether the loading window is the
    // active modal widget, and presses Escape in it.
    server.Route("/infosize", [&](const HttpRequestSeen&) {
        QTimer::singleShot(50, [&] {
            above = LoadingForm && LoadingForm->isVisible() &&
                    QApplication::activeModalWidget() == LoadingForm;
            if (LoadingForm)
                QTest::keyClick(LoadingForm, Qt::Key_Escape);
        });
        // The answer announces four bytes. stallAfter is set to 0, which holds the download open
        // until the Escape.
        HttpAnswer silent = Ok("1234");
        silent.announced = 4;
        silent.stallAfter = 0;
        return silent;
    });
    // The forced flag is true, and Escape ends the wait with no message shown.
    f.CheckInfoUpdate(server.Base(), true);
    EXPECT_TRUE(above);
    EXPECT_TRUE(Messages().empty());
    // Afterwards the editor has the keys again.
    EXPECT_EQ(LoadingForm->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), &editor);
}

// server is the size that "/infosize" announces. local is the size of the stored index. answer is
// 1 for Yes, 2 for No, or 0 when no question is expected. fetched tells whether "/infotree" is
// requested and "n.doc" arrives.
struct SizeCase {
    const char* what;
    int32_t server;
    int local;  // bytes of the local index; -1 none
    bool forced;
    int answer;  // 0 no question expected, else the answer given
    bool fetched;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.what; }

class InfoSizes : public InfoWindow, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(InfoSizes, DecideWhetherTheIndexIsFetched) {
    const SizeCase& c = GetParam();
    MiniHttpServer server;
    server.Route("/infosize", Ok(SizeBytes(c.server)));
    // An index of the size announced (its length word and the name), its one
    // name stored as "n.doc".
    const std::string head = "C:\\", tail = "\\n.doc";
    // This pads the one name so that the index has exactly the size announced. For 1000 the
    // padding is 1000 − 4 − (3 + 6) = 987 characters. That gives a 996-byte name plus its 4-byte
    // length word. When the padding is not positive, the plain name "n.doc" is used instead.
    const int padding = c.server - 4 - int(head.size() + tail.size());
    server.Route("/infotree", Ok(IndexOf({padding > 0 ? head + std::string(size_t(padding), 'x') + tail
                                                      : std::string("n.doc")})));
    server.Route("/getminfo0", Ok("new"));
    // The stored index is filler bytes. Only its length is compared with the server's size.
    if (c.local >= 0)
        Put("informtree.bin", QByteArray(c.local, 'i'));
    Tmf& f = Make();
    // A queued answer is given only in the cases that expect the question. Any other case fails if
    // a question appears.
    if (c.answer)
        script_.Answer(c.answer == 1 ? QMessageBox::Yes : QMessageBox::No);
    f.CheckInfoUpdate(server.Base(), c.forced);
    const std::vector<QString> asked = Messages();
    if (c.answer) {
        ASSERT_EQ(asked.size(), 1u);
        // The question comes in a box with the expected caption and the Yes and No buttons.
        EXPECT_EQ(asked[0], QStringLiteral("Информация уже загружена. Обновить информацию еще раз?"));
        EXPECT_EQ(script_.Shown()[0].caption, QStringLiteral("Тестирование"));
        EXPECT_EQ(script_.Shown()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    } else {
        EXPECT_TRUE(asked.empty());
    }
    const auto paths = server.PathsSeen();
    const bool fetched = std::find(paths.begin(), paths.end(), "/infotree") != paths.end();
    EXPECT_EQ(fetched, c.fetched);
    EXPECT_EQ(QFileInfo::exists(Prog("chart/n.doc")), c.fetched);
}

// With equal sizes, only a forced check asks, and only Yes fetches. A different size, or no local
// index, fetches without asking. A server size of 0 fetches nothing and asks nothing, even when
// forced.
INSTANTIATE_TEST_SUITE_P(
    Cases, InfoSizes,
    ::testing::Values(SizeCase{"same size forced No", 1000, 1000, true, 2, false},
                      SizeCase{"same size forced Yes", 1000, 1000, true, 1, true},
                      SizeCase{"same size not forced", 1000, 1000, false, 0, false},
                      SizeCase{"other size", 1000, 999, false, 0, true},
                      SizeCase{"no local index", 1000, -1, false, 0, true},
                      SizeCase{"server size 0 forced", 0, 1000, true, 0, false},
                      SizeCase{"server size 0 no index forced", 0, -1, true, 0, false}),
    testnames::PrintedName());

TEST_F(InfoWindow, SizeAnswerOfAnotherLengthOrAnErrorFetchesNothing) {
    // A five-byte answer, an empty answer and a 404 all end the check after "/infosize", even when
    // forced, and no message is shown. The index route is there only so that a request for it
    // would show up in PathsSeen.
    for (const HttpAnswer& answer : {Ok("12345"), Ok(""), Status(404, "Not Found")}) {
        MiniHttpServer server;
        server.Route("/infosize", answer);
        server.Route("/infotree", Ok(IndexOf({"n.doc"})));
        Tmf& f = Make();
        f.CheckInfoUpdate(server.Base(), true);
        EXPECT_EQ(server.PathsSeen(), (std::vector<QByteArray>{"/infosize"}));
        EXPECT_TRUE(Messages().empty());
    }
}

// The base address that the server editor gives may carry a user name and
// password: one that forms no address, or one whose size the server does not
// serve. Whatever the password holds, neither the log nor a message shows it.
struct BasePasswordCase {
    const char* name;
    const char* password;
};
void PrintTo(const BasePasswordCase& c, std::ostream* os) { *os << c.name; }

class InfoBasePassword : public InfoWindow,
                         public ::testing::WithParamInterface<BasePasswordCase> {};

// The password is placed into the base address that is checked.
TEST_P(InfoBasePassword, IsNeitherLoggedNorShown) {
    const QString password = QString::fromUtf8(GetParam().password);
    MiniHttpServer server;
    const LogCapture log;
    Tmf& f = Make();
    // No route is set. The size request therefore fails in the "size_not_served" case, while
    // "pa/ss" keeps the text from forming an address at all.
    f.CheckInfoUpdate(QStringLiteral("http://user:%1@127.0.0.1:%2").arg(password).arg(server.Port()),
                      false);
    const QStringList lines = log.Lines("quorvel.veskor");
    // The log category must hold at least one line, so the loop below checks something real.
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(password)) << line.toStdString();
    for (const QString& message : Messages())
        EXPECT_FALSE(message.contains(password)) << message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, InfoBasePassword,
                         ::testing::Values(BasePasswordCase{"no_address", "pa/ss"},
                                           BasePasswordCase{"size_not_served", "pa:ss"}),
                         testnames::PrintedName());

// Index 1 has no route, so its request fails. The message reports that status, and index 2 is
// never requested even though its route exists.
TEST_F(InfoWindow, AFileErrorEndsTheFetchingAndTheMenuShowsWhatArrived) {
    MiniHttpServer server;
    server.Route("/infotree", Ok(IndexOf({"a.doc", "b.doc", "c.doc"})));
    server.Route("/getminfo0", Ok("a"));
    server.Route("/getminfo2", Ok("c"));
    Tmf& f = Make();
    f.DownloadInfoTree(server.Base());
    EXPECT_EQ(Messages(), (std::vector<QString>{QStringLiteral("Ошибка передачи данных : 404 Not Found")}));
    EXPECT_EQ(server.PathsSeen(), (std::vector<QByteArray>{"/infotree", "/getminfo0", "/getminfo1"}));
    // The menu is built from the one file that arrived. "b.doc" leaves nothing behind in the
    // chart.
    ExpectEntries(EntriesOf(f.N36), {{"a", 13, {}}});
    EXPECT_FALSE(QFileInfo::exists(Prog("chart/b.doc")));
}

// The index request itself fails. The stored "informtree.bin" is removed, and the menu stays
// hidden although "old.doc" was put in the chart beforehand.
TEST_F(InfoWindow, IndexErrorIsShownAndTheOldIndexIsNotUsed) {
    MiniHttpServer server;
    server.Route("/infotree", Status(500, "Internal Server Error"));
    Put("informtree.bin", IndexOf({"old.doc"}));
    Put("chart/old.doc", "old");
    Tmf& f = Make();
    f.DownloadInfoTree(server.Base());
    EXPECT_EQ(Messages(), (std::vector<QString>{
                              QStringLiteral("Ошибка передачи данных : 500 Internal Server Error")}));
    EXPECT_EQ(server.PathsSeen(), (std::vector<QByteArray>{"/infotree"}));
    EXPECT_FALSE(QFileInfo::exists(Prog("informtree.bin")));
    EXPECT_FALSE(f.N36->menuAction()->isVisible());
}

TEST_F(InfoWindow, AnIndexShortOfItsAnnouncedSizeLeavesTheOldInformation) {
    // "/infosize" announces 66 bytes; "/infotree" sends 33 and closes.
    const QByteArray oldIndex = IndexOf({"old.doc"});
    Put("informtree.bin", oldIndex);
    Put("chart/old.doc", "old");
    MiniHttpServer server;
    server.Route("/infosize", Ok(SizeBytes(66)));
    // The complete index would be 50 bytes, as asserted below. Only its first 33 bytes are sent,
    // and these stop partway through the names.
    const QByteArray whole = IndexOf({"first-file.doc", "second-file.doc", "third.doc"});
    ASSERT_EQ(whole.size(), 50);
    HttpAnswer cut = Ok(whole.left(33));
    // announced is set to -2 for this cut answer.
    cut.announced = -2;
    server.Route("/infotree", cut);
    server.Route("/getminfo0", Ok("a"));
    Tmf& f = Make();
    // The menu is built from the old chart before the update, so the last checks can show that it
    // still lists "old".
    f.BuildInfoMenu();
    f.CheckInfoUpdate(server.Base(), false);
    // The message counts against the 66 that "/infosize" announced, not the 50 of the complete
    // index. No file is requested.
    EXPECT_EQ(Messages(), (std::vector<QString>{QStringLiteral(
                              "Сервер передал меньше данных, чем объявил: 33 байт из 66. "
                              "Загрузка прервана.")}));
    EXPECT_EQ(server.PathsSeen(), (std::vector<QByteArray>{"/infosize", "/infotree"}));
    QFile index(Prog("informtree.bin"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_EQ(index.readAll(), oldIndex);
    EXPECT_EQ(QDir(Prog("chart")).entryList(QDir::Files), QStringList{"old.doc"});
    ExpectEntries(EntriesOf(f.N36), {{"old", 13, {}}});
    EXPECT_TRUE(f.N36->menuAction()->isVisible());
}

// The chart itself is a link to "elsewhere". The update stops with a message that names the chart
// path, writes nothing through the link and stores no index.
TEST_F(InfoWindow, AChartThatIsALinkIsNeitherEmptiedNorWrittenThrough) {
    Put("elsewhere/precious.txt", "precious");
    ASSERT_TRUE(QDir(Prog("chart")).removeRecursively());
    ASSERT_EQ(::symlink(Prog("elsewhere").toLocal8Bit().constData(),
                        Prog("chart").toLocal8Bit().constData()),
              0);
    MiniHttpServer server;
    const QByteArray index = IndexOf({"new.doc"});
    server.Route("/infosize", Ok(SizeBytes(index.size())));
    server.Route("/infotree", Ok(index));
    server.Route("/getminfo0", Ok("new"));
    Tmf& f = Make();
    f.CheckInfoUpdate(server.Base(), false);
    EXPECT_EQ(Messages(), (std::vector<QString>{
                              QStringLiteral("Информация не загружена: папка ") + Prog("chart") +
                              QStringLiteral(" является символической ссылкой. Замените её "
                                             "обычной папкой.")}));
    EXPECT_EQ(QDir(Prog("elsewhere")).entryList(QDir::Files), QStringList{"precious.txt"});
    EXPECT_TRUE(QFileInfo(Prog("chart")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(Prog("informtree.bin")));

    // Deleting the files of such a folder leaves its target alone as well.
    f.DeleteFolderFiles(Prog("chart"));
    EXPECT_EQ(QDir(Prog("elsewhere")).entryList(QDir::Files), QStringList{"precious.txt"});
}

TEST_F(InfoWindow, DamagedIndexFetchesNothing) {
    MiniHttpServer server;
    // After the valid "a.doc" entry comes a length word of 5000 with only five bytes behind it.
    // The index is rejected before anything is fetched, so "/getminfo0" is never requested, even
    // though its first entry is whole.
    server.Route("/infotree", Ok(IndexOf({"a.doc"}) + SizeBytes(5000) + "b.doc"));
    server.Route("/getminfo0", Ok("a"));
    Tmf& f = Make();
    f.DownloadInfoTree(server.Base());
    EXPECT_EQ(Messages(), (std::vector<QString>{
                              QStringLiteral("Список информационных файлов сервера повреждён.")}));
    EXPECT_EQ(server.PathsSeen(), (std::vector<QByteArray>{"/infotree"}));
}

// ---- Module updates ---------------------------------------------------------------

struct Signer {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    // sodium_init returns 0, or 1 when libsodium is already initialised. Both pass this check.
    Signer() {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(pk, sk);
    }
    // The public key as lowercase hex, in the form the UpdateKey setting is given.
    std::string Hex() const {
        return QByteArray(reinterpret_cast<const char*>(pk), sizeof pk).toHex().toStdString();
    }
    // A detached signature of crypto_sign_BYTES bytes over the whole update, made with this
    // signer's secret key.
    QByteArray Sign(const QByteArray& data) const {
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(data.constData()),
                             static_cast<unsigned long long>(data.size()), sk);
        return sig;
    }
};

enum class SigKind { Good, Bad, Missing };

// sig selects a correct signature, one by another key, or none at all. key tells whether the
// checking key is set. message is the only message expected when the update is refused.
struct UpdateCase {
    const char* what;
    SigKind sig;
    bool key;
    const char* message;  // nullptr: started
};
void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.what; }

class Updates : public InfoWindow, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(Updates, OnlyASignedUpdateIsSavedAndStarted) {
    const UpdateCase& c = GetParam();
    // maker's public key is the one set as UpdateKey. A signature by stranger is valid in form but
    // made with the wrong key.
    const Signer maker, stranger;
    const QByteArray update("#!/bin/sh\necho updated\n");
    MiniHttpServer server;
    server.Route("/updatesize", Ok(SizeBytes(update.size())));
    server.Route("/update", Ok(update));
    if (c.sig == SigKind::Good)
        server.Route("/update.sig", Ok(maker.Sign(update)));
    else if (c.sig == SigKind::Bad)
        server.Route("/update.sig", Ok(stranger.Sign(update)));
    using namespace veskor_settings;
    // The update names are set for this test only. Which names are set decides which routes and
    // files are used below.
    ASSERT_TRUE(UpdateSizePath.Set("/updatesize"));
    ASSERT_TRUE(UpdateSizeFile.Set("updsize.bin"));
    ASSERT_TRUE(UpdateFile.Set("update.sh"));
    ASSERT_TRUE(UpdatePath.Set("/update"));
    if (c.key) {
        ASSERT_TRUE(UpdateKey.Set(maker.Hex()));
    }
    Tmf& f = Make();
    QLabel status;
    f.AboutStatusLine = [&status] { return &status; };
    // The status line is set in every case, refused ones included.
    f.CheckModuleUpdate(server.Base(), false);
    EXPECT_EQ(status.text(), QStringLiteral("Загрузка обновления..."));
    const QString saved = Prog("update.sh");
    // A started update is saved as "update.sh" in the program folder. It is handed to the shell as
    // a program, and the form asks to end the application. The fixture's destructor drops that
    // pending request.
    if (!c.message) {
        EXPECT_TRUE(Messages().empty());
        ASSERT_EQ(shell_.size(), 1u);
        EXPECT_EQ(shell_[0].kind, ShellRequest::Program);
        EXPECT_EQ(QString::fromStdString(shell_[0].path), saved);
        QFile file(saved);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), update);
        EXPECT_TRUE(f.TerminateRequested());
    } else {
        EXPECT_EQ(Messages(), (std::vector<QString>{QString::fromUtf8(c.message)}));
        EXPECT_TRUE(shell_.empty());
        // A refused update leaves no file behind and does not ask the application to end.
        EXPECT_FALSE(QFileInfo::exists(saved));
        EXPECT_FALSE(f.TerminateRequested());
    }
    if (!c.key) {
        // Nothing that could not be checked is fetched.
        EXPECT_EQ(server.PathsSeen(), (std::vector<QByteArray>{"/updatesize"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Updates,
    ::testing::Values(
        UpdateCase{"good signature", SigKind::Good, true, nullptr},
        UpdateCase{"signed by another key", SigKind::Bad, true,
                   "Обновление не установлено: подпись обновления неверна."},
        UpdateCase{"no signature", SigKind::Missing, true,
                   "Обновление не установлено: подпись обновления не получена с сервера."},
        UpdateCase{"no key", SigKind::Good, false,
                   "Обновление не установлено: не задан ключ проверки подписи обновления."}),
    testnames::PrintedName());

// None of the update settings is set in this test. Even a forced check then makes no request at
// all, not even for the size.
TEST_F(InfoWindow, NoUpdateNamesFetchNothing) {
    MiniHttpServer server;
    server.Route("/updatesize", Ok(SizeBytes(10)));
    Tmf& f = Make();
    f.CheckModuleUpdate(server.Base(), true);
    EXPECT_TRUE(server.Seen().empty());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(InfoWindow, UpdateOfTheSameSizeForcedAsksAndNoFetchesNothing) {
    MiniHttpServer server;
    server.Route("/updatesize", Ok(SizeBytes(7)));
    using namespace veskor_settings;
    ASSERT_TRUE(UpdateSizePath.Set("/updatesize"));
    ASSERT_TRUE(UpdateSizeFile.Set("updsize.bin"));
    ASSERT_TRUE(UpdateFile.Set("update.sh"));
    ASSERT_TRUE(UpdatePath.Set("/update"));
    // The local update is seven bytes, the same size the server announces. That makes the forced
    // check ask its question.
    Put("update.sh", "1234567");
    Tmf& f = Make();
    // With the answer No, the check stops after the size request.
    script_.Answer(QMessageBox::No);
    f.CheckModuleUpdate(server.Base(), true);
    EXPECT_EQ(Messages(), (std::vector<QString>{QStringLiteral(
                              "Обновление уже загружено. Обновить модуль тестирование повторно?")}));
    EXPECT_EQ(server.PathsSeen(), (std::vector<QByteArray>{"/updatesize"}));
}

// ---- Icons of other files -----------------------------------------------------------

TEST(IconForFileTheme, TakesTheTypeIconThenTheGenericOneThenAPlainFile) {
    // A minimal icon theme in a temporary folder. It has one fixed 16-pixel folder holding the
    // plain-text icon and the generic text icon.
    TempDir themes;
    const QString root = QString::fromStdString(themes.Path());
    QDir().mkpath(root + "/testicons/16x16/mimetypes");
    {
        QFile index(root + "/testicons/index.theme");
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=testicons\nDirectories=16x16/mimetypes\n\n"
                    "[16x16/mimetypes]\nSize=16\nType=Fixed\n");
    }
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(root + "/testicons/16x16/mimetypes/text-plain.png"));
    ASSERT_TRUE(img.save(root + "/testicons/16x16/mimetypes/text-x-generic.png"));
    // The global theme settings are saved here and restored at the end, so later tests see the
    // theme they had before.
    const QStringList oldPaths = QIcon::themeSearchPaths();
    const QString oldTheme = QIcon::themeName();
    const QString oldFallback = QIcon::fallbackThemeName();
    QIcon::setThemeSearchPaths({root});
    QIcon::setThemeName("testicons");
    QIcon::setFallbackThemeName("testicons");

    // The name of the icon returned is the theme icon that was found.
    EXPECT_EQ(IconForFile("notes.txt").name(), "text-plain");
    // A C++ source has its own type icon, missing here: the text icon's generic one.
    EXPECT_EQ(IconForFile("prog.cpp").name(), "text-x-generic");
    // No icon for the type nor its generic one: still a plain file's icon,
    // whatever the theme calls it.
    const QIcon none = IconForFile("data.unknownextension");
    // The unknown type still yields an icon that can be drawn at 16 pixels.
    EXPECT_FALSE(none.isNull());
    EXPECT_FALSE(none.pixmap(16, 16).isNull());

    QIcon::setThemeSearchPaths(oldPaths);
    QIcon::setThemeName(oldTheme);
    QIcon::setFallbackThemeName(oldFallback);
}

}  // namespace
