/*
 * Wraps Linux file-system calls for making, probing, resolving, opening, removing and locking
 * files and folders, and for finding the per-user folders. Paths are resolved in two stages:
 * ResolveTrustedPath turns a path into one without links as far as it exists, and
 * OpenFolderNoFollow then walks that result from the root by descriptor. The descriptor it returns
 * can serve as the parent for MakeFreshFolder, whose own descriptor and name RemoveMadeFolder
 * takes to undo the work. Failures come back as return values, often with errno set, so several
 * functions save errno before a close that could overwrite it.
 */
#include "FileSystem.h"

#include "ProductIdentity.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

void CreateFolderPath(const std::string& path) {
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (slash == 0) continue; // the root folder
        ::mkdir(path.substr(0, slash).c_str(), 0777);
    }
}

std::string SystemErrorText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

std::string FolderWriteProblem(const std::string& folder) {
    std::string path = folder;
    // An empty `folder` becomes "/" here, so the root folder is then the one tested.
    if (path.empty() || path.back() != '/') path += '/';
    // The reason a folder on the way could not be made, should the folder still be missing.
    int makeError = 0;
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        // mkdir of the empty text before this slash would fail with ENOENT, and makeError would
        // keep that as a reason.
        if (slash == 0) continue; // the root folder
        // A failure is only remembered, not returned: on a read-only file system mkdir can fail
        // for a parent that is there, and the stat below decides whether the folder is really
        // missing.
        if (::mkdir(path.substr(0, slash).c_str(), 0777) != 0 && errno != EEXIST) makeError = errno;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return SystemErrorText(makeError != 0 ? makeError : errno);
    if (!S_ISDIR(info.st_mode)) return SystemErrorText(ENOTDIR);

    // mkostemp replaces the six X in place, so `probe` afterwards holds the real name that unlink
    // needs.
    std::string probe = path + ".lumarch-write-test-XXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return SystemErrorText(errno);
    int error = 0;
    const ssize_t wrote = ::write(fd, "\n", 1);
    // A write of 0 bytes sets no errno, so ENOSPC stands for it.
    if (wrote != 1) error = wrote < 0 ? errno : ENOSPC;
    // Some file systems report a failed write only at close. The first error is the one kept, and
    // the unlink below runs in either case.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (::unlink(probe.c_str()) != 0 && error == 0) error = errno;
    return error == 0 ? std::string() : SystemErrorText(error);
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
        // readlink cuts a long target silently and adds no terminator, so a completely filled
        // buffer may hold only part of the path: 4096 bytes returned into 4096 leads to another
        // try with 8192.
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
    // sysconf gives -1 when the system names no size, and 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // An account without an entry gives result 0 with `found` null, so both are checked. pw_dir
    // points into `buffer`; returning it as a string copies it before the buffer goes.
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
    // A relative value counts as unset, so the result never depends on the current folder through
    // this variable.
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

bool IsTrustedLinkOwnerFor(uid_t owner, uid_t user) {
    return owner == user || owner == 0;
}

bool IsTrustedLinkOwner(uid_t owner) {
    return IsTrustedLinkOwnerFor(owner, ::geteuid());
}

// `resolved` is the link-free part done so far and `rest` from `at` on is still to be read. A
// link's target is put in front of the unread text and reading starts again: for /a/l/x with l
// leading to ../b, `resolved` is "/a" and `rest` becomes "../b/x", which gives "/b/x".
std::optional<std::string> ResolveTrustedPath(const std::string& path) {
    if (path.empty()) return std::nullopt;
    constexpr int kMaxLinks = 40; // the system's own limit on links followed in one path
    std::string rest = path;      // what is still to be resolved
    if (rest.front() != '/') {
        std::vector<char> cwd(4096);
        while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
            if (errno != ERANGE) return std::nullopt;
            cwd.resize(cwd.size() * 2);
        }
        rest = std::string(cwd.data()) + "/" + rest;
    }
    std::string resolved; // "" for the root folder, otherwise "/a/b" without links
    int links = 0;
    std::size_t at = 0;
    while (at < rest.size()) {
        if (rest[at] == '/') {
            ++at;
            continue;
        }
        std::size_t end = rest.find('/', at);
        if (end == std::string::npos) end = rest.size();
        const std::string part = rest.substr(at, end - at);
        at = end;
        if (part == ".") continue;
        if (part == "..") {
            // Cutting the last name gives the true parent because `resolved` contains no links. At
            // the root ".." changes nothing.
            resolved.erase(resolved.empty() ? 0 : resolved.rfind('/'));
            continue;
        }
        const std::string candidate = resolved + "/" + part;
        struct stat info {};
        if (::lstat(candidate.c_str(), &info) != 0) {
            // Missing from here on: kept as it stands, to be made.
            resolved = candidate + rest.substr(at);
            at = rest.size();
            break;
        }
        if (!S_ISLNK(info.st_mode)) {
            resolved = candidate;
            continue;
        }
        if (!IsTrustedLinkOwner(info.st_uid) || ++links > kMaxLinks) return std::nullopt;
        // Some links, such as those in /proc, report size 0, so PATH_MAX is used for them. The
        // extra byte shows when a target has grown since lstat: a filled buffer is refused below
        // as possibly cut.
        std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
        const ssize_t length = ::readlink(candidate.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
        const std::string next(target.data(), static_cast<std::size_t>(length));
        // A relative target continues from the folder holding the link, which `resolved` still
        // names, since the link's own name was never added.
        if (next.front() == '/') resolved.clear();
        rest = next + rest.substr(at);
        at = 0;
    }
    if (resolved.empty()) return std::string("/");
    // The slash may already be there, because a missing part is taken over together with all the
    // text after it.
    if (path.back() == '/' && resolved.back() != '/') resolved += '/';
    return resolved;
}

int OpenFolderNoFollow(const std::string& path) {
    const std::optional<std::string> resolved = ResolveTrustedPath(path);
    if (!resolved) {
        // Every refusal by ResolveTrustedPath ends up as this one code, a loop or an empty path
        // included.
        errno = EPERM;
        return -1;
    }
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::size_t at = 0;
    while (fd >= 0 && at < resolved->size()) {
        std::size_t end = resolved->find('/', at);
        if (end == std::string::npos) end = resolved->size();
        const std::string part = resolved->substr(at, end - at);
        at = end + 1;
        // The text before the leading "/" is empty. For "/" alone no name follows, and the root's
        // descriptor is returned.
        if (part.empty()) continue;
        // O_PATH with O_NOFOLLOW would open a link itself: O_DIRECTORY refuses it, and the check
        // below makes sure.
        const int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Saved because close may change errno. When openat failed, `fd` becomes -1, the loop ends
        // and the caller sees this error.
        const int error = errno;
        ::close(fd);
        fd = next;
        errno = error;
        struct stat info {};
        if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode))) {
            ::close(fd);
            fd = -1;
            errno = ENOTDIR;
        }
    }
    return fd;
}

int MakeFreshFolder(int parentFd, const std::string& name, std::string& madeName) {
    for (unsigned long long counter = 0;; ++counter) {
        std::string candidate = name;
        if (counter > 0) {
            char digits[32];
            // Three is a minimum width: after name999 comes name1000. The plain name is tried
            // first, at counter 0.
            std::snprintf(digits, sizeof digits, "%03llu", counter);
            candidate += digits;
        }
        if (::mkdirat(parentFd, candidate.c_str(), 0777) != 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        const int fd = ::openat(parentFd, candidate.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ELOOP) errno = EPERM;
            return -1;
        }
        struct stat info {};
        // A folder just made belongs to the effective user, so another owner means that the name
        // now leads to something else.
        if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
            ::close(fd);
            errno = EPERM;
            return -1;
        }
        madeName = std::move(candidate);
        return fd;
    }
}

bool RemoveMadeFolder(int parentFd, const std::string& name, int folderFd) {
    // `folderFd` may be an O_PATH descriptor, which cannot be listed. Opening "." through it gives
    // a readable one for the same folder, whatever its name now leads to.
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return false;
    DIR* entries = ::fdopendir(listFd);
    if (entries == nullptr) {
        ::close(listFd);
        return false;
    }
    // The names are collected first, because readdir need not give a consistent listing while
    // entries are being removed. From fdopendir on, `listFd` belongs to `entries` and closedir
    // closes it.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string entryName = entry->d_name;
        if (entryName != "." && entryName != "..") names.push_back(entryName);
    }
    ::closedir(entries);
    for (const std::string& entryName : names)
        ::unlinkat(folderFd, entryName.c_str(), 0); // a folder in it fails, and stays
    struct stat held {};
    struct stat named {};
    // Device and inode together identify a folder, so this compares what `name` leads to now with
    // the folder held open.
    if (::fstat(folderFd, &held) != 0 ||
        ::fstatat(parentFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino)
        return false;
    return ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
}

int OpenRegularFile(const std::string& path, int flags, mode_t mode) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = EINVAL;
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    const int status = ::fcntl(fd, F_GETFL);
    // Only O_NONBLOCK is taken out of the flags read back, so others such as O_APPEND stay in
    // force.
    if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

ExclusiveFileLock::ExclusiveFileLock(const std::string& lockPath) {
    // Never through a link, so a planted link cannot make this create a file elsewhere; a lock file
    // that may not be written (the user's own, made read-only) can still be locked when it can be read.
    fd_ = OpenRegularFile(lockPath, O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
    // O_CREAT is left out here, so this attempt opens only an existing file. flock needs no write
    // access, so a read-only descriptor will do.
    if (fd_ < 0) fd_ = OpenRegularFile(lockPath, O_RDONLY | O_NOFOLLOW);
    if (fd_ < 0) return;
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || info.st_uid != ::geteuid()) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // A signal can interrupt the wait, which is then resumed; any other failure ends it without
    // the lock. The lock belongs to this one opening of the file, so a thread that already holds
    // it and constructs a second object for the same file waits for itself.
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

ExclusiveFileLock::~ExclusiveFileLock() {
    if (fd_ >= 0) ::close(fd_); // releases the lock
}
