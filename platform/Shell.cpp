#include "platform/Shell.h"

#include "platform/TempFiles.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

    // The grandchild reports a failed exec through a close-on-exec pipe; the
    // intermediate child exits at once, so nothing is left to reap.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (child == 0) {
        ::setsid();
        const pid_t grand = ::fork();
        if (grand != 0)
            ::_exit(grand < 0 ? 1 : 0);
        int err = 0;
        if (::chdir(dir.c_str()) != 0) {
            err = errno;
        } else {
            ::execv(program.c_str(), argv.data());
            err = errno;
        }
        (void)!::write(fds[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(fds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t n;
    while ((n = ::read(fds[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    ::close(fds[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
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
