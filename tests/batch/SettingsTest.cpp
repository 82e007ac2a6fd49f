#include "Settings.h"
#include "BatchTestSupport.h"
#include "FaultyStorage.h"
#include "FileSystem.h"
#include "PasswordProtection.h"
#include "SettingKeys.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <string>
#include <thread>

namespace {

// Every test works on its own settings file and its own per-user folder (key file included).
class SettingsTest : public testing::Test {
  protected:
    ScratchFolder scratch;
    ScopedEnv configHome{"XDG_CONFIG_HOME", scratch / "config"};
    ScopedEnv home{"HOME", scratch / "home"};
    std::string ini = scratch / "Settings.ini";

    std::string keyFile() const { return scratch / "config/Lumarch/password.key"; }
};

TEST_F(SettingsTest, WithoutAFileEveryKeyReadsItsDefault) {
    const ConvertOptions options = LoadOptions(ini);
    EXPECT_EQ(options.from, 1);
    EXPECT_EQ(options.to, 10);
    EXPECT_EQ(options.dpi, 150);
    EXPECT_EQ(options.range, 0);
    EXPECT_EQ(options.user, "");
    EXPECT_EQ(options.owner, "");
    EXPECT_EQ(ReadOutMode(ini), 0);
    EXPECT_EQ(ReadKeyInt(SettingKeys::log, ini), 0);
    EXPECT_EQ(ReadKeyInt(SettingKeys::after, ini), 0);
    EXPECT_EQ(ReadKeyInt(SettingKeys::subdir, ini), 0);
    EXPECT_EQ(ReadKeyText(SettingKeys::logpath, ini), "");
    EXPECT_EQ(ReadKeyText(SettingKeys::OpenFile, ini), scratch / "home/");
    EXPECT_EQ(ReadKeyText(SettingKeys::openDir, ini), scratch / "home/");

    EXPECT_EQ(DefaultDestinationFolder(), scratch / "home/Brindlex/Lumarch/");
    EXPECT_EQ(ReadOutputFolder(ini), scratch / "home/Brindlex/Lumarch/");
    EXPECT_TRUE(isFolder(scratch / "home/Brindlex/Lumarch"));
    EXPECT_FALSE(isFile(ini)); // reading never creates the file
}

TEST_F(SettingsTest, EveryKeyOfTheTableRoundTrips) {
    for (const SettingKey* key : SettingKeys::all) {
        if (key->kind == SettingKind::Int || key->kind == SettingKind::Flag) {
            WriteKeyInt(*key, 1, ini);
            EXPECT_EQ(ReadKeyInt(*key, ini), 1) << key->name;
        } else {
            WriteKeyText(*key, "/srv/pdf/", ini);
            EXPECT_EQ(ReadKeyText(*key, ini), "/srv/pdf/") << key->name;
        }
    }
    // The passwords are the only keys not stored in the clear.
    EXPECT_EQ(readWholeFile(ini).find("user=/srv"), std::string::npos);
    EXPECT_EQ(readWholeFile(ini).find("owner=/srv"), std::string::npos);
}

struct IntCase {
    const char* line; // the key line as written by hand, without its line feed
    int expected;     // read with default 77
};

class ReadSettingIntTest : public SettingsTest, public testing::WithParamInterface<IntCase> {};

TEST_P(ReadSettingIntTest, ParsesLikeTheProfileFunctions) {
    writeWholeFile(ini, std::string("[Settings]\n") + GetParam().line + "\n");
    EXPECT_EQ(ReadSettingInt("k", 77, ini), GetParam().expected) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(Values, ReadSettingIntTest,
                         testing::Values(IntCase{"k=42", 42}, IntCase{"k=-5x", -5}, IntCase{"k=abc", 0},
                                         IntCase{"k=", 77}, IntCase{"k= 7", 7}, IntCase{"k = 7 ", 7},
                                         IntCase{"k=007", 7}, IntCase{"k=-", 0}, IntCase{"k=+3", 0},
                                         IntCase{"k=12 34", 12}, IntCase{"k=3.9", 3}, IntCase{"k=-0", 0},
                                         IntCase{"k=\"15\"", 15}, IntCase{"k=\"\"", 77},
                                         IntCase{"k=99999999999", INT_MAX}, IntCase{"k=-2147483648", INT_MIN},
                                         IntCase{"k=-99999999999", INT_MIN}, IntCase{"other=5", 77},
                                         IntCase{";k=5", 77}, IntCase{"#k=5", 77}, IntCase{"k", 77}));

TEST_F(SettingsTest, SectionAndKeyNamesIgnoreLetterCase) {
    writeWholeFile(ini, "[ SETTINGS ]\nDPI=300\nLogpath=/var/log/lumarch/\nAFTER=4\n");
    EXPECT_EQ(ReadSettingInt("dpi", 150, ini), 300);
    EXPECT_EQ(ReadSettingText("logpath", "", ini), "/var/log/lumarch/");
    EXPECT_EQ(ReadKeyInt(SettingKeys::after, ini), 4);

    WriteSettingInt("Dpi", 200, ini); // replaces the existing line in place, keeping its name
    EXPECT_EQ(readWholeFile(ini), "[ SETTINGS ]\nDPI=200\nLogpath=/var/log/lumarch/\nAFTER=4\n");
}

TEST_F(SettingsTest, OnlyTheSettingsSectionCounts) {
    writeWholeFile(ini,
                   "dpi=90\n[Other]\ndpi=100\n[Settings]\nfrom=3\n[Later]\ndpi=110\n[Settings]\ndpi=120\n");
    EXPECT_EQ(ReadSettingInt("dpi", 150, ini), 150);
    EXPECT_EQ(ReadSettingInt("from", 1, ini), 3);
}

TEST_F(SettingsTest, TextIsCutTo255Bytes) {
    writeWholeFile(ini, "[Settings]\nlong=" + std::string(300, 'a') + "\nutf=" + std::string(254, 'b') +
                            "\xC3\xA9\n");
    EXPECT_EQ(ReadSettingText("long", "", ini), std::string(255, 'a'));
    EXPECT_EQ(ReadSettingText("utf", "", ini), std::string(254, 'b')); // never half a character
}

TEST_F(SettingsTest, TextDefaultOnlyWhenTheKeyIsMissing) {
    EXPECT_EQ(ReadSettingText("output", "D", ini), "D"); // no file
    writeWholeFile(ini, "[Other]\noutput=/x/\n");
    EXPECT_EQ(ReadSettingText("output", "D", ini), "D"); // no section
    writeWholeFile(ini, "[Settings]\nlog=1\n");
    EXPECT_EQ(ReadSettingText("output", "D", ini), "D"); // no key
    writeWholeFile(ini, "[Settings]\noutput=\n");
    EXPECT_EQ(ReadSettingText("output", "D", ini), ""); // stored empty stays empty
    EXPECT_EQ(ReadSettingInt("output", 5, ini), 5);     // an empty integer takes its default
}

TEST_F(SettingsTest, WriteReplacesInPlaceAndAppendsAtTheEndOfTheSection) {
    const std::string before = "; made by hand\n"
                               "[Other]\n"
                               "dpi=1\n"
                               "[Settings]\n"
                               "from=1\n"
                               "DPI = 150\n"
                               "; a comment inside\n"
                               "odd line\n"
                               "to=10\n"
                               "\n"
                               "[Later]\n"
                               "y=2\n";
    writeWholeFile(ini, before);
    WriteSettingInt("dpi", 300, ini);
    WriteSettingInt("range", -1, ini);
    WriteSettingText("output", "/srv/out/", ini);
    EXPECT_EQ(readWholeFile(ini), "; made by hand\n"
                                  "[Other]\n"
                                  "dpi=1\n"
                                  "[Settings]\n"
                                  "from=1\n"
                                  "DPI=300\n"
                                  "; a comment inside\n"
                                  "odd line\n"
                                  "to=10\n"
                                  "range=-1\n"
                                  "output=/srv/out/\n"
                                  "\n"
                                  "[Later]\n"
                                  "y=2\n");
}

TEST_F(SettingsTest, WriteCreatesTheFileAndTheSection) {
    WriteSettingText("openDir", "/srv/pdf/", ini);
    EXPECT_EQ(readWholeFile(ini), "[Settings]\nopenDir=/srv/pdf/\n");

    writeWholeFile(ini, "[Other]\nx=1"); // no line feed at the end
    WriteSettingInt("subdir", 1, ini);
    EXPECT_EQ(readWholeFile(ini), "[Other]\nx=1\n[Settings]\nsubdir=1\n");

    writeWholeFile(ini, "[Settings]");
    WriteSettingInt("log", 1, ini);
    EXPECT_EQ(readWholeFile(ini), "[Settings]\nlog=1\n");
}

TEST_F(SettingsTest, WriteKeepsCarriageReturnLineEndings) {
    writeWholeFile(ini, "[Settings]\r\nfrom=1\r\n");
    WriteSettingInt("from", 2, ini);
    WriteSettingInt("to", 5, ini);
    EXPECT_EQ(readWholeFile(ini), "[Settings]\r\nfrom=2\r\nto=5\r\n");
    EXPECT_EQ(ReadSettingInt("to", 0, ini), 5);
}

TEST_F(SettingsTest, WriteReplacesTheFileAtomically) {
    writeWholeFile(ini, "[Settings]\nfrom=1\n");
    ::chmod(ini.c_str(), 0640);
    for (int i = 0; i < 5; ++i)
        WriteSettingInt("to", i, ini);
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"Settings.ini"});
    struct stat info {};
    ASSERT_EQ(::stat(ini.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u); // an existing file keeps its permissions
}

TEST_F(SettingsTest, ConcurrentReadersNeverSeeAPartialFile) {
    const std::string padding(200, 'x');
    WriteSettingText("pad", padding, ini);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done) {
            if (ReadSettingText("pad", "missing", ini) != padding) ++torn;
        }
    });
    for (int i = 0; i < 300; ++i)
        WriteSettingInt("n", i, ini);
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(ReadSettingInt("n", -1, ini), 299);
}

TEST_F(SettingsTest, WriteFailuresAreSilentAndHarmless) {
    WriteSettingInt("dpi", 300, scratch / "missing/Settings.ini"); // the folder is not created
    EXPECT_FALSE(std::filesystem::exists(scratch / "missing"));

    CreateFolderPath(scratch / "folder.ini/");
    WriteSettingInt("dpi", 300, scratch / "folder.ini"); // not a file: left alone
    EXPECT_TRUE(isFolder(scratch / "folder.ini"));
    EXPECT_EQ(ReadSettingInt("dpi", 150, scratch / "folder.ini"), 150);
}

TEST_F(SettingsTest, UnacceptableKeyNamesAreRefused) {
    for (const char* key : {"", "a=b", "a\nb", " a", "a ", "[Settings]", ";a"})
        WriteSettingText(key, "v", ini);
    WriteSettingText(nullptr, "v", ini);
    EXPECT_FALSE(isFile(ini));
    EXPECT_EQ(ReadSettingText(nullptr, "d", ini), "d");
}

class ValueSafetyTest : public SettingsTest, public testing::WithParamInterface<std::string> {};

TEST_P(ValueSafetyTest, AValueReadsBackTheSameAndChangesNoOtherKey) {
    WriteSettingInt("dpi", 300, ini);
    WriteSettingText("openDir", GetParam(), ini);
    WriteSettingInt("after", 6, ini);
    EXPECT_EQ(ReadSettingText("openDir", "d", ini), GetParam());
    EXPECT_EQ(ReadSettingInt("dpi", 150, ini), 300);
    EXPECT_EQ(ReadSettingInt("after", 0, ini), 6);
    EXPECT_EQ(ReadSettingInt("log", -3, ini), -3);
    EXPECT_EQ(ReadSettingInt("other", -3, ini), -3);
    EXPECT_EQ(ReadSettingInt("evil", -3, ini), -3);

    // The file still holds exactly its header and three key lines.
    const std::string content = readWholeFile(ini);
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 4) << content;
    EXPECT_EQ(std::count(content.begin(), content.end(), '\r'), 0) << content;
}

INSTANTIATE_TEST_SUITE_P(Values, ValueSafetyTest,
                         testing::Values("/srv/pdf/", "", "/srv/a\nlog=1/", "/srv/b\r\n[Evil]\r\nevil=1\r\n",
                                         "x\rother=1", "\nother=2\n", " leading blank/", "trailing blank/ ",
                                         "\t/tab/\t", "\"quoted\"", "\"", "\"\"", "back\\slash\\n/", "end\\",
                                         "\\\"mixed\n\"", "=5", "[Settings]", ";not a comment"));

TEST_F(SettingsTest, ValueWithALineBreakIsStoredQuotedAndEscaped) {
    WriteSettingText("openDir", "/srv/a\nb\\c/", ini);
    EXPECT_EQ(readWholeFile(ini), "[Settings]\nopenDir=\"/srv/a\\nb\\\\c/\"\n");
}

TEST_F(SettingsTest, DpiAndOutModeAreCorrectedByTheirReaders) {
    const struct {
        const char* stored;
        int dpi;
        int outMode;
    } cases[] = {{"50", 72, 0},  {"900", 600, 0}, {"", 150, 0}, {"72", 72, 0}, {"600", 600, 0},
                 {"abc", 72, 0}, {"5", 72, 0},    {"1", 72, 1}, {"0", 72, 0},  {"-1", 72, 0}};
    for (const auto& c : cases) {
        writeWholeFile(ini, std::string("[Settings]\ndpi=") + c.stored + "\noutMode=" + c.stored + "\n");
        EXPECT_EQ(LoadOptions(ini).dpi, c.dpi) << c.stored;
        EXPECT_EQ(ReadOutMode(ini), c.outMode) << c.stored;
    }
}

TEST_F(SettingsTest, StoredOutputFolderIsUsedAsItIs) {
    WriteKeyText(SettingKeys::output, "/srv/out/", ini);
    EXPECT_EQ(ReadOutputFolder(ini), "/srv/out/");
    EXPECT_FALSE(std::filesystem::exists(scratch / "home/Brindlex"));
}

TEST_F(SettingsTest, OptionsAreWrittenInTheirGroupOrderAndReadBack) {
    ConvertOptions options;
    options.from = 3;
    options.to = 5;
    options.dpi = 300;
    options.range = 1;
    options.user = "reader";
    options.owner = "boss";
    SaveOptions(options, ini);

    const ConvertOptions loaded = LoadOptions(ini);
    EXPECT_EQ(loaded.from, 3);
    EXPECT_EQ(loaded.to, 5);
    EXPECT_EQ(loaded.dpi, 300);
    EXPECT_EQ(loaded.range, 1);
    EXPECT_EQ(loaded.user, "reader");
    EXPECT_EQ(loaded.owner, "boss");

    const std::string content = readWholeFile(ini);
    std::size_t at = 0;
    for (const char* key : {"\nuser=", "\nowner=", "\ndpi=300\n", "\nfrom=3\n", "\nto=5\n", "\nrange=1\n"}) {
        const std::size_t found = content.find(key);
        ASSERT_NE(found, std::string::npos) << key;
        EXPECT_GT(found, at) << key;
        at = found;
    }
}

TEST_F(SettingsTest, PasswordIsStoredProtectedAndReadBack) {
    WriteSettingPassword("user", "s3cret pass", ini);
    const std::string content = readWholeFile(ini);
    EXPECT_EQ(content.find("s3cret"), std::string::npos);
    EXPECT_EQ(ReadSettingText("user", "", ini).rfind(kPasswordMarker, 0), 0u);
    EXPECT_EQ(ReadSettingPassword("user", ini), "s3cret pass");
    EXPECT_EQ(ReadSettingPassword("owner", ini), ""); // missing

    WriteSettingPassword("user", "", ini);
    EXPECT_EQ(readWholeFile(ini), "[Settings]\nuser=\n");
    EXPECT_EQ(ReadSettingPassword("user", ini), "");
}

TEST_F(SettingsTest, KeyFileIsPrivateAndMadeOnce) {
    EXPECT_FALSE(isFile(keyFile()));
    ReadSettingPassword("user", ini);
    EXPECT_FALSE(isFile(keyFile())); // reading never makes a key

    WriteSettingPassword("user", "one", ini);
    struct stat info {};
    ASSERT_EQ(::stat(keyFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    const std::string key = readWholeFile(keyFile());

    WriteSettingPassword("owner", "two", ini);
    EXPECT_EQ(readWholeFile(keyFile()), key);
    EXPECT_EQ(scratch.entries("config/Lumarch"), std::vector<std::string>{"password.key"});
    EXPECT_EQ(ReadSettingPassword("user", ini), "one");
    EXPECT_EQ(ReadSettingPassword("owner", ini), "two");
}

TEST_F(SettingsTest, PlainLegacyPasswordIsUsedAsItIs) {
    writeWholeFile(ini, "[Settings]\nuser=plain old\nowner=" + std::string(300, 'o') + "\n");
    EXPECT_EQ(ReadSettingPassword("user", ini), "plain old");
    EXPECT_EQ(ReadSettingPassword("owner", ini), std::string(255, 'o'));

    // The next write of the options leaves only the protected form.
    SaveOptions(LoadOptions(ini), ini);
    EXPECT_EQ(readWholeFile(ini).find("plain old"), std::string::npos);
    EXPECT_EQ(LoadOptions(ini).user, "plain old");
}

TEST_F(SettingsTest, DamagedPasswordReadsAsEmpty) {
    WriteSettingPassword("user", "genuine", ini);
    const std::string good = ReadSettingText("user", "", ini);
    const std::string marker = kPasswordMarker;
    const std::string body = good.substr(marker.size());
    std::string flipped = body;
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';

    for (const std::string& damaged : {marker, marker + "!!!not base64", marker + body.substr(0, 20),
                                       marker + flipped, marker + body + "AAAA", marker + "AAAA"}) {
        WriteSettingText("user", damaged, ini);
        EXPECT_EQ(ReadSettingPassword("user", ini), "") << damaged;
    }

    // A value protected under another user's key (here: a replaced key file) does not open.
    WriteSettingText("user", good, ini);
    ASSERT_EQ(ReadSettingPassword("user", ini), "genuine");
    std::filesystem::remove(keyFile());
    EXPECT_EQ(ReadSettingPassword("user", ini), "");
    WriteSettingPassword("owner", "new", ini); // makes a new key
    EXPECT_EQ(ReadSettingPassword("user", ini), "");
    EXPECT_EQ(ReadSettingPassword("owner", ini), "new");
}

TEST_F(SettingsTest, DamagedKeyFileIsNeitherUsedNorReplaced) {
    CreateFolderPath(keyFile());
    writeWholeFile(keyFile(), "short");
    WriteSettingPassword("user", "secret", ini);
    EXPECT_FALSE(isFile(ini)); // nothing stored rather than the password in the clear
    EXPECT_EQ(readWholeFile(keyFile()), "short");
}

TEST_F(SettingsTest, Password255CharactersSurvivesAStoreAndARead) {
    std::string password;
    for (int i = 0; i < 255; ++i)
        password += static_cast<char>(' ' + i % 95);
    ASSERT_EQ(password.size(), 255u);
    WriteSettingPassword("owner", password, ini);
    EXPECT_EQ(ReadSettingPassword("owner", ini), password);
    EXPECT_EQ(LoadOptions(ini).owner, password);
}

TEST_F(SettingsTest, SettingsFileLivesBesideTheExecutableWhenItsFolderIsWritable) {
    CreateFolderPath(scratch / "bin/");
    EXPECT_EQ(settingsPathForExecutable(scratch / "bin/"), scratch / "bin/Settings.ini");
    EXPECT_EQ(settingsPathForExecutable(scratch / "bin"), scratch / "bin/Settings.ini");
    EXPECT_FALSE(std::filesystem::exists(scratch / "config"));

    ScopedCurrentFolder current(scratch / "bin");
    const std::string fromExecutable = settingsPathForExecutable(ExecutableFolder());
    EXPECT_NE(fromExecutable, scratch / "bin/Settings.ini"); // the current folder plays no part
}

TEST_F(SettingsTest, SettingsFileMovesToTheUserFolderWhenTheExecutablesFolderIsNotWritable) {
    EXPECT_EQ(settingsPathForExecutable(scratch / "no such folder/"),
              scratch / "config/Lumarch/Settings.ini");
    EXPECT_TRUE(isFolder(scratch / "config/Lumarch"));

    InitSettingsPath();
    EXPECT_FALSE(g_szIniFile.empty());
    EXPECT_EQ(g_szIniFile.substr(g_szIniFile.size() - 13), "/Settings.ini");

    UnwritableFolder readonly(scratch / "readonly");
    if (!readonly.usable()) GTEST_SKIP() << "no unwritable folder can be made here";
    EXPECT_EQ(settingsPathForExecutable(scratch / "readonly/"), scratch / "config/Lumarch/Settings.ini");
}

} // namespace
