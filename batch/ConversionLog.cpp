#include "ConversionLog.h"

#include "FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text` and its code point; 0 when it
// does not start with one (a stray continuation byte, a lead byte without its continuation, an
// overlong form, a surrogate or a code point beyond U+10FFFF).
std::size_t utf8Sequence(std::string_view text, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80; // the range of the second byte
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3Fu);
    }
    return length;
}

} // namespace

std::string EscapeLogText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    char code[16];
    while (!text.empty()) {
        char32_t codePoint = 0;
        const std::size_t length = utf8Sequence(text, codePoint);
        if (length == 0) {
            std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(text.front()));
            escaped += code;
            text.remove_prefix(1);
            continue;
        }
        if (codePoint == '\\')
            escaped += "\\\\";
        else if (codePoint == '\r')
            escaped += "\\r";
        else if (codePoint == '\n')
            escaped += "\\n";
        else if (codePoint == '\t')
            escaped += "\\t";
        else if (codePoint < 0x20 || codePoint == 0x7F) {
            std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned>(codePoint));
            escaped += code;
        } else if ((codePoint >= 0x80 && codePoint <= 0x9F) || codePoint == 0x2028 || codePoint == 0x2029) {
            std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(codePoint));
            escaped += code;
        } else {
            escaped.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return escaped;
}

void AppendLogLine(std::string& logText, const char* label, const std::string& value) {
    logText += label;
    logText += ": ";
    logText += EscapeLogText(value);
    logText += "\r\n";
}

namespace {

// Appends `record` to the file open for appending on `fd`, whole or not at all. One write appends the
// whole record; the loop only finishes a write the system cut short. When the rest cannot be written
// (the disk is full), the file is cut back to where the record began, so that no record ends
// mid-line; only when another writer has appended behind the cut record meanwhile is the file left as
// it is, so as not to lose that writer's bytes.
void appendWhole(int fd, const std::string& record) {
    std::size_t done = 0;
    off_t end = -1; // where the bytes written so far end
    while (done < record.size()) {
        const ssize_t wrote = ::write(fd, record.data() + done, record.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
        end = ::lseek(fd, 0, SEEK_CUR);
    }
    if (done == 0 || done == record.size() || end < 0) return;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_size == end)
        while (::ftruncate(fd, end - static_cast<off_t>(done)) != 0 && errno == EINTR) {
        }
}

} // namespace

std::string FormatLogTime(const std::tm& time) {
    char text[64];
    std::snprintf(text, sizeof text, "%d/%02d/%02d %d:%02d:%02d", time.tm_year + 1900, time.tm_mon + 1,
                  time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
    return text;
}

std::string LogFileName(const std::tm& date) {
    char name[64];
    std::snprintf(name, sizeof name, "Corvaset_%d_%02d_%02d.log", date.tm_year + 1900, date.tm_mon + 1,
                  date.tm_mday);
    return name;
}

std::tm CurrentLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return local;
}

void FlushLog(std::string& logText, bool logEnabled, const std::string& logFolder, const std::tm& now) {
    if (logEnabled) {
        std::string path = logFolder;
        if (path.empty() || path.back() != '/') path += '/';
        CreateFolderPath(path);
        path += LogFileName(now);
        // Only where the user's own links lead, and only into a regular file of the user's own: a link
        // or a file that another user put in a shared log folder gets nothing.
        if (const auto file = ResolveTrustedPath(path)) {
            const int fd = OpenRegularFile(*file, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0666);
            struct stat info {};
            if (fd >= 0 && ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid()) appendWhole(fd, logText);
            if (fd >= 0) ::close(fd);
        }
    }
    logText.clear();
}

void FlushLog(std::string& logText, bool logEnabled, const std::string& logFolder) {
    FlushLog(logText, logEnabled, logFolder, CurrentLocalTime());
}
