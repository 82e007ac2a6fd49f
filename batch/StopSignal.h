#pragma once

#include <atomic>

// A one-way signal that ends conversions at once ("Stop Now"): any thread raises it, and whoever
// waits on a conversion sees it both as a flag and as a descriptor that becomes readable, so that a
// wait in poll() wakes without a delay. Never lowered again: each run makes a fresh one.
class StopSignal {
  public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // Safe from any thread, and as often as wanted.
    void raise();
    bool raised() const { return raised_.load(); }
    // Readable once raised; -1 when the system gave no descriptor (a waiter then looks at raised() on
    // a short clock).
    int fd() const { return fd_; }

  private:
    std::atomic<bool> raised_{false};
    int fd_ = -1;
};
