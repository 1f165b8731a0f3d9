#include "report/TempProtocols.h"

#include "common/Log.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

bool IsProtocolTempName(std::string_view name) {
    if (name.size() != 11 || name[0] != '~' ||
        (name.substr(7) != ".doc" && name.substr(7) != ".odt"))
        return false;
    for (size_t i = 1; i < 7; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

int RemoveStaleProtocolFiles(const std::string& folder, int keepSeconds, std::time_t now) {
    if (folder.empty())
        return 0;
    const std::string dir = folder.back() == '/' ? folder : folder + "/";
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return 0;
    int removed = 0;
    const uid_t me = ::geteuid();
    while (const dirent* e = ::readdir(d)) {
        if (!IsProtocolTempName(e->d_name))
            continue;
        const std::string path = dir + e->d_name;
        struct stat st {};
        // Only plain files of this user: never a link that points elsewhere.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me)
            continue;
        if (st.st_mtime > now - keepSeconds)
            continue;
        if (::unlink(path.c_str()) == 0)
            ++removed;
        else
            LogWarning("RemoveStaleProtocolFiles",
                       "not removed: " + path + ": " + std::strerror(errno));
    }
    ::closedir(d);
    return removed;
}
