#include "StopSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

StopSignal::StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal() {
    if (fd_ >= 0) ::close(fd_);
}

void StopSignal::raise() {
    raised_.store(true);
    if (fd_ < 0) return;
    const std::uint64_t one = 1;
    // A full counter (never reached) or an interrupted write leaves it readable all the same.
    [[maybe_unused]] const ssize_t wrote = ::write(fd_, &one, sizeof one);
}
