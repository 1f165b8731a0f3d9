#include "platform/TempFiles.h"

#include "common/Log.h"
#include "common/comtypes.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Every process that uses a run folder holds a read lock on the folder itself
// (an open-file-description lock: it travels with the descriptor into a
// started program and is not dropped by closing some other descriptor of the
// folder). Whoever finds no lock of another on letting go is the last one and
// removes the folder. Nothing is added to the folder, so what a run finds in
// it is what the run put there.
constexpr const char* kFolderPrefix = "quorvel-";
// A run folder that nobody uses is left behind only when it is at least this
// old (seconds since its last change): a younger one may belong to a program
// that has made it and not locked it yet.
constexpr std::time_t kStaleAfterSeconds = 60;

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

std::string ErrnoText() { return std::strerror(errno); }

bool ShareFolder(int fd) {
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True when a descriptor other than fd holds a share of its folder; also
// true when that cannot be told.
bool SharedByOthers(int fd) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) {
        LogWarning("RunFolder", "cannot test the lock of the run folder: " + ErrnoText());
        return true;
    }
    return fl.l_type != F_UNLCK;
}

// The folder itself, not a link to one (folder ends with '/').
int OpenFolder(const std::string& folder, bool inherited) {
    const std::string bare = folder.substr(0, folder.size() - 1);
    return ::open(bare.c_str(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | (inherited ? 0 : O_CLOEXEC));
}

// A folder right under base, not a link, owned by this user and closed to
// everyone else: no one else can have put anything into it.
bool PrivateFolder(const std::string& folder, const std::string& base) {
    if (folder.size() <= base.size() + 1 || folder.compare(0, base.size(), base) != 0 ||
        folder.back() != '/')
        return false;
    const std::string name = folder.substr(base.size(), folder.size() - base.size() - 1);
    if (name.find('/') != std::string::npos || !name.starts_with(kFolderPrefix))
        return false;
    struct stat st {};
    // Without its last '/': a link would be followed.
    const std::string bare = folder.substr(0, folder.size() - 1);
    return ::lstat(bare.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The shares a starting program handed over came as descriptors without
// close-on-exec; once this process holds its own, they would only keep the
// folder alive after this process lets go of it.
void DropHandedOverShares(int ownFd) {
    struct stat own {};
    if (::fstat(ownFd, &own) != 0)
        return;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) {
        LogWarning("RunFolder", "cannot list the open files: " + ErrnoText());
        return;
    }
    const int listing = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const long n = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0')
            continue;
        const int fd = int(n);
        if (fd == ownFd || fd == listing)
            continue;
        struct stat st {};
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC) && ::fstat(fd, &st) == 0 &&
            st.st_dev == own.st_dev && st.st_ino == own.st_ino)
            ::close(fd);
    }
    ::closedir(dir);
}

class RunFolder {
public:
    ~RunFolder() { Release(); }

    std::string Path() {
        const std::string base = SystemTempPath();
        if (!path_.empty() && base == base_) {
            struct stat st {};
            if (::lstat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                return path_;
            LogWarning("RunFolder", "the run folder " + path_ + " is gone; making a new one");
        }
        Release();
        if (base.empty())
            return {};
        const char* handed = std::getenv(kRunFolderVariable);
        if (handed && *handed && TakeOver(WithSlash(handed), base))
            return path_;
        std::string name = base + kFolderPrefix + "XXXXXX";
        if (!::mkdtemp(name.data())) {
            LogWarning("RunFolder", "cannot make a run folder in " + base + ": " + ErrnoText());
            return {};
        }
        name += '/';
        const int fd = OpenFolder(name, false);
        if (fd < 0 || !ShareFolder(fd)) {
            LogWarning("RunFolder", "cannot lock the run folder " + name + ": " + ErrnoText());
            if (fd >= 0)
                ::close(fd);
            RemoveTree(name);
            return {};
        }
        base_ = base;
        path_ = name;
        fd_ = fd;
        // Programs started from here take the folder over.
        ::setenv(kRunFolderVariable, path_.c_str(), 1);
        return path_;
    }

    void Release() {
        if (path_.empty())
            return;
        const std::string path = path_;
        path_.clear();
        base_.clear();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        const char* handed = std::getenv(kRunFolderVariable);
        if (handed && WithSlash(handed) == path)
            ::unsetenv(kRunFolderVariable);
        const int fd = OpenFolder(path, false);
        if (fd < 0) {
            // Gone already (the last other user removed it).
            if (errno != ENOENT)
                LogWarning("RunFolder", "cannot open the run folder " + path + ": " + ErrnoText());
            return;
        }
        if (!SharedByOthers(fd))
            RemoveTree(path);
        ::close(fd);
    }

    bool UsedByOthers() { return fd_ >= 0 && SharedByOthers(fd_); }

    // The folder taken so far; none is made for the asking.
    const std::string& Current() const { return path_; }

    static void RemoveTree(const std::string& path) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        if (ec)
            LogWarning("RunFolder", "cannot remove " + path + ": " + ec.message());
    }

    int OpenShare() {
        if (path_.empty() && Path().empty())
            return -1;
        const int fd = OpenFolder(path_, true);
        if (fd >= 0 && ShareFolder(fd))
            return fd;
        LogWarning("RunFolder", "cannot hand over the run folder " + path_ + ": " + ErrnoText());
        if (fd >= 0)
            ::close(fd);
        return -1;
    }

private:
    bool TakeOver(const std::string& folder, const std::string& base) {
        if (!PrivateFolder(folder, base)) {
            LogWarning("RunFolder", "the handed-over folder " + folder +
                                        " is not a private folder of this user; not used");
            return false;
        }
        const int fd = OpenFolder(folder, false);
        struct stat st {};
        // A lock on a folder already removed means it went meanwhile.
        if (fd < 0 || !ShareFolder(fd) || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            LogWarning("RunFolder", "the handed-over folder " + folder + " is going away");
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        DropHandedOverShares(fd);
        base_ = base;
        path_ = folder;
        fd_ = fd;
        return true;
    }

    std::string base_;
    std::string path_;
    int fd_ = -1;
};

std::mutex& RunFolderMutex() {
    static std::mutex m;
    return m;
}

RunFolder& TheRunFolder() {
    static RunFolder folder;
    return folder;
}

}  // namespace

std::vector<std::string> UserTempFolders() {
    std::vector<std::string> folders;
    const char* env = std::getenv("TMPDIR");
    if (env && *env == '/' && UsableFolder(env))
        folders.push_back(WithSlash(env));
    if (UsableFolder("/tmp") && (folders.empty() || folders.front() != "/tmp/"))
        folders.push_back("/tmp/");
    return folders;
}

std::string SystemTempPath() {
    const std::vector<std::string> folders = UserTempFolders();
    return folders.empty() ? std::string() : folders.front();
}

std::string TempPath() {
    std::lock_guard lock(RunFolderMutex());
    return TheRunFolder().Path();
}

void ReleaseRunFolder() {
    std::lock_guard lock(RunFolderMutex());
    TheRunFolder().Release();
}

namespace {

// A name mkdtemp gives a run folder: the prefix and six letters or digits.
bool RunFolderName(const std::string& name) {
    const size_t prefix = std::strlen(kFolderPrefix);
    if (name.size() != prefix + 6 || name.compare(0, prefix, kFolderPrefix) != 0)
        return false;
    for (size_t i = prefix; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

// Removes base + name when it is a run folder of this user that no process
// uses; true when it went.
bool RemoveWhenStale(const std::string& base, const std::string& name, std::time_t now) {
    const std::string folder = base + name + "/";
    if (!PrivateFolder(folder, base))
        return false;
    const int fd = OpenFolder(folder, false);
    if (fd < 0)
        return false;
    struct stat opened {}, named {};
    // A folder made a moment ago may not be locked yet by the program that
    // made it; a folder left behind is older.
    const bool stale = ::fstat(fd, &opened) == 0 &&
                       now - opened.st_mtim.tv_sec > kStaleAfterSeconds && !SharedByOthers(fd) &&
                       ::lstat((base + name).c_str(), &named) == 0 &&
                       opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    if (stale)
        RunFolder::RemoveTree(folder);
    ::close(fd);
    return stale;
}

}  // namespace

int RemoveStaleRunFolders() {
    const std::string base = SystemTempPath();
    if (base.empty())
        return 0;
    std::string own;
    {
        std::lock_guard lock(RunFolderMutex());
        own = TheRunFolder().Current();
    }
    DIR* dir = ::opendir(base.c_str());
    if (!dir) {
        LogWarning("RunFolder", "cannot list " + base + ": " + ErrnoText());
        return 0;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir))
        if (RunFolderName(e->d_name) && base + e->d_name + "/" != own)
            names.push_back(e->d_name);
    ::closedir(dir);
    int removed = 0;
    for (const std::string& name : names)
        if (RemoveWhenStale(base, name, std::time(nullptr))) {
            LogInfo("RunFolder", "removed " + base + name + ", left by a run that ended early");
            ++removed;
        }
    return removed;
}

bool InsideRunFolder(const std::string& path) {
    std::string folder;
    {
        std::lock_guard lock(RunFolderMutex());
        folder = TheRunFolder().Current();
    }
    if (folder.empty() || path.empty())
        return false;
    // Compared as the file system names them: a link on either way counts.
    std::error_code ec;
    const std::filesystem::path run = std::filesystem::weakly_canonical(folder, ec);
    if (ec)
        return false;
    const std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    if (ec)
        return false;
    const std::string r = WithSlash(run.string()), q = WithSlash(p.string());
    return q.compare(0, r.size(), r) == 0;
}

bool RunFolderUsedByOthers() {
    std::lock_guard lock(RunFolderMutex());
    return TheRunFolder().UsedByOthers();
}

RunFolderHandOver::RunFolderHandOver() {
    std::lock_guard lock(RunFolderMutex());
    fd_ = TheRunFolder().OpenShare();
}

RunFolderHandOver::~RunFolderHandOver() {
    if (fd_ >= 0)
        ::close(fd_);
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

namespace {

std::string UniqueFileIn(const std::string& folder, std::string_view extension) {
    std::string ext(extension);
    for (char& c : ext)
        if (c == '/' || c == '\0')
            c = '_';
    std::string name = folder + "~XXXXXX" + ext;
    const int fd = ::mkostemps(name.data(), int(ext.size()), O_CLOEXEC);
    if (fd < 0)
        throw StreamError("cannot create a temp file: " + std::string(std::strerror(errno)));
    ::close(fd);
    return name;
}

}  // namespace

std::string TempFileName(std::string_view extension) {
    return UniqueFileIn(TempFolder(), extension);
}

std::string LastingTempFileName(std::string_view extension) {
    const std::string shared = SystemTempPath();
    return UniqueFileIn(shared.empty() ? TempFolder() : shared, extension);
}

std::string KeptResultsFolder() {
    std::string base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        base = data;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        base = std::string(home) + "/.local/share";
    else
        return {};
    return base + "/quorvel/kept-results/";
}
