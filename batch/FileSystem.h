#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// File-system helpers of the batch layer. Folder paths handed around end in "/".

// For every "/" of `path` from left to right, creates the folder named by the text before it; every
// failure (the folder exists, no permission, an empty name) is ignored. The text after the last "/"
// is not created, so "a/b/c/" creates a, a/b and a/b/c, and "a/b/file" creates a and a/b only.
void CreateFolderPath(const std::string& path);

// The system's words for the error number `error` (those of strerror, and safe on any thread).
std::string SystemErrorText(int error);

// Whether files can be written to `folder`, found out by doing it: makes the folder and its missing
// parents (as CreateFolderPath), then writes a small file of a unique name into it and removes it
// again. Empty when all of that worked, otherwise the reason in the system's words ("Not a directory",
// "Read-only file system", "No space left on device"). A missing "/" at the end is supplied.
std::string FolderWriteProblem(const std::string& folder);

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

// Whether the program may follow a symbolic link owned by `owner`: one of the user's own, or one of
// the superuser's, which are the system's own (such as /var/run). A link that another user has put
// in a shared folder could lead a write anywhere that user chooses.
bool IsTrustedLinkOwner(uid_t owner);

// The rule of IsTrustedLinkOwner for the user `user` (IsTrustedLinkOwner's is the effective user).
bool IsTrustedLinkOwnerFor(uid_t owner, uid_t user);

// `path` with every symbolic link in it resolved, following only links of a trusted owner
// (IsTrustedLinkOwner), so that a write to the result goes where the user's own links lead and no
// further. A relative path is taken against the current folder; the result is absolute, without
// "." and "..", and ends in "/" when `path` does. From the first part that does not exist (or cannot
// be looked at) the rest is kept as it stands: a file or folders still to be made. nullopt when a
// link of another owner is on the way, for a loop or a chain of more than 40 links, and for an
// empty path.
std::optional<std::string> ResolveTrustedPath(const std::string& path);

// Opens the folder `path` for use as the folder of *at() calls (an O_PATH descriptor, close-on-exec):
// the links on the way are first resolved as ResolveTrustedPath does, then the folder is reached from
// the root one name at a time, following no link, so that a name swapped for a link meanwhile is
// refused (ELOOP or ENOTDIR) instead of followed. -1 with errno set when it cannot be opened (EPERM
// for another user's link on the way).
int OpenFolderNoFollow(const std::string& path);

// Makes a fresh folder in the folder open on `parentFd`, under `name` or, when something of that name
// exists, the first of name001, name002, ... (at least three digits, no upper bound) that does not:
// each name is tried with one exclusive mkdirat, so nothing that exists (a folder, a file, a link) is
// ever taken as the folder made. The folder made is opened without following a link and accepted only
// as a folder of the user's own (another user may have swapped it meanwhile: EPERM then). Returns its
// descriptor (O_PATH, close-on-exec) and sets `madeName`; -1 with errno set when a folder cannot be
// made (anything but "exists") or the one made is not the one opened.
int MakeFreshFolder(int parentFd, const std::string& name, std::string& madeName);

// Removes the folder `name` in the folder open on `parentFd` that the caller made and holds open on
// `folderFd`: first the files and links in it, then the folder itself, and the folder only when
// `name` still names that same folder. No link is followed; a folder inside it is left, and so is the
// folder then. True when it is gone.
bool RemoveMadeFolder(int parentFd, const std::string& name, int folderFd);

// Opens `path` without blocking (a named pipe or a device in its place cannot hang the caller) and
// returns the descriptor only when it is a regular file; otherwise closes what it opened and returns
// -1 with errno set (EINVAL for a file that is not regular). `flags` are open()'s (O_RDONLY,
// O_WRONLY | O_APPEND | O_CREAT, O_NOFOLLOW ...); O_NONBLOCK and O_CLOEXEC are added, and O_NONBLOCK
// is taken off again once the file is known to be regular.
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0644);

// An exclusive advisory lock (flock) on the file `lockPath`, which is created when it is missing,
// held from construction to destruction; the constructor waits while another holds it. It keeps apart
// every process, and every thread, that locks the same file, and the system releases it when its
// process ends. The lock file is never reached through a link, and only a regular file of the user's
// own is locked (another user could hold a lock on theirs for ever). Where the file cannot be opened
// or locked (a read-only folder, a file system without locks, another user's file) the object holds
// nothing and the caller goes on without the lock.
class ExclusiveFileLock {
  public:
    explicit ExclusiveFileLock(const std::string& lockPath);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

  private:
    int fd_ = -1;
};
