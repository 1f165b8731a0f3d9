#include "platform/Registry.h"

#include "common/ByteCursor.h"
#include "common/Log.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QThread>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void PutU32(std::string& s, uint32_t v) { s += le::Int32Bytes(static_cast<int32_t>(v)); }

std::string HomeConfig() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && *home)
        return std::string(home) + "/.config";
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return std::string(pw->pw_dir) + "/.config";
    return "/tmp";
}

std::string MachineConfig() {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    if (dirs && *dirs == '/') {
        std::string first(dirs);
        const auto colon = first.find(':');
        if (colon != std::string::npos)
            first.resize(colon);
        if (!first.empty())
            return first;
    }
    return "/etc/xdg";
}

bool MakeDirs(const std::string& dir) {
    std::string path;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        path = dir.substr(0, pos);
        if (path.empty())
            continue;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DirOf(const std::string& file) { return file.substr(0, file.rfind('/')); }

// A hive file larger than this is no hive this system wrote: reading it whole
// would only exhaust memory (a sparse file can claim any size).
constexpr off_t kMaxHiveBytes = off_t(64) << 20;

enum class HiveState {
    Missing,     // no file yet (or an empty one): an empty hive
    Whole,       // read and checked
    Damaged,     // read, but not whole: nothing of it is in the hive
    Unreadable,  // the file exists but cannot be read at all
};

struct LoadedHive {
    RegistryHive hive;
    HiveState state = HiveState::Missing;
    std::string why;  // Damaged, Unreadable: what is wrong, for the log
    int err = 0;      // Unreadable: errno
    std::string told;  // Damaged: what is wrong, in Russian, for the user
};

// Parsed hives by file, reused while the file on disk is the same one. Every
// commit renames a new file into place, so a changed hive has a new identity.
struct CacheEntry {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime {};
    LoadedHive loaded;
};
std::mutex cacheMutex;
std::map<std::string, CacheEntry> cache;

LoadedHive Unreadable(const std::string& file, int err) {
    LoadedHive out;
    out.state = HiveState::Unreadable;
    out.err = err;
    out.why = std::strerror(err);
    LogWarning("Registry", "cannot read " + file + ": " + out.why);
    return out;
}

LoadedHive LoadHive(const std::string& file, RootKey root) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        return Unreadable(file, errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return Unreadable(file, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Unreadable(file, EISDIR);
    }
    {
        std::lock_guard lock(cacheMutex);
        auto it = cache.find(file);
        if (it != cache.end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino &&
            it->second.size == st.st_size && it->second.mtime.tv_sec == st.st_mtim.tv_sec &&
            it->second.mtime.tv_nsec == st.st_mtim.tv_nsec) {
            ::close(fd);
            return it->second.loaded;
        }
    }
    const bool oversized = st.st_size > kMaxHiveBytes;
    std::string bytes(size_t(oversized ? kMaxHiveBytes : st.st_size), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            const int err = errno;
            ::close(fd);
            return Unreadable(file, err);
        }
        if (r == 0)
            break;
        got += size_t(r);
    }
    ::close(fd);
    bytes.resize(got);
    LoadedHive loaded;
    HiveTextError error;
    if (oversized) {
        loaded.state = HiveState::Damaged;
        loaded.why = "it claims " + std::to_string(st.st_size) + " bytes";
        loaded.told = "файл больше " + std::to_string(kMaxHiveBytes >> 20) + " МБ";
    } else if (bytes.empty()) {
        loaded.state = HiveState::Missing;
    } else if (loaded.hive.Parse(bytes, root, &error)) {
        loaded.state = HiveState::Whole;
    } else {
        // Half a hive is never used: a value read without its neighbours (a
        // result count without its buffer) would be worse than none.
        loaded.state = HiveState::Damaged;
        loaded.why = "line " + std::to_string(error.line) + " does not read";
        loaded.told = "строка " + std::to_string(error.line) + ": " + error.what;
    }
    if (loaded.state == HiveState::Damaged)
        LogWarning("Registry", file + " is damaged (" + loaded.why + "); nothing of it is read");
    std::lock_guard lock(cacheMutex);
    CacheEntry& e = cache[file];
    e.dev = st.st_dev;
    e.ino = st.st_ino;
    e.size = st.st_size;
    e.mtime = st.st_mtim;
    e.loaded = loaded;
    return loaded;
}

// Gives the damaged hive file a second name beside it, so that the commit that
// follows replaces only the first one and the user's bytes stay on the disk.
// Returns the new name; throws RegistryError when none can be made.
std::string KeepAside(const std::string& file) {
    for (int n = 1; n < 1000; ++n) {
        const std::string aside = file + ".damaged-" + std::to_string(n);
        if (::link(file.c_str(), aside.c_str()) == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        const int err = errno;
        throw RegistryError("cannot keep the damaged registry " + file + " aside: " +
                                std::strerror(err),
                            err);
    }
    throw RegistryError("cannot keep the damaged registry " + file + " aside: too many copies",
                        EEXIST);
}

// The user is told where the damaged hive is, once, when it has been kept.
void TellKeptAside(const std::string& file, const std::string& aside, const std::string& told) {
    LogWarning("Registry", "the damaged " + file + " is kept as " + aside);
    const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return;
    const QString text =
        QString::fromUtf8("Файл реестра «%1» повреждён (%2). Он сохранён под именем "
                          "«%3»; значения из него не прочитаны, начат новый файл реестра. "
                          "Исправьте в сохранённом файле эту строку и верните его на "
                          "место, чтобы вернуть значения.")
            .arg(QString::fromLocal8Bit(file.c_str()), QString::fromUtf8(told.c_str()),
                 QString::fromLocal8Bit(aside.c_str()));
    ShowMessage(nullptr, QApplication::applicationDisplayName(), text, QMessageBox::Warning);
}

// Called with the writer lock held: any temp file of this hive that exists now
// belongs to a writer that was killed before its rename, so it can go.
void RemoveStaleTempFiles(const std::string& file) {
    const std::string dir = DirOf(file);
    const std::string base = file.substr(file.find_last_of('/') + 1) + ".";
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() != base.size() + 6 || name.compare(0, base.size(), base) != 0)
            continue;
        bool temp = true;
        for (size_t i = base.size(); i < name.size(); ++i)
            temp = temp && std::isalnum(static_cast<unsigned char>(name[i]));
        if (temp)
            ::unlink((dir + "/" + name).c_str());
    }
    ::closedir(d);
}

void CommitHive(const std::string& file, RootKey root, const RegistryHive& hive) {
    RemoveStaleTempFiles(file);
    const std::string bytes = hive.Serialize(root);
    std::string tmp = file + ".XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        throw RegistryError("cannot write the registry: " + std::string(std::strerror(err)), err);
    }
    size_t done = 0;
    int err = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            ok = false;
            err = r < 0 ? errno : ENOSPC;
            break;
        }
        done += size_t(r);
    }
    if (ok && (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0)) {
        ok = false;
        err = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmp.c_str(), file.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        throw RegistryError("cannot write the registry: " + std::string(std::strerror(err)), err);
    }
    const int dfd = ::open(DirOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// Holds the hive's writer lock for its lifetime.
class HiveLock {
public:
    explicit HiveLock(const std::string& file) {
        if (!MakeDirs(DirOf(file))) {
            const int err = errno;
            throw RegistryError("cannot create the registry folder " + DirOf(file), err);
        }
        fd_ = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            const int err = errno;
            throw RegistryError("cannot lock the registry: " + std::string(std::strerror(err)),
                                err);
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int err = errno;
                ::close(fd_);
                throw RegistryError("cannot lock the registry", err);
            }
        }
    }
    ~HiveLock() { ::close(fd_); }
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;

private:
    int fd_ = -1;
};

std::string IntData(int32_t v) {
    std::string s;
    PutU32(s, uint32_t(v));
    return s;
}

// The read-modify-write of one hive file under its lock. With repairOnly the
// change is made only when the hive is damaged: it is kept aside and a new empty
// hive takes its place.
void UpdateHive(const std::string& file, RootKey root,
                const std::function<bool(RegistryHive&)>& fn, bool repairOnly) {
    std::string keptAs;
    std::string told;
    {
        HiveLock lock(file);
        LoadedHive loaded = LoadHive(file, root);
        // A hive that cannot be read is never replaced: the values in it would
        // be gone with it.
        if (loaded.state == HiveState::Unreadable)
            throw RegistryError("cannot read the registry " + file + ": " + loaded.why,
                                loaded.err);
        if (repairOnly && loaded.state != HiveState::Damaged)
            return;
        if (!fn(loaded.hive))
            return;
        if (loaded.state == HiveState::Damaged) {
            keptAs = KeepAside(file);
            told = loaded.told;
        }
        try {
            CommitHive(file, root, loaded.hive);
        } catch (const RegistryError&) {
            // The damaged file is still in place; a later write keeps it again.
            if (!keptAs.empty())
                ::unlink(keptAs.c_str());
            throw;
        }
    }
    if (!keptAs.empty())
        TellKeptAside(file, keptAs, told);
}

// A damaged hive met by a reader is kept aside and replaced by an empty one at
// once, so that the user hears of it when the program starts and not at some
// later write. Tried once per damaged file: a hive folder that cannot be
// written leaves the reader with an empty hive and the file as it is.
std::mutex repairMutex;
std::map<std::string, std::string> repairTried;  // file -> identity of the damaged one

void RepairOnRead(const std::string& file, RootKey root) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return;
    const std::string identity = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) +
                                 ":" + std::to_string(st.st_size) + ":" +
                                 std::to_string(st.st_mtim.tv_sec) + "." +
                                 std::to_string(st.st_mtim.tv_nsec);
    {
        std::lock_guard lock(repairMutex);
        std::string& tried = repairTried[file];
        if (tried == identity)
            return;
        tried = identity;
    }
    try {
        UpdateHive(file, root, [](RegistryHive&) { return true; }, true);
    } catch (const RegistryError& e) {
        LogWarning("Registry", "the damaged " + file + " stays as it is for now: " + e.what());
    }
}

}  // namespace

// ---- Registry -----------------------------------------------------------------

Registry::Registry(RootKey root) : root_(root) {}

std::string Registry::HiveFile(RootKey root) {
    if (root == RootKey::CurrentUser)
        return HomeConfig() + "/quorvel-registry/HKEY_CURRENT_USER.hive";
    return MachineConfig() + "/quorvel-registry/HKEY_LOCAL_MACHINE.hive";
}

std::string Registry::HiveFile() const { return HiveFile(root_); }

RegistryHive Registry::Snapshot() const {
    const std::string file = HiveFile();
    LoadedHive loaded = LoadHive(file, root_);
    if (loaded.state != HiveState::Damaged)
        return std::move(loaded.hive);
    RepairOnRead(file, root_);
    return LoadHive(file, root_).hive;
}

bool Registry::OpenKey(std::string_view path, bool canCreate) {
    const std::string norm = RegistryHive::NormalizePath(path);
    bool found = norm.empty() || Snapshot().KeyExists(norm);
    if (!found && canCreate) {
        try {
            Update([&](RegistryHive& h) {
                h.CreateKey(norm);
                return true;
            });
            found = true;
        } catch (const RegistryError& e) {
            LogWarning("Registry", "key " + norm + " not created: " + e.what());
            found = false;
        }
    }
    if (found) {
        current_ = norm;
        open_ = true;
    }
    return found;
}

void Registry::CloseKey() {
    current_.clear();
    open_ = false;
}

bool Registry::KeyExists(std::string_view path) const {
    const std::string norm = RegistryHive::NormalizePath(path);
    return norm.empty() || Snapshot().KeyExists(norm);
}

const RegValue* Registry::Find(std::string_view name, RegistryHive& scratch) const {
    if (!open_)
        return nullptr;
    scratch = Snapshot();
    const RegKey* key = scratch.FindKey(current_);
    if (!key)
        return nullptr;
    auto it = key->values.find(RegistryHive::Fold(name));
    return it == key->values.end() ? nullptr : &it->second;
}

bool Registry::ValueExists(std::string_view name) const {
    RegistryHive h;
    return Find(name, h) != nullptr;
}

int64_t Registry::GetDataSize(std::string_view name) const {
    RegistryHive h;
    const RegValue* v = Find(name, h);
    return v ? int64_t(v->data.size()) : -1;
}

std::optional<RegDataType> Registry::GetDataType(std::string_view name) const {
    RegistryHive h;
    const RegValue* v = Find(name, h);
    if (!v)
        return std::nullopt;
    return v->type;
}

namespace {
const RegValue& Expect(const RegValue* v, std::string_view name, RegDataType type) {
    if (!v)
        throw RegistryError("no registry value " + std::string(name));
    if (v->type != type)
        throw RegistryError("registry value " + std::string(name) + " has another type");
    return *v;
}
}  // namespace

int32_t Registry::ReadInteger(std::string_view name) const {
    RegistryHive h;
    const RegValue& v = Expect(Find(name, h), name, RegDataType::Integer);
    return le::I32(v.data.data());
}

bool Registry::ReadBool(std::string_view name) const { return ReadInteger(name) != 0; }

std::string Registry::ReadString(std::string_view name) const {
    RegistryHive h;
    return Expect(Find(name, h), name, RegDataType::String).data;
}

std::string Registry::ReadBinaryData(std::string_view name) const {
    RegistryHive h;
    return Expect(Find(name, h), name, RegDataType::Binary).data;
}

void Registry::Update(const std::function<bool(RegistryHive&)>& fn) {
    UpdateHive(HiveFile(), root_, fn, false);
}

void Registry::WriteValue(std::string_view name, RegDataType type, std::string data) {
    if (!open_)
        throw RegistryError("no registry key is open");
    Update([&](RegistryHive& h) {
        RegKey& key = h.CreateKey(current_);
        RegValue& v = key.values[RegistryHive::Fold(name)];
        if (v.name.empty())
            v.name = std::string(name);
        v.type = type;
        v.data = std::move(data);
        return true;
    });
}

void Registry::WriteInteger(std::string_view name, int32_t value) {
    WriteValue(name, RegDataType::Integer, IntData(value));
}

void Registry::WriteBool(std::string_view name, bool value) { WriteInteger(name, value ? 1 : 0); }

void Registry::WriteString(std::string_view name, std::string_view value) {
    WriteValue(name, RegDataType::String, std::string(value));
}

void Registry::WriteBinaryData(std::string_view name, std::string_view bytes) {
    WriteValue(name, RegDataType::Binary, std::string(bytes));
}

int64_t Registry::AppendBinaryData(std::string_view name, std::string_view bytes) {
    if (!open_)
        throw RegistryError("no registry key is open");
    int64_t size = 0;
    Update([&](RegistryHive& h) {
        RegKey& key = h.CreateKey(current_);
        RegValue& v = key.values[RegistryHive::Fold(name)];
        if (v.name.empty()) {
            v.name = std::string(name);
            v.type = RegDataType::Binary;
        }
        if (v.type != RegDataType::Binary)
            throw RegistryError("registry value " + std::string(name) + " is not binary");
        v.data.append(bytes);
        size = int64_t(v.data.size());
        return true;
    });
    return size;
}

bool Registry::DeleteValue(std::string_view name) {
    if (!open_)
        return false;
    bool deleted = false;
    try {
        Update([&](RegistryHive& h) {
            RegKey* key = h.FindKey(current_);
            deleted = key && key->values.erase(RegistryHive::Fold(name)) > 0;
            return deleted;
        });
    } catch (const RegistryError& e) {
        LogWarning("Registry", "value " + std::string(name) + " not deleted: " + e.what());
        return false;
    }
    return deleted;
}

bool Registry::DeleteKey(std::string_view path) {
    bool deleted = false;
    try {
        Update([&](RegistryHive& h) {
            deleted = h.DeleteKey(path);
            return deleted;
        });
    } catch (const RegistryError& e) {
        LogWarning("Registry", "key " + std::string(path) + " not deleted: " + e.what());
        return false;
    }
    if (deleted && open_ && !Snapshot().KeyExists(current_) && !current_.empty())
        CloseKey();
    return deleted;
}

std::vector<std::string> Registry::GetValueNames() const {
    std::vector<std::string> names;
    if (!open_)
        return names;
    const RegistryHive h = Snapshot();
    if (const RegKey* key = h.FindKey(current_))
        for (const auto& [k, v] : key->values)
            names.push_back(v.name);
    return names;
}

std::vector<std::string> Registry::GetKeyNames() const {
    if (!open_)
        return {};
    return Snapshot().SubKeyNames(current_);
}
