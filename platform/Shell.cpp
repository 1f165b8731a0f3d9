#include "platform/Shell.h"

#include "platform/TempFiles.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QSocketNotifier>
#include <QUrl>

#include <cerrno>
#include <dlfcn.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

ShellResponder& Responder() {
    static ShellResponder r;
    return r;
}

// Files written out at run time (an extracted program) carry no run bit; give
// it to whoever may read the file.
void SetRunBit(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return;
    mode_t mode = st.st_mode | S_IXUSR;
    if (mode & S_IRGRP)
        mode |= S_IXGRP;
    if (mode & S_IROTH)
        mode |= S_IXOTH;
    if (mode != st.st_mode)
        ::chmod(path.c_str(), mode & 07777);
}

// Programs started and not yet reaped because no event loop watches them.
std::vector<pid_t>& Unwatched() {
    static std::vector<pid_t> pids;
    return pids;
}

void ReapEnded() {
    auto& pids = Unwatched();
    std::erase_if(pids, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

// A started program is a child of this one, in a session of its own: it is
// reaped when it ends, so that it does not linger as a zombie while this
// program runs (this program never waits for it).
void ReapWhenEnded(pid_t pid) {
    const int fd =
        QCoreApplication::instance() ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
    if (fd < 0) {
        Unwatched().push_back(pid);
        return;
    }
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, fd, pid] {
        ::waitpid(pid, nullptr, WNOHANG);
        notifier->setEnabled(false);
        notifier->deleteLater();
        ::close(fd);
    });
}

}  // namespace

ShellResponder SetShellResponder(ShellResponder responder) {
    ShellResponder old = std::move(Responder());
    Responder() = std::move(responder);
    return old;
}

bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workDir) {
    std::string dir = workDir;
    if (dir.empty()) {
        const auto slash = program.rfind('/');
        dir = slash == std::string::npos ? "." : program.substr(0, slash + 1);
    }
    if (Responder())
        return Responder()({ShellRequest::Program, program, args, dir});
    SetRunBit(program);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    ReapEnded();
    // Spawned, not forked: a copy of this process's memory, even one never
    // written, write-protects all of it, and this program then pays a page
    // fault for every page it writes again while the new one starts.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return false;
    if (::posix_spawnattr_init(&attr) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    pid_t pid = -1;
    int err = ::posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    if (err == 0)
        err = ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    if (err == 0)
        err = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
    if (err != 0)
        return false;
    ReapWhenEnded(pid);
    return true;
}

bool OpenDocument(const std::string& path) {
    if (Responder())
        return Responder()({ShellRequest::Document, path, {}, {}});
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(path.c_str())));
}

bool OpenAddress(const std::string& url) {
    const QUrl address(QString::fromUtf8(url.c_str()), QUrl::TolerantMode);
    // A relative text would be read against the working folder: a file.
    if (!address.isValid() || address.scheme().isEmpty() || address.isLocalFile())
        return false;
    if (Responder())
        return Responder()({ShellRequest::Address, url, {}, {}});
    return QDesktopServices::openUrl(address);
}

bool SharedLibrary::Load(const std::string& path) {
    Unload();
    const std::string full = path.find('/') == std::string::npos ? ProgramFolder() + path : path;
    handle_ = ::dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = ::dlerror();
        error_ = e ? e : "cannot load " + full;
        return false;
    }
    error_.clear();
    return true;
}

void SharedLibrary::Unload() {
    if (handle_)
        ::dlclose(handle_);
    handle_ = nullptr;
}

void* SharedLibrary::Resolve(const char* symbol) const {
    return handle_ ? ::dlsym(handle_, symbol) : nullptr;
}
