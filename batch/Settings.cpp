#include "Settings.h"

#include "FileSystem.h"
#include "PasswordProtection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kSection = "Settings";
constexpr std::size_t kMaxText = 255;

// A carriage return counts as a blank, so a line that ends in "\r\r\n" (a file converted twice)
// carries no carriage return into its value; a value that really holds one is written quoted.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The view `text` without blanks at either end. Lines are handled as views into the file's content,
// so a file with very long lines costs no copies of them.
std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// One line of the file: its text and the line ending that followed it ("\n", "\r\n" or none).
struct Line {
    std::string text;
    std::string ending;
};

std::vector<Line> splitLines(const std::string& content) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t feed = content.find('\n', start);
        if (feed == std::string::npos) {
            lines.push_back({content.substr(start), ""});
            break;
        }
        const bool carriageReturn = feed > start && content[feed - 1] == '\r';
        const std::size_t end = carriageReturn ? feed - 1 : feed;
        lines.push_back({content.substr(start, end - start), carriageReturn ? "\r\n" : "\n"});
        start = feed + 1;
    }
    return lines;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The name of a section header line; a UTF-8 byte-order mark before it (as editors put at the start
// of a file) is skipped.
std::optional<std::string_view> sectionName(std::string_view text) {
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    const std::string_view line = trim(text);
    if (line.empty() || line.front() != '[') return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trim(line.substr(1, close - 1));
}

// Splits a key line into its name and raw value; false for comments and lines without "=".
bool splitKeyLine(std::string_view text, std::string_view& name, std::string_view& value) {
    const std::string_view line = trim(text);
    if (line.empty() || line.front() == ';' || line.front() == '#' || line.front() == '[') return false;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    name = trim(line.substr(0, equals));
    value = trim(line.substr(equals + 1));
    return !name.empty();
}

// The stored form of a value read back: quotes removed and escapes resolved.
std::string decodeValue(const std::string& raw) {
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return raw;
    std::string value;
    for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\\' && i + 2 < raw.size()) {
            const char next = raw[i + 1];
            if (next == '\\' || next == 'n' || next == 'r') {
                value += next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
                ++i;
                continue;
            }
        }
        value += c;
    }
    return value;
}

std::string encodeValue(const std::string& value) {
    const bool needsQuotes =
        !value.empty() && (value.find_first_of("\r\n") != std::string::npos || isBlank(value.front()) ||
                           isBlank(value.back()) || value.front() == '"');
    if (!needsQuotes) return value;
    std::string encoded = "\"";
    for (const char c : value) {
        if (c == '\\')
            encoded += "\\\\";
        else if (c == '\n')
            encoded += "\\n";
        else if (c == '\r')
            encoded += "\\r";
        else
            encoded += c;
    }
    encoded += '"';
    return encoded;
}

enum class ReadResult { Ok, Missing, Failed };

// Reads the whole file, which must be a regular file: a named pipe, a device or a folder in its place
// counts as a file that cannot be read, so nothing blocks or reads without end. `info` receives its
// status when it is given and the file was opened. With `followLinks` false, a link in the place of
// the file itself is not followed and fails.
ReadResult readFile(const std::string& path, std::string& content, struct stat* info = nullptr,
                    bool followLinks = true) {
    content.clear();
    const int fd = OpenRegularFile(path, O_RDONLY | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return ReadResult::Failed;
    }
    if (info != nullptr) *info = status;
    if (status.st_size > 0) content.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return ReadResult::Failed;
        }
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return ReadResult::Ok;
}

// Index range [first, end) of the lines of the section's body; nullopt when the section is missing.
struct SectionBody {
    std::size_t first;
    std::size_t end;
};

std::optional<SectionBody> findSection(const std::vector<Line>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines[i].text);
        if (!name || !equalsIgnoringCase(*name, kSection)) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !sectionName(lines[end].text))
            ++end;
        return SectionBody{i + 1, end};
    }
    return std::nullopt;
}

// The raw value of `key` as it stands after "=", blanks removed; nullopt when file, section or key is
// missing.
std::optional<std::string> readRawValue(const char* key, const std::string& iniFile) {
    if (key == nullptr) return std::nullopt;
    std::string content;
    if (readFile(iniFile, content) != ReadResult::Ok) return std::nullopt;
    // The same lines as splitLines gives, as views: the first section of the name counts and ends
    // at the next section header.
    bool inSection = false;
    std::string_view name;
    std::string_view value;
    for (std::size_t start = 0; start < content.size();) {
        std::size_t feed = content.find('\n', start);
        if (feed == std::string::npos) feed = content.size();
        const std::string_view line(content.data() + start, feed - start);
        start = feed + 1;
        if (const auto section = sectionName(line)) {
            if (inSection) return std::nullopt;
            inSection = equalsIgnoringCase(*section, kSection);
        } else if (inSection && splitKeyLine(line, name, value) && equalsIgnoringCase(name, key)) {
            return std::string(value);
        }
    }
    return std::nullopt;
}

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// `text` cut to `limit` bytes; a cut that would split a UTF-8 sequence moves back to its lead byte.
std::string cutText(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t cut = limit;
    std::size_t lead = cut;
    while (lead > 0 && isContinuationByte(text[lead]) && cut - lead < 3)
        --lead;
    if (lead != cut && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0xC0) cut = lead;
    text.resize(cut);
    return text;
}

bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// The folder part of `path` with its "/" (empty for a bare name) and the name after it.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string temporaryNameBeside(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 generator{std::random_device{}()};
    const std::string folder = folderOf(path);
    const std::string name = nameOf(path);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%d.%u.%08x.tmp", static_cast<int>(::getpid()), counter++,
                  static_cast<unsigned>(generator()));
    return folder + "." + name + suffix;
}

// Writes `content` to a temporary file beside `path` and renames it over `path`. A new file gets the
// usual permissions (0666 less the umask); `existing`, the status of the file being replaced, gives
// the permissions it keeps.
bool replaceFileAtomically(const std::string& path, const std::string& content, const struct stat* existing) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string temporary = temporaryNameBeside(path);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        bool ok = existing == nullptr || ::fchmod(fd, existing->st_mode & 07777) == 0;
        ok = ok && writeAll(fd, content) && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
        if (!ok) ::unlink(temporary.c_str());
        return ok;
    }
    return false;
}

// Whether a write may replace the file `info` describes: a regular file of the user's own whose
// owner may write it; a file the user made read-only (its owner's write permission clear) is left
// alone. Judged by the owner and the permission bits alone, so that it holds for the superuser too,
// whom the system lets write any file. A folder, a device, a pipe or another user's file in its
// place is left alone as well.
bool mayReplace(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & S_IWUSR) != 0;
}

bool acceptableKey(const char* key) {
    if (key == nullptr || *key == '\0') return false;
    const std::string name = key;
    if (name.find_first_of("=\r\n") != std::string::npos || trim(name) != name) return false;
    return name.front() != '[' && name.front() != ';' && name.front() != '#';
}

// Where the system's and the package manager's programs live: a program found under one of these was
// installed, whoever may write there.
constexpr const char* kSystemPrefixes[] = {"/usr/",   "/opt/",   "/bin/",    "/sbin/", "/lib/",
                                           "/lib32/", "/lib64/", "/libx32/", "/snap/"};

std::string withSlash(const std::string& folder) {
    return folder.empty() || folder.back() == '/' ? folder : folder + '/';
}

} // namespace

bool isPortableProgramFolder(const std::string& exeFolder) {
    const std::string folder = withSlash(exeFolder);
    if (folder.empty() || folder.front() != '/') return false;
    for (const char* prefix : kSystemPrefixes)
        if (folder.starts_with(prefix)) return false;
    const std::string installed = "/" + withSlash(LUMARCH_INSTALL_PROGRAM_DIR);
    if (folder.ends_with(installed)) return false;
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string settingsPathForExecutable(const std::string& exeFolder) {
    if (isPortableProgramFolder(exeFolder)) return withSlash(exeFolder) + "Settings.ini";
    const std::string userFolder = UserConfigFolder();
    CreateFolderPath(userFolder);
    return userFolder + "Settings.ini";
}

std::string defaultLogFolderForExecutable(const std::string& exeFolder) {
    return isPortableProgramFolder(exeFolder) ? withSlash(exeFolder) : UserStateFolder();
}

std::string DefaultLogFolder() {
    return defaultLogFolderForExecutable(ExecutableFolder());
}

int ReadSettingInt(const char* key, int def, const std::string& iniFile) {
    const auto raw = readRawValue(key, iniFile);
    if (!raw) return def;
    const std::string value = decodeValue(*raw);
    if (value.empty()) return def;
    std::size_t i = 0;
    const bool negative = value[0] == '-';
    if (negative) ++i;
    long long number = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        if (number <= static_cast<long long>(INT_MAX) + 1) number = number * 10 + (value[i] - '0');
    }
    if (negative) number = -number;
    if (number > INT_MAX) return INT_MAX;
    if (number < INT_MIN) return INT_MIN;
    return static_cast<int>(number);
}

std::string ReadSettingText(const char* key, const std::string& def, const std::string& iniFile) {
    const auto raw = readRawValue(key, iniFile);
    if (!raw) return def;
    return cutText(decodeValue(*raw), kMaxText);
}

std::string ReadSettingPath(const char* key, const std::string& def, const std::string& iniFile) {
    const auto raw = readRawValue(key, iniFile);
    if (!raw) return def;
    return cutText(decodeValue(*raw), kMaxSettingPath);
}

void WriteSettingText(const char* key, const std::string& value, const std::string& iniFile) {
    if (!acceptableKey(key) || iniFile.empty()) return;
    // The file a write replaces: `iniFile` itself or, when it is a symbolic link, the file at the end
    // of its chain of links, so that the links stay and the file they lead to gets the new content
    // (people keep their settings in a repository of dotfiles and link them in). Only links of the
    // user's own (or the system's) are followed: a link another user put in a shared folder leaves the
    // settings read-only. A link that leads nowhere names the file to create.
    const auto file = ResolveTrustedPath(iniFile);
    if (!file) return;
    struct stat existing {};
    // Checked before the lock file is made beside it, so a file that may not be replaced leaves no
    // trace.
    if (::lstat(file->c_str(), &existing) == 0 && !mayReplace(existing)) return;

    // Other instances of the program write the same file: the read, the change and the replacement
    // happen under one lock, or one instance would replace the file with a copy that lacks another's
    // latest write. The lock is held for this one write, never longer.
    const ExclusiveFileLock lock(folderOf(*file) + "." + nameOf(*file) + ".lock");
    std::string content;
    const ReadResult read = readFile(*file, content, &existing, false);
    if (read == ReadResult::Failed || (read == ReadResult::Ok && !mayReplace(existing))) return;
    std::vector<Line> lines = splitLines(content);
    const std::string newline = !lines.empty() && lines.front().ending == "\r\n" ? "\r\n" : "\n";
    const std::string encoded = encodeValue(value);

    const auto section = findSection(lines);
    if (!section) {
        if (!lines.empty() && lines.back().ending.empty()) lines.back().ending = newline;
        lines.push_back({std::string("[") + kSection + "]", newline});
        lines.push_back({std::string(key) + "=" + encoded, newline});
    } else {
        std::string_view name;
        std::string_view raw;
        bool replaced = false;
        for (std::size_t i = section->first; i < section->end && !replaced; ++i) {
            if (splitKeyLine(lines[i].text, name, raw) && equalsIgnoringCase(name, key)) {
                lines[i].text = std::string(name) + "=" + encoded;
                replaced = true;
            }
        }
        if (!replaced) {
            // After the section's last line that is not blank, so blank lines before the next
            // section stay where they are.
            std::size_t last = section->first - 1;
            for (std::size_t i = section->first; i < section->end; ++i) {
                if (!trim(lines[i].text).empty()) last = i;
            }
            if (lines[last].ending.empty()) lines[last].ending = newline;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last + 1),
                         Line{std::string(key) + "=" + encoded, newline});
        }
    }

    std::string updated;
    for (const Line& line : lines)
        updated += line.text + line.ending;
    replaceFileAtomically(*file, updated, read == ReadResult::Ok ? &existing : nullptr);
}

void WriteSettingInt(const char* key, int value, const std::string& iniFile) {
    WriteSettingText(key, std::to_string(value), iniFile);
}

std::string ReadSettingPassword(const char* key, const std::string& iniFile) {
    const auto raw = readRawValue(key, iniFile);
    if (!raw) return {};
    const std::string stored = decodeValue(*raw);
    if (!IsProtectedPassword(stored)) return cutText(stored, kMaxText);
    const auto plain = UnprotectPassword(stored);
    return plain ? cutText(*plain, kMaxText) : std::string();
}

void WriteSettingPassword(const char* key, const std::string& password, const std::string& iniFile) {
    if (password.empty()) {
        WriteSettingText(key, std::string(), iniFile);
        return;
    }
    const auto stored = ProtectPassword(password);
    WriteSettingText(key, stored ? *stored : std::string(), iniFile);
}
