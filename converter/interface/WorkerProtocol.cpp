/*
 * Carries arguments to a worker process and its progress back. Arguments travel as one message of
 * zero-terminated strings behind their count, read from standard input until its end; a folder
 * descriptor may come along as socket control data. Progress is a byte stream: a single byte for a
 * finished page, and reports made of a letter, a body and ";" for the page range, an open failure
 * or the title. The Encode functions write what the parse functions accept, so a change to one
 * side needs the same change to the other.
 */
#include "WorkerProtocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

// The arguments "a" and "bc" give "2", "a" and "bc", each followed by a zero byte. An argument
// holding a zero byte itself would be split, and the count would no longer match on decoding.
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
    // Each argument takes at least its zero byte, so a count above the message size cannot be
    // true; refusing it here keeps reserve from asking for a huge block.
    if (error != std::errc() || end != last || count > message.size()) return false;

    std::vector<std::string> decoded;
    decoded.reserve(count);
    std::size_t at = countEnd + 1;
    while (at < message.size()) {
        const std::size_t zero = message.find('\0', at);
        // The last argument needs its zero byte too, so a message cut off inside an argument is
        // refused.
        if (zero == std::string::npos) return false;
        decoded.push_back(message.substr(at, zero - at));
        at = zero + 1;
    }
    if (decoded.size() != count) return false;
    // Filled only after every check, so a failed decode leaves args empty.
    args = std::move(decoded);
    return true;
}

namespace {

// Reads up to `size` bytes of standard input into `buffer`. When standard input is a socket, a
// descriptor sent along with the bytes is kept in `passed` (close-on-exec; the first one only, any
// further one is closed).
ssize_t readInput(char* buffer, std::size_t size, int& passed) {
    iovec part{buffer, size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(STDIN_FILENO, &message, MSG_CMSG_CLOEXEC);
    // Standard input may also be a pipe or a file, which recvmsg refuses; a plain read serves
    // then, and no descriptor can arrive.
    if (got < 0 && errno == ENOTSOCK) return ::read(STDIN_FILENO, buffer, size);
    if (got < 0) return got;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        // The header's length includes the header itself; what remains is the descriptors, four
        // bytes each where int has four: 8 bytes left mean two descriptors.
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            // Copied bytewise, since the control data need not be aligned for an int.
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            if (passed < 0)
                passed = fd;
            else
                ::close(fd);
        }
    }
    return got;
}

} // namespace

// Returns only at the end of input, on an error or above the size limit, so the sender must close
// or shut down its writing side after the message. A received descriptor becomes the caller's on
// success when folderFd is given, -1 standing for none; in every other case it is closed here.
bool ReadWorkerArguments(std::vector<std::string>& args, int* folderFd) {
    args.clear();
    std::string message;
    char buffer[4096];
    int passed = -1;
    bool ok = true;
    for (;;) {
        const ssize_t got = readInput(buffer, sizeof buffer, passed);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // Zero is the regular end of input; a negative result is a read error, and what came
            // before it is not decoded.
            ok = got == 0;
            break;
        }
        message.append(buffer, static_cast<std::size_t>(got));
        if (message.size() > kWorkerMaxMessageBytes) {
            ok = false;
            break;
        }
    }
    ok = ok && DecodeWorkerArguments(message, args);
    if (ok && folderFd != nullptr) {
        *folderFd = passed;
    } else if (passed >= 0) {
        ::close(passed);
    }
    return ok;
}

// Sends the descriptor along with the first bytes and returns sendmsg's result: it may be less
// than size, leaving the rest to the caller, or -1 with errno set. A full socket buffer fails at
// once instead of waiting, and a closed peer gives EPIPE instead of a signal. The receiver gets
// its own duplicate, so folderFd stays open here.
ssize_t SendWorkerFolder(int socket, const char* bytes, std::size_t size, int folderFd) {
    iovec part{const_cast<char*>(bytes), size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &folderFd, sizeof folderFd);
    return ::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Ten pages with the range 3 to 5 give "r10,3,5;", which parseRange reads as pageCount 10 and
// pages 3.
std::string EncodeWorkerRange(int pageCount, int firstPage, int lastPage) {
    return "r" + std::to_string(pageCount) + "," + std::to_string(firstPage) + "," +
           std::to_string(lastPage) + ";";
}

std::string EncodeWorkerOpenFailure(OpenFailure failure) {
    return "o" + std::to_string(static_cast<int>(failure)) + ";";
}

std::string EncodeWorkerTitle(std::string_view title) {
    // For a title over the limit, title[length] is the first byte left out; while that byte
    // continues a character, the cut moves back to the character's first byte, so no partial
    // character is sent.
    std::size_t length = std::min(title.size(), kWorkerMaxTitleBytes);
    // Cut before a continuation byte's character.
    while (length < title.size() && length > 0 && (static_cast<unsigned char>(title[length]) & 0xC0) == 0x80)
        --length;
    // In hex digits no byte of the title can look like the closing ";": "A;" becomes "t413b;".
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string report = "t";
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(title[i]);
        report += kDigits[byte >> 4];
        report += kDigits[byte & 15];
    }
    report += ';';
    return report;
}

namespace {

// The title report's body "<hex digits>" as a report; false when it is not pairs of hex digits.
bool parseTitle(const std::string& body, WorkerReport& report) {
    if (body.size() % 2 != 0) return false;
    const auto value = [](char digit) {
        if (digit >= '0' && digit <= '9') return digit - '0';
        if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
        return -1;
    };
    std::string title;
    for (std::size_t i = 0; i < body.size(); i += 2) {
        const int high = value(body[i]), low = value(body[i + 1]);
        if (high < 0 || low < 0) return false;
        // The digits "4" and "1" give 4 * 16 + 1 = 65, the letter "A".
        title += static_cast<char>(high * 16 + low);
    }
    report.kind = WorkerReport::Kind::Title;
    report.title = std::move(title);
    return true;
}

// The open failure report's body "<reason>" as a report; false for a reason it does not know.
bool parseOpenFailure(const std::string& body, WorkerReport& report) {
    for (const OpenFailure failure :
         {OpenFailure::Damaged, OpenFailure::NeedsPassword, OpenFailure::WrongPassword}) {
        // Compared as text, so "02" or "2 " is refused where a number parser might take it.
        if (body == std::to_string(static_cast<int>(failure))) {
            report.kind = WorkerReport::Kind::OpenFailed;
            report.openFailure = failure;
            return true;
        }
    }
    return false;
}

// The range report's body "<count>,<first>,<last>" as a report; false when it is not three numbers.
bool parseRange(const std::string& body, WorkerReport& report) {
    int numbers[3] = {0, 0, 0};
    const char* at = body.data();
    const char* end = at + body.size();
    for (int i = 0; i < 3; ++i) {
        const auto [next, error] = std::from_chars(at, end, numbers[i]);
        // Also refuses an empty field, a leading space and a number too large for int; a minus
        // sign is accepted.
        if (error != std::errc() || next == at) return false;
        at = next;
        if (i < 2) {
            if (at == end || *at != ',') return false;
            ++at;
        }
    }
    if (at != end || numbers[0] < 0) return false;
    report.kind = WorkerReport::Kind::Range;
    report.pageCount = numbers[0];
    // Both ends count, so 3 to 5 is three pages; a last page below the first means an empty range.
    report.pages = numbers[2] >= numbers[1] ? numbers[2] - numbers[1] + 1 : 0;
    return true;
}

// Longer reports than this are malformed: three ints and two commas.
constexpr std::size_t kMaxRangeBytes = 40;

} // namespace

// The open report's letter and its body so far are members, so a report split over two calls is
// still put together. Reports are appended in the order their last byte arrives.
void WorkerProgressReader::read(std::string_view bytes, std::vector<WorkerReport>& reports) {
    for (const char byte : bytes) {
        if (inReport_ != 0) {
            if (byte == ';') {
                WorkerReport report;
                const bool parsed = inReport_ == 'r'   ? parseRange(body_, report)
                                    : inReport_ == 'o' ? parseOpenFailure(body_, report)
                                                       : parseTitle(body_, report);
                // A report that does not parse is dropped without a sign to the caller, and
                // reading goes on behind its ";".
                if (parsed) reports.push_back(std::move(report));
                inReport_ = 0;
            } else if (body_.size() < (inReport_ == 't' ? 2 * kWorkerMaxTitleBytes : kMaxRangeBytes)) {
                body_ += byte;
            } else {
                inReport_ = 0; // malformed; what follows is read afresh
            }
        } else if (byte == kWorkerPageDone) {
            reports.push_back(WorkerReport{});
        } else if (byte == 'r' || byte == 'o' || byte == 't') {
            inReport_ = byte;
            // The body of the report before is still there, whether it was parsed or given up as
            // too long.
            body_.clear();
        }
    }
}
