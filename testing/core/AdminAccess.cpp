#include "testing/core/AdminAccess.h"

#include "common/ByteCursor.h"
#include "common/Log.h"
#include "common/comproc.h"
#include "common/comtypes.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

std::string CredentialFileBytes(const std::string& text) {
    std::string out;
    ByteWriter(out).Str(ScrambleCredential(text), "credential");
    return out;
}

std::string CredentialFromBytes(std::string_view bytes) {
    ByteCursor c(bytes);
    return DescrambleCredential(c.Str("credential"));
}

std::string ReadCredentialFile(const std::string& path) {
    return CredentialFromBytes(ReadWholeFile(path));
}

AdminCredentials ReadAdminCredentials(const std::string& folder) {
    try {
        AdminCredentials c;
        c.User = ReadCredentialFile(JoinPath(folder, kAdminUserFile));
        c.Password = ReadCredentialFile(JoinPath(folder, kAdminPasswordFile));
        return c;
    } catch (...) {
        // No administrator files (the usual case) or damaged ones: the
        // administrator counts as not set.
        LogInfo("ReadAdminCredentials", "no administrator: " + CurrentExceptionText());
        return {};
    }
}

AdminCredentials ReadCredentialsForEditing(const std::string& folder) {
    AdminCredentials c;
    try {
        c.User = ReadCredentialFile(JoinPath(folder, kAdminUserFile));
        c.Password = ReadCredentialFile(JoinPath(folder, kAdminPasswordFile));
    } catch (...) {
        LogInfo("ReadCredentialsForEditing",
                "administrator fields left empty: " + CurrentExceptionText());
    }
    return c;
}

bool LoginAccepted(const AdminCredentials& stored, const std::string& typedUser,
                   const std::string& typedPassword) {
    if (stored.User == TrimSetting(typedUser) && stored.Password == TrimSetting(typedPassword))
        return true;
    return stored.User.empty() && stored.Password.empty();
}

std::optional<std::string> CheckAdminEntry(const std::string& user, const std::string& password,
                                           const std::string& confirmation) {
    if (password != confirmation && !user.empty())
        return std::string(kAdminEntryMessage);
    return std::nullopt;
}

namespace {

// A file of the folder as it was before the save, to put back when a later
// file cannot be written.
struct Earlier {
    std::string Name;
    std::string Path;
    std::optional<std::string> Bytes;  // nullopt: there was no file
    bool Known = true;                 // false: it was there but could not be read
};

Earlier Remember(const std::string& folder, const char* name) {
    Earlier e{name, JoinPath(folder, name), std::nullopt, true};
    struct stat st {};
    if (::stat(e.Path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            e.Known = false;
            LogWarning("SaveSettings", e.Path + " cannot be looked at: " + std::strerror(errno));
        }
        return e;
    }
    if (!S_ISREG(st.st_mode))
        return e;  // nothing a rename could replace, so nothing to put back
    try {
        e.Bytes = ReadWholeFile(e.Path);
    } catch (const StreamError& err) {
        e.Known = false;
        LogWarning("SaveSettings", std::string("earlier file not kept for a rollback: ") + err.what());
    }
    return e;
}

void PutBack(const Earlier& e, FileAccess access) {
    try {
        if (!e.Known) {
            LogWarning("SaveSettings", e.Path + " was replaced and its earlier contents are unknown");
        } else if (e.Bytes) {
            WriteWholeFile(e.Path, *e.Bytes, Durability::Lasting, access);
        } else if (::unlink(e.Path.c_str()) != 0 && errno != ENOENT) {
            LogWarning("SaveSettings",
                       "cannot remove " + e.Path + " after a failed save: " + std::strerror(errno));
        }
    } catch (...) {
        LogWarning("SaveSettings", "cannot put back " + e.Path + ": " + CurrentExceptionText());
    }
}

}  // namespace

void SaveSettings(const std::string& folder, const std::string& user, const std::string& password,
                  const std::vector<ServerRecord>& servers) {
    struct Piece {
        const char* Name;
        std::string Bytes;
        FileAccess Access;
    };
    const Piece pieces[] = {
        {kAdminUserFile, CredentialFileBytes(user), FileAccess::OwnerOnly},
        {kAdminPasswordFile, CredentialFileBytes(password), FileAccess::OwnerOnly},
        {kServerListFile, ServerListBytes(servers), FileAccess::Shared},
    };
    std::vector<std::pair<Earlier, FileAccess>> written;
    for (const Piece& p : pieces) {
        Earlier before = Remember(folder, p.Name);
        try {
            WriteWholeFile(before.Path, p.Bytes, Durability::Lasting, p.Access);
        } catch (const StreamError& e) {
            for (auto it = written.rbegin(); it != written.rend(); ++it)
                PutBack(it->first, it->second);
            throw SettingsSaveError(p.Name, e.what());
        }
        written.emplace_back(std::move(before), p.Access);
    }
}
