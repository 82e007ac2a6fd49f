#include "SettingKeys.h"

#include "FileSystem.h"

#include <algorithm>

std::string DefaultText(const SettingKey& key) {
    const std::string text = key.textDefault;
    if (text.rfind("~/", 0) == 0) return HomeFolder() + "/" + text.substr(2);
    return text;
}

int ReadKeyInt(const SettingKey& key, const std::string& iniFile) {
    return ReadSettingInt(key.name, key.intDefault, iniFile);
}

std::string ReadKeyText(const SettingKey& key, const std::string& iniFile) {
    if (key.kind == SettingKind::Password) return ReadSettingPassword(key.name, iniFile);
    if (key.kind == SettingKind::Folder) return ReadSettingPath(key.name, DefaultText(key), iniFile);
    return ReadSettingText(key.name, DefaultText(key), iniFile);
}

void WriteKeyInt(const SettingKey& key, int value, const std::string& iniFile) {
    WriteSettingInt(key.name, value, iniFile);
}

void WriteKeyText(const SettingKey& key, const std::string& value, const std::string& iniFile) {
    if (key.kind == SettingKind::Password)
        WriteSettingPassword(key.name, value, iniFile);
    else
        WriteSettingText(key.name, value, iniFile);
}

ConvertOptions LoadOptions(const std::string& iniFile) {
    ConvertOptions options;
    options.user = ReadKeyText(SettingKeys::user, iniFile);
    options.owner = ReadKeyText(SettingKeys::owner, iniFile);
    options.from = ReadKeyInt(SettingKeys::from, iniFile);
    options.to = ReadKeyInt(SettingKeys::to, iniFile);
    options.dpi = std::clamp(ReadKeyInt(SettingKeys::dpi, iniFile), kMinDpi, kMaxDpi);
    options.range = ReadKeyInt(SettingKeys::range, iniFile);
    return options;
}

void SaveOptions(const ConvertOptions& options, const std::string& iniFile) {
    WriteKeyText(SettingKeys::user, options.user, iniFile);
    WriteKeyText(SettingKeys::owner, options.owner, iniFile);
    WriteKeyInt(SettingKeys::dpi, options.dpi, iniFile);
    WriteKeyInt(SettingKeys::from, options.from, iniFile);
    WriteKeyInt(SettingKeys::to, options.to, iniFile);
    WriteKeyInt(SettingKeys::range, options.range, iniFile);
}

int ReadOutMode(const std::string& iniFile) {
    const int mode = ReadKeyInt(SettingKeys::outMode, iniFile);
    return mode == 0 || mode == 1 ? mode : 0;
}

std::string DefaultDestinationFolder() {
    return HomeFolder() + "/Brindlex/Lumarch/";
}

std::string ReadOutputFolder(const std::string& iniFile) {
    std::string folder = ReadKeyText(SettingKeys::output, iniFile);
    if (folder.empty()) {
        folder = DefaultDestinationFolder();
        CreateFolderPath(folder);
    }
    return folder;
}
