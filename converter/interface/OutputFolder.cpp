/*
 * Owns one directory descriptor, closed by the destructor or before a move assignment replaces it;
 * a moved-from object keeps -1, so no descriptor is closed twice. A failed open stores its errno,
 * which createFile hands out later.
 */
#include "OutputFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

OutputFolder::~OutputFolder() {
    if (fd_ >= 0) ::close(fd_);
}

OutputFolder::OutputFolder(OutputFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), openError_(other.openError_), path_(std::move(other.path_)) {}

OutputFolder& OutputFolder::operator=(OutputFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        openError_ = other.openError_;
        path_ = std::move(other.path_);
    }
    return *this;
}

OutputFolder OutputFolder::open(const std::string& path) {
    OutputFolder folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), path);
    if (!folder.isOpen()) folder.openError_ = errno;
    return folder;
}

std::FILE* OutputFolder::createFile(const std::string& name) const {
    if (fd_ < 0) {
        errno = openError_;
        return nullptr;
    }
    // Without blocking, so that a pipe planted under the name cannot hang the writer.
    const int fd =
        ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    // Asks about the open descriptor, not the name, so the file checked is the file written.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return nullptr;
    }
    // Only O_NONBLOCK is taken back after the open; the other status flags stay.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    // On success the stream owns the descriptor and fclose closes it.
    if (file == nullptr) ::close(fd);
    return file;
}
