/*
 * Checks how settings are read from and written to an INI file, from number parsing and text cuts
 * up to passwords, file permissions, symbolic links and concurrent writers. The fixture points the
 * environment at a scratch folder, so the settings file, the password key and the default folders
 * land there. Tests write raw file text and read it through the functions or the store, or write
 * through them and compare the file byte for byte. The later groups start a second program,
 * threads, mounts or changes of owner, and skip themselves where the machine does not allow what
 * they need.
 */
#include "Settings.h"
#include "BatchTestSupport.h"
#include "FaultyStorage.h"
#include "FileSystem.h"
#include "OptionTable.h"
#include "PasswordProtection.h"
#include "SettingKeys.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include "FaultyStorage.h"

#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every test works on its own settings file and its own per-user folder (key file included).
class SettingsTest : public testing::Test {
  protected:
    // Declared first because the members below build their paths from it. Members are destroyed in
    // reverse order, so the folder outlives the environment overrides and the store.
    ScratchFolder scratch;
    ScopedEnv configHome{"XDG_CONFIG_HOME", scratch / "config"};
    ScopedEnv home{"HOME", scratch / "home"};
    std::string ini = scratch / "Settings.ini";
    // Works on the same file as the free functions called with `ini`, so a test may write through
    // one and read through the other.
    SettingsStore store{ini};

    // Follows from XDG_CONFIG_HOME above; a test that overrides that variable again moves the key
    // away from this path.
    std::string keyFile() const { return scratch / "config/Lumarch/password.key"; }
};

// No file exists here, so each value comes from a default. The folder defaults derive from HOME,
// which the fixture sets, and end in a slash.
TEST_F(SettingsTest, WithoutAFileEveryKeyReadsItsDefault) {
    const ConvertOptions options = store.LoadOptions();
    EXPECT_EQ(options.from, 1);
    EXPECT_EQ(options.to, 10);
    EXPECT_EQ(options.dpi, 150);
    EXPECT_EQ(options.range, 0);
    EXPECT_EQ(options.user, "");
    EXPECT_EQ(options.owner, "");
    EXPECT_EQ(store.ReadOutMode(), 0);
    EXPECT_EQ(store.readInt(SettingKeys::log), 0);
    EXPECT_EQ(store.readInt(SettingKeys::after), 0);
    EXPECT_EQ(store.readInt(SettingKeys::subdir), 0);
    EXPECT_EQ(store.readText(SettingKeys::logpath), "");
    EXPECT_EQ(store.readText(SettingKeys::OpenFile), scratch / "home/");
    EXPECT_EQ(store.readText(SettingKeys::openDir), scratch / "home/");

    EXPECT_EQ(SettingsStore::DefaultDestinationFolder(), scratch / "home/Brindlex/Lumarch/");
    EXPECT_EQ(store.ReadOutputFolder(), scratch / "home/Brindlex/Lumarch/");
    EXPECT_FALSE(isFolder(scratch / "home/Brindlex")); // made by the first run that writes there
    EXPECT_FALSE(isFile(ini));                         // reading never creates the file
}

// Walks the key table, so a key added there is covered without a change here. The value 1 fits a
// flag as well as a number, and the text has the shape of a folder for the path keys.
TEST_F(SettingsTest, EveryKeyOfTheTableRoundTrips) {
    for (const SettingKey* key : AllSettingKeys()) {
        if (key->kind == SettingKind::Int || key->kind == SettingKind::Flag) {
            store.writeInt(*key, 1);
            EXPECT_EQ(store.readInt(*key), 1) << key->name;
        } else {
            store.writeText(*key, "/srv/pdf/");
            EXPECT_EQ(store.readText(*key), "/srv/pdf/") << key->name;
        }
    }
    // The passwords are the only keys not stored in the clear.
    EXPECT_EQ(readWholeFile(ini).find("user=/srv"), std::string::npos);
    // The search joins the key name to the start of its value because other text keys do hold
    // /srv/pdf/ in the clear; looking for the path alone would find those.
    EXPECT_EQ(readWholeFile(ini).find("owner=/srv"), std::string::npos);
}

// One hand-written line and the number it must give. The line may also lack the key, to show when
// the default is taken.
struct IntCase {
    const char* line; // the key line as written by hand, without its line feed
    int expected;     // read with default 77
};

// Combines the scratch settings file with a parameter, so each case starts without a file.
class ReadSettingIntTest : public SettingsTest, public testing::WithParamInterface<IntCase> {};

// The default 77 is no case's parsed value, so a result of 77 means the default was taken. A
// missing, commented or empty key gives 77, while text that does not start with a number gives 0.
TEST_P(ReadSettingIntTest, ParsesLikeTheProfileFunctions) {
    writeWholeFile(ini, std::string("[Settings]\n") + GetParam().line + "\n");
    EXPECT_EQ(ReadSettingInt("k", 77, ini), GetParam().expected) << GetParam().line;
}

// Digits are read up to the first other character, so -5x gives -5 and 3.9 gives 3. A plus sign is
// not accepted, hence 0 for +3. Surrounding quotes come off first: "15" gives 15 and "" counts as
// empty. Numbers out of range stop at INT_MAX or INT_MIN instead of wrapping around.
INSTANTIATE_TEST_SUITE_P(Values, ReadSettingIntTest,
                         testing::Values(IntCase{"k=42", 42}, IntCase{"k=-5x", -5}, IntCase{"k=abc", 0},
                                         IntCase{"k=", 77}, IntCase{"k= 7", 7}, IntCase{"k = 7 ", 7},
                                         IntCase{"k=007", 7}, IntCase{"k=-", 0}, IntCase{"k=+3", 0},
                                         IntCase{"k=12 34", 12}, IntCase{"k=3.9", 3}, IntCase{"k=-0", 0},
                                         IntCase{"k=\"15\"", 15}, IntCase{"k=\"\"", 77},
                                         IntCase{"k=99999999999", INT_MAX}, IntCase{"k=-2147483648", INT_MIN},
                                         IntCase{"k=-99999999999", INT_MIN}, IntCase{"other=5", 77},
                                         IntCase{";k=5", 77}, IntCase{"#k=5", 77}, IntCase{"k", 77}));

// The header is also written with blanks inside its brackets, so the section name must be trimmed
// as well as compared without case.
TEST_F(SettingsTest, SectionAndKeyNamesIgnoreLetterCase) {
    writeWholeFile(ini, "[ SETTINGS ]\nDPI=300\nLogpath=/var/log/lumarch/\nAFTER=4\n");
    EXPECT_EQ(ReadSettingInt("dpi", 150, ini), 300);
    EXPECT_EQ(ReadSettingText("logpath", "", ini), "/var/log/lumarch/");
    EXPECT_EQ(store.readInt(SettingKeys::after), 4);

    WriteSettingInt("Dpi", 200, ini); // replaces the existing line in place, keeping its name
    EXPECT_EQ(readWholeFile(ini), "[ SETTINGS ]\nDPI=200\nLogpath=/var/log/lumarch/\nAFTER=4\n");
}

// Of the five dpi lines none may be used: one stands before the first header, two are in other
// sections, and the last is in a second [Settings] section. Reading ends with the first section of
// that name, so dpi falls back to 150 while from is found.
TEST_F(SettingsTest, OnlyTheSettingsSectionCounts) {
    writeWholeFile(ini,
                   "dpi=90\n[Other]\ndpi=100\n[Settings]\nfrom=3\n[Later]\ndpi=110\n[Settings]\ndpi=120\n");
    EXPECT_EQ(ReadSettingInt("dpi", 150, ini), 150);
    EXPECT_EQ(ReadSettingInt("from", 1, ini), 3);
}

// The second value is 254 letters and a two-byte character, 256 bytes in all. A cut at 255 would
// keep the first byte of that character, so the cut moves back to 254.
TEST_F(SettingsTest, TextIsCutTo255Bytes) {
    writeWholeFile(ini, "[Settings]\nlong=" + std::string(300, 'a') + "\nutf=" + std::string(254, 'b') +
                            "\xC3\xA9\n");
    EXPECT_EQ(ReadSettingText("long", "", ini), std::string(255, 'a'));
    EXPECT_EQ(ReadSettingText("utf", "", ini), std::string(254, 'b')); // never half a character
}

// Text and integers treat an empty value differently: an empty text is a stored choice, such as a
// folder cleared by the user, while an empty integer holds no number to return.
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

// The hand-made file has a section before and after, a comment, a line without an equals sign and
// a blank line, and all must survive. Only the first key exists already; the two others must be
// added.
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
    // The replaced line keeps its spelling DPI but loses the blanks around the equals sign. The
    // new keys go after to=10, before the blank line that sets off [Later], in the order they were
    // written. The dpi=1 under [Other] stays.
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

// Three starting points: no file, a file without the section, and a file that is nothing but the
// header.
TEST_F(SettingsTest, WriteCreatesTheFileAndTheSection) {
    WriteSettingText("openDir", "/srv/pdf/", ini);
    EXPECT_EQ(readWholeFile(ini), "[Settings]\nopenDir=/srv/pdf/\n");

    // The missing line feed must be added before the new header, or the header would be glued to
    // x=1 and be read as part of its value.
    writeWholeFile(ini, "[Other]\nx=1"); // no line feed at the end
    WriteSettingInt("subdir", 1, ini);
    EXPECT_EQ(readWholeFile(ini), "[Other]\nx=1\n[Settings]\nsubdir=1\n");

    writeWholeFile(ini, "[Settings]");
    WriteSettingInt("log", 1, ini);
    EXPECT_EQ(readWholeFile(ini), "[Settings]\nlog=1\n");
}

// The changed line and the added line both take the ending the file uses. The last read shows that
// the carriage return does not become part of the value.
TEST_F(SettingsTest, WriteKeepsCarriageReturnLineEndings) {
    writeWholeFile(ini, "[Settings]\r\nfrom=1\r\n");
    WriteSettingInt("from", 2, ini);
    WriteSettingInt("to", 5, ini);
    EXPECT_EQ(readWholeFile(ini), "[Settings]\r\nfrom=2\r\nto=5\r\n");
    EXPECT_EQ(ReadSettingInt("to", 0, ini), 5);
}

// The file starts with mode 0640 so that a replacement made with default permissions would show.
TEST_F(SettingsTest, WriteReplacesTheFileAtomically) {
    writeWholeFile(ini, "[Settings]\nfrom=1\n");
    ::chmod(ini.c_str(), 0640);
    for (int i = 0; i < 5; ++i)
        WriteSettingInt("to", i, ini);
    // The lock file stays beside the settings file. A temporary file left by one of the five
    // writes would be a further entry in this list.
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{".Settings.ini.lock", "Settings.ini"}));
    struct stat info {};
    ASSERT_EQ(::stat(ini.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u); // an existing file keeps its permissions
}

// One thread reads a key that does not change while this thread rewrites the file for another key.
// A file seen empty, absent or half written would give the text "missing" or a shortened value.
TEST_F(SettingsTest, ConcurrentReadersNeverSeeAPartialFile) {
    // 200 bytes stay below the 255-byte cut of text values, so the reader can compare the whole
    // value.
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
    // The reader uses this function's locals by reference, so it must be stopped and joined before
    // they go out of scope, and before `torn` is final.
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(ReadSettingInt("n", -1, ini), 299);
}

// The writers report nothing to the caller, so the test looks at the file system instead: no
// folder made, and the existing folder still a folder.
TEST_F(SettingsTest, WriteFailuresAreSilentAndHarmless) {
    WriteSettingInt("dpi", 300, scratch / "missing/Settings.ini"); // the folder is not created
    EXPECT_FALSE(std::filesystem::exists(scratch / "missing"));

    CreateFolderPath(scratch / "folder.ini/");
    WriteSettingInt("dpi", 300, scratch / "folder.ini"); // not a file: left alone
    EXPECT_TRUE(isFolder(scratch / "folder.ini"));
    EXPECT_EQ(ReadSettingInt("dpi", 150, scratch / "folder.ini"), 150);
}

// Written as a key line, these names would not read back as the same key: an equals sign or line
// feed ends the name early, outer blanks are trimmed, and a leading bracket or semicolon makes the
// line a header or a comment. A refused write does not even create the file.
TEST_F(SettingsTest, UnacceptableKeyNamesAreRefused) {
    for (const char* key : {"", "a=b", "a\nb", " a", "a ", "[Settings]", ";a"})
        WriteSettingText(key, "v", ini);
    WriteSettingText(nullptr, "v", ini);
    EXPECT_FALSE(isFile(ini));
    EXPECT_EQ(ReadSettingText(nullptr, "d", ini), "d");
}

// The parameter is a text value chosen to upset the line format.
class ValueSafetyTest : public SettingsTest, public testing::WithParamInterface<std::string> {};

// The value is written between two ordinary keys, so damage to the line before it or after it
// shows up in dpi or after.
TEST_P(ValueSafetyTest, AValueReadsBackTheSameAndChangesNoOtherKey) {
    WriteSettingInt("dpi", 300, ini);
    WriteSettingText("openDir", GetParam(), ini);
    WriteSettingInt("after", 6, ini);
    EXPECT_EQ(ReadSettingText("openDir", "d", ini), GetParam());
    EXPECT_EQ(ReadSettingInt("dpi", 150, ini), 300);
    EXPECT_EQ(ReadSettingInt("after", 0, ini), 6);
    // log, other and evil are key names that appear inside some of the values. Getting -3, the
    // default, shows that the value's text did not turn into lines of its own.
    EXPECT_EQ(ReadSettingInt("log", -3, ini), -3);
    EXPECT_EQ(ReadSettingInt("other", -3, ini), -3);
    EXPECT_EQ(ReadSettingInt("evil", -3, ini), -3);

    // The file still holds exactly its header and three key lines.
    const std::string content = readWholeFile(ini);
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 4) << content;
    EXPECT_EQ(std::count(content.begin(), content.end(), '\r'), 0) << content;
}

// Besides line breaks, the list holds what a reader would normally strip or interpret: outer
// blanks and tabs, quotes, backslashes at the end or before an n, and text that looks like a
// header, a comment or an assignment.
INSTANTIATE_TEST_SUITE_P(Values, ValueSafetyTest,
                         testing::Values("/srv/pdf/", "", "/srv/a\nlog=1/", "/srv/b\r\n[Evil]\r\nevil=1\r\n",
                                         "x\rother=1", "\nother=2\n", " leading blank/", "trailing blank/ ",
                                         "\t/tab/\t", "\"quoted\"", "\"", "\"\"", "back\\slash\\n/", "end\\",
                                         "\\\"mixed\n\"", "=5", "[Settings]", ";not a comment"));

// The exact stored form: the value is put in quotes, its line feed becomes a backslash and an n,
// and its single backslash is doubled. Files already written depend on this form being read back.
TEST_F(SettingsTest, ValueWithALineBreakIsStoredQuotedAndEscaped) {
    WriteSettingText("openDir", "/srv/a\nb\\c/", ini);
    EXPECT_EQ(readWholeFile(ini), "[Settings]\nopenDir=\"/srv/a\\nb\\\\c/\"\n");
}

// One stored text is placed under three keys, since each reader corrects it in its own way.
// Resolution is limited to 72 to 600, so 50 gives 72 and 900 gives 600; abc parses as 0 and is
// raised to 72, while an empty value takes the default 150. Output mode and log accept 1 and treat
// the other values here as 0 and off.
TEST_F(SettingsTest, DpiOutModeAndLogAreCorrectedByTheirReaders) {
    const struct {
        const char* stored;
        int dpi;
        int outMode;
        bool log;
    } cases[] = {{"50", 72, 0, false},   {"900", 600, 0, false}, {"", 150, 0, false}, {"72", 72, 0, false},
                 {"600", 600, 0, false}, {"abc", 72, 0, false},  {"5", 72, 0, false}, {"1", 72, 1, true},
                 {"0", 72, 0, false},    {"-1", 72, 0, false},   {"2", 72, 0, false}};
    for (const auto& c : cases) {
        writeWholeFile(ini, std::string("[Settings]\ndpi=") + c.stored + "\noutMode=" + c.stored +
                                "\nlog=" + c.stored + "\n");
        EXPECT_EQ(store.LoadOptions().dpi, c.dpi) << c.stored;
        EXPECT_EQ(store.ReadOutMode(), c.outMode) << c.stored;
        EXPECT_EQ(store.ReadLogEnabled(), c.log) << c.stored;
    }
}

// With a stored folder the default one plays no part, and asking for the folder does not create
// anything.
TEST_F(SettingsTest, StoredOutputFolderIsUsedAsItIs) {
    store.writeText(SettingKeys::output, "/srv/out/");
    EXPECT_EQ(store.ReadOutputFolder(), "/srv/out/");
    EXPECT_FALSE(std::filesystem::exists(scratch / "home/Brindlex"));
}

// The first case has no key at all and reads as off, as do 0, 2, -1 and a word.
TEST_F(SettingsTest, AnOptionSwitchedOnOrOffReadsOnForOneOnly) {
    for (const char* stored :
         {"", "faithful=0\n", "faithful=1\n", "faithful=2\n", "faithful=-1\n", "faithful=on\n"}) {
        writeWholeFile(ini, std::string("[Settings]\n") + stored);
        EXPECT_EQ(store.LoadOptions().isOn("faithful"), std::string(stored) == "faithful=1\n") << stored;
    }
    // Saving writes a switch in both states. An option cleared by the user must overwrite the
    // earlier 1 with a 0, or the next load would switch it on again.
    ConvertOptions options;
    options.switches["faithful"] = true;
    store.SaveOptions(EnteredOptions::of(options));
    EXPECT_NE(readWholeFile(ini).find("\nfaithful=1\n"), std::string::npos);
    options.switches.clear(); // none said: off
    store.SaveOptions(EnteredOptions::of(options));
    EXPECT_NE(readWholeFile(ini).find("\nfaithful=0\n"), std::string::npos);
}

// Checks the values through a load and the order through the raw file.
TEST_F(SettingsTest, OptionsAreWrittenInTheirGroupOrderAndReadBack) {
    ConvertOptions options;
    options.from = 3;
    options.to = 5;
    options.dpi = 300;
    options.range = 1;
    options.user = "reader";
    options.owner = "boss";
    store.SaveOptions(EnteredOptions::of(options));

    const ConvertOptions loaded = store.LoadOptions();
    EXPECT_EQ(loaded.from, 3);
    EXPECT_EQ(loaded.to, 5);
    EXPECT_EQ(loaded.dpi, 300);
    EXPECT_EQ(loaded.range, 1);
    EXPECT_EQ(loaded.user, "reader");
    EXPECT_EQ(loaded.owner, "boss");

    const std::string content = readWholeFile(ini);
    // Searching moves forward key by key, and each position must lie beyond the last. The leading
    // line feed in each pattern ties it to the start of a line; the first match still exceeds 0
    // because the header comes before it. The two passwords are searched by name alone, as their
    // stored form is not plain.
    std::size_t at = 0;
    for (const char* key : {"\nuser=", "\nowner=", "\ndpi=300\n", "\nfrom=3\n", "\nto=5\n", "\nrange=1\n"}) {
        const std::size_t found = content.find(key);
        ASSERT_NE(found, std::string::npos) << key;
        EXPECT_GT(found, at) << key;
        at = found;
    }
}

// The editing fields take digits without a sign, so a negative number shows as 0. The largest int
// must come through unchanged.
TEST_F(SettingsTest, OptionsShownForEditingAreDigitsOnly) {
    struct Case {
        const char* stored;
        const char* shown;
    };
    const Case cases[] = {
        {"-2147483648", "0"}, {"-1", "0"}, {"0", "0"}, {"7", "7"}, {"2147483647", "2147483647"}, {"", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        writeWholeFile(ini, std::string("[Settings]\nfrom=") + c.stored + "\nto=" + c.stored + "\n");
        const EnteredOptions shown = EnteredOptions::of(store.LoadOptions());
        EXPECT_EQ(shown.from, c.shown);
        // An empty entry takes the key's own default, which is 10 here but 1 for from, so the
        // shared column cannot serve for both.
        EXPECT_EQ(shown.to, std::string(c.stored).empty() ? "10" : c.shown);
    }
}

// Looks at the raw file as well as the value read, since a password stored in the clear would also
// read back correctly.
TEST_F(SettingsTest, PasswordIsStoredProtectedAndReadBack) {
    WriteSettingPassword("user", "s3cret pass", ini);
    const std::string content = readWholeFile(ini);
    EXPECT_EQ(content.find("s3cret"), std::string::npos);
    // rfind with position 0 can match at the start alone, so 0 means that the stored value begins
    // with the marker.
    EXPECT_EQ(ReadSettingText("user", "", ini).rfind(kPasswordMarker, 0), 0u);
    EXPECT_EQ(ReadSettingPassword("user", ini), "s3cret pass");
    EXPECT_EQ(ReadSettingPassword("owner", ini), ""); // missing

    // An empty password is stored as an empty value without the marker, and reads the same as a
    // missing one.
    WriteSettingPassword("user", "", ini);
    EXPECT_EQ(readWholeFile(ini), "[Settings]\nuser=\n");
    EXPECT_EQ(ReadSettingPassword("user", ini), "");
}

// The key appears with the first password that is stored, is 32 bytes long and open to its owner
// alone.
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

    // The second password must use the existing key. A new key here would make the first password
    // unreadable, which the reads below would show.
    WriteSettingPassword("owner", "two", ini);
    EXPECT_EQ(readWholeFile(keyFile()), key);
    EXPECT_EQ(scratch.entries("config/Lumarch"),
              (std::vector<std::string>{".password.key.lock", "password.key"}));
    EXPECT_EQ(ReadSettingPassword("user", ini), "one");
    EXPECT_EQ(ReadSettingPassword("owner", ini), "two");
}

// A value without the marker is taken as typed, with the same cut at 255 bytes as other text.
TEST_F(SettingsTest, APlainPasswordTypedIntoTheFileIsUsedAsItIs) {
    writeWholeFile(ini, "[Settings]\nuser=plain old\nowner=" + std::string(300, 'o') + "\n");
    EXPECT_EQ(ReadSettingPassword("user", ini), "plain old");
    EXPECT_EQ(ReadSettingPassword("owner", ini), std::string(255, 'o'));

    // The next write of the options leaves only the protected form.
    store.SaveOptions(EnteredOptions::of(store.LoadOptions()));
    EXPECT_EQ(readWholeFile(ini).find("plain old"), std::string::npos);
    EXPECT_EQ(store.LoadOptions().user, "plain old");
}

// A protected value that does not open must give an empty password, not an error, a part of the
// password or the stored text itself.
TEST_F(SettingsTest, DamagedPasswordReadsAsEmpty) {
    WriteSettingPassword("user", "genuine", ini);
    const std::string good = ReadSettingText("user", "", ini);
    const std::string marker = kPasswordMarker;
    const std::string body = good.substr(marker.size());
    std::string flipped = body;
    // Picks a letter different from the one that stands there, so the copy is sure to differ from
    // the good value by one character.
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';

    // In order: the marker alone, text that cannot be decoded, a shortened body, one changed
    // character, extra characters at the end, and a body that is far too short.
    for (const std::string& damaged : {marker, marker + "!!!not base64", marker + body.substr(0, 20),
                                       marker + flipped, marker + body + "AAAA", marker + "AAAA"}) {
        WriteSettingText("user", damaged, ini);
        EXPECT_EQ(ReadSettingPassword("user", ini), "") << damaged;
    }

    // A value protected under another user's key (here: a replaced key file) does not open.
    WriteSettingText("user", good, ini);
    // Putting the good text back makes it open again, which shows that the empty results above
    // came from the damaged text and not from a changed key.
    ASSERT_EQ(ReadSettingPassword("user", ini), "genuine");
    std::filesystem::remove(keyFile());
    EXPECT_EQ(ReadSettingPassword("user", ini), "");
    // A key now exists again, but it is a different one: the old value stays closed while the new
    // value opens.
    WriteSettingPassword("owner", "new", ini); // makes a new key
    EXPECT_EQ(ReadSettingPassword("user", ini), "");
    EXPECT_EQ(ReadSettingPassword("owner", ini), "new");
}

// 255 bytes is where plain text is cut, so the protected form must not be cut at that length. The
// characters run through printable ASCII from the blank to the tilde and start over after 95,
// which brings in quotes, backslashes, semicolons and a leading blank.
TEST_F(SettingsTest, Password255CharactersSurvivesAStoreAndARead) {
    std::string password;
    for (int i = 0; i < 255; ++i)
        password += static_cast<char>(' ' + i % 95);
    ASSERT_EQ(password.size(), 255u);
    WriteSettingPassword("owner", password, ini);
    EXPECT_EQ(ReadSettingPassword("owner", ini), password);
    EXPECT_EQ(store.LoadOptions().owner, password);
}

// The folder may be given with or without its final slash. Choosing the place beside the program
// must not create the user's configuration folder.
TEST_F(SettingsTest, SettingsFileLivesBesideTheExecutableWhenItsFolderIsWritable) {
    CreateFolderPath(scratch / "bin/");
    EXPECT_EQ(settingsPathForExecutable(scratch / "bin/"), scratch / "bin/Settings.ini");
    EXPECT_EQ(settingsPathForExecutable(scratch / "bin"), scratch / "bin/Settings.ini");
    EXPECT_FALSE(std::filesystem::exists(scratch / "config"));

    // The current folder is moved to one that could hold a settings file, so a lookup relative to
    // it would give exactly the path that is ruled out below.
    ScopedCurrentFolder current(scratch / "bin");
    const std::string fromExecutable = settingsPathForExecutable(ExecutableFolder());
    EXPECT_NE(fromExecutable, scratch / "bin/Settings.ini"); // the current folder plays no part
}

// A folder that does not exist counts as not writable. The user's folder is created as soon as it
// is chosen, so that a later write finds it.
TEST_F(SettingsTest, SettingsFileMovesToTheUserFolderWhenTheExecutablesFolderIsNotWritable) {
    EXPECT_EQ(settingsPathForExecutable(scratch / "no such folder/"),
              scratch / "config/Lumarch/Settings.ini");
    EXPECT_TRUE(isFolder(scratch / "config/Lumarch"));

    const std::string program = SettingsStore::ofThisProgram().path();
    // Compares the last 13 characters, the length of "/Settings.ini", because the folder depends
    // on where the test program runs.
    EXPECT_EQ(program.substr(program.size() - 13), "/Settings.ini");

    UnwritableFolder readonly(scratch / "readonly");
    // The skip comes after the other checks, so those have run even where this last case cannot be
    // set up.
    if (!readonly.usable()) GTEST_SKIP() << "no unwritable folder can be made here";
    EXPECT_EQ(settingsPathForExecutable(scratch / "readonly/"), scratch / "config/Lumarch/Settings.ini");
}

// Only a copy unpacked into a writable folder of its own keeps its settings and log beside itself. An
// installed program keeps them in the user's folders even where the user may write (the superuser
// may write under /usr, and `cmake --install --prefix ~/.local` makes a writable program folder).
TEST_F(SettingsTest, OnlyAPortableCopyKeepsItsSettingsAndLogBesideItself) {
    // The log folder of an installed program comes from this variable, which the fixture does not
    // set.
    ScopedEnv stateHome{"XDG_STATE_HOME", scratch / "state"};
    CreateFolderPath(scratch / "unpacked/lumarch/");
    CreateFolderPath(scratch / "prefix/lib/lumarch/");
    UnwritableFolder readonly(scratch / "readonly");
    struct Case {
        std::string folder;
        bool portable;
    };
    // prefix/lib/lumarch was made above just like unpacked/lumarch, so its path must tell the two
    // apart and not its permissions. A relative or empty folder gives no fixed place and does not
    // count as portable.
    std::vector<Case> cases = {
        {scratch / "unpacked/lumarch/", true},
        {scratch / "unpacked/lumarch", true},
        {ExecutableFolder(), true}, // the build tree
        {scratch / "prefix/lib/lumarch/", false},
        {scratch / "missing/", false},
        {"/usr/lib/lumarch/", false},
        {"/usr/local/lib/lumarch/", false},
        {"/usr/local/bin/", false}, // exists, and the superuser may write it
        {"/opt/lumarch/", false},
        {"relative/lumarch/", false},
        {"", false},
    };
    // Joins the list where such a folder can be made; elsewhere the remaining cases still run.
    if (readonly.usable()) cases.push_back({scratch / "readonly/", false});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(isPortableProgramFolder(c.folder), c.portable);
        // Puts the folder into the form the results have, with one slash at the end. The empty
        // folder stays empty, since adding a slash would turn it into the root.
        std::string beside = c.folder;
        if (!beside.empty() && beside.back() != '/') beside += '/';
        EXPECT_EQ(settingsPathForExecutable(c.folder),
                  c.portable ? beside + "Settings.ini" : scratch / "config/Lumarch/Settings.ini");
        EXPECT_EQ(defaultLogFolderForExecutable(c.folder), c.portable ? beside : scratch / "state/Lumarch/");
    }
    // The settings folder is made when it is chosen; the log folder only when a log is written.
    EXPECT_TRUE(isFolder(scratch / "config/Lumarch"));
    EXPECT_FALSE(std::filesystem::exists(scratch / "state"));
    // Finding out that the folder is writable must leave nothing behind in it.
    EXPECT_EQ(scratch.entries("unpacked/lumarch"), std::vector<std::string>{});
    EXPECT_EQ(DefaultLogFolder(), ExecutableFolder());
}

// ---- Several instances of the program share one file ----

// Starts the stand-in instance (SettingsWriter.cpp) writing `key` `count` times, without waiting.
pid_t startWriter(const std::string& ini, const std::string& key, int count) {
    // Strings of its own, because the argument vector needs pointers to characters that are not
    // const. They are not changed once the pointers are taken, so the pointers stay valid until
    // the call.
    std::vector<std::string> arguments = {SETTINGS_WRITER, ini, key, std::to_string(count)};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // The argument vector must end with a null pointer.
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns its error instead of setting errno. The child gets this process's
    // environment, scratch folders included, and the program path is used as given, without a
    // search.
    if (::posix_spawn(&pid, SETTINGS_WRITER, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// The exit code of `pid`, -1 when it did not exit normally.
int waitForExit(pid_t pid) {
    int status = 0;
    // A signal may interrupt the wait, which then has to be repeated; another error means there is
    // nothing to wait for.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A write reads the file, changes one line and puts the whole file back. Without a lock held
// across those steps, one instance would put back a copy that lacks the other's latest line.
TEST_F(SettingsTest, TwoInstancesWritingDifferentKeysKeepEveryWrite) {
    constexpr int kWrites = 200;
    WriteSettingInt("dpi", 300, ini); // a key neither instance writes
    // Both are started before either is waited for, so that their writes overlap.
    const pid_t first = startWriter(ini, "first", kWrites);
    const pid_t second = startWriter(ini, "second", kWrites);
    // Checked before the wait, since waitpid takes -1 to mean any child.
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // Each instance reads its key back after every write: exit code 1 means a write was lost.
    EXPECT_EQ(waitForExit(first), 0);
    EXPECT_EQ(waitForExit(second), 0);
    // The values count up from 0, so after 200 writes the last one is 199.
    EXPECT_EQ(ReadSettingInt("first", -1, ini), kWrites - 1);
    EXPECT_EQ(ReadSettingInt("second", -1, ini), kWrites - 1);
    EXPECT_EQ(ReadSettingInt("dpi", -1, ini), 300);
}

// Threads of one process are kept apart by the same lock.
TEST_F(SettingsTest, TwoThreadsWritingDifferentKeysKeepEveryWrite) {
    constexpr int kWrites = 200;
    // Both threads add to this counter, hence atomic.
    std::atomic<int> lost{0};
    // Reads its own key back right after writing it; a different value means the other thread's
    // write put back an older file.
    const auto writer = [&](const char* key) {
        for (int value = 0; value < kWrites; ++value) {
            WriteSettingInt(key, value, ini);
            if (ReadSettingInt(key, -1, ini) != value) ++lost;
        }
    };
    std::thread first(writer, "first");
    std::thread second(writer, "second");
    first.join();
    second.join();
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(ReadSettingInt("first", -1, ini), kWrites - 1);
    EXPECT_EQ(ReadSettingInt("second", -1, ini), kWrites - 1);
}

// ---- Settings.ini as a symbolic link ----

std::string linkText(const std::string& path) {
    // readlink does not end the text with a null character, so the returned length marks its end.
    // A path that is not a link gives an empty string.
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    return length < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

// lstat looks at the link itself, where stat would follow it and report the target. A missing path
// gives false.
bool isLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Settings.ini points into a dotfiles folder; a write changes the file there and keeps the link.
TEST_F(SettingsTest, WriteThroughALinkChangesItsTargetAndKeepsTheLink) {
    CreateFolderPath(scratch / "dotfiles/");
    const std::string target = scratch / "dotfiles/lumarch.ini";
    // The four ways to reach the target differ in the link text, in the number of links and in
    // whether the target exists yet.
    const struct {
        const char* name;
        std::string linkTo;   // what Settings.ini points to
        std::string middleTo; // what scratch/middle.ini points to, when it is part of the chain
        bool targetExists;
    } cases[] = {
        {"relative", "dotfiles/lumarch.ini", "", true},
        {"absolute", target, "", true},
        {"chain of links", "middle.ini", "dotfiles/lumarch.ini", true},
        {"dangling", "dotfiles/lumarch.ini", "", false},
    };
    for (const auto& c : cases) {
        // The cases share their paths, so what the last one left must go first. Removing a link
        // deletes the link and not its target.
        std::filesystem::remove(ini);
        std::filesystem::remove(scratch / "middle.ini");
        std::filesystem::remove(target);
        if (c.targetExists) writeWholeFile(target, "[Settings]\ndpi=300\n");
        // A relative link text is resolved from the folder that holds the link, not from the
        // current folder, so the writer has to do the same.
        ASSERT_EQ(::symlink(c.linkTo.c_str(), ini.c_str()), 0) << c.name;
        if (!c.middleTo.empty()) {
            ASSERT_EQ(::symlink(c.middleTo.c_str(), (scratch / "middle.ini").c_str()), 0);
        }

        // Two writes, because the second one has to find the link still in place after the first.
        WriteSettingInt("from", 3, ini);
        WriteSettingText("output", "/srv/out/", ini);

        EXPECT_TRUE(isLink(ini)) << c.name;
        EXPECT_EQ(linkText(ini), c.linkTo) << c.name;
        if (!c.middleTo.empty()) {
            EXPECT_EQ(linkText(scratch / "middle.ini"), c.middleTo);
        }
        // With an existing target the new keys follow its dpi line. In the dangling case the write
        // creates the target with a fresh header.
        EXPECT_EQ(readWholeFile(target),
                  std::string(c.targetExists ? "[Settings]\ndpi=300\n" : "[Settings]\n") +
                      "from=3\noutput=/srv/out/\n")
            << c.name;
        EXPECT_EQ(ReadSettingInt("from", 1, ini), 3) << c.name;
        // No temporary file is left in either folder.
        for (const std::string& name : scratch.entries("dotfiles"))
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << c.name << ": " << name;
        for (const std::string& name : scratch.entries())
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << c.name << ": " << name;
    }
}

// The link names itself, so it leads to no file. Reading gives the default and writing changes
// nothing.
TEST_F(SettingsTest, LinkThatLoopsIsLeftAlone) {
    ASSERT_EQ(::symlink("Settings.ini", ini.c_str()), 0);
    WriteSettingInt("from", 3, ini);
    EXPECT_EQ(linkText(ini), "Settings.ini");
    EXPECT_EQ(ReadSettingInt("from", 1, ini), 1);
}

// ---- A file the user made read-only ----

TEST_F(SettingsTest, ReadOnlyFileIsLeftAsItWas) {
    const std::string before = "[Settings]\ndpi=300\n";
    CreateFolderPath(scratch / "dotfiles/");
    const std::string target = scratch / "dotfiles/lumarch.ini";
    // 0464: the owner may not write, whatever the group may.
    for (const mode_t mode : {0444, 0400, 0464, 0555}) {
        // Tried on the file itself and through a link, where the target's permissions must decide
        // and not the link's.
        for (const bool throughLink : {false, true}) {
            std::filesystem::remove(ini);
            std::filesystem::remove(target);
            const std::string file = throughLink ? target : ini;
            // The content goes in before the mode is set, since afterwards an ordinary user could
            // no longer write it.
            writeWholeFile(file, before);
            ASSERT_EQ(::chmod(file.c_str(), mode), 0);
            if (throughLink) {
                ASSERT_EQ(::symlink(target.c_str(), ini.c_str()), 0);
            }

            // A password takes its own way to the file, so it is tried as well as a number.
            WriteSettingInt("dpi", 200, ini);
            WriteSettingPassword("user", "secret", ini);

            EXPECT_EQ(readWholeFile(file), before) << std::oct << mode << " link " << throughLink;
            struct stat info {};
            ASSERT_EQ(::stat(file.c_str(), &info), 0);
            // The mode is compared too, because a write that replaced the file might keep the
            // content but not the permissions.
            EXPECT_EQ(info.st_mode & 07777, mode);
            EXPECT_EQ(isLink(ini), throughLink);
            EXPECT_EQ(ReadSettingInt("dpi", 150, ini), 300);
        }
    }
    EXPECT_EQ(scratch.entries("dotfiles"), std::vector<std::string>{"lumarch.ini"}); // nothing beside it
}

// The superuser may write every file; the write bits still say what the user wants.
TEST_F(SettingsTest, ReadOnlyFileOfAnotherUserIsLeftAsItWas) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs the superuser";
    const std::string before = "[Settings]\ndpi=300\n";
    writeWholeFile(ini, before);
    // chown takes the bare number, so no account with it needs to exist.
    ASSERT_EQ(::chown(ini.c_str(), 12345, 12345), 0);
    ASSERT_EQ(::chmod(ini.c_str(), 0644), 0); // only its owner may write it
    WriteSettingInt("dpi", 200, ini);
    EXPECT_EQ(readWholeFile(ini), before);
    struct stat info {};
    ASSERT_EQ(::stat(ini.c_str(), &info), 0);
    // A file replaced by the superuser would now belong to the superuser, even with the same
    // content.
    EXPECT_EQ(info.st_uid, 12345u);
}

// Here the file's permissions would allow the write; it is the mount that forbids it, for the
// superuser too.
TEST_F(SettingsTest, FileOnAReadOnlyMountIsLeftAsItWas) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs the superuser";
    const std::string folder = scratch / "mount";
    CreateFolderPath(folder + "/");
    TinyFileSystem disk(folder, 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "no file system can be mounted here";
    const std::string file = folder + "/Settings.ini";
    const std::string before = "[Settings]\ndpi=300\n";
    writeWholeFile(file, before);
    // The file has to be written before this point. A remount changes the flags of the existing
    // mount, so source and type are not needed.
    ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    WriteSettingInt("dpi", 200, file);
    WriteSettingPassword("user", "secret", file);
    EXPECT_EQ(readWholeFile(file), before);
    EXPECT_EQ(ReadSettingInt("dpi", 150, file), 300);
}

// ---- The per-user password key ----

// The key file as it stands: its bytes, mode and owner.
struct KeyFileState {
    // Empty when the file is missing. For a link these are the bytes of its target, while the
    // other fields describe the link.
    std::string bytes;
    mode_t mode = 0;
    uid_t owner = 0;
    // False for a symbolic link and for a missing file.
    bool regular = false;
};

// Uses lstat so that a link in place of the key is seen as a link. A missing file gives the
// default state, whose owner 0 is also the superuser's number, so the owner alone does not prove
// that the file exists.
KeyFileState keyFileState(const std::string& path) {
    KeyFileState state;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return state;
    state.regular = S_ISREG(info.st_mode);
    state.mode = info.st_mode & 07777;
    state.owner = info.st_uid;
    state.bytes = readWholeFile(path);
    return state;
}

// A key file that cannot be a key is never used, and the next password stored replaces it with a
// fresh private key. Passwords sealed with the old key read as empty.
TEST_F(SettingsTest, KeyFileThatCannotBeAKeyIsReplaced) {
    // The wrong lengths lie directly on both sides of 32 bytes. The last case has the right length
    // and mode, so being a link is the one reason left to refuse it.
    const struct {
        const char* name;
        std::string bytes; // the damaged key file's content
        bool asLink;       // a symbolic link to a file of `bytes` instead of the file itself
    } cases[] = {
        {"empty", "", false},
        {"short", "short", false},
        {"one byte short", std::string(31, 'k'), false},
        {"one byte long", std::string(33, 'k'), false},
        {"a link to a key", std::string(32, 'k'), true},
    };
    for (const auto& c : cases) {
        // Each round begins with a new key and a password that opens with it, so an empty result
        // further down comes from the damage.
        std::filesystem::remove(keyFile());
        WriteSettingPassword("user", "sealed before", ini);
        ASSERT_EQ(ReadSettingPassword("user", ini), "sealed before");

        // Clears the path for the damaged file; symlink fails when something already exists there.
        std::filesystem::remove(keyFile());
        const std::string damaged = c.asLink ? scratch / "elsewhere.key" : keyFile();
        // The file then gets mode 0600, which rules out its permissions as the reason for the
        // refusal.
        writeWholeFile(damaged, c.bytes);
        ::chmod(damaged.c_str(), 0600);
        if (c.asLink) {
            ASSERT_EQ(::symlink(damaged.c_str(), keyFile().c_str()), 0);
        }
        EXPECT_EQ(ReadSettingPassword("user", ini), "") << c.name;

        WriteSettingPassword("owner", "sealed after", ini);
        const KeyFileState key = keyFileState(keyFile());
        // In the link case this shows that the link was replaced by a real file, not written
        // through.
        EXPECT_TRUE(key.regular) << c.name;
        EXPECT_EQ(key.mode, 0600u) << c.name;
        EXPECT_EQ(key.bytes.size(), 32u) << c.name;
        EXPECT_NE(key.bytes, c.bytes) << c.name;
        EXPECT_EQ(ReadSettingPassword("owner", ini), "sealed after") << c.name;
        // The key that sealed this password is gone, so it stays closed under the new one.
        EXPECT_EQ(ReadSettingPassword("user", ini), "") << c.name;
        if (c.asLink) {
            EXPECT_EQ(readWholeFile(damaged), c.bytes); // a link's target is not touched
        }
        for (const std::string& name : scratch.entries("config/Lumarch"))
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << c.name << ": " << name;
    }
}

// A key file that other users may read or write is refused the way ssh refuses such a private key,
// and replaced by a fresh private one when a password is stored.
TEST_F(SettingsTest, KeyFileOpenToOtherUsersIsRefusedAndReplaced) {
    // Each mode gives the group or others at least one permission; 0610 and 0601 show that the
    // execute bit alone is enough.
    for (const mode_t mode : {0644, 0640, 0604, 0660, 0606, 0620, 0602, 0610, 0601}) {
        std::filesystem::remove(keyFile());
        WriteSettingPassword("user", "sealed before", ini);
        const std::string oldKey = readWholeFile(keyFile());
        ASSERT_EQ(::chmod(keyFile().c_str(), mode), 0);
        // The key's bytes are still the right ones, so the empty result comes from the mode.
        EXPECT_EQ(ReadSettingPassword("user", ini), "") << std::oct << mode;

        WriteSettingPassword("owner", "sealed after", ini);
        const KeyFileState key = keyFileState(keyFile());
        EXPECT_EQ(key.mode, 0600u) << std::oct << mode;
        EXPECT_EQ(key.bytes.size(), 32u);
        // Tightening the mode and keeping the bytes would not do, since others may already have
        // read them.
        EXPECT_NE(key.bytes, oldKey) << std::oct << mode;
        EXPECT_EQ(ReadSettingPassword("owner", ini), "sealed after");
        EXPECT_EQ(ReadSettingPassword("user", ini), "");
    }
}

// Modes that keep the key to its owner are fine, as they are for ssh.
TEST_F(SettingsTest, PrivateKeyFileModesAreAccepted) {
    // 0400 is accepted although the owner cannot write the file: a key in use is read and not
    // rewritten.
    for (const mode_t mode : {0600, 0400, 0700}) {
        std::filesystem::remove(keyFile());
        WriteSettingPassword("user", "sealed", ini);
        const std::string key = readWholeFile(keyFile());
        ASSERT_EQ(::chmod(keyFile().c_str(), mode), 0);
        EXPECT_EQ(ReadSettingPassword("user", ini), "sealed") << std::oct << mode;
        WriteSettingPassword("owner", "also sealed", ini);
        // The second password was sealed with the same key, so the file must be unchanged byte for
        // byte.
        EXPECT_EQ(readWholeFile(keyFile()), key) << std::oct << mode;
        EXPECT_EQ(ReadSettingPassword("owner", ini), "also sealed") << std::oct << mode;
    }
}

TEST_F(SettingsTest, KeyFileOwnedByAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs the superuser";
    WriteSettingPassword("user", "sealed before", ini);
    const std::string oldKey = readWholeFile(keyFile());
    // The mode stays private and the superuser can still read the file, which leaves the owner as
    // the reason for the refusal.
    ASSERT_EQ(::chown(keyFile().c_str(), 12345, 12345), 0);
    EXPECT_EQ(ReadSettingPassword("user", ini), "");

    // In the user's own folder it is replaced.
    WriteSettingPassword("owner", "sealed after", ini);
    KeyFileState key = keyFileState(keyFile());
    EXPECT_EQ(key.owner, 0u);
    // Also shows that the file exists: a missing one would give owner 0 as well, but mode 0.
    EXPECT_EQ(key.mode, 0600u);
    EXPECT_NE(key.bytes, oldKey);
    EXPECT_EQ(ReadSettingPassword("owner", ini), "sealed after");

    // In a folder of another user it is left alone, and no password can be stored.
    const std::string folder = scratch / "config/Lumarch";
    ASSERT_EQ(::chown(keyFile().c_str(), 12345, 12345), 0);
    // With the folder in another user's hands too, putting a new key there would interfere with
    // that user's files.
    ASSERT_EQ(::chown(folder.c_str(), 12345, 12345), 0);
    const std::string foreignKey = readWholeFile(keyFile());
    WriteSettingPassword("owner", "not stored", ini);
    key = keyFileState(keyFile());
    EXPECT_EQ(key.owner, 12345u);
    EXPECT_EQ(key.bytes, foreignKey);
    // The default "missing" is not returned, so the key's line is still there with an empty value.
    // Keeping the former password would suggest that the new one had been stored.
    EXPECT_EQ(ReadSettingText("owner", "missing", ini), ""); // the replaced password is gone
}

// When no key can be had at all, the new password cannot be stored; the old one must not stay in the
// file in its place, in plain text or protected.
TEST_F(SettingsTest, WithoutAKeyANewPasswordRemovesTheOldOne) {
    // Sealed first, while a key can still be made; the file is then rewritten to hold one plain
    // and one protected password.
    WriteSettingPassword("owner", "protected old", ini);
    const std::string protectedOld = ReadSettingText("owner", "", ini);
    writeWholeFile(ini, "[Settings]\nuser=plain old\nowner=" + protectedOld + "\ndpi=300\n");

    writeWholeFile(scratch / "blocker", "a file where the configuration folder should be");
    // The variable now names a regular file, so no folder for the key can be created below it.
    ScopedEnv noConfigFolder{"XDG_CONFIG_HOME", scratch / "blocker"};
    WriteSettingPassword("user", "plain new", ini);
    WriteSettingPassword("owner", "protected new", ini);

    // Both lines are emptied in place and the setting after them is untouched.
    EXPECT_EQ(readWholeFile(ini), "[Settings]\nuser=\nowner=\ndpi=300\n");
    EXPECT_EQ(ReadSettingPassword("user", ini), "");
    EXPECT_EQ(ReadSettingPassword("owner", ini), "");
}

// ---- Long paths ----

// A path of `length` bytes made of folder names of at most 200 bytes.
std::string pathOfLength(std::size_t length) {
    // For 450 bytes the loop adds a slash and 200 letters twice, reaching 402, then a slash and
    // the remaining 47. The slash is added before the rest is worked out, so the subtraction
    // counts it and cannot go below zero.
    std::string path;
    while (path.size() < length) {
        path += '/';
        path += std::string(std::min<std::size_t>(200, length - path.size()), 'd');
    }
    return path;
}

// Path keys are exempt from the 255-byte cut, since a shortened path would name a different place.
TEST_F(SettingsTest, PathKeysKeepTheirWholeValue) {
    // On Linux PATH_MAX is 4096, which leaves 4095 bytes for the path.
    const std::size_t limit = PATH_MAX - 1; // the terminator takes the last byte
    // Sizes first: a failure then says how much was kept instead of printing kilobytes of path.
    const auto expectRead = [&](const SettingKey& key, const std::string& expected) {
        const std::string read = store.readText(key);
        EXPECT_EQ(read.size(), expected.size()) << key.name;
        EXPECT_TRUE(read == expected) << key.name;
    };
    for (const SettingKey* key :
         {&SettingKeys::output, &SettingKeys::logpath, &SettingKeys::OpenFile, &SettingKeys::openDir}) {
        // 256 is the first length that the ordinary cut would shorten, and the limit is the
        // longest value kept whole.
        for (const std::size_t length : {std::size_t{256}, std::size_t{1000}, limit}) {
            // One byte less is asked for, so that the final slash brings the path to the exact
            // length.
            const std::string path = pathOfLength(length - 1) + "/";
            store.writeText(*key, path);
            expectRead(*key, path);
        }
        // Beyond the limit no path can name a file; the value is cut there.
        store.writeText(*key, pathOfLength(limit + 100));
        // 4195 bytes are written and the first 4095 come back.
        expectRead(*key, pathOfLength(limit + 100).substr(0, limit));
    }
    // The output folder has a reader of its own, which must return the full 2001 bytes as well.
    const std::string output = pathOfLength(2000) + "/";
    store.writeText(SettingKeys::output, output);
    EXPECT_EQ(store.ReadOutputFolder().size(), output.size());
    // Other text keeps its cut at 255 bytes.
    EXPECT_EQ(ReadSettingText("output", "", ini).size(), 255u);
}

} // namespace
