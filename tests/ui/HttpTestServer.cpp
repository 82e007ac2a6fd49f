/*
 * Runs a small HTTP endpoint on the loopback interface with plain POSIX sockets. The constructor
 * binds a port and, except in the unreachable case, starts a thread that serves one client at a
 * time: it reads the request head, records it, then sends the stored answer or keeps the socket
 * open in silence. The test's thread and the server thread share the answer and the recorded heads
 * under one mutex. Waits are cut into 50 ms polls, so the destructor's join returns soon after the
 * stop flag is set.
 */
#include "HttpTestServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The address keeps port 0, so the system picks a free one and getsockname reports which. `port`
// is written only on success; the caller then owns the descriptor.
int listenOnLoopback(int backlog, int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Starts a connection to 127.0.0.1:`port` without waiting for it.
int startConnection(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

} // namespace

HttpTestServer::HttpTestServer(Behaviour behaviour) : behaviour_(behaviour) {
    if (behaviour_ == Behaviour::Unreachable) {
        // A queue of length 0 takes one connection; the next ones' attempts are dropped unanswered
        // until the queue has room, which it never gets: nothing accepts.
        listener_ = listenOnLoopback(0, port_);
        if (listener_ < 0) return;
        for (int i = 0; i < 3; ++i)
            heldConnections_.push_back(startConnection(port_));
        // The non-blocking connects may still be under way, so the queue gets time to fill before
        // a test connects.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return;
    }
    listener_ = listenOnLoopback(16, port_);
    if (listener_ >= 0) thread_ = std::thread([this] { acceptLoop(); });
}

// The join comes before the closing: until then the thread may still poll `listener_` or add to
// `heldConnections_`.
HttpTestServer::~HttpTestServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : heldConnections_)
        if (fd >= 0) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
}

std::string HttpTestServer::host() const {
    return "127.0.0.1:" + std::to_string(port_);
}

void HttpTestServer::setResponse(std::string response) {
    std::lock_guard lock(mutex_);
    response_ = std::move(response);
}

std::string HttpTestServer::response(int status, const std::string& body, const std::string& contentType) {
    const char* reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Error";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::vector<std::string> HttpTestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string HttpTestServer::closedHost() {
    int port = 0;
    // Binding and closing at once yields a port that was free a moment ago.
    const int fd = listenOnLoopback(1, port);
    if (fd >= 0) ::close(fd);
    return "127.0.0.1:" + std::to_string(port);
}

void HttpTestServer::acceptLoop() {
    while (!stop_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client >= 0) serve(client);
    }
}

void HttpTestServer::serve(int client) {
    // The request head, up to its empty line; a client that sends none within 5 s is dropped.
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!stop_ && head.find("\r\n\r\n") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd waiting{client, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) continue;
        char buffer[4096];
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        // 0 means the client closed its side; EAGAIN and EINTR only mean trying again.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) break;
        if (got < 0) continue;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t end = head.find("\r\n\r\n");
    if (end == std::string::npos) {
        ::close(client);
        return;
    }
    std::string answer;
    {
        std::lock_guard lock(mutex_);
        // Keeps the empty line and cuts off body bytes read along with it: for "GET /
        // HTTP/1.1\r\n\r\n" `end` is 14 and 18 bytes are kept.
        requests_.push_back(head.substr(0, end + 4));
        // Copied so that the lock isn't held while sending; a later setResponse affects only later
        // requests.
        answer = response_;
    }
    if (behaviour_ == Behaviour::Silent) {
        // Needs no lock, as the destructor reads the list only after the join.
        heldConnections_.push_back(client);
        return;
    }
    sendAll(client, answer);
    ::shutdown(client, SHUT_WR);
    ::close(client);
}

bool HttpTestServer::sendAll(int client, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size() && !stop_) {
        pollfd waiting{client, POLLOUT, 0};
        if (::poll(&waiting, 1, 50) <= 0) continue;
        if (waiting.revents & (POLLERR | POLLHUP)) return false;
        // May take only part of the bytes, hence `sent`. MSG_NOSIGNAL turns a vanished client into
        // an error instead of a SIGPIPE that would end the test process.
        const ssize_t wrote = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (wrote < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        sent += static_cast<std::size_t>(wrote);
    }
    return sent == bytes.size();
}
