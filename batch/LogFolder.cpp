#include "LogFolder.h"

#include "FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// `folder` with "/" appended when it does not end in one, as the log writer takes it ("" is "/").
std::string asFolderPath(const std::string& folder) {
    return folder.empty() || folder.back() != '/' ? folder + '/' : folder;
}

// The folder above `folder` (which ends in "/"), ending in "/"; empty above the root or a bare name.
std::string parentOf(const std::string& folder) {
    if (folder.size() <= 1) return {};
    const std::size_t slash = folder.rfind('/', folder.size() - 2);
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

// The base of the user's state folder ($XDG_STATE_HOME or ~/.local/state), ending in "/".
std::string stateBase() {
    return parentOf(UserStateFolder());
}

} // namespace

std::string LogFolderProblem(const std::string& folder) {
    // The nearest folder of the path that exists decides: the log folder itself when it exists (the log
    // file is made in it), otherwise the one in which the first missing folder is to be made.
    std::string current = asFolderPath(folder);
    for (;;) {
        struct stat info {};
        if (::stat(current.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return SystemErrorText(ENOTDIR);
            if (::faccessat(AT_FDCWD, current.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
                return SystemErrorText(errno);
            return {};
        }
        if (errno != ENOENT || current == "./") return SystemErrorText(errno);
        const std::string parent = parentOf(current);
        // A relative path whose first folder is missing is made in the current folder.
        current = parent.empty() ? std::string("./") : parent;
    }
}

std::string PrepareLogFolder(const std::string& folder) {
    const std::string path = asFolderPath(folder);
    const std::string base = stateBase();
    const mode_t mode = !base.empty() && path.starts_with(base) ? 0700 : 0777;
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (slash == 0) continue;                     // the root folder
        ::mkdir(path.substr(0, slash).c_str(), mode); // a folder that exists stays as it is
    }
    return LogFolderProblem(path);
}
