// The textbook builder: what a built program carries, the temp files of two
// builds in one run, a build without the template, and a built program that
// starts on its first page.
#include "common/ResBundle.h"
#include "common/comtypes.h"
#include "platform/Messages.h"
#include "platform/Shell.h"
#include "platform/TempFiles.h"
#include "testing/ui/BookSav.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// Root of the build tree, fixed at compile time. BuiltFile joins a relative path onto it with one
// slash, so "testing/book.dll" becomes kBuild + "/testing/book.dll". Every input the fixtures copy
// into a program folder is taken from there.
const std::string kBuild = VESKOR_BUILD_DIR;

std::string BuiltFile(const std::string& relative) { return kBuild + "/" + relative; }

// A program folder holding the files the builder reads, as installed.
struct ProgramFolderFixture {
    // Declared before folder on purpose: members initialise in declaration order, so dir already
    // exists when folder reads its path.
    TempDir dir;
    // Ends in a slash because the builder and the tests append file names straight onto it, as in
    // prog.folder + kBookTemplateFile.
    std::string folder = dir.Path() + "/";

    void Put(const std::string& name, const std::string& from) {
        // overwrite_existing lets Put replace a name already in the folder; without it copy_file
        // throws when the file exists.
        fs::copy_file(from, folder + name, fs::copy_options::overwrite_existing);
    }
    // Fills the folder with all three files the builder reads. Tests that need one of them absent
    // either Put the others one by one or take it away afterwards.
    void PutAll() {
        Put(kBookTemplateFile, BuiltFile("testing/book.dll"));
        Put(kReportLibraryCopyFile, BuiltFile("report/liblumbra.so"));
        Put(kTestingModuleCopyFile, BuiltFile("testing/veskor"));
    }
};

// A whole program folder, and a work folder with the package to build from.
struct BuildFolders {
    ProgramFolderFixture prog;
    // Must stay above package and target, which call work.File while they are being initialised.
    TempDir work;
    std::string package = work.File("package.qbx");
    std::string target = work.File("book.exe");
    BuildFolders() {
        prog.PutAll();
        // Known bytes, so each test can compare the built BOOK resource against this exact text.
        WriteWholeFile(package, "the textbook package bytes");
    }
};

// Collects only the names of RCDATA entries. A set makes the comparison ignore order and
// duplicates.
std::set<std::string> RcdataNames(const std::string& program) {
    ResourceFile file(program);
    std::set<std::string> names;
    for (const ResourceEntry& e : file.Entries())
        if (e.type == RT_RCDATA_TYPE)
            names.insert(e.name);
    return names;
}

struct BuildCase {
    const char* name;
    bool withTesting;
    // RCDATA names the built program should carry beyond the template's own.
    std::set<std::string> added;
};
// Prints only the case name, so a failure names the case and not its fields.
void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

class BuildBookExeTest : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildBookExeTest, TargetCarriesTheTemplateAndTheAddedResources) {
    BuildFolders f;
    const ProgramFolderFixture& prog = f.prog;
    const std::string& package = f.package;
    const std::string& target = f.target;
    // Stale bytes in the target show whether the builder replaces the file or only adds to it.
    WriteWholeFile(target, "old contents that must go");

    BuildBookExe(target, package, GetParam().withTesting, prog.folder);

    // Expected set: the template's own RCDATA names plus the case's added ones.
    std::set<std::string> expected = RcdataNames(prog.folder + kBookTemplateFile);
    // If the template already carried BOOK or VESKOR, inserting them into the expected set would
    // hide a build that never added them.
    ASSERT_FALSE(expected.count("BOOK"));
    ASSERT_FALSE(expected.count("VESKOR"));
    expected.insert(GetParam().added.begin(), GetParam().added.end());
    EXPECT_EQ(RcdataNames(target), expected);

    ResourceFile built(target);
    EXPECT_EQ(built.Read(RT_RCDATA_TYPE, "BOOK"), "the textbook package bytes");
    if (GetParam().withTesting) {
        EXPECT_EQ(built.Read(RT_RCDATA_TYPE, "LUMBRA"),
                  ReadWholeFile(prog.folder + kReportLibraryCopyFile));
        EXPECT_EQ(built.Read(RT_RCDATA_TYPE, "VESKOR"),
                  ReadWholeFile(prog.folder + kTestingModuleCopyFile));
    }
    // The template's program bytes come first, unchanged.
    const std::string templ = ReadWholeFile(prog.folder + kBookTemplateFile);
    // programSize is the length of the template's program part, read from its resource directory.
    // The target must begin with exactly those bytes.
    const uint64_t programSize = ResourceFile(prog.folder + kBookTemplateFile).Directory().programSize;
    EXPECT_EQ(ReadWholeFile(target).substr(0, programSize), templ.substr(0, programSize));
    // The built program must be executable by its owner, or it cannot be started.
    EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_exec, fs::perms::none);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildBookExeTest,
    ::testing::Values(BuildCase{"book_only", false, {"BOOK"}},
                      BuildCase{"with_testing", true, {"BOOK", "LUMBRA", "VESKOR"}}),
    testnames::PrintedName());

// Without the template, the builder truncates the target to zero bytes instead of leaving old
// contents. Starting that empty file fails, and no message box is shown.
TEST(BuildBookExe, WithoutTheTemplateTheTargetStaysEmptyAndStartsNothing) {
    ProgramFolderFixture prog;
    prog.Put(kReportLibraryCopyFile, BuiltFile("report/liblumbra.so"));
    prog.Put(kTestingModuleCopyFile, BuiltFile("testing/veskor"));
    TempDir work;
    const std::string package = work.File("package.qbx");
    const std::string target = work.File("book.exe");
    WriteWholeFile(package, "package");
    WriteWholeFile(target, "old contents");

    // Created before the build so that any box the build shows is recorded.
    MessageScript boxes;
    BuildBookExe(target, package, true, prog.folder);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);
    EXPECT_FALSE(StartProgram(target));
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST(BuildBookExe, AFailedWriteLeavesNoHalfProgramAndSaysSoOnce) {
    BuildFolders f;
    MessageScript boxes;
    {
        // The template alone fits on the disk; with what it is to carry it does not.
        ScopedFileSizeLimit full(fs::file_size(f.prog.folder + kBookTemplateFile) + 4);
        BuildBookExe(f.target, f.package, true, f.prog.folder);
    }
    // Checked after the limit's scope has ended, so the checks themselves are not limited. The
    // builder must show exactly one error box.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, QString::fromUtf8("Ошибка при создании исполняемого файла."));
    EXPECT_EQ(fs::file_size(f.target), 0u);
    // Only the package and the target may remain in the work folder. A temp file left behind by
    // the failed build would fail here.
    for (const auto& e : fs::directory_iterator(f.work.Path()))
        EXPECT_TRUE(e.path() == f.package || e.path() == f.target) << e.path();
}

TEST(BuildBookExe, AnUnreadablePackageStillGivesTheTestingResources) {
    ProgramFolderFixture prog;
    prog.PutAll();
    TempDir work;
    const std::string target = work.File("book.exe");

    // The package path does not exist. The build still goes on and adds the testing resources,
    // leaving out only BOOK.
    BuildBookExe(target, work.File("no-such-package.qbx"), true, prog.folder);

    const std::set<std::string> names = RcdataNames(target);
    EXPECT_FALSE(names.count("BOOK"));
    EXPECT_TRUE(names.count("LUMBRA"));
    EXPECT_TRUE(names.count("VESKOR"));
}

// A program folder whose testing module (or report library) cannot be read:
// gone, a folder in its place, or a file of no bytes. Only a textbook that is
// to run its tests needs them.
enum class InItsPlace { Nothing, Folder, EmptyFile };
// refused: the builder returns false and shows the refusal. file defaults to the testing module;
// one case overrides it with the report library.
struct NoModuleCase {
    const char* name;
    InItsPlace inItsPlace;
    bool withTesting;
    bool refused;
    const char* file = kTestingModuleCopyFile;
};
void PrintTo(const NoModuleCase& c, std::ostream* os) { *os << c.name; }

class WithoutTheTestingModule : public ::testing::TestWithParam<NoModuleCase> {
protected:
    // Takes the module out of the folder as the case says; its full name.
    std::string TakeTheModuleAway(const ProgramFolderFixture& prog) {
        const std::string module = prog.folder + GetParam().file;
        // The copied file is removed first, so the Folder and EmptyFile cases replace it. With the
        // path form, fs::remove returns false for a missing file rather than throwing.
        fs::remove(module);
        if (GetParam().inItsPlace == InItsPlace::Folder)
            fs::create_directory(module);
        if (GetParam().inItsPlace == InItsPlace::EmptyFile)
            WriteWholeFile(module, "");
        return module;
    }
    // The expected refusal text, with the full path of the unreadable file put in place of %1.
    static QString Refusal(const std::string& module) {
        return QString::fromUtf8("Невозможно прочитать файл %1: без него тесты учебника не "
                                 "запускаются. Учебник не создан.")
            .arg(QString::fromStdString(module));
    }
};

TEST_P(WithoutTheTestingModule, TheBuilderSaysSoAndBuildsNothing) {
    const NoModuleCase& c = GetParam();
    BuildFolders f;
    const std::string module = TakeTheModuleAway(f.prog);
    WriteWholeFile(f.target, "old contents");

    MessageScript boxes;
    // BuildBookExe returns false exactly when the case expects a refusal.
    EXPECT_EQ(BuildBookExe(f.target, f.package, c.withTesting, f.prog.folder), !c.refused);

    if (c.refused) {
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].caption, QString::fromUtf8("Тестирование"));
        EXPECT_EQ(boxes.Shown()[0].text, Refusal(module));
        // Unlike a missing template, a refusal leaves the target's old bytes untouched.
        EXPECT_EQ(ReadWholeFile(f.target), "old contents");
    } else {
        // With withTesting false, the missing module does not matter: no box is shown and the book
        // is built.
        EXPECT_TRUE(boxes.Shown().empty());
        EXPECT_EQ(ResourceFile(f.target).Read(RT_RCDATA_TYPE, "BOOK"), "the textbook package bytes");
    }
}

// A downloaded textbook is always built to run its tests.
class DownloadedWithoutTheTestingModule : public WithoutTheTestingModule {};

TEST_P(DownloadedWithoutTheTestingModule, IsNotStarted) {
    ProgramFolderFixture prog;
    prog.PutAll();
    const std::string module = TakeTheModuleAway(prog);
    std::vector<ShellRequest> started;
    // Replaces program starts with a recorder that claims success. SetShellResponder returns the
    // previous responder, which is put back after opening so later tests are unaffected.
    const ShellResponder previous = SetShellResponder([&](const ShellRequest& r) {
        started.push_back(r);
        return true;
    });
    MessageScript boxes;
    QStringList tempFiles;
    // Opens a package whose bytes are "a book" through the download path. That path always builds
    // with testing, so the missing module must stop it before anything starts.
    const std::string program = OpenTextbookPackage("a book", prog.folder, tempFiles);
    SetShellResponder(previous);

    EXPECT_TRUE(started.empty());
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, Refusal(module));
    // Its temp files still go when the module closes.
    ASSERT_EQ(tempFiles.size(), 2);
    EXPECT_EQ(tempFiles[1].toStdString(), program);
    for (const QString& f : tempFiles)
        QFile::remove(f);
}

// These four cases are refused in both suites. The book-only case exists only in the builder
// suite, because a download always builds with testing.
const NoModuleCase kMissing{"missing", InItsPlace::Nothing, true, true};
const NoModuleCase kFolder{"a_folder_in_its_place", InItsPlace::Folder, true, true};
const NoModuleCase kEmpty{"an_empty_file", InItsPlace::EmptyFile, true, true};
const NoModuleCase kReportMissing{"report_library_missing", InItsPlace::Nothing, true, true,
                                  kReportLibraryCopyFile};

INSTANTIATE_TEST_SUITE_P(
    Cases, WithoutTheTestingModule,
    ::testing::Values(kMissing, kFolder, kEmpty, kReportMissing,
                      NoModuleCase{"missing_book_only", InItsPlace::Nothing, false, false}),
    testnames::PrintedName());
INSTANTIATE_TEST_SUITE_P(Cases, DownloadedWithoutTheTestingModule,
                         ::testing::Values(kMissing, kFolder, kEmpty, kReportMissing),
                         testnames::PrintedName());

// Opening two packages in one run must give four distinct temp files, listed as package then
// program for each book. All four sit in the folder TempPath() points into.
TEST(OpenTextbookPackage, TwoTextbooksGetTheirOwnFilesAllOnTheList) {
    ProgramFolderFixture prog;
    prog.PutAll();
    std::vector<ShellRequest> started;
    const ShellResponder previous = SetShellResponder([&](const ShellRequest& r) {
        started.push_back(r);
        return true;
    });
    QStringList tempFiles;
    // Each call appends its own two entries to the same list rather than replacing it.
    const std::string first = OpenTextbookPackage("first book", prog.folder, tempFiles);
    const std::string second = OpenTextbookPackage("second book", prog.folder, tempFiles);
    SetShellResponder(previous);

    ASSERT_EQ(tempFiles.size(), 4);
    const std::set<QString> distinct(tempFiles.begin(), tempFiles.end());
    EXPECT_EQ(distinct.size(), 4u);
    // Package, then program, for each textbook.
    EXPECT_TRUE(tempFiles[0].endsWith(".qbx"));
    EXPECT_EQ(tempFiles[1].toStdString(), first);
    EXPECT_TRUE(tempFiles[2].endsWith(".qbx"));
    EXPECT_EQ(tempFiles[3].toStdString(), second);
    for (const QString& f : tempFiles)
        EXPECT_EQ(fs::path(f.toStdString()).parent_path(), fs::path(TempPath()).parent_path());
    EXPECT_EQ(ResourceFile(first).Read(RT_RCDATA_TYPE, "BOOK"), "first book");
    EXPECT_EQ(ResourceFile(second).Read(RT_RCDATA_TYPE, "BOOK"), "second book");

    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].path, first);
    EXPECT_EQ(started[1].path, second);
    // The program is started with no arguments and with TempPath() as its working directory.
    EXPECT_TRUE(started[0].args.empty());
    EXPECT_EQ(started[0].workDir, TempPath());
    for (const QString& f : tempFiles)
        QFile::remove(f);
}

// Whether a page of a run folder under tmp (a viewer started with that
// TMPDIR) holds needle.
bool RunPageHolds(const std::string& tmp, const std::string& needle) {
    // The error_code overloads turn a missing tmp or pages folder into an empty loop instead of an
    // exception. The caller polls, so a folder not yet made is simply looked at again.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(tmp, ec)) {
        // rfind from position 0 only matches at the start, so this keeps entries whose names begin
        // with "quorvel-".
        if (entry.path().filename().string().rfind("quorvel-", 0) != 0)
            continue;
        std::error_code noPages;  // not made yet: looked at again on the next round
        for (const auto& file : fs::directory_iterator(entry.path() / "pages", noPages)) {
            const std::string page = file.path().string();
            // Only .htm files under a run folder's pages are searched.
            if (!page.ends_with(".htm"))
                continue;
            try {
                if (ReadWholeFile(page).find(needle) != std::string::npos)
                    return true;
            } catch (const std::exception& e) {
                // Being written: looked at again on the next round.
                std::cerr << "page not read yet: " << e.what() << "\n";
            }
        }
    }
    return false;
}

// Builds a real program from the sample book and runs it headless with its own TMPDIR, config and
// data folders. The test then waits until one of its pages holds the book's opening sentence.
TEST(BuiltTextbookProgram, StartsOnTheFirstPageOfItsBook) {
    ProgramFolderFixture prog;
    prog.PutAll();
    TempDir work;
    const std::string target = work.File("demo.exe");
    BuildBookExe(target, BuiltFile("samples/demo.book"), true, prog.folder);

    const std::string tmp = work.File("tmp");
    fs::create_directory(tmp);
    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TMPDIR", QString::fromStdString(tmp));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(work.File("config")));
    env.insert("XDG_DATA_HOME", QString::fromStdString(work.File("data")));
    // The run-folder variable is removed so the child does not inherit whatever value the test
    // process has.
    env.remove(kRunFolderVariable);
    viewer.setProcessEnvironment(env);
    viewer.setProcessChannelMode(QProcess::ForwardedChannels);
    viewer.start(QString::fromStdString(target), {});
    ASSERT_TRUE(viewer.waitForStarted(30000)) << viewer.errorString().toStdString();

    // A guard against a hang, not a measure of speed.
    const std::string needle = Cp("Курс состоит из трёх разделов");
    QDeadlineTimer guard(120000);
    bool shown = false;
    // The loop also stops when the viewer exits, so a program that dies is reported at once rather
    // than after the whole guard.
    while (!shown && !guard.hasExpired() && viewer.state() == QProcess::Running) {
        QThread::msleep(100);
        // Lets the QProcess object handle its signals while the test polls the disk.
        QCoreApplication::processEvents();
        shown = RunPageHolds(tmp, needle);
    }
    EXPECT_TRUE(shown) << "the start page of the demo book never appeared";
    // Killed and waited for, so the viewer does not outlive the test while its TempDir is deleted.
    viewer.kill();
    viewer.waitForFinished(30000);
}

}  // namespace
