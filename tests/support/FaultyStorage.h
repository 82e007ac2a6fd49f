#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>

// Storage that fails the way real storage fails, for tests of what the program does with it: a
// folder on a tiny file system that is full, and a folder that cannot be written. Both need a
// private tmpfs mount, which only the superuser may make; where no mount can be had, the tests fall
// back to a file-size limit (full disk) or to folder permissions (unwritable folder).

// A tmpfs of `bytes` bytes mounted on an existing empty folder for the lifetime of the object.
class TinyFileSystem {
  public:
    TinyFileSystem(const std::string& folder, std::size_t bytes, bool readOnly = false) : folder_(folder) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs",
                           readOnly ? static_cast<unsigned long>(MS_RDONLY) : 0UL, options.c_str()) == 0;
    }
    ~TinyFileSystem() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    TinyFileSystem(const TinyFileSystem&) = delete;
    TinyFileSystem& operator=(const TinyFileSystem&) = delete;

    bool mounted() const { return mounted_; }

    // Fills the file system with the file `name` until no byte more fits. True when it is full.
    bool fill(const std::string& name = ".filler") const {
        const std::string path = folder_ + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        char block[4096] = {};
        std::size_t size = sizeof block;
        bool full = false;
        while (size > 0) {
            const ssize_t wrote = ::write(fd, block, size);
            if (wrote < 0 && errno == ENOSPC) {
                size /= 2; // finish the last partly used page byte by byte
                full = true;
                continue;
            }
            if (wrote < 0) {
                full = false;
                break;
            }
        }
        ::close(fd);
        return full;
    }

  private:
    std::string folder_;
    bool mounted_ = false;
};

// Runs `body` in a child process in which no file can grow beyond `limit` bytes (writes past it
// fail with EFBIG instead of killing the process) and returns the child's exit code, or -1 when
// the child did not exit normally (a crash).
inline int runWithFileSizeLimit(rlim_t limit, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl {};
        rl.rlim_cur = limit;
        rl.rlim_max = limit;
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(120);
        ::_exit(body());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder in which nothing can be created: a read-only tmpfs for the superuser (who may write in
// every folder whatever its permissions), a folder of mode 0555 for everyone else. usable() is false
// when neither could be made.
class UnwritableFolder {
  public:
    explicit UnwritableFolder(const std::string& folder) : folder_(folder) {
        ::mkdir(folder.c_str(), 0755);
        if (::geteuid() == 0) {
            mount_ = std::make_unique<TinyFileSystem>(folder, 64 * 1024, true);
            usable_ = mount_->mounted();
        } else {
            usable_ = ::chmod(folder.c_str(), 0555) == 0;
        }
    }
    ~UnwritableFolder() {
        mount_.reset();
        ::chmod(folder_.c_str(), 0755);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    bool usable() const { return usable_; }

  private:
    std::string folder_;
    std::unique_ptr<TinyFileSystem> mount_;
    bool usable_ = false;
};
