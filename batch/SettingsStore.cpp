/*
 * Reads and writes the program's settings by key, sending each call to the Settings functions with
 * the store's file path. The key's kind picks the function for text, so callers need not know how
 * a password or a folder is stored. Values are corrected on reading and not on writing, so the
 * file may hold numbers that LoadOptions or ReadOutMode then brings into range.
 */
#include "SettingsStore.h"

#include "FileSystem.h"
#include "OptionTable.h"
#include "ProductIdentity.h"
#include "Settings.h"

#include <algorithm>

SettingsStore SettingsStore::ofThisProgram() {
    return SettingsStore(settingsPathForExecutable(ExecutableFolder()));
}

int SettingsStore::readInt(const SettingKey& key) const {
    return ReadSettingInt(key.name, key.intDefault, iniFile_);
}

std::string SettingsStore::readText(const SettingKey& key) const {
    // A password takes no default from the key, unlike the two kinds below.
    if (key.kind == SettingKind::Password) return ReadSettingPassword(key.name, iniFile_);
    if (key.kind == SettingKind::Folder) return ReadSettingPath(key.name, DefaultText(key), iniFile_);
    return ReadSettingText(key.name, DefaultText(key), iniFile_);
}

void SettingsStore::writeInt(const SettingKey& key, int value) const {
    WriteSettingInt(key.name, value, iniFile_);
}

void SettingsStore::writeText(const SettingKey& key, const std::string& value) const {
    if (key.kind == SettingKind::Password)
        WriteSettingPassword(key.name, value, iniFile_);
    else
        WriteSettingText(key.name, value, iniFile_);
}

ConvertOptions SettingsStore::LoadOptions() const {
    ConvertOptions options;
    options.user = readText(SettingKeys::user);
    options.owner = readText(SettingKeys::owner);
    options.from = readInt(SettingKeys::from);
    options.to = readInt(SettingKeys::to);
    // Clamped here because SaveOptions stores the entered text unchanged: a stored 1200 loads as
    // 600.
    options.dpi = std::clamp(readInt(SettingKeys::dpi), kMinDpi, kMaxDpi);
    options.range = readInt(SettingKeys::range);
    // Only a stored 1 turns a switch on; 2 or -1 loads as off. The map is filled under key.name,
    // the same name SaveOptions passes to isOn.
    for (const SwitchOption& option : OptionTable::switches)
        options.switches[option.key.name] = readInt(option.key) == 1;
    return options;
}

void SettingsStore::SaveOptions(const EnteredOptions& options) const {
    writeText(SettingKeys::user, options.user);
    writeText(SettingKeys::owner, options.owner);
    // The numbers dpi, from and to are written as the text that was entered, with no parsing or
    // range check here.
    writeText(SettingKeys::dpi, options.dpi);
    writeText(SettingKeys::from, options.from);
    writeText(SettingKeys::to, options.to);
    writeInt(SettingKeys::range, options.range);
    for (const SwitchOption& option : OptionTable::switches)
        writeInt(option.key, options.isOn(option.key.name) ? 1 : 0);
}

int SettingsStore::ReadOutMode() const {
    const int mode = readInt(SettingKeys::outMode);
    return mode == 0 || mode == 1 ? mode : 0;
}

bool SettingsStore::ReadLogEnabled() const {
    return readInt(SettingKeys::log) == 1;
}

std::string SettingsStore::DefaultDestinationFolder() {
    return HomeFolder() + "/" + Product::kMaker + "/" + Product::kName + "/";
}

std::string SettingsStore::ReadOutputFolder() const {
    std::string folder = readText(SettingKeys::output);
    // The default is only returned, not written back, so the setting stays empty in the file.
    return folder.empty() ? DefaultDestinationFolder() : folder;
}

std::string SettingsStore::ReadLogFolder() const {
    const std::string folder = readText(SettingKeys::logpath);
    return folder.empty() ? DefaultLogFolder() : folder;
}
