#include "WorkerProtocol.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>

std::string EncodeWorkerArguments(const std::vector<std::string>& args) {
    std::string message = std::to_string(args.size());
    message += '\0';
    for (const std::string& arg : args) {
        message += arg;
        message += '\0';
    }
    return message;
}

bool DecodeWorkerArguments(const std::string& message, std::vector<std::string>& args) {
    args.clear();
    const std::size_t countEnd = message.find('\0');
    if (countEnd == std::string::npos || countEnd == 0) return false;
    std::size_t count = 0;
    const char* first = message.data();
    const char* last = first + countEnd;
    const auto [end, error] = std::from_chars(first, last, count);
    if (error != std::errc() || end != last || count > message.size()) return false;

    std::vector<std::string> decoded;
    decoded.reserve(count);
    std::size_t at = countEnd + 1;
    while (at < message.size()) {
        const std::size_t zero = message.find('\0', at);
        if (zero == std::string::npos) return false;
        decoded.push_back(message.substr(at, zero - at));
        at = zero + 1;
    }
    if (decoded.size() != count) return false;
    args = std::move(decoded);
    return true;
}

bool ReadWorkerArguments(std::vector<std::string>& args) {
    args.clear();
    std::string message;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        message.append(buffer, static_cast<std::size_t>(got));
        if (message.size() > kWorkerMaxMessageBytes) return false;
    }
    return DecodeWorkerArguments(message, args);
}
