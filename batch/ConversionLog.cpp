#include "ConversionLog.h"

#include "FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

void AppendLogLine(std::string& logText, const char* label, const std::string& value) {
    logText += label;
    logText += ": ";
    logText += value;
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

void FlushLog(std::string& logText, int logEnabled, const std::string& logFolder, const std::tm& now) {
    if (logEnabled == 1) {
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

void FlushLog(std::string& logText, int logEnabled, const std::string& logFolder) {
    FlushLog(logText, logEnabled, logFolder, CurrentLocalTime());
}
