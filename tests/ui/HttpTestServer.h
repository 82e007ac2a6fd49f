#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A scripted HTTP server for the update check's tests, on 127.0.0.1 at a port the system picks, run
// from a thread of its own until it is destroyed. It keeps the head of every request it received
// (request line and header lines, as sent, up to the empty line).
class HttpTestServer {
  public:
    enum class Behaviour {
        Answer,      // answers each request with the response set, then closes the connection
        Silent,      // takes each connection and its request and never answers, until destroyed
        Unreachable, // never accepts: its queue is full, so a new connection attempt goes unanswered
    };

    explicit HttpTestServer(Behaviour behaviour = Behaviour::Answer);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // Whether the server listens.
    bool ok() const { return listener_ >= 0; }
    int port() const { return port_; }
    // "127.0.0.1:<port>".
    std::string host() const;

    // The bytes sent as the answer to every following request.
    void setResponse(std::string response);
    // A whole HTTP/1.1 answer: status line, Content-Type text/plain (or `contentType`), Content-Length,
    // Connection: close, then `body`.
    static std::string response(int status, const std::string& body,
                                const std::string& contentType = "text/plain");

    // The heads of the requests received so far, in order.
    std::vector<std::string> requests() const;

    // "127.0.0.1:<port>" of a port on which nothing listens.
    static std::string closedHost();

  private:
    void acceptLoop();
    void serve(int client);
    bool sendAll(int client, const std::string& bytes);

    Behaviour behaviour_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::string response_;
    std::vector<std::string> requests_;
    std::vector<int> heldConnections_; // the silent server's clients, and the full queue's fillers
};
