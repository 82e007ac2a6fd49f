#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP server for the browser tests: serves the files under one folder on 127.0.0.1, on a port
// the system picks, from threads of its own, until it is destroyed. It understands GET and HEAD; a
// path is percent-decoded, its query dropped, and refused (404) when it has a ".." segment or names
// no regular file. Every answer closes its connection and forbids caching. A connection that sends
// no complete request within a few seconds is dropped, so a browser's idle preconnections cannot
// hold the server up.
class LoopbackServer {
  public:
    // `root` is the served folder, ending in "/".
    explicit LoopbackServer(std::string root);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Whether the server listens; false when no socket could be bound.
    bool ok() const { return listener_ >= 0; }

    // "http://127.0.0.1:<port>/" followed by `path` (relative to the root, no leading "/").
    std::string url(const std::string& path) const;

  private:
    void acceptLoop();
    void serve(int client);

    std::string root_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptThread_;
    std::mutex clientsMutex_;
    std::vector<std::thread> clients_;
};
