#include "FileSystem.h"

#include "ProductIdentity.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

void CreateFolderPath(const std::string& path) {
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (slash == 0) continue; // the root folder
        ::mkdir(path.substr(0, slash).c_str(), 0777);
    }
}

bool FolderExists(const std::string& path) {
    if (path.empty()) return false;
    std::string absolute = path;
    if (path.front() != '/') {
        std::vector<char> cwd(4096);
        while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
            if (errno != ERANGE) return false;
            cwd.resize(cwd.size() * 2);
        }
        absolute = std::string(cwd.data()) + "/" + path;
    }
    struct stat info {};
    return ::stat(absolute.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ExecutableFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < buffer.size()) {
            const std::string exe(buffer.data(), static_cast<std::size_t>(length));
            const std::size_t slash = exe.rfind('/');
            return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return {};
    return found->pw_dir;
}

std::string ExpandHomeFolder(const std::string& path) {
    if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/')) return path;
    const std::string home = HomeFolder();
    return home.empty() ? path : home + path.substr(1);
}

namespace {

// "<base>/Lumarch/", where base is the XDG base folder named by `variable` when it holds an absolute
// path, otherwise <home>/`homeRelative`.
std::string xdgProgramFolder(const char* variable, const char* homeRelative) {
    const char* value = std::getenv(variable);
    std::string base;
    if (value != nullptr && value[0] == '/')
        base = value;
    else
        base = HomeFolder() + "/" + homeRelative;
    if (base.empty() || base.back() != '/') base += '/';
    return base + Product::kName + "/";
}

} // namespace

std::string UserConfigFolder() {
    return xdgProgramFolder("XDG_CONFIG_HOME", ".config");
}

std::string UserStateFolder() {
    return xdgProgramFolder("XDG_STATE_HOME", ".local/state");
}

ExclusiveFileLock::ExclusiveFileLock(const std::string& lockPath) {
    // Never through a link, so a planted link cannot make this create a file elsewhere; a lock file
    // that may not be written (another user's) can still be locked when it can be read.
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) fd_ = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

ExclusiveFileLock::~ExclusiveFileLock() {
    if (fd_ >= 0) ::close(fd_); // releases the lock
}
