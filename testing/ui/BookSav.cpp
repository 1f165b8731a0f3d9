// The textbook builder.
#include "testing/ui/BookSav.h"

#include "common/Log.h"
#include "common/ResBundle.h"
#include "common/comtypes.h"
#include "platform/ExeResources.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Shell.h"
#include "platform/TempFiles.h"

#include <QApplication>
#include <QCursor>
#include <QFile>

#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// The hourglass for the whole build, back to the default however it ends.
class WaitCursor {
public:
    WaitCursor() {
        if (qApp)
            QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor() {
        if (qApp)
            QApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// A file read whole for the target; false (logged) when it cannot be read,
// which ends its block of the build.
bool ReadPart(const std::string& path, std::string& bytes, const char* what) {
    try {
        bytes = ReadWholeFile(path);
        return true;
    } catch (...) {
        qCWarning(lcVeskor).noquote() << "textbook program" << what << "not added:"
                                      << QString::fromStdString(CurrentExceptionText());
        return false;
    }
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// What a textbook carries to run its tests, read before anything is built.
struct TestingParts {
    std::string report, testing;
};

// The build proper, once the report library and the testing module, when they
// are to be carried, have been read into parts (null: a textbook without testing).
void WriteBookExe(const std::string& target, const std::string& packageFile,
                  const TestingParts* parts, const std::string& programFolder) {
    WaitCursor wait;
    // The target is created, or emptied, before anything is read: without
    // a template it stays an empty file.
    QFile out(QString::fromStdString(target));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcVeskor).noquote() << "textbook program" << QString::fromStdString(target)
                                      << "not built: cannot create it:" << out.errorString();
        return;
    }
    out.close();
    // What was read goes into the target with one copy of the template.
    std::string package;
    std::vector<ResourceChange> resources;
    if (ReadPart(packageFile, package, "book"))
        resources.push_back({RT_RCDATA_TYPE, "BOOK", package});
    if (parts) {
        resources.push_back({RT_RCDATA_TYPE, "LUMBRA", parts->report});
        resources.push_back({RT_RCDATA_TYPE, "VESKOR", parts->testing});
    }
    try {
        // A working copy of this run, removed when the module closes: not
        // worth waiting for the disk.
        if (!CopyExeWithResourcesShown(programFolder + kBookTemplateFile, target, resources,
                                       Durability::Temporary))
            return;
    } catch (const ResourceError& e) {
        qCWarning(lcVeskor).noquote() << "textbook program" << QString::fromStdString(target)
                                      << "not built:" << e.what();
        return;
    }
    // A program is started from this file: it needs its run bit.
    std::error_code ec;
    std::filesystem::permissions(
        target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec,
        std::filesystem::perm_options::add, ec);
    if (ec)
        qCWarning(lcVeskor).noquote() << "textbook program" << QString::fromStdString(target)
                                      << "has no run bit:" << QString::fromStdString(ec.message());
}

}  // namespace

bool BuildBookExe(const std::string& target, const std::string& packageFile, bool withTesting,
                  const std::string& programFolder) {
    // Without the testing module, or the report library that is carried with
    // it, every test link of the textbook would do nothing, and nothing would
    // tell why: such a textbook is not made. A folder in a file's place reads
    // as no bytes, like an empty file.
    TestingParts parts;
    if (withTesting) {
        const std::pair<const char*, std::string*> needed[] = {
            {kReportLibraryCopyFile, &parts.report}, {kTestingModuleCopyFile, &parts.testing}};
        for (const auto& [name, bytes] : needed) {
            const std::string path = programFolder + name;
            const bool read = ReadPart(path, *bytes, name);
            if (read && bytes->empty())
                qCWarning(lcVeskor).noquote() << "textbook program not built:"
                                              << QString::fromStdString(path) << "has no bytes";
            if (!read || bytes->empty()) {
                TestingMessage(QStringLiteral("Невозможно прочитать файл %1: без него тесты "
                                              "учебника не запускаются. Учебник не создан.")
                                   .arg(QString::fromStdString(path)),
                               2);
                return false;
            }
        }
    }
    WriteBookExe(target, packageFile, withTesting ? &parts : nullptr, programFolder);
    return true;
}

std::string OpenTextbookPackage(const std::string& package, const std::string& programFolder,
                                QStringList& tempFiles) {
    std::string packageFile, exeFile;
    try {
        packageFile = TempFileName(".qbx");
        WriteWholeFile(packageFile, package);
    } catch (...) {
        // The builder goes on: the program then carries no book.
        qCWarning(lcVeskor).noquote() << "textbook package not saved:"
                                      << QString::fromStdString(CurrentExceptionText());
    }
    if (!packageFile.empty())
        tempFiles << QString::fromStdString(packageFile);
    try {
        exeFile = TempFileName(".exe");
    } catch (...) {
        qCWarning(lcVeskor).noquote() << "no name for the textbook program:"
                                      << QString::fromStdString(CurrentExceptionText());
        return {};
    }
    const bool built = BuildBookExe(exeFile, packageFile, true, programFolder);
    tempFiles << QString::fromStdString(exeFile);
    if (!built)
        return exeFile;
    // The program shares this run's folder and keeps it while it runs.
    RunFolderHandOver handOver;
    if (!StartProgram(exeFile, {}, FolderOf(exeFile)))
        qCWarning(lcVeskor).noquote() << "textbook program did not start:"
                                      << QString::fromStdString(exeFile);
    return exeFile;
}
