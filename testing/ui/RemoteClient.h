#pragma once
// Pieces of the remote testing client that the main window's flow
// (Main_remote.cpp) runs: where the server is, and what becomes of an upload.

#include "platform/TempFiles.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The server address from the registry: HKEY_LOCAL_MACHINE
// "Software\Quorvel\RemoteModule" opened read-only, or the same key under
// HKEY_CURRENT_USER only when that one cannot be opened. "http://" + trimmed
// "Server" (+ ":" + trimmed "Port" when there is one; a "Port" stored as an
// integer gives its decimal number); nullopt without "Server".
std::optional<std::string> RegistryServerUrl();

// The address of a server-list record: its IP address when it is longer than
// three characters (the list writes "..." for a server given by name), else
// its trimmed host name.
std::string ServerRecordUrl(const std::string& ipAddress, const std::string& hostName,
                            const std::string& portText);

// The folder of results the server did not take, under the program folder.
inline constexpr const char* kUnsentResultsFolder = "unsent/";

// Keeps an upload body the server did not take under a new name, written
// whole and readable by its owner only: in programFolder + "unsent/" (never
// through a link standing there), or, where that cannot be made or written (an
// installed program's folder, a program inside the run folder, which goes with
// the run), in the kept-results folder (KeptResultsFolder), else in the first
// of tempFolders that takes it: the user's temp folders, never the run's own.
// The user's own folders are followed where a link points them. The file's
// full name, or "" when none took it (logged).
std::string KeepUnsentResult(const std::string& programFolder, const std::string& body,
                             const std::vector<std::string>& tempFolders = UserTempFolders());

// The message when the examinee gave the upload up before the server answered.
inline constexpr const char* kMsgUploadGivenUp = "Передача результата на сервер прервана.";

// One upload of a result: what its events mean. The body is kept in memory
// until the server has answered; a result that the server did not take (an
// error of the transfer, a status other than 200, a cut connection, an upload
// given up before the answer) is kept as KeepUnsentResult keeps it and the
// message names that file, or says plainly that it could not be kept. The
// report follows the end of the upload, whatever its outcome.
class TUploadOutcome {
public:
    struct Hooks {
        std::function<void(const QString& text)> ShowError;
        std::function<void()> ShowReport;
        // Once, as the upload ends, before any message: the waiting is over.
        std::function<void()> Ended;
        // Stops a transfer that is given up.
        std::function<void()> StopTransfer;
    };
    // uploadFile: the temp folder's "result.bin", deleted once the server has
    // the result or a copy of it is kept. tempFolders: the last places to keep
    // a result the server did not take (see KeepUnsentResult).
    TUploadOutcome(std::string programFolder, std::string uploadFile, std::string body,
                   Hooks hooks, std::vector<std::string> tempFolders = UserTempFolders());

    void SendEnd();
    void RequestDone(int errorCode, int status, const QString& reason);
    void SocketError(const QString& errorText);
    // The examinee does not wait for the answer (the waiting window's
    // "Отмена", the program's "Выход"): the transfer stops and the body is
    // kept as a refused one, with the message and the report.
    void GiveUp();
    // The program ends with no window left to speak (a signal): the body is
    // kept as a refused one, nothing is shown.
    void KeepAtExit();

    // Waiting for the server's answer.
    bool Running() const { return !ended_; }
    bool Finished() const { return finished_; }
    // Where the result was kept; "" when it was not.
    const std::string& KeptFile() const { return keptFile_; }

private:
    bool End();
    void KeepBody(const QString& why);
    void Keep(const QString& failure);
    void RemoveUploadFile() const;
    void Finish();

    std::string programFolder_, uploadFile_, body_;
    Hooks hooks_;
    std::vector<std::string> tempFolders_;
    bool sent_ = false;
    bool ended_ = false;
    bool finished_ = false;
    std::string keptFile_;
};
