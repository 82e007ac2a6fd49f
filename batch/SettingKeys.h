#pragma once

#include "ProductIdentity.h"

#include <array>
#include <limits>
#include <string>

// Every key of the settings file in one place, with its ini name, kind and default. The store itself
// corrects nothing; the readers that correct out-of-range values are in SettingsStore.

enum class SettingKind {
    Int,      // decimal number, -1 for "no selection"
    Flag,     // 0 or 1
    Text,     // text of at most 255 bytes
    Folder,   // folder text ending in "/", kept whole up to the system's path limit
    Password, // stored protected (see PasswordProtection.h)
};

// One key. For the text kinds, `textDefault` is used only when the key is missing; a default that
// begins with "~/" stands for the home folder (see DefaultText). An Int key with limits is read within
// minimum..maximum by the readers that correct it (SettingsStore); the store itself keeps any value.
struct SettingKey {
    const char* name;
    SettingKind kind;
    int intDefault;
    const char* textDefault;
    int minimum = std::numeric_limits<int>::min();
    int maximum = std::numeric_limits<int>::max();
};

namespace SettingKeys {
inline constexpr SettingKey user{"user", SettingKind::Password, 0, ""};
inline constexpr SettingKey owner{"owner", SettingKind::Password, 0, ""};
inline constexpr SettingKey from{"from", SettingKind::Int, 1, ""};
inline constexpr SettingKey to{"to", SettingKind::Int, 10, ""};
inline constexpr SettingKey dpi{"dpi", SettingKind::Int, 150, "", 72, 600};
inline constexpr SettingKey range{"range", SettingKind::Int, 0, ""};     // 1 = from..to, else all pages
inline constexpr SettingKey outMode{"outMode", SettingKind::Int, 0, ""}; // 0 beside the source, 1 destination
inline constexpr SettingKey output{"output", SettingKind::Folder, 0, ""}; // empty: the default destination
inline constexpr SettingKey OpenFile{"OpenFile", SettingKind::Folder, 0, "~/"};
inline constexpr SettingKey subdir{"subdir", SettingKind::Flag, 0, ""};
inline constexpr SettingKey openDir{"openDir", SettingKind::Folder, 0, "~/"};
inline constexpr SettingKey log{"log", SettingKind::Flag, 0, ""};           // 1 = write the log file
inline constexpr SettingKey logpath{"logpath", SettingKind::Folder, 0, ""}; // empty: the executable's folder
inline constexpr SettingKey after{"after", SettingKind::Int, 0, ""};        // after-conversion action 0..6
// The update server, "host" or "host:port"; read, never written. Missing: the build's.
inline constexpr SettingKey UpdateHost{"UpdateHost", SettingKind::Text, 0, Product::kUpdateHost};

// Every key but those of the options switched on or off, which their table holds (OptionTable.h).
inline constexpr std::array<const SettingKey*, 15> all{&user,    &owner,   &from,    &to,       &dpi,
                                                       &range,   &outMode, &output,  &OpenFile, &subdir,
                                                       &openDir, &log,     &logpath, &after,    &UpdateHost};
} // namespace SettingKeys

// The resolution of the page images, as the settings give it to a run.
inline constexpr int kMinDpi = SettingKeys::dpi.minimum;
inline constexpr int kMaxDpi = SettingKeys::dpi.maximum;

// The default of a text key with "~/" replaced by the home folder and "/".
std::string DefaultText(const SettingKey& key);
