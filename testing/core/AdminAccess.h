#pragma once
// The administrator of local testing: the name and password files ("user.cfg",
// "pass.cfg" in the program folder), the login decision, and the saving of the
// settings dialog (both files and the server list). Texts are code-page-1251
// bytes; messages are UTF-8.

#include "testing/core/ServerList.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

inline constexpr const char* kAdminUserFile = "user.cfg";
inline constexpr const char* kAdminPasswordFile = "pass.cfg";

// The longest name or password the scrambled form keeps; a longer one would be
// cut when stored and could never be typed back.
inline constexpr size_t kCredentialMaxLength = 20;

// One credential file: one str holding the scrambled text.
std::string CredentialFileBytes(const std::string& text);
// The text of a credential file's bytes; throws ByteFormatError when the str is cut.
std::string CredentialFromBytes(std::string_view bytes);
// The text of a credential file; throws StreamError or ByteFormatError.
std::string ReadCredentialFile(const std::string& path);

struct AdminCredentials {
    std::string User;
    std::string Password;
};

// What the login compares with: both stored texts, or both empty when either
// file cannot be read (the failure is logged).
AdminCredentials ReadAdminCredentials(const std::string& folder);

// What the settings dialog shows: the name when "user.cfg" can be read, and the
// password only when both can (the reading stops at the first failure, which
// is logged).
AdminCredentials ReadCredentialsForEditing(const std::string& folder);

// The login: the trimmed typed texts against the stored ones (case-sensitive,
// the stored ones untrimmed); with no administrator stored any entry passes.
bool LoginAccepted(const AdminCredentials& stored, const std::string& typedUser,
                   const std::string& typedPassword);
inline constexpr const char* kLoginMismatchMessage =
    "Имя пользователя или пароль введены неправильно.";

// The settings dialog's check before saving: a named administrator needs the
// password typed twice alike. An empty optional when the entries may be saved.
std::optional<std::string> CheckAdminEntry(const std::string& user, const std::string& password,
                                           const std::string& confirmation);
inline constexpr const char* kAdminEntryMessage = "Поля заполнены неправильно.";

// A save that did not happen: which file failed and why.
class SettingsSaveError : public std::runtime_error {
public:
    SettingsSaveError(std::string file, const std::string& detail)
        : std::runtime_error(file + ": " + detail), file_(std::move(file)) {}
    const std::string& File() const { return file_; }  // "user.cfg", "pass.cfg" or "tcpip.cf2"

private:
    std::string file_;
};

// Writes "user.cfg" and "pass.cfg" (readable by their owner only) and
// "tcpip.cf2" into folder, each whole. When one cannot be written, the files
// already replaced get their earlier contents back (or are removed when there
// was none) and SettingsSaveError names the one that failed.
void SaveSettings(const std::string& folder, const std::string& user, const std::string& password,
                  const std::vector<ServerRecord>& servers);
