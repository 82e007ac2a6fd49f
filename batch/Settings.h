#pragma once

#include <string>

// The settings store: one INI file, section "Settings", no cache. Every read opens the file, every
// write replaces it at once, so a value written by one part of the program is what the next read by
// any part returns. Readers supply their own defaults and correct out-of-range values themselves.

// Path of the settings file of this process, filled once at start (see settingsPathForExecutable).
extern std::string g_szIniFile;

// Integer value of `key`: an optional minus sign and the leading decimal digits; a value that starts
// with no digit reads as 0; `def` when the file, the section or the key is missing or the value is empty.
int ReadSettingInt(const char* key, int def, const std::string& iniFile = g_szIniFile);

// Text value of `key`, at most 255 characters; `def` only when the file, the section or the key is missing.
std::string ReadSettingText(const char* key, const std::string& def, const std::string& iniFile = g_szIniFile);

// Replaces the value of `key`, or adds the key at the end of the section; creates the section and the
// file when they are missing. The file is replaced atomically. Failures are silent.
void WriteSettingText(const char* key, const std::string& value, const std::string& iniFile = g_szIniFile);
void WriteSettingInt(const char* key, int value, const std::string& iniFile = g_szIniFile);

// Passwords are stored protected under a per-user key; a value without the protection marker is a
// plain legacy password and is returned as it is; a damaged value reads as empty.
std::string ReadSettingPassword(const char* key, const std::string& iniFile = g_szIniFile);
void WriteSettingPassword(const char* key, const std::string& password, const std::string& iniFile = g_szIniFile);
