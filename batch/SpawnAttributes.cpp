/*
 * Fills a posix_spawn attribute object in the constructor and frees it in the destructor. The
 * setters only store values; posix_spawn heeds them because the matching flag bits are set last.
 */
#include "SpawnAttributes.h"

#include <csignal>

SpawnAttributes::SpawnAttributes(bool ownProcessGroup) {
    if (posix_spawnattr_init(&attributes_) != 0) return;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    if (ownProcessGroup) {
        posix_spawnattr_setpgroup(&attributes_, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes_, flags);
    ok_ = true;
}

SpawnAttributes::~SpawnAttributes() {
    // An object whose init failed must not be destroyed, hence the check.
    if (ok_) posix_spawnattr_destroy(&attributes_);
}
