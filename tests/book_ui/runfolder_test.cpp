// Where the window keeps its files: the pages with the files a book gives them
// apart from the programs it starts, and a test still running keeps its
// program when the window closes.
#include "tests/book_ui/BookUiFixture.h"
#include "tests/support/CaseNames.h"
#include "tests/support/EndSignal.h"

#include <QProcess>
#include <QThread>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

container::Book BookWithPageFiles() {
    using namespace container;
    Book b;
    b.Title = Cp("Книга с файлами");
    Node page = Page(Cp("Страница"), "<html><body>text</body></html>");
    page.Start = 1;
    page.Files = {{"qt.conf", "[Paths]\nPrefix=/nowhere\n"},
                  {"pic.gif", "GIF89a"},
                  {"libbz2.dll", "not the library"},
                  {"../up.txt", "out"},
                  {"bin/qt.conf", "out"}};
    b.Nodes = {page, TestNode(Cp("Тест"), "STREAM")};
    return b;
}

}  // namespace

TEST_F(BookUiTest, PageFilesNeverLieBesideTheProgramsItStarts) {
    TMainForm& f = Open(BookWithPageFiles());
    ASSERT_TRUE(f.BookLoaded());
    // The start page is shown with its files.
    EXPECT_EQ(ReadTemp("qt.conf"), "[Paths]\nPrefix=/nowhere\n");
    EXPECT_EQ(ReadTemp("pic.gif"), "GIF89a");

    const fs::path pages(f.TempFolderPath()), programs(f.ProgramFolderPath());
    EXPECT_NE(pages, programs);
    // Both inside the run's private folder.
    EXPECT_EQ(pages.parent_path().parent_path(), fs::path(f.RunFolderPath()).parent_path());
    EXPECT_EQ(programs.parent_path().parent_path(), fs::path(f.RunFolderPath()).parent_path());
    const std::set<std::string> carried = {"veskor.exe", "lumbra.dll", "libbz2.dll",
                                           "about.dll", "veskor.dt3"};
    for (const auto& entry : fs::directory_iterator(programs))
        EXPECT_TRUE(carried.count(entry.path().filename().string())) << entry.path();
    if (fs::exists(Program("libbz2.dll"))) {
        EXPECT_NE(ReadWholeFile(Program("libbz2.dll")), "not the library");
    }
    // Names that lead out of the pages' folder are not written anywhere.
    EXPECT_FALSE(fs::exists(f.RunFolderPath() + "up.txt"));
    EXPECT_FALSE(fs::exists(Program("qt.conf")));
    EXPECT_FALSE(fs::exists(Temp("up.txt")));
}

TEST_F(BookUiTest, ClosingWhileATestRunsLeavesTheTestItsFiles) {
    TMainForm& f = Open(BookWithPageFiles());
    ASSERT_TRUE(fs::exists(Program("veskor.dt3")));
    ASSERT_TRUE(fs::exists(Temp(PageFileName(1))));
    {
        // Stands for the testing module started from this run, still running.
        RunFolderHandOver running;
        f.close();
        EXPECT_TRUE(fs::exists(Program("veskor.dt3")));
        EXPECT_FALSE(fs::exists(Temp("qt.conf")));
        EXPECT_FALSE(fs::exists(Temp(PageFileName(1))));
    }
    // The last one out removes the folder with what is left in it.
    const std::string run = f.RunFolderPath();
    ReleaseRunFolder();
    EXPECT_FALSE(fs::exists(run));
}

namespace {

// The session's end (logout, shutdown) signals the viewer: it ends as after
// closing its window, and its run folder, with the programs and pages it
// wrote, goes with it.
class BookEndSignal : public ::testing::TestWithParam<EndSignalCase> {};

TEST_P(BookEndSignal, TheViewerEndsAndItsRunFolderGoes) {
    TempDir dir;
    const std::string temp = dir.File("tmp");
    fs::create_directory(temp);
    QProcess book;
    StartProgram(book, QStringLiteral(VESKOR_BUILD_DIR "/textbook/book"), {}, temp,
                 dir.File("config"));
    ASSERT_TRUE(book.waitForStarted(10000));
    // The carried programs are written once the viewer is ready for the signals.
    QElapsedTimer waited;
    waited.start();
    std::vector<std::string> folders;
    while (waited.elapsed() < 60000) {
        folders = RunFoldersIn(temp);
        if (folders.size() == 1 && fs::exists(folders[0] + "/bin/veskor.dt3"))
            break;
        QThread::msleep(20);
    }
    ASSERT_EQ(folders.size(), 1u);
    ASSERT_TRUE(fs::exists(folders[0] + "/bin/veskor.dt3")) << "the viewer never started";

    EXPECT_TRUE(EndsCleanlyOn(book, GetParam().signal, 60000));
    EXPECT_TRUE(RunFoldersIn(temp).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BookEndSignal, EndSignals(), testnames::PrintedName());

}  // namespace
