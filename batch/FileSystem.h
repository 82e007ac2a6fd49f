#pragma once

#include <string>

// File-system helpers of the batch layer. Folder paths handed around end in "/".

// For every "/" of `path` from left to right, creates the folder named by the text before it; every
// failure (the folder exists, no permission, an empty name) is ignored. The text after the last "/"
// is not created, so "a/b/c/" creates a, a/b and a/b/c, and "a/b/file" creates a and a/b only.
void CreateFolderPath(const std::string& path);

// Whether `path`, made absolute against the current folder, names an existing folder (a symbolic link
// to a folder counts). An empty path names nothing and gives false.
bool FolderExists(const std::string& path);

// The folder that holds the running executable, ending in "/", found through /proc/self/exe; empty
// when it cannot be found.
std::string ExecutableFolder();

// The user's home folder without a trailing "/": $HOME when it is set and not empty, otherwise the
// home folder of the user's account entry; empty when neither is known.
std::string HomeFolder();

// `path` with a leading "~" standing for the home folder: "~" alone and "~/..." become HomeFolder()
// followed by the rest; anything else (also "~name/...") is returned unchanged, as is every path when
// the home folder is unknown.
std::string ExpandHomeFolder(const std::string& path);

// The per-user configuration folder of the program, ending in "/": $XDG_CONFIG_HOME/Lumarch/ when
// XDG_CONFIG_HOME holds an absolute path, otherwise <home>/.config/Lumarch/. The folder is not created.
std::string UserConfigFolder();

// The per-user state folder of the program, ending in "/": $XDG_STATE_HOME/Lumarch/ when
// XDG_STATE_HOME holds an absolute path, otherwise <home>/.local/state/Lumarch/. Not created.
std::string UserStateFolder();

// An exclusive advisory lock (flock) on the file `lockPath`, which is created when it is missing,
// held from construction to destruction; the constructor waits while another holds it. It keeps apart
// every process, and every thread, that locks the same file, and the system releases it when its
// process ends. Where the file cannot be opened or locked (a read-only folder, a file system without
// locks) the object holds nothing and the caller goes on without the lock.
class ExclusiveFileLock {
  public:
    explicit ExclusiveFileLock(const std::string& lockPath);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

  private:
    int fd_ = -1;
};
