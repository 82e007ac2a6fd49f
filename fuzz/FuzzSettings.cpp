// Fuzzes the settings reader and writer on arbitrary file content: the first bytes choose a key and
// a value, the rest is the settings file. Every key is read; then the chosen key is written and read
// back. Checks that a value reads back as it was written and that the write changed no other key.

#include "FileSystem.h"
#include "SettingKeys.h"
#include "Settings.h"
#include "SettingsStore.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Scratch {
    std::string folder;
    std::string ini;
};

// One folder for the whole run: the settings file and the per-user key file live there. In memory
// when /dev/shm is there, since every write syncs the file to its disk.
const Scratch& scratch() {
    static const Scratch instance = [] {
        std::error_code ignored;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ignored)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "lumarch-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        ::setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
        ::setenv("HOME", (pattern + "/home").c_str(), 1);
        static const std::string folder = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        return Scratch{pattern + "/", pattern + "/Settings.ini"};
    }();
    return instance;
}

void check(bool condition) {
    if (!condition) std::abort();
}

bool isNumberKind(const SettingKey& key) {
    return key.kind == SettingKind::Int || key.kind == SettingKind::Flag;
}

// Every key as it reads now: integers as decimal text, texts as they are.
std::vector<std::string> readAll(const std::string& ini) {
    std::vector<std::string> values;
    for (const SettingKey* key : SettingKeys::all) {
        if (isNumberKind(*key)) {
            values.push_back(std::to_string(SettingsStore(ini).readInt(*key)));
        } else {
            values.push_back(SettingsStore(ini).readText(*key));
            check(values.back().size() <= (key->kind == SettingKind::Folder ? kMaxSettingPath : 255));
        }
    }
    return values;
}

void writeFile(const std::string& path, const std::string& content) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const Scratch& where = scratch();
    FuzzedDataProvider data(bytes, size);
    const std::size_t index = data.ConsumeIntegralInRange<std::size_t>(0, SettingKeys::all.size() - 1);
    const SettingKey& key = *SettingKeys::all[index];
    const int number = data.ConsumeIntegral<int>();
    const std::string text = data.ConsumeRandomLengthString(255);
    const std::string content = data.ConsumeRemainingBytesAsString();
    writeFile(where.ini, content);

    const std::vector<std::string> before = readAll(where.ini);
    const SettingsStore store(where.ini);
    store.LoadOptions();
    store.ReadOutMode();

    if (isNumberKind(key)) {
        store.writeInt(key, number);
        check(store.readInt(key) == number);
    } else {
        store.writeText(key, text);
        check(store.readText(key) == text);
    }

    const std::vector<std::string> after = readAll(where.ini);
    for (std::size_t i = 0; i < SettingKeys::all.size(); ++i) {
        if (i != index) check(after[i] == before[i]);
    }
    return 0;
}
