#pragma once

#include <cstdio>
#include <string>

// An output folder held open: every file of a converted document is created relative to this one
// descriptor, never through the folder's path, so that a folder renamed or replaced by a link after
// it was opened cannot lead a write elsewhere. The path is kept only to name files in messages.
class OutputFolder {
  public:
    // No folder: every file creation fails with ENOENT.
    OutputFolder() = default;
    // Takes `fd`, a descriptor of the folder (O_PATH is enough), and names it `path`.
    OutputFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~OutputFolder();
    OutputFolder(OutputFolder&& other) noexcept;
    OutputFolder& operator=(OutputFolder&& other) noexcept;
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Opens the folder `path` (following links on the way, as a path given by the user is taken); a
    // folder that cannot be opened gives an object without a folder, whose creations fail with the
    // reason of the open.
    static OutputFolder open(const std::string& path);

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    // Creates (or truncates) the file `name` in the folder for writing. A link of that name is not
    // followed and a file that is not regular (a pipe, a device) is not written; nullptr then with
    // errno set (ELOOP, EINVAL), as for every other failure.
    std::FILE* createFile(const std::string& name) const;

  private:
    int fd_ = -1;
    int openError_ = 2; // ENOENT: why there is no folder
    std::string path_;
};
