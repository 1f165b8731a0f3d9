#include "platform/SingleInstance.h"

#include "platform/Messages.h"
#include "platform/TempFiles.h"

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::map<std::string, int>& Held() {
    static std::map<std::string, int> held;
    return held;
}

// Names may hold any bytes; only letters, digits and ._- reach the file name.
std::string LockFileName(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string safe;
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '.' || c == '_' || c == '-') {
            safe += char(c);
        } else {
            safe += '%';
            safe += hex[c >> 4];
            safe += hex[c & 15];
        }
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime && *runtime == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
        return std::string(runtime) + "/quorvel-" + safe + ".lock";
    // The shared temp folder, not the run's own: the lock is there to meet the
    // other runs. The user id keeps users apart.
    const std::string shared = SystemTempPath();
    return (shared.empty() ? ProgramFolder() : shared) + "quorvel-" + std::to_string(getuid()) +
           "-" + safe + ".lock";
}

}  // namespace

bool AcquireInstanceLock(const std::string& name) {
    if (Held().count(name))
        return true;
    // Close-on-exec: programs this one starts must not keep the lock alive.
    const int fd =
        ::open(LockFileName(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Without a lock file there is no way to tell; the start goes on, as
    // it did when the system could not make the mutex at all.
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    Held()[name] = fd;
    return true;
}

void ReleaseInstanceLock(const std::string& name) {
    auto it = Held().find(name);
    if (it == Held().end())
        return;
    ::close(it->second);
    Held().erase(it);
}

bool CheckAlreadyRunning(const std::string& name) {
    if (AcquireInstanceLock(name))
        return false;
    ShowPlainMessage(QString::fromUtf8("СТ \"Quorvel\" Тестирование уже запущено."));
    return true;
}
