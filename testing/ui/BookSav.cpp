// The textbook builder.
#include "testing/ui/BookSav.h"

#include "common/Log.h"
#include "common/ResBundle.h"
#include "common/comtypes.h"
#include "platform/ExeResources.h"
#include "platform/Log.h"
#include "platform/Shell.h"
#include "platform/TempFiles.h"

#include <QApplication>
#include <QCursor>
#include <QFile>

#include <cstring>
#include <stdexcept>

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

// A resource written into the target. An update that fails to commit has
// already told the user (UpdateExeResourceShown); it still ends the block.
void PutResource(const std::string& target, const std::string& data, const char* name) {
    UpdateExeResourceShown(target, data.data(), data.size(), name);
    ResourceFile check(target);
    if (!check.Find(RT_RCDATA_TYPE, name))
        throw ResourceError(std::string("the resource ") + name + " was not written");
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

void BuildBookExe(const std::string& target, const std::string& packageFile, bool withTesting,
                  const std::string& programFolder) {
    WaitCursor wait;
    try {
        // The target is created, or emptied, before anything is read: without
        // a template it stays an empty file.
        QFile out(QString::fromStdString(target));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot create " + target + ": " +
                                     out.errorString().toStdString());
        const std::string program = ReadWholeFile(programFolder + kBookTemplateFile);
        if (out.write(program.data(), qint64(program.size())) != qint64(program.size()) ||
            !out.flush())
            throw std::runtime_error("cannot write " + target + ": " +
                                     out.errorString().toStdString());
        out.close();
        // A program is started from this file: it needs its run bit.
        out.setPermissions(out.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
        PutResource(target, ReadWholeFile(packageFile), "BOOK");
    } catch (...) {
        qCWarning(lcVeskor).noquote() << "textbook program" << QString::fromStdString(target)
                                      << "not built:"
                                      << QString::fromStdString(CurrentExceptionText());
    }
    if (!withTesting)
        return;
    try {
        PutResource(target, ReadWholeFile(programFolder + kReportLibraryCopyFile), "LUMBRA");
        PutResource(target, ReadWholeFile(programFolder + kTestingModuleCopyFile), "VESKOR");
    } catch (...) {
        qCWarning(lcVeskor).noquote() << "textbook program" << QString::fromStdString(target)
                                      << "carries no testing:"
                                      << QString::fromStdString(CurrentExceptionText());
    }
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
    BuildBookExe(exeFile, packageFile, true, programFolder);
    tempFiles << QString::fromStdString(exeFile);
    // The program shares this run's folder and keeps it while it runs.
    RunFolderHandOver handOver;
    if (!StartProgram(exeFile, {}, FolderOf(exeFile)))
        qCWarning(lcVeskor).noquote() << "textbook program did not start:"
                                      << QString::fromStdString(exeFile);
    return exeFile;
}
