#include "BatchTestSupport.h"
#include "ConversionLog.h"
#include "FaultyStorage.h"
#include "FileSystem.h"
#include "OptionTable.h"
#include "PasswordProtection.h"
#include "SettingKeys.h"
#include "Settings.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Hostile settings files and log folders: whatever the file holds or the storage does, reads give
// defaults or the values that are there, writes change only their own key or nothing, nothing
// crashes and nothing the user had is lost.

namespace {

class BadSettingsFile : public testing::Test {
  protected:
    ScratchFolder scratch;
    ScopedEnv configHome{"XDG_CONFIG_HOME", scratch / "config"};
    ScopedEnv home{"HOME", scratch / "home"};
    std::string ini = scratch / "Settings.ini";
    SettingsStore store{ini};

    // Every key of the table read once; nothing may crash or hang, every value is within its bounds.
    void readEveryKey() const {
        for (const SettingKey* key : AllSettingKeys()) {
            if (key->kind == SettingKind::Int || key->kind == SettingKind::Flag)
                store.readInt(*key);
            else
                EXPECT_LE(store.readText(*key).size(),
                          key->kind == SettingKind::Folder ? kMaxSettingPath : 255u)
                    << key->name;
        }
        const ConvertOptions options = store.LoadOptions();
        EXPECT_GE(options.dpi, kMinDpi);
        EXPECT_LE(options.dpi, kMaxDpi);
    }
};

// Lines that are not key lines: they are skipped by reads and kept as they are by writes.
TEST_F(BadSettingsFile, GarbageLinesAreSkippedAndKept) {
    const std::string garbage = "[Settings]\n"
                                "this line has no equals sign\n"
                                "=value without a name\n"
                                "[unclosed section\n"
                                "]\n"
                                "\x01\x02\x7f\xff\xfe binary\n"
                                "   \t  \n"
                                "dpi=300\n"
                                "==\n"
                                "after=\"unterminated\n"
                                "from=12abc\n"
                                "to=-\n";
    writeWholeFile(ini, garbage);
    readEveryKey();
    EXPECT_EQ(store.readInt(SettingKeys::dpi), 300);
    EXPECT_EQ(store.readInt(SettingKeys::after), 0); // "\"unterminated" starts with no digit
    EXPECT_EQ(store.readInt(SettingKeys::from), 12);
    EXPECT_EQ(store.readInt(SettingKeys::to), 0);
    EXPECT_EQ(ReadSettingText("", "d", ini), "d"); // "=value without a name" names no key

    store.writeInt(SettingKeys::dpi, 200);
    store.writeInt(SettingKeys::log, 1);
    std::string expected = garbage;
    expected.replace(expected.find("dpi=300"), 7, "dpi=200");
    expected += "log=1\n";
    EXPECT_EQ(readWholeFile(ini), expected);
}

// A file of random bytes: every read gives its default, and a write adds the section without
// touching the bytes that were there.
TEST_F(BadSettingsFile, BinaryFileReadsDefaultsAndKeepsItsBytes) {
    std::string noise;
    unsigned state = 12345;
    for (int i = 0; i < 64 * 1024; ++i) {
        state = state * 1103515245u + 12345u;
        char c = static_cast<char>(state >> 16);
        if (c == '[') // a section header could start by chance
            c = ' ';
        noise += c;
    }
    writeWholeFile(ini, noise);
    readEveryKey();
    EXPECT_EQ(store.LoadOptions().dpi, 150);

    store.writeInt(SettingKeys::dpi, 300);
    EXPECT_EQ(store.readInt(SettingKeys::dpi), 300);
    const std::string after = readWholeFile(ini);
    EXPECT_EQ(after.substr(0, noise.size()), noise);
}

// A 10 MB value; megabyte lines before the section, as a number and as a key name.
TEST_F(BadSettingsFile, TenMegabyteLinesAreReadCutAndKept) {
    const std::string huge(10 * 1024 * 1024, 'x');
    const std::string long1(1024 * 1024, 'y');
    const std::string digits(1024 * 1024, '9');
    const std::string content =
        long1 + "\n[Settings]\nlogpath=" + huge + "\ndpi=" + digits + "\n" + long1 + "=1\nfrom=4\n";
    writeWholeFile(ini, content);
    readEveryKey();
    EXPECT_EQ(store.readText(SettingKeys::logpath), std::string(kMaxSettingPath, 'x')); // a path
    EXPECT_EQ(ReadSettingText("logpath", "", ini), std::string(255, 'x'));
    EXPECT_EQ(store.readInt(SettingKeys::dpi), INT_MAX);
    EXPECT_EQ(store.LoadOptions().dpi, 600);
    EXPECT_EQ(store.readInt(SettingKeys::from), 4);

    store.writeInt(SettingKeys::from, 5);
    std::string expected = content;
    expected.replace(expected.rfind("from=4"), 6, "from=5");
    EXPECT_EQ(readWholeFile(ini), expected);
}

// Repeated keys and sections: the first occurrence counts for reads and is the one a write changes,
// so a value written is the value read back.
TEST_F(BadSettingsFile, DuplicateKeysAndSectionsFirstOneCounts) {
    writeWholeFile(ini, "[Settings]\ndpi=100\nDPI=200\ndpi=300\n[settings]\nfrom=7\ndpi=400\n");
    EXPECT_EQ(store.readInt(SettingKeys::dpi), 100);
    EXPECT_EQ(store.readInt(SettingKeys::from), 1); // only in the second section

    store.writeInt(SettingKeys::dpi, 250);
    EXPECT_EQ(store.readInt(SettingKeys::dpi), 250);
    store.writeInt(SettingKeys::from, 3);
    EXPECT_EQ(store.readInt(SettingKeys::from), 3);
    EXPECT_EQ(readWholeFile(ini),
              "[Settings]\ndpi=250\nDPI=200\ndpi=300\nfrom=3\n[settings]\nfrom=7\ndpi=400\n");
}

struct LineEndingCase {
    const char* name;
    std::string content;    // holds dpi=300 and logpath=/var/log/ on lines with these endings
    std::string afterWrite; // the file after writing from=2
};

void PrintTo(const LineEndingCase& c, std::ostream* os) {
    *os << c.name;
}

class LineEndings : public BadSettingsFile, public testing::WithParamInterface<LineEndingCase> {};

// Carriage returns before the line feeds are part of no value; a write keeps every line's ending
// and gives a new line the ending of the file's first line.
TEST_P(LineEndings, ValuesCarryNoCarriageReturnAndWritesKeepEndings) {
    writeWholeFile(ini, GetParam().content);
    EXPECT_EQ(store.readInt(SettingKeys::dpi), 300);
    EXPECT_EQ(store.readText(SettingKeys::logpath), "/var/log/");
    store.writeInt(SettingKeys::from, 2);
    EXPECT_EQ(readWholeFile(ini), GetParam().afterWrite);
    EXPECT_EQ(store.readInt(SettingKeys::from), 2);
    EXPECT_EQ(store.readText(SettingKeys::logpath), "/var/log/");
}

INSTANTIATE_TEST_SUITE_P(
    Files, LineEndings,
    testing::Values(LineEndingCase{"CarriageReturnLineFeed", "[Settings]\r\ndpi=300\r\nlogpath=/var/log/\r\n",
                                   "[Settings]\r\ndpi=300\r\nlogpath=/var/log/\r\nfrom=2\r\n"},
                    LineEndingCase{"Mixed", "[Settings]\r\ndpi=300\nlogpath=/var/log/\r\n",
                                   "[Settings]\r\ndpi=300\nlogpath=/var/log/\r\nfrom=2\r\n"},
                    LineEndingCase{"NoFinalLineEnd", "[Settings]\r\ndpi=300\r\nlogpath=/var/log/",
                                   "[Settings]\r\ndpi=300\r\nlogpath=/var/log/\r\nfrom=2\r\n"},
                    LineEndingCase{"DoubledCarriageReturn",
                                   "[Settings]\r\r\ndpi=300\r\r\nlogpath=/var/log/\r\r\n",
                                   "[Settings]\r\r\ndpi=300\r\r\nlogpath=/var/log/\r\r\nfrom=2\r\n"},
                    LineEndingCase{"ByteOrderMark",
                                   "\xEF\xBB\xBF[Settings]\r\ndpi=300\r\nlogpath=/var/log/\r\n",
                                   "\xEF\xBB\xBF[Settings]\r\ndpi=300\r\nlogpath=/var/log/\r\nfrom=2\r\n"}),
    [](const testing::TestParamInfo<LineEndingCase>& c) { return std::string(c.param.name); });

// Bytes that are not UTF-8 (Latin-1 paths, stray continuation bytes, NUL) are kept byte for byte.
TEST_F(BadSettingsFile, NonUtf8BytesAreKeptByteForByte) {
    const std::string latin1 = "/home/ren\xe9/r\xe9sum\xe9s/";
    const std::string stray = std::string("\x80\x80\xff\xfe", 4) + std::string(300, '\x80');
    const std::string withNul("/a\0b/", 5);
    writeWholeFile(ini,
                   "[Settings]\nlogpath=" + latin1 + "\noutput=" + stray + "\nopenDir=" + withNul + "\n");
    readEveryKey();
    EXPECT_EQ(store.readText(SettingKeys::logpath), latin1);
    EXPECT_EQ(store.readText(SettingKeys::output), stray);
    EXPECT_EQ(ReadSettingText("output", "", ini), stray.substr(0, 255));
    EXPECT_EQ(store.readText(SettingKeys::openDir), withNul);

    // The cut at 255 bytes keeps single Latin-1 bytes; it moves back only over a UTF-8 sequence.
    writeWholeFile(ini, "[Settings]\nlogpath=" + std::string(254, 'a') + "\xe9\xe9\n");
    EXPECT_EQ(ReadSettingText("logpath", "", ini), std::string(254, 'a') + "\xe9");

    store.writeText(SettingKeys::logpath, latin1);
    EXPECT_EQ(store.readText(SettingKeys::logpath), latin1);
    store.writeText(SettingKeys::openDir, withNul);
    EXPECT_EQ(store.readText(SettingKeys::openDir), withNul);
}

// A write that cannot be completed leaves the file as it was and no temporary file behind.
TEST_F(BadSettingsFile, WriteOnAFullDiskKeepsTheOldFile) {
    const std::string folder = scratch / "disk";
    CreateFolderPath(folder + "/");
    const std::string file = folder + "/Settings.ini";
    const std::string old = "[Settings]\ndpi=300\nlogpath=/var/log/\n";
    const std::string big(64 * 1024, 'v');

    TinyFileSystem disk(folder, 64 * 1024);
    if (disk.mounted()) {
        writeWholeFile(file, old);
        ASSERT_TRUE(disk.fill());
        WriteSettingText("openDir", big, file);
        WriteSettingInt("from", 3, file);
    } else {
        writeWholeFile(file, old);
        const int code = runWithFileSizeLimit(1024, [&] {
            WriteSettingText("openDir", big, file);
            return 0;
        });
        EXPECT_EQ(code, 0);
    }
    EXPECT_EQ(readWholeFile(file), old);
    EXPECT_EQ(ReadSettingInt("dpi", 150, file), 300);
    std::vector<std::string> names = scratch.entries("disk");
    std::erase(names, ".filler");
    std::erase(names, ".Settings.ini.lock"); // writers take turns through it
    EXPECT_EQ(names, std::vector<std::string>{"Settings.ini"});
}

TEST_F(BadSettingsFile, WriteInAnUnwritableFolderKeepsTheOldFile) {
    const std::string folder = scratch / "locked";
    UnwritableFolder locked(folder);
    if (!locked.usable()) GTEST_SKIP() << "no unwritable folder can be made here";
    const std::string file = folder + "/Settings.ini";
    WriteSettingInt("dpi", 300, file);
    EXPECT_FALSE(isFile(file));
    EXPECT_EQ(ReadSettingInt("dpi", 150, file), 150);
}

std::tm someDay() {
    std::tm day{};
    day.tm_year = 2014 - 1900;
    day.tm_mon = 7;
    day.tm_mday = 1;
    day.tm_hour = 10;
    return day;
}

std::string someRecord(std::size_t inputs) {
    std::string logText;
    AppendLogLine(logText, kLogTimeLabel, "2014/08/01 9:05:03");
    for (std::size_t i = 0; i < inputs; ++i) {
        AppendLogLine(logText, kLogInputLabel, "/home/ann/Docs/report" + std::to_string(i) + ".pdf");
        AppendLogLine(logText, kLogOutputLabel, "/home/ann/Docs/report" + std::to_string(i) + "/");
        AppendLogLine(logText, kLogStateLabel, "Succeed");
    }
    return logText;
}

TEST(BadLogFolder, LogFolderThatIsAFileDiscardsTheRecordAndKeepsTheFile) {
    ScratchFolder scratch;
    writeWholeFile(scratch / "logs", "not a folder");
    for (const std::string& folder : {scratch / "logs", scratch / "logs/", scratch / "logs/deeper/"}) {
        std::string logText = someRecord(2);
        FlushLog(logText, true, folder, someDay());
        EXPECT_TRUE(logText.empty()) << folder;
    }
    EXPECT_EQ(readWholeFile(scratch / "logs"), "not a folder");
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"logs"});
}

TEST(BadLogFolder, LogFileThatIsAFolderIsLeftAlone) {
    ScratchFolder scratch;
    CreateFolderPath(scratch / "logs/Corvaset_2014_08_01.log/");
    std::string logText = someRecord(2);
    FlushLog(logText, true, scratch / "logs/", someDay());
    EXPECT_TRUE(logText.empty());
    EXPECT_TRUE(isFolder(scratch / "logs/Corvaset_2014_08_01.log"));
}

TEST(BadLogFolder, UnwritableLogFolderDiscardsTheRecordSilently) {
    ScratchFolder scratch;
    UnwritableFolder locked(scratch / "logs");
    if (!locked.usable()) GTEST_SKIP() << "no unwritable folder can be made here";
    std::string logText = someRecord(2);
    FlushLog(logText, true, scratch / "logs/", someDay());
    FlushLog(logText, true, scratch / "logs/new/", someDay());
    EXPECT_TRUE(logText.empty());
    EXPECT_TRUE(scratch.entries("logs").empty());
}

// On a disk that fills up during the append, the records already in the day's file stay as they
// were and the new one is taken back whole, not cut mid-line; a record that fits goes in after them.
TEST(BadLogFolder, FullDiskKeepsWholeRecordsOnly) {
    ScratchFolder scratch;
    const std::string folder = scratch / "disk";
    CreateFolderPath(folder + "/");
    const std::string file = folder + "/Corvaset_2014_08_01.log";
    const std::string earlier = someRecord(1);
    const std::string later = someRecord(2);

    TinyFileSystem disk(folder, 64 * 1024); // room for a part of the large record
    std::string logText = earlier;
    FlushLog(logText, true, folder, someDay());
    if (disk.mounted()) {
        logText = someRecord(2000);
        ASSERT_GT(logText.size(), 64u * 1024);
        FlushLog(logText, true, folder, someDay());
        EXPECT_TRUE(logText.empty());
    } else {
        // Without a mount: a file-size limit in a child process cuts the append short.
        const int code = runWithFileSizeLimit(4096, [&] {
            std::string large = someRecord(2000);
            FlushLog(large, true, folder, someDay());
            return large.empty() ? 0 : 1;
        });
        EXPECT_EQ(code, 0);
    }
    EXPECT_EQ(readWholeFile(file), earlier);
    logText = later;
    FlushLog(logText, true, folder, someDay());
    EXPECT_EQ(readWholeFile(file), earlier + later);

    // A disk without a free block still takes the start of a record into the rest of the file's last
    // block; that is taken back too.
    if (!disk.mounted()) return;
    ASSERT_TRUE(disk.fill());
    logText = someRecord(100);
    FlushLog(logText, true, folder, someDay());
    EXPECT_EQ(readWholeFile(file), earlier + later);
}

// ---- Links and files that another user put in the way ----
//
// Someone who may write in the folder of the settings file or the log (a shared folder, a copy of the
// program in a folder of a group) plants a link there, or a file of theirs. The program follows only
// links of the user's own (or the system's), writes only into files of the user's own, and otherwise
// leaves everything as it is: the settings are read-only then, and the log record is not written.
// Making a link or a file of another user needs the superuser; the tests run as root, and root is
// exactly the user such a link would lure into writing anywhere.

constexpr uid_t kOtherUser = 12345; // no account of the machine

class PlantedByAnotherUser : public BadSettingsFile {
  protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a link or file of another user can only be made by the superuser";
    }

    // A symbolic link `link` to `target`, owned by `owner`.
    static void plantLink(const std::string& target, const std::string& link, uid_t owner = kOtherUser) {
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
        ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0) << link;
    }
    static void giveAway(const std::string& path) {
        ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherUser), 0) << path;
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0) << path; // anyone may write it: only its owner counts
    }
    static std::string linkText(const std::string& path) {
        std::error_code error;
        return std::filesystem::read_symlink(path, error).string();
    }
};

TEST_F(PlantedByAnotherUser, SettingsBehindItAreReadOnly) {
    const std::string before = "[Settings]\ndpi=300\n";
    const std::string victim = scratch / "victim/Settings.ini"; // where a planted link leads
    const struct {
        const char* name;
        std::string ini; // the settings file the program uses
        std::function<void(const std::string& ini)> plant;
    } cases[] = {
        {"Settings.ini a link of another user to a file of ours", ini,
         [&](const std::string& at) { plantLink(victim, at); }},
        {"a link of ours to a file of another user", ini,
         [&](const std::string& at) {
             giveAway(victim);
             plantLink(victim, at, ::geteuid());
         }},
        {"a link of ours to a link of another user", ini,
         [&](const std::string& at) {
             plantLink(victim, scratch / "middle.ini");
             plantLink("middle.ini", at, ::geteuid());
         }},
        {"a folder on the way a link of another user", scratch / "shared/Settings.ini",
         [&](const std::string&) { plantLink(scratch / "victim", scratch / "shared"); }},
        {"a file of another user", ini,
         [&](const std::string& at) {
             writeWholeFile(at, before);
             giveAway(at);
         }},
    };
    CreateFolderPath(scratch / "config/Lumarch/"); // where the password's key goes
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(scratch / "victim");
        for (const char* name : {"Settings.ini", "middle.ini", "shared"})
            std::filesystem::remove(scratch / name);
        CreateFolderPath(scratch / "victim/");
        writeWholeFile(victim, before);
        c.plant(c.ini);
        const std::vector<std::string> entriesBefore = scratch.entries();
        const std::string linkBefore = linkText(c.ini);

        SettingsStore(c.ini).writeInt(SettingKeys::dpi, 200);
        SettingsStore(c.ini).writeText(SettingKeys::output, "/srv/out/");
        SettingsStore(c.ini).writeText(SettingKeys::user, "secret");

        EXPECT_EQ(readWholeFile(victim), before);
        EXPECT_EQ(readWholeFile(c.ini), before);
        EXPECT_EQ(scratch.entries("victim"), std::vector<std::string>{"Settings.ini"}); // no lock file
        EXPECT_EQ(scratch.entries(), entriesBefore);
        EXPECT_EQ(linkText(c.ini), linkBefore);
        // Read-only, not unreadable.
        EXPECT_EQ(SettingsStore(c.ini).readInt(SettingKeys::dpi), 300);
    }
}

// The lock file beside the settings: a link of another user is not followed, and a lock file of
// another user is not waited for (they could hold its lock for ever). The write goes on without it.
TEST_F(PlantedByAnotherUser, LockFileOfAnotherUserIsNeitherFollowedNorWaitedFor) {
    const std::string lock = scratch / ".Settings.ini.lock";
    plantLink(scratch / "made-through-the-link", lock);
    SettingsStore(ini).writeInt(SettingKeys::dpi, 200);
    EXPECT_EQ(SettingsStore(ini).readInt(SettingKeys::dpi), 200);
    EXPECT_FALSE(std::filesystem::exists(scratch / "made-through-the-link"));
    EXPECT_EQ(linkText(lock), scratch / "made-through-the-link");

    std::filesystem::remove(lock);
    writeWholeFile(lock, "");
    giveAway(lock);
    const int held = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0); // held by "them" until the end of the test
    const int code = runInChildWithin(std::chrono::seconds(10), [&] {
        SettingsStore(ini).writeInt(SettingKeys::dpi, 250);
        return SettingsStore(ini).readInt(SettingKeys::dpi) == 250 ? 0 : 1;
    });
    ::close(held);
    EXPECT_NE(code, kHungUp) << "the write waited for another user's lock";
    EXPECT_EQ(code, 0);
}

// The per-user key: a folder on the way that is a link of another user gets no key, and a key file
// that is a link of another user is replaced in the user's own folder, never written through.
TEST_F(PlantedByAnotherUser, PasswordKeyIsNeverMadeThroughTheirLink) {
    const std::string victim = scratch / "victim/";
    CreateFolderPath(victim);
    CreateFolderPath(scratch / "config/");
    plantLink(victim, scratch / "config/Lumarch");
    SettingsStore(ini).writeText(SettingKeys::user, "secret");
    EXPECT_TRUE(scratch.entries("victim").empty());
    EXPECT_EQ(ReadSettingText("user", "missing", ini), ""); // no key: stored empty, never in the clear
    const auto problem = PreparePasswordKey();
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->place, scratch / "config/Lumarch/password.key");
    EXPECT_NE(problem->reason.find("link of another user"), std::string::npos) << problem->reason;
    EXPECT_TRUE(scratch.entries("victim").empty());

    std::filesystem::remove(scratch / "config/Lumarch");
    CreateFolderPath(scratch / "config/Lumarch/");
    const std::string theirKey(32, 'k');
    writeWholeFile(victim + "key", theirKey);
    ASSERT_EQ(::chmod((victim + "key").c_str(), 0600), 0);
    plantLink(victim + "key", scratch / "config/Lumarch/password.key");
    SettingsStore(ini).writeText(SettingKeys::user, "secret");
    EXPECT_EQ(readWholeFile(victim + "key"), theirKey);
    EXPECT_EQ(SettingsStore(ini).readText(SettingKeys::user), "secret");
}

TEST_F(PlantedByAnotherUser, LogRecordIsNotWrittenBehindIt) {
    const std::string logs = scratch / "logs/";
    const std::string victim = scratch / "victim/file";
    const std::string logFile = logs + "Corvaset_2014_08_01.log";
    const std::string before = "kept as it was\n";
    const struct {
        const char* name;
        std::string folder; // the log folder the program is given
        std::function<void()> plant;
    } cases[] = {
        {"the day's file a link of another user to a file of ours", logs,
         [&] { plantLink(victim, logFile); }},
        {"a link of ours to a file of another user", logs,
         [&] {
             giveAway(victim);
             plantLink(victim, logFile, ::geteuid());
         }},
        {"the day's file a file of another user", logs,
         [&] {
             writeWholeFile(logFile, before);
             giveAway(logFile);
         }},
        {"the log folder a link of another user", scratch / "shared/",
         [&] { plantLink(scratch / "victim", scratch / "shared"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(scratch / "victim");
        std::filesystem::remove_all(logs);
        std::filesystem::remove(scratch / "shared");
        CreateFolderPath(scratch / "victim/");
        CreateFolderPath(logs);
        writeWholeFile(victim, before);
        c.plant();

        std::string logText = someRecord(1);
        FlushLog(logText, true, c.folder, someDay());
        EXPECT_TRUE(logText.empty());
        EXPECT_EQ(readWholeFile(victim), before);
        EXPECT_EQ(scratch.entries("victim"), std::vector<std::string>{"file"});
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(logFile))) {
            EXPECT_EQ(readWholeFile(logFile), before); // another user's file
        }
    }
}

// ---- Pipes and devices where a file is read or written ----
//
// A named pipe opened for reading waits for a writer, one opened for writing for a reader, and a
// device such as /dev/zero never ends: the settings reader, the settings writer and the log take only
// regular files, so each of these reads like a file that cannot be read and nothing waits. Each case
// runs in a child process that is stopped when it has not ended within the time limit.
TEST(SpecialFiles, NothingBlocksOrReadsWithoutEnd) {
    ScratchFolder scratch;
    const std::string ini = scratch / "Settings.ini";
    const std::string logs = scratch / "logs/";
    const auto makePipe = [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path; };
    const struct {
        const char* name;
        std::function<void()> setUp;
        std::function<bool()> body; // true when the outcome is right
    } cases[] = {
        {"Settings.ini a named pipe", [&] { makePipe(ini); },
         [&] {
             const bool defaults = SettingsStore(ini).readInt(SettingKeys::dpi) == 150 &&
                                   SettingsStore(ini).LoadOptions().from == 1 &&
                                   SettingsStore(ini).readText(SettingKeys::logpath).empty();
             SettingsStore(ini).writeInt(SettingKeys::dpi, 200);
             struct stat info {};
             return defaults && ::lstat(ini.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
         }},
        {"Settings.ini a link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", ini.c_str()), 0); },
         [&] {
             const bool defaults = SettingsStore(ini).readInt(SettingKeys::dpi) == 150;
             SettingsStore(ini).writeInt(SettingKeys::dpi, 200);
             return defaults && std::filesystem::is_symlink(ini);
         }},
        {"the lock file a named pipe", [&] { makePipe(scratch / ".Settings.ini.lock"); },
         [&] {
             SettingsStore(ini).writeInt(SettingKeys::dpi, 200);
             return SettingsStore(ini).readInt(SettingKeys::dpi) == 200;
         }},
        {"the day's log file a named pipe",
         [&] {
             CreateFolderPath(logs);
             makePipe(logs + "Corvaset_2014_08_01.log");
         },
         [&] {
             std::string logText = someRecord(1);
             FlushLog(logText, true, logs, someDay());
             return logText.empty();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : scratch.entries())
            std::filesystem::remove_all(scratch / name);
        c.setUp();
        const int code = runInChildWithin(std::chrono::seconds(10), [&] { return c.body() ? 0 : 1; });
        EXPECT_NE(code, kHungUp) << "still blocked after 10 seconds";
        EXPECT_EQ(code, 0);
    }
}

} // namespace
