#pragma once

#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it when the object
// goes out of scope. Tests use one per test so that runs do not see each other's files.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder's path, ending in "/". Empty if the folder could not be created.
    const std::string& path() const { return path_; }

    // path() + name.
    std::string file(const std::string& name) const { return path_ + name; }

  private:
    std::string path_;
};
