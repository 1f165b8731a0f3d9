#include "platform/TempFiles.h"

#include "common/comtypes.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool UsableFolder(const std::string& dir) {
    struct stat st {};
    return !dir.empty() && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(dir.c_str(), W_OK | X_OK) == 0;
}

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

}  // namespace

std::string TempPath() {
    const char* env = std::getenv("TMPDIR");
    if (env && *env == '/' && UsableFolder(env))
        return WithSlash(env);
    if (UsableFolder("/tmp"))
        return "/tmp/";
    return {};
}

std::string ProgramFolder() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "./";
    std::string path(buf, size_t(n));
    return path.substr(0, path.rfind('/') + 1);
}

std::string TempFolder() {
    std::string t = TempPath();
    return t.empty() ? ProgramFolder() : t;
}

std::string TempFileName(std::string_view extension) {
    std::string ext(extension);
    for (char& c : ext)
        if (c == '/' || c == '\0')
            c = '_';
    std::string name = TempFolder() + "~XXXXXX" + ext;
    const int fd = ::mkostemps(name.data(), int(ext.size()), O_CLOEXEC);
    if (fd < 0)
        throw StreamError("cannot create a temp file: " + std::string(std::strerror(errno)));
    ::close(fd);
    return name;
}
