#include "PasswordProtection.h"

#include "FileSystem.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key when it goes out of scope.
struct KeyHolder {
    Key key{};
    ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool readKeyFile(const std::string& path, Key& key) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat info {};
    bool ok =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == static_cast<off_t>(key.size());
    std::size_t done = 0;
    while (ok && done < key.size()) {
        const ssize_t got = ::read(fd, key.data() + done, key.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return ok;
}

// Makes a new key file: a fresh key goes into a private temporary file that is then linked under the
// final name, which fails when another process was quicker; its key is then read instead.
bool createKeyFile(const std::string& path, Key& key) {
    CreateFolderPath(path);
    randombytes_buf(key.data(), key.size());
    constexpr std::size_t kSuffixBytes = 8;
    std::array<unsigned char, kSuffixBytes> suffixBytes{};
    randombytes_buf(suffixBytes.data(), suffixBytes.size());
    char suffix[2 * kSuffixBytes + 1];
    sodium_bin2hex(suffix, sizeof suffix, suffixBytes.data(), suffixBytes.size());
    const std::size_t slash = path.rfind('/');
    const std::string temporary = path.substr(0, slash + 1) + ".password.key." + suffix + ".tmp";

    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t done = 0;
    while (ok && done < key.size()) {
        const ssize_t wrote = ::write(fd, key.data() + done, key.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(wrote);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    bool taken = false;
    if (ok) {
        if (::link(temporary.c_str(), path.c_str()) == 0)
            taken = true;
        else if (errno == EEXIST)
            taken = false;
        else if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
            taken = true; // a file system without hard links
    }
    ::unlink(temporary.c_str());
    if (taken) return true;
    sodium_memzero(key.data(), key.size());
    return ok && readKeyFile(path, key);
}

} // namespace

std::string UserKeyPath() {
    return UserConfigFolder() + "password.key";
}

bool IsProtectedPassword(const std::string& stored) {
    return stored.rfind(kPasswordMarker, 0) == 0;
}

std::optional<std::string> ProtectPassword(const std::string& password) {
    if (!sodiumReady()) return std::nullopt;
    KeyHolder holder;
    const std::string keyPath = UserKeyPath();
    if (!readKeyFile(keyPath, holder.key) && !createKeyFile(keyPath, holder.key)) return std::nullopt;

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
    if (!readKeyFile(UserKeyPath(), holder.key)) return std::nullopt;
    const std::size_t boxLength = sealedLength - crypto_secretbox_NONCEBYTES;
    std::string plain(boxLength - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   sealed.data() + crypto_secretbox_NONCEBYTES, boxLength, sealed.data(),
                                   holder.key.data()) != 0)
        return std::nullopt;
    return plain;
}
