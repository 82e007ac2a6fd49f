#pragma once

#include <climits>
#include <cstddef>
#include <string>

// The settings file: one INI file, section "Settings", no cache; every operation names the file.
// The program works on it through one SettingsStore (SettingsStore.h). Every read opens the file, every
// write replaces it at once, so a value written by one part of the program is what the next read by
// any part returns. Readers supply their own defaults and correct out-of-range values themselves.
//
// Reads take only a regular file: a named pipe, a device or a folder in its place reads like a file
// that cannot be read (every key its default), and is never waited on.
//
// The file format: a section header "[name]", then key=value lines. Section and key names are matched
// without regard to ASCII letter case; blanks around names and values are ignored; lines that start
// with ";" or "#" are comments. A value in double quotes is read without them, and inside the quotes
// "\\", "\n" and "\r" stand for a backslash, a line feed and a carriage return. The store writes a
// value in that quoted form only when it has to (a line break, blanks at either end, a leading quote),
// so every value reads back exactly as it was written and no value can add or change another line.
// When a key or section occurs twice, the first one counts. Other sections, comments and unknown lines
// are kept as they are by writes.

// Whether the programs in `exeFolder` are a portable copy, unpacked into a folder of their own, that
// keeps its settings and its log beside itself: the folder is writable for this user, lies under no
// system prefix (/usr, /usr/local, /opt, /bin, /sbin, /lib...) and is not the program folder of an
// installation (<prefix>/lib/lumarch/). An installed program keeps them in the user's own folders,
// also when the user is root, who may write anywhere. `exeFolder` may end in "/" or not.
bool isPortableProgramFolder(const std::string& exeFolder);

// The settings file for an executable in `exeFolder`: "Settings.ini" in that folder when it is a
// portable copy (isPortableProgramFolder), otherwise "Settings.ini" in the per-user configuration
// folder (UserConfigFolder), which is then created. The current folder plays no part.
std::string settingsPathForExecutable(const std::string& exeFolder);

// The log folder that stands for an empty setting logpath, ending in "/": the executable's folder of a
// portable copy, otherwise the per-user state folder (UserStateFolder: $XDG_STATE_HOME/Lumarch/, by
// default ~/.local/state/Lumarch/). Not created here; the log writer creates it when it writes.
std::string defaultLogFolderForExecutable(const std::string& exeFolder);

// defaultLogFolderForExecutable(ExecutableFolder()).
std::string DefaultLogFolder();

// Integer value of `key`: an optional minus sign and the leading decimal digits; a value that starts
// with no digit reads as 0; `def` when the file, the section or the key is missing or the value is empty.
// Numbers beyond the range of int read as INT_MIN or INT_MAX.
int ReadSettingInt(const char* key, int def, const std::string& iniFile);

// Text value of `key`, at most 255 bytes (a cut never splits a UTF-8 sequence); `def` only when the
// file, the section or the key is missing.
std::string ReadSettingText(const char* key, const std::string& def, const std::string& iniFile);

// The longest path value kept: the system's path limit less the terminator.
inline constexpr std::size_t kMaxSettingPath = PATH_MAX - 1;

// ReadSettingText for a value that is a path: kept whole up to kMaxSettingPath bytes, since a path
// cut anywhere names another file or folder.
std::string ReadSettingPath(const char* key, const std::string& def, const std::string& iniFile);

// Replaces the value of `key`, or adds the key at the end of the section; creates the section and the
// file when they are missing (not the file's folder). The file is replaced atomically: a temporary file
// beside it is written and renamed over it, so readers see the old or the new file, never a part.
// Writers in every process and thread take turns through an advisory lock on the hidden file
// ".<name>.lock" beside the settings file, so each write keeps the other keys' latest values. When the
// path is a symbolic link, the file the link leads to is replaced and the link stays, as long as every
// link on the way is the user's own or the system's (ResolveTrustedPath); a link of another user
// leaves everything as it is. A key name that is empty or holds "=", a line break or blanks at either
// end is refused. Failures are silent; a file that exists but cannot be read, is no regular file,
// belongs to another user, or was made read-only (its owner's write permission is clear, whoever the
// user is) is left alone: the settings are read-only then.
void WriteSettingText(const char* key, const std::string& value, const std::string& iniFile);

// WriteSettingText with `value` formatted as "%d".
void WriteSettingInt(const char* key, int value, const std::string& iniFile);

// Passwords are stored protected under a per-user key (see PasswordProtection.h); a value without the
// protection marker (typed into Settings.ini by hand) is a plain password and is returned as it is; a damaged
// value, or one that cannot be opened with this user's key, reads as empty. The result is at most 255 bytes;
// empty when the key is missing.
std::string ReadSettingPassword(const char* key, const std::string& iniFile);

// Writes the protected form of `password`; an empty password is written as an empty value. When no
// per-user key can be had, the password cannot be stored (it is never stored in the clear) and the
// key is written empty, so the file never keeps a password the user has replaced.
void WriteSettingPassword(const char* key, const std::string& password, const std::string& iniFile);
