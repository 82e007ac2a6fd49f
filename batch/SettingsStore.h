#pragma once

#include "ConvertOptions.h"
#include "SettingKeys.h"

#include <string>

// The program's settings: one settings file (see Settings.h) read and written by key (see
// SettingKeys.h), with the readers that correct out-of-range values. One store is made at start and
// handed to the windows that read or write settings; it holds nothing but the file's path, so every
// read sees the latest write of any window or of another running instance.
class SettingsStore {
  public:
    explicit SettingsStore(std::string iniFile) : iniFile_(std::move(iniFile)) {}

    // The store of the running program: Settings.ini beside the executable, or in the per-user
    // configuration folder when the executable's folder is not writable (settingsPathForExecutable).
    static SettingsStore ofThisProgram();

    const std::string& path() const { return iniFile_; }

    // The value of an Int or Flag key, its default when missing or empty (ReadSettingInt).
    int readInt(const SettingKey& key) const;
    // The value of a Text key (ReadSettingText with DefaultText), of a Folder key (ReadSettingPath
    // with DefaultText), or the plain password of a Password key (ReadSettingPassword).
    std::string readText(const SettingKey& key) const;
    // Writes an Int or Flag key with "%d".
    void writeInt(const SettingKey& key, int value) const;
    // Writes a Text or Folder key as it is, a Password key in its protected form.
    void writeText(const SettingKey& key, const std::string& value) const;

    // The conversion options: both passwords, from, to, dpi (below 72 read as 72, above 600 as 600),
    // range.
    ConvertOptions LoadOptions() const;
    // Writes the options in the order user, owner, dpi, from, to, range; the numbers as they are.
    void SaveOptions(const EnteredOptions& options) const;

    // The output mode: 0 or 1; any other stored value reads as 0.
    int ReadOutMode() const;
    // Whether runs write their log: the setting log is 1; any other stored value reads as off.
    bool ReadLogEnabled() const;
    // The destination folder; an empty or missing value is replaced by DefaultDestinationFolder(),
    // which is not created here: a run that writes there makes it.
    std::string ReadOutputFolder() const;
    // The log folder; an empty or missing value stands for DefaultLogFolder() (not created here).
    std::string ReadLogFolder() const;
    // The default destination folder: the home folder, then the maker's and the product's names, as
    // in ~/Brindlex/Lumarch/.
    static std::string DefaultDestinationFolder();

  private:
    std::string iniFile_;
};
