#pragma once

#include <spawn.h>

// Start-up attributes for a program this process starts with posix_spawn: the program begins with no
// blocked signals and every signal at its default handling, whatever the calling thread had; with
// `ownProcessGroup` it also leads a process group of its own, so the whole group can be stopped.
class SpawnAttributes {
  public:
    explicit SpawnAttributes(bool ownProcessGroup = false);
    ~SpawnAttributes();
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    // False when the attributes could not be set up; the program must then not be started.
    bool ok() const { return ok_; }
    const posix_spawnattr_t* get() const { return &attributes_; }

  private:
    posix_spawnattr_t attributes_;
    bool ok_ = false;
};
