#pragma once

#include "ConvertOptions.h"
#include "Settings.h"

#include <array>
#include <string>

// Every key of the settings file in one place, with its ini name, kind and default, and the readers
// that correct out-of-range values (the store itself corrects nothing).

enum class SettingKind {
    Int,      // decimal number, -1 for "no selection"
    Flag,     // 0 or 1
    Text,     // text of at most 255 bytes
    Folder,   // folder text ending in "/", kept whole up to the system's path limit
    Password, // stored protected (see PasswordProtection.h)
};

// One key. For the text kinds, `textDefault` is used only when the key is missing; a default that
// begins with "~/" stands for the home folder (see DefaultText).
struct SettingKey {
    const char* name;
    SettingKind kind;
    int intDefault;
    const char* textDefault;
};

namespace SettingKeys {
inline constexpr SettingKey user{"user", SettingKind::Password, 0, ""};
inline constexpr SettingKey owner{"owner", SettingKind::Password, 0, ""};
inline constexpr SettingKey from{"from", SettingKind::Int, 1, ""};
inline constexpr SettingKey to{"to", SettingKind::Int, 10, ""};
inline constexpr SettingKey dpi{"dpi", SettingKind::Int, 150, ""};       // read within 72..600
inline constexpr SettingKey range{"range", SettingKind::Int, 0, ""};     // 1 = from..to, else all pages
inline constexpr SettingKey outMode{"outMode", SettingKind::Int, 0, ""}; // 0 beside the source, 1 destination
inline constexpr SettingKey output{"output", SettingKind::Folder, 0, ""}; // empty: DefaultDestinationFolder()
inline constexpr SettingKey OpenFile{"OpenFile", SettingKind::Folder, 0, "~/"};
inline constexpr SettingKey subdir{"subdir", SettingKind::Flag, 0, ""};
inline constexpr SettingKey openDir{"openDir", SettingKind::Folder, 0, "~/"};
inline constexpr SettingKey log{"log", SettingKind::Flag, 0, ""};           // 1 = write the log file
inline constexpr SettingKey logpath{"logpath", SettingKind::Folder, 0, ""}; // empty: the executable's folder
inline constexpr SettingKey after{"after", SettingKind::Int, 0, ""};        // after-conversion action 0..6

inline constexpr std::array<const SettingKey*, 14> all{&user,    &owner,   &from,    &to,       &dpi,
                                                       &range,   &outMode, &output,  &OpenFile, &subdir,
                                                       &openDir, &log,     &logpath, &after};
} // namespace SettingKeys

inline constexpr int kMinDpi = 72;
inline constexpr int kMaxDpi = 600;

// The default of a text key with "~/" replaced by the home folder and "/".
std::string DefaultText(const SettingKey& key);

// The value of an Int or Flag key, its default when missing or empty (ReadSettingInt).
int ReadKeyInt(const SettingKey& key, const std::string& iniFile = g_szIniFile);

// The value of a Text key (ReadSettingText with DefaultText), of a Folder key (ReadSettingPath with
// DefaultText), or the plain password of a Password key (ReadSettingPassword).
std::string ReadKeyText(const SettingKey& key, const std::string& iniFile = g_szIniFile);

// Writes an Int or Flag key with "%d".
void WriteKeyInt(const SettingKey& key, int value, const std::string& iniFile = g_szIniFile);

// Writes a Text or Folder key as it is, a Password key in its protected form.
void WriteKeyText(const SettingKey& key, const std::string& value, const std::string& iniFile = g_szIniFile);

// The conversion options: both passwords, from, to, dpi (below 72 read as 72, above 600 as 600), range.
ConvertOptions LoadOptions(const std::string& iniFile = g_szIniFile);

// Writes the options in the order user, owner, dpi, from, to, range.
void SaveOptions(const ConvertOptions& options, const std::string& iniFile = g_szIniFile);

// The output mode: 0 or 1; any other stored value reads as 0.
int ReadOutMode(const std::string& iniFile = g_szIniFile);

// The default destination folder: the home folder followed by "/Brindlex/Lumarch/".
std::string DefaultDestinationFolder();

// The destination folder; an empty or missing value is replaced by DefaultDestinationFolder(), which
// is then created with all its parents.
std::string ReadOutputFolder(const std::string& iniFile = g_szIniFile);
