/*
 * Checks how a conversion run's log record is built as text and then written to a dated file.
 * Tests build a record in a string with AppendLogLine, or write its bytes by hand, and hand it to
 * FlushLog with a switch, a folder and usually a time. They then compare the string and the files
 * on disk byte for byte. Each test that flushes works in its own ScratchFolder, and fixed times
 * keep the results independent of the clock, except in the last test, which reads the real one.
 */
#include "ConversionLog.h"
#include "BatchTestSupport.h"
#include "FileSystem.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

// Takes calendar numbers as people write them and converts them to the offsets std::tm uses: years
// since 1900 and months from 0, so August 2014 becomes 114 and 7. The weekday, day of the year and
// daylight saving fields stay zero, so code under test must not depend on them.
std::tm makeTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

// The record of a run of two files that started at `start`.
std::string twoFileRecord(const std::tm& start) {
    std::string logText;
    AppendLogLine(logText, kLogTimeLabel, FormatLogTime(start));
    AppendLogLine(logText, kLogInputLabel, "/home/ann/Docs/report.pdf");
    AppendLogLine(logText, kLogOutputLabel, "/home/ann/Docs/report/");
    AppendLogLine(logText, kLogStateLabel, "Succeed");
    AppendLogLine(logText, kLogInputLabel, "/home/ann/Docs/scan.pdf");
    AppendLogLine(logText, kLogOutputLabel, "/home/ann/Docs/scan/");
    AppendLogLine(logText, kLogStateLabel, "Failed: PDF file is damaged or Incorrect password.");
    return logText;
}

// Written out by hand rather than built from the label constants, so a changed label or line
// ending shows up as a failure. The empty line comes once, before the Time line; the two files'
// lines follow each other without a gap.
const std::string kTwoFileBytes = "\r\n"
                                  "[Time]: 2014/08/01 9:05:03\r\n"
                                  "[Input]: /home/ann/Docs/report.pdf\r\n"
                                  "[Output]: /home/ann/Docs/report/\r\n"
                                  "[State]: Succeed\r\n"
                                  "[Input]: /home/ann/Docs/scan.pdf\r\n"
                                  "[Output]: /home/ann/Docs/scan/\r\n"
                                  "[State]: Failed: PDF file is damaged or Incorrect password.\r\n";

TEST(ConversionLog, RecordOfTwoFilesHasTheExactBytes) {
    EXPECT_EQ(twoFileRecord(makeTime(2014, 8, 1, 9, 5, 3)), kTwoFileBytes);
}

// One moment with both of its renderings: the text for the Time line and the name of the log file
// for that day.
struct TimeCase {
    std::tm time;
    const char* text;
    const char* fileName;
};

class LogTimeTest : public testing::TestWithParam<TimeCase> {};

TEST_P(LogTimeTest, FormatsTimeAndFileName) {
    EXPECT_EQ(FormatLogTime(GetParam().time), GetParam().text);
    EXPECT_EQ(LogFileName(GetParam().time), GetParam().fileName);
}

// The hour is not padded (9:05:03, and 0:00:00 at midnight), while minutes, seconds, month and day
// have two digits. Padding in the file name keeps names in date order when sorted as text.
INSTANTIATE_TEST_SUITE_P(Times, LogTimeTest,
                         testing::Values(TimeCase{makeTime(2014, 8, 1, 9, 5, 3), "2014/08/01 9:05:03",
                                                  "Corvaset_2014_08_01.log"},
                                         TimeCase{makeTime(2014, 12, 31, 23, 59, 7), "2014/12/31 23:59:07",
                                                  "Corvaset_2014_12_31.log"},
                                         TimeCase{makeTime(2026, 1, 9, 0, 0, 0), "2026/01/09 0:00:00",
                                                  "Corvaset_2026_01_09.log"}));

TEST(ConversionLog, FlushAppendsTheRecordToTheDaysFileAndEmptiesIt) {
    ScratchFolder scratch;
    const std::tm day = makeTime(2014, 8, 1, 9, 5, 3);
    std::string logText = twoFileRecord(day);
    // The flush comes two minutes after the start time in the record, and the bytes must still
    // show 9:05:03: flushing adds no time of its own.
    FlushLog(logText, true, scratch.path(), makeTime(2014, 8, 1, 9, 7, 0));
    EXPECT_TRUE(logText.empty());
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"Corvaset_2014_08_01.log"});
    EXPECT_EQ(readWholeFile(scratch / "Corvaset_2014_08_01.log"), kTwoFileBytes);

    // A second run of the same day appends; the file is never rewritten.
    std::string second;
    AppendLogLine(second, kLogTimeLabel, FormatLogTime(makeTime(2014, 8, 1, 17, 0, 0)));
    FlushLog(second, true, scratch.path(), makeTime(2014, 8, 1, 17, 0, 1));
    // The second record brings its own leading empty line, which is what separates it from the
    // first.
    EXPECT_EQ(readWholeFile(scratch / "Corvaset_2014_08_01.log"),
              kTwoFileBytes + "\r\n[Time]: 2014/08/01 17:00:00\r\n");
}

TEST(ConversionLog, RunOverMidnightGoesWholeToTheLaterDaysFile) {
    ScratchFolder scratch;
    std::string logText;
    AppendLogLine(logText, kLogTimeLabel, FormatLogTime(makeTime(2014, 12, 31, 23, 59, 7)));
    // The time passed here picks the file, not the Time line in the record: a run started at
    // 23:59:07 on 31 December and flushed at 0:01 lands in the file of 1 January.
    FlushLog(logText, true, scratch.path(), makeTime(2015, 1, 1, 0, 1, 0));
    EXPECT_EQ(readWholeFile(scratch / "Corvaset_2015_01_01.log"), "\r\n[Time]: 2014/12/31 23:59:07\r\n");
    EXPECT_FALSE(isFile(scratch / "Corvaset_2014_12_31.log"));
}

TEST(ConversionLog, FolderWithoutSlashAndMissingParentsIsCreated) {
    ScratchFolder scratch;
    std::string logText = "\r\n[Time]: 2014/08/01 9:05:03\r\n";
    // None of the three folder levels exists yet, and the path lacks its final slash, so the file
    // name must be joined with one rather than glued on to "lumarch".
    FlushLog(logText, true, scratch / "logs/2014/lumarch", makeTime(2014, 8, 1, 10, 0, 0));
    EXPECT_EQ(readWholeFile(scratch / "logs/2014/lumarch/Corvaset_2014_08_01.log"),
              "\r\n[Time]: 2014/08/01 9:05:03\r\n");
}

TEST(ConversionLog, LoggingOffWritesNothingAndDiscardsTheRecord) {
    ScratchFolder scratch;
    std::string logText = twoFileRecord(makeTime(2014, 8, 1, 9, 5, 3));
    FlushLog(logText, false, scratch / "logs/", makeTime(2014, 8, 1, 10, 0, 0));
    EXPECT_TRUE(logText.empty());
    // An empty scratch folder proves that not even the "logs" folder was made.
    EXPECT_TRUE(scratch.entries().empty());

    // Switching logging on later does not bring the discarded records back.
    logText = "\r\n[Time]: 2014/08/01 11:00:00\r\n";
    FlushLog(logText, true, scratch / "logs/", makeTime(2014, 8, 1, 11, 0, 0));
    EXPECT_EQ(readWholeFile(scratch / "logs/Corvaset_2014_08_01.log"), "\r\n[Time]: 2014/08/01 11:00:00\r\n");
}

TEST(ConversionLog, UnusableFolderDiscardsTheRecordSilently) {
    ScratchFolder scratch;
    // A regular file stands where a parent folder is needed, so creating the folder fails whatever
    // rights the user has.
    writeWholeFile(scratch / "blocker", "x");
    std::string logText = twoFileRecord(makeTime(2014, 8, 1, 9, 5, 3));
    FlushLog(logText, true, scratch / "blocker/logs/", makeTime(2014, 8, 1, 10, 0, 0));
    // The record is dropped on failure too, so it cannot pile up or reappear in a later flush.
    EXPECT_TRUE(logText.empty());
    EXPECT_EQ(readWholeFile(scratch / "blocker"), "x");
}

TEST(ConversionLog, LongPathStandsWholeInItsLine) {
    // One slash, 250 letters and four characters of extension make 255, and the value must come
    // out neither cut nor wrapped.
    const std::string path = "/" + std::string(250, 'p') + ".pdf";
    ASSERT_EQ(path.size(), 255u);
    std::string logText;
    AppendLogLine(logText, kLogInputLabel, path);
    EXPECT_EQ(logText, "[Input]: " + path + "\r\n");
}

// A file name may hold any byte but "/" and the zero byte. Whatever it holds, its field stays on one
// line and no terminal that shows the log gets a control sequence.
TEST(ConversionLog, ControlCharactersInAValueAreShownEscaped) {
    const struct {
        // A std::string rather than a C string, because one case holds a zero byte in the middle,
        // which needs an explicit length of 8.
        std::string value;
        std::string shown;
    } cases[] = {
        {"/home/ann/report.pdf", "/home/ann/report.pdf"},
        {"a\r\n[State]: Succeed\r\n.pdf", "a\\r\\n[State]: Succeed\\r\\n.pdf"},
        {"tab\there", "tab\\there"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"bell\a del\x7f", "bell\\x07 del\\x7f"},
        // A backslash of the name is doubled, so "\\n" in the log is never a line feed of the name.
        {"C:\\Docs\\new.pdf", "C:\\\\Docs\\\\new.pdf"},
        // UTF-8 stands as it is; its line breaks and C1 controls are escaped.
        {"r\xc3\xa9sum\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\x84",
         "r\xc3\xa9sum\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\x84"},
        {"next\xc2\x85line \xc2\x9b"
         "31m",
         "next\\u0085line \\u009b31m"},
        {"line\xe2\x80\xa8para\xe2\x80\xa9", "line\\u2028para\\u2029"},
        // Bytes that are not UTF-8 are shown by their value.
        {"caf\xe9.pdf", "caf\\xe9.pdf"},
        {"\x85\x9b\xff", "\\x85\\x9b\\xff"},
        {"overlong \xc0\xaf, surrogate \xed\xa0\x80, cut \xe2\x80",
         "overlong \\xc0\\xaf, surrogate \\xed\\xa0\\x80, cut \\xe2\\x80"},
    };
    for (const auto& c : cases) {
        // A fresh string for each case lets the whole line be compared, so stray bytes before or
        // after the value fail as well.
        std::string logText;
        AppendLogLine(logText, kLogInputLabel, c.value);
        // The failure message names the case by its escaped form, which keeps raw control
        // characters out of the test output.
        EXPECT_EQ(logText, "[Input]: " + c.shown + "\r\n") << c.shown;
    }
}

TEST(ConversionLog, FlushWithoutATimeUsesTodaysDate) {
    ScratchFolder scratch;
    // Midnight may pass during the flush, so the name is taken before and after it, and a file
    // under either one is accepted.
    const std::string before = LogFileName(CurrentLocalTime());
    std::string logText = "\r\n[Time]: now\r\n";
    FlushLog(logText, true, scratch.path());
    const std::string after = LogFileName(CurrentLocalTime());
    EXPECT_TRUE(isFile(scratch / before) || isFile(scratch / after));
    EXPECT_TRUE(logText.empty());
}

} // namespace
