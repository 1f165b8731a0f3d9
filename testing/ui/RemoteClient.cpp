// Where the server is, and what becomes of an upload.
#include "testing/ui/RemoteClient.h"

#include "common/HandOff.h"
#include "common/Log.h"
#include "common/comtypes.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/TempFiles.h"
#include "testing/core/ResultsBase.h"
#include "testing/core/ResultsWriter.h"

#include <QDateTime>
#include <QFile>

#include <vector>

namespace {

std::string Trimmed(const std::string& s) {
    return QString::fromStdString(s).trimmed().toStdString();
}

}  // namespace

std::optional<std::string> RegistryServerUrl() {
    try {
        Registry machine(RootKey::LocalMachine);
        Registry user(RootKey::CurrentUser);
        Registry* reg = &machine;
        if (!machine.OpenKeyReadOnly(handoff::kRemoteModuleKey)) {
            if (!user.OpenKeyReadOnly(handoff::kRemoteModuleKey))
                return std::nullopt;
            reg = &user;
        }
        if (!reg->ValueExists("Server"))
            return std::nullopt;
        std::string url = "http://" + Trimmed(reg->ReadString("Server"));
        if (reg->ValueExists("Port")) {
            // A port written as a number (an administrator's dword) is that number.
            if (reg->GetDataType("Port") == RegDataType::Integer)
                url += ":" + std::to_string(uint32_t(reg->ReadInteger("Port")));
            else
                url += ":" + Trimmed(reg->ReadString("Port"));
        }
        return url;
    } catch (...) {
        qCWarning(lcVeskor).noquote() << "remote testing: the server's registry values are not read:"
                                      << QString::fromStdString(CurrentExceptionText());
        return std::nullopt;
    }
}

std::string ServerRecordUrl(const std::string& ipAddress, const std::string& hostName,
                            const std::string& portText) {
    return "http://" + (ipAddress.size() > 3 ? ipAddress : Trimmed(hostName)) + ":" + portText;
}

namespace {

// Keeps body under a new name in folder (with its trailing '/'); "" when that
// fails (logged).
std::string KeepIn(const std::string& folder, KeptFolderLink link, const std::string& body) {
    const std::string stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    try {
        return KeepInNewFile(ResultsDisk::System(), folder, link, "result-" + stamp, ".bin", body);
    } catch (const ResultsIoError& e) {
        qCWarning(lcVeskor).noquote()
            << "unsent result not kept there, the next place is tried:" << e.what();
        return {};
    }
}

}  // namespace

std::string KeepUnsentResult(const std::string& programFolder, const std::string& body,
                             const std::vector<std::string>& tempFolders) {
    std::vector<std::pair<std::string, KeptFolderLink>> folders;
    // A program the textbook carries lies in the run's folder, which goes
    // with the run. "unsent/" is a name the program makes up in a folder that
    // may not be the user's: a link there is not followed.
    if (!programFolder.empty() && !InsideRunFolder(programFolder))
        folders.emplace_back(JoinPath(programFolder, kUnsentResultsFolder),
                             KeptFolderLink::Refused);
    if (const std::string kept = KeptResultsFolder(); !kept.empty())
        folders.emplace_back(kept, KeptFolderLink::Followed);
    // Last, places that outlive the run at least until the machine starts
    // again, and that the message names: better than losing the result.
    for (const std::string& temp : tempFolders)
        if (!temp.empty())
            folders.emplace_back(temp, KeptFolderLink::Followed);
    for (const auto& [folder, link] : folders) {
        const std::string path = KeepIn(folder, link, body);
        if (!path.empty())
            return path;
    }
    qCWarning(lcVeskor).noquote() << "unsent result kept nowhere: no folder took it";
    return {};
}

TUploadOutcome::TUploadOutcome(std::string programFolder, std::string uploadFile, std::string body,
                               Hooks hooks, std::vector<std::string> tempFolders)
    : programFolder_(std::move(programFolder)), uploadFile_(std::move(uploadFile)),
      body_(std::move(body)), hooks_(std::move(hooks)), tempFolders_(std::move(tempFolders)) {}

void TUploadOutcome::SendEnd() { sent_ = true; }

bool TUploadOutcome::End() {
    if (ended_)
        return false;
    ended_ = true;
    if (hooks_.Ended)
        hooks_.Ended();
    return true;
}

void TUploadOutcome::RequestDone(int errorCode, int status, const QString& reason) {
    if (!End())
        return;
    if (errorCode != 0) {
        Keep(QStringLiteral("Ошибка %1 при передаче данных.").arg(errorCode));
    } else if (status != 200) {
        Keep(QStringLiteral("Ошибка %1 %2").arg(status).arg(reason));
    } else {
        // The server has the result.
        RemoveUploadFile();
    }
    Finish();
}

void TUploadOutcome::SocketError(const QString& errorText) {
    if (!End())
        return;
    qCWarning(lcVeskor).noquote() << "upload: socket error:" << errorText;
    Keep(QStringLiteral("Ошибка при передаче данных: %1").arg(errorText));
    Finish();
}

void TUploadOutcome::GiveUp() {
    if (!End())
        return;
    // Whatever the server does with the body from now on is not heard of: the
    // result counts as not taken.
    if (hooks_.StopTransfer)
        hooks_.StopTransfer();
    Keep(QString::fromUtf8(kMsgUploadGivenUp));
    Finish();
}

void TUploadOutcome::KeepAtExit() {
    if (ended_)
        return;
    ended_ = true;
    KeepBody(QStringLiteral("the program ended before the server answered"));
}

void TUploadOutcome::RemoveUploadFile() const {
    const QString file = QString::fromStdString(uploadFile_);
    if (QFile::exists(file) && !QFile::remove(file))
        qCWarning(lcVeskor).noquote() << "cannot delete" << file;
}

void TUploadOutcome::KeepBody(const QString& why) {
    keptFile_ = KeepUnsentResult(programFolder_, body_, tempFolders_);
    // The kept copy stands in for the temp one.
    if (!keptFile_.empty())
        RemoveUploadFile();
    qCWarning(lcVeskor).noquote() << "upload failed:" << why << "kept in"
                                  << (keptFile_.empty() ? QStringLiteral("no file")
                                                        : QString::fromStdString(keptFile_));
}

void TUploadOutcome::Keep(const QString& failure) {
    KeepBody(failure);
    QString text = failure;
    if (!keptFile_.empty()) {
        text += QStringLiteral("\nРезультат не передан на сервер и ") +
                QString::fromStdString(KeptInFileText(keptFile_));
    } else {
        text += QStringLiteral("\nРезультат не передан на сервер и не может быть сохранён: "
                               "записать файл не удалось ни в папку программы, ни в папку "
                               "сохранённых результатов, ни во временную папку.");
    }
    if (hooks_.ShowError)
        hooks_.ShowError(text);
}

void TUploadOutcome::Finish() {
    finished_ = true;
    if (hooks_.ShowReport)
        hooks_.ShowReport();
}
