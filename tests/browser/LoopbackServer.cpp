/*
 * Answers HTTP requests for files of one folder, with one accepting thread and a further thread
 * per connection. The constructor binds the socket and then starts acceptLoop, which hands each
 * accepted connection to serve; serve reads the request head, turns its target into a path through
 * localPath, answers and closes. Both loops wait in short polls, so they notice stop_ soon after
 * the destructor sets it.
 */
#include "LoopbackServer.h"

#include "PngReader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

constexpr int kPollMilliseconds = 100;
// Covers the whole request head, counted from the start of serve, not each single read.
constexpr auto kRequestDeadline = std::chrono::seconds(5);

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The request target as a path below the root, or empty when it must not be served.
std::string localPath(const std::string& target) {
    // Cut before decoding, so an encoded "?" stays part of the name: "/a%3Fb?x=1" becomes "a?b".
    std::string path = target.substr(0, target.find_first_of("?#"));
    std::string decoded;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // "%20" becomes 2 * 16 + 0 = 32, a space. A "%" without two hex digits after it is kept as
        // it stands.
        if (path[i] == '%' && i + 2 < path.size() && hexValue(path[i + 1]) >= 0 &&
            hexValue(path[i + 2]) >= 0) {
            decoded += static_cast<char>(hexValue(path[i + 1]) * 16 + hexValue(path[i + 2]));
            i += 2;
        } else {
            decoded += path[i];
        }
    }
    // A NUL would end the name early at c_str() in serve, so stat would look at a different path
    // from the one checked here.
    if (decoded.empty() || decoded[0] != '/' || decoded.find('\0') != std::string::npos) return std::string();
    std::size_t start = 1;
    // Works on the decoded text, so "/%2e%2e/x" is refused just like "/../x". Whole segments are
    // compared, so a name such as "a..b" passes.
    while (start <= decoded.size()) {
        std::size_t end = decoded.find('/', start);
        if (end == std::string::npos) end = decoded.size();
        if (decoded.compare(start, end - start, "..") == 0 && end - start == 2) return std::string();
        start = end + 1;
    }
    // The root already ends in "/". The target "/" gives an empty path, which serve answers with
    // 404.
    return decoded.substr(1);
}

std::string contentType(const std::string& path) {
    auto endsWith = [&](const char* suffix) {
        const std::size_t n = std::strlen(suffix);
        return path.size() >= n && path.compare(path.size() - n, n, suffix) == 0;
    };
    // No charset for HTML: the page's own meta element decides, as when the file is opened from disk.
    if (endsWith(".html") || endsWith(".htm")) return "text/html";
    if (endsWith(".png")) return "image/png";
    if (endsWith(".js")) return "text/javascript";
    return "application/octet-stream";
}

// send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection closed by
// the browser into an error return instead of a SIGPIPE, which would by default end the test
// process; the rest is then dropped.
void sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

} // namespace

LoopbackServer::LoopbackServer(std::string root) : root_(std::move(root)) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname below reads back the choice for url().
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return;
    }
    // Set only once every step has succeeded, so after a failure ok() is false and no thread runs.
    listener_ = fd;
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread(&LoopbackServer::acceptLoop, this);
}

LoopbackServer::~LoopbackServer() {
    stop_ = true;
    // The accepting thread is the only one that adds to clients_, so it must have ended before the
    // vector is walked.
    if (acceptThread_.joinable()) acceptThread_.join();
    for (std::thread& client : clients_)
        client.join();
    // Closed last, as acceptLoop polls this descriptor until it ends.
    if (listener_ >= 0) close(listener_);
}

std::string LoopbackServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

void LoopbackServer::acceptLoop() {
    while (!stop_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (poll(&waiting, 1, kPollMilliseconds) <= 0) continue;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard<std::mutex> lock(clientsMutex_);
        // A finished thread stays in the vector until the destructor joins it.
        clients_.emplace_back(&LoopbackServer::serve, this, client);
    }
}

void LoopbackServer::serve(int client) {
    std::string request;
    const auto deadline = std::chrono::steady_clock::now() + kRequestDeadline;
    // The blank line that ends the head may arrive split over two reads, so the whole text is
    // searched each time. The size is tested before a read, so the last one can go past 65536.
    while (!stop_ && request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd waiting{client, POLLIN, 0};
        if (poll(&waiting, 1, kPollMilliseconds) <= 0) continue;
        char buffer[4096];
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    // Without a complete head the connection is closed unanswered, whichever condition ended the
    // loop.
    if (request.find("\r\n\r\n") == std::string::npos) {
        close(client);
        return;
    }

    // For "GET /a.html HTTP/1.1" the spaces are at 3 and 11, so the target is the 7 characters
    // from index 4.
    const std::size_t methodEnd = request.find(' ');
    const std::size_t targetEnd = request.find(' ', methodEnd + 1);
    const std::string method = request.substr(0, methodEnd);
    const std::string target = targetEnd == std::string::npos
                                   ? std::string()
                                   : request.substr(methodEnd + 1, targetEnd - methodEnd - 1);
    const std::string path = localPath(target);

    std::string status = "200 OK";
    std::string body;
    struct stat info {};
    if (method != "GET" && method != "HEAD") {
        status = "405 Method Not Allowed";
    } else if (path.empty() || stat((root_ + path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        status = "404 Not Found";
    } else {
        body = readFileBytes(root_ + path);
    }
    std::string head = "HTTP/1.1 " + status + "\r\n";
    if (status == "200 OK") head += "Content-Type: " + contentType(path) + "\r\n";
    head += "Content-Length: " + std::to_string(body.size()) +
            "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    sendAll(client, head);
    // HEAD gets the same headers as GET, including the length of the file, but no body.
    if (method == "GET") sendAll(client, body);
    shutdown(client, SHUT_WR);
    close(client);
}
