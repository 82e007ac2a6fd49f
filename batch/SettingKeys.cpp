/*
 * Works out a key's default text afresh at each call.
 */
#include "SettingKeys.h"

#include "FileSystem.h"

std::string DefaultText(const SettingKey& key) {
    const std::string text = key.textDefault;
    // Only a leading "~/" matches; "~/a" yields the home folder, "/", "a".
    if (text.rfind("~/", 0) == 0) return HomeFolder() + "/" + text.substr(2);
    return text;
}
