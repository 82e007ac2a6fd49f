#include "PasswordProtection.h"

#include "FileSystem.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

constexpr const char* kKeyFileName = "password.key";

// Wipes the key when it goes out of scope.
struct KeyHolder {
    Key key{};
    ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

enum class KeyFile {
    Usable,      // a private key of the user's: read into the key
    Missing,     // nothing there yet
    Refused,     // something that cannot be a key, or a key that other users may have seen or changed
    Unavailable, // not readable just now (no file handles left, an input/output error): kept as it is
};

// Reads the key file the way ssh treats a private key: it is used only when it is a regular file (not
// a link), owned by the user, neither readable nor writable nor executable by anyone else, and holds
// exactly one key.
KeyFile readKeyFile(const std::string& path, Key& key) {
    // Not blocking, so a pipe in its place cannot hang the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return KeyFile::Missing;
        // A link, or a file the user may not even read (another user's).
        if (errno == ELOOP || errno == EACCES || errno == EPERM) return KeyFile::Refused;
        return KeyFile::Unavailable;
    }
    struct stat info {};
    KeyFile state = KeyFile::Usable;
    if (::fstat(fd, &info) != 0)
        state = KeyFile::Unavailable;
    else if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0 ||
             info.st_size != static_cast<off_t>(key.size()))
        state = KeyFile::Refused;
    std::size_t done = 0;
    while (state == KeyFile::Usable && done < key.size()) {
        const ssize_t got = ::read(fd, key.data() + done, key.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            state = KeyFile::Unavailable;
        else if (got == 0)
            state = KeyFile::Refused; // shorter than it said
        else
            done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (state != KeyFile::Usable) sodium_memzero(key.data(), key.size());
    return state;
}

std::string folderOf(const std::string& path) {
    return path.substr(0, path.rfind('/') + 1);
}

// Whether `folder` belongs to the user; only there is a refused key file replaced.
bool isOwnFolder(const std::string& folder) {
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

// Puts a fresh key under `path`: the key goes into a private temporary file beside it, which then
// takes the final name, atomically. A missing key file is linked into place, which fails when another
// process was quicker (its key is then used); a refused one is replaced. The key file is read back,
// so the key returned is the one that stands. On failure `error` holds the errno of the step that
// failed (ENOSPC on a full disk, EROFS, EACCES...).
bool installFreshKey(const std::string& path, KeyFile state, Key& key, int& error) {
    Key fresh{};
    randombytes_buf(fresh.data(), fresh.size());
    constexpr std::size_t kSuffixBytes = 8;
    std::array<unsigned char, kSuffixBytes> suffixBytes{};
    randombytes_buf(suffixBytes.data(), suffixBytes.size());
    char suffix[2 * kSuffixBytes + 1];
    sodium_bin2hex(suffix, sizeof suffix, suffixBytes.data(), suffixBytes.size());
    const std::string temporary = folderOf(path) + ".password.key." + suffix + ".tmp";

    error = 0;
    const auto failed = [&error](bool ok) {
        if (!ok && error == 0) error = errno != 0 ? errno : EIO;
        return !ok;
    };
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (failed(fd >= 0)) {
        sodium_memzero(fresh.data(), fresh.size());
        return false;
    }
    bool ok = !failed(::fchmod(fd, 0600) == 0);
    std::size_t done = 0;
    while (ok && done < fresh.size()) {
        const ssize_t wrote = ::write(fd, fresh.data() + done, fresh.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote == 0) errno = ENOSPC;
        if (failed(wrote > 0))
            ok = false;
        else
            done += static_cast<std::size_t>(wrote);
    }
    sodium_memzero(fresh.data(), fresh.size());
    ok = ok && !failed(::fsync(fd) == 0);
    ok = !failed(::close(fd) == 0) && ok;
    if (ok) {
        if (state == KeyFile::Refused)
            ok = !failed(::rename(temporary.c_str(), path.c_str()) == 0);
        else if (::link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST)
            // a file system without hard links
            ok = !failed(::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) ==
                             0 ||
                         errno == EEXIST);
    }
    ::unlink(temporary.c_str());
    if (!ok) return false;
    const KeyFile standing = readKeyFile(path, key);
    if (standing == KeyFile::Usable) return true;
    error = standing == KeyFile::Unavailable && errno != 0 ? errno : EPERM;
    return false;
}

// Creates `folder` (ending in "/") with all its parents; 0 when it is a folder afterwards, otherwise
// the errno of the last step that failed (ENOTDIR for a file in the way, EACCES, EROFS, ENOSPC).
int makeFolder(const std::string& folder) {
    int error = 0;
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1))
        if (::mkdir(folder.substr(0, slash).c_str(), 0777) != 0 && errno != EEXIST) error = errno;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return 0;
    return error != 0 ? error : ENOTDIR;
}

std::string describe(int error) {
    return std::strerror(error);
}

// The user's key, made when there is none and `make` is set. A key file that is refused is never used;
// with `make` it is replaced by a fresh key when its folder is the user's own, and passwords sealed
// with the old key then read as empty, like any damaged value. The key file is reached only through
// links of the user's own or the system's. When no key can be had, `problem` (when given) says where
// and why.
bool userKey(Key& key, bool make, PasswordKeyProblem* problem = nullptr) {
    const std::string named = UserKeyPath();
    const auto fail = [problem](const std::string& place, const std::string& reason) {
        if (problem != nullptr) *problem = {place, reason};
        return false;
    };
    // The folder is reached through trusted links only; the key file itself is never a link (see
    // readKeyFile), so it is never followed.
    const auto keyPathIn = [](const std::optional<std::string>& folder) -> std::optional<std::string> {
        if (!folder) return std::nullopt;
        return *folder + kKeyFileName;
    };
    constexpr const char* kUntrustedWay =
        "the way there leads through a link of another user, or a loop of links";
    auto path = keyPathIn(ResolveTrustedPath(folderOf(named)));
    if (!path) return fail(named, kUntrustedWay);
    const std::string folder = folderOf(*path);
    const auto mayMake = [&](KeyFile state) {
        return state == KeyFile::Missing || (state == KeyFile::Refused && isOwnFolder(folder));
    };
    const auto unusable = [&](KeyFile state) {
        if (state == KeyFile::Unavailable) return fail(*path, describe(errno != 0 ? errno : EIO));
        return fail(*path, "a file there that is not a private key of yours is in the way, in a folder "
                           "that is not yours");
    };
    KeyFile state = readKeyFile(*path, key);
    if (state == KeyFile::Usable) return true;
    if (!make) return false;
    if (!mayMake(state)) return unusable(state);

    if (const int error = makeFolder(folder); error != 0) return fail(folder, describe(error));
    // The folders just made may have let a link in on the way: the path is resolved again.
    path = keyPathIn(ResolveTrustedPath(folder));
    if (!path || folderOf(*path) != folder) return fail(named, kUntrustedWay);
    // Two processes that repair or make the key at once would each seal with their own key, and one of
    // the two would be lost: they take turns, and the second finds the first one's key.
    const ExclusiveFileLock lock(folder + ".password.key.lock");
    state = readKeyFile(*path, key);
    if (state == KeyFile::Usable) return true;
    if (!mayMake(state)) return unusable(state);
    int error = 0;
    if (installFreshKey(*path, state, key, error)) return true;
    return fail(folder, describe(error));
}

} // namespace

std::string UserKeyPath() {
    return UserConfigFolder() + kKeyFileName;
}

std::optional<PasswordKeyProblem> PreparePasswordKey() {
    if (!sodiumReady()) return PasswordKeyProblem{UserKeyPath(), "the encryption library cannot be started"};
    KeyHolder holder;
    PasswordKeyProblem problem;
    if (userKey(holder.key, true, &problem)) return std::nullopt;
    return problem;
}

bool IsProtectedPassword(const std::string& stored) {
    return stored.rfind(kPasswordMarker, 0) == 0;
}

std::optional<std::string> ProtectPassword(const std::string& password) {
    if (!sodiumReady()) return std::nullopt;
    KeyHolder holder;
    if (!userKey(holder.key, true)) return std::nullopt;

    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                      password.size());
    unsigned char* nonce = sealed.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    if (crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char*>(password.data()), password.size(), nonce,
                              holder.key.data()) != 0)
        return std::nullopt;

    std::string encoded(sodium_base64_encoded_len(sealed.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), sealed.data(), sealed.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    encoded.resize(encoded.size() - 1); // the terminator
    return std::string(kPasswordMarker) + encoded;
}

std::optional<std::string> UnprotectPassword(const std::string& stored) {
    if (!IsProtectedPassword(stored) || !sodiumReady()) return std::nullopt;
    const std::string encoded = stored.substr(std::char_traits<char>::length(kPasswordMarker));
    if (encoded.empty()) return std::nullopt;
    std::vector<unsigned char> sealed(encoded.size());
    std::size_t sealedLength = 0;
    const char* end = nullptr;
    if (sodium_base642bin(sealed.data(), sealed.size(), encoded.data(), encoded.size(), nullptr,
                          &sealedLength, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != encoded.data() + encoded.size() ||
        sealedLength < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;

    KeyHolder holder;
    if (!userKey(holder.key, false)) return std::nullopt;
    const std::size_t boxLength = sealedLength - crypto_secretbox_NONCEBYTES;
    std::string plain(boxLength - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   sealed.data() + crypto_secretbox_NONCEBYTES, boxLength, sealed.data(),
                                   holder.key.data()) != 0)
        return std::nullopt;
    return plain;
}
