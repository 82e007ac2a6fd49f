#pragma once

#include <ctime>
#include <string>
#include <string_view>

// The run's log: a record that grows in memory while a run goes on and is appended, whole and
// unchanged, to the day's log file "Corvaset_<year>_<mm>_<dd>.log" in the log folder when the run ends
// and logging is on. Lines end in "\r\n". The record, the logging flag and the folder belong to the
// run's state and are handed in.

inline constexpr const char* kLogTimeLabel = "\r\n[Time]"; // begins every record with an empty line
inline constexpr const char* kLogInputLabel = "[Input]";
inline constexpr const char* kLogOutputLabel = "[Output]";
inline constexpr const char* kLogStateLabel = "[State]";

// `text` as a log line shows it: the log is UTF-8 text of one line per record field, so nothing in a
// value (a file name may hold any byte but "/" and the zero byte) can end a line, begin a forged one
// or reach a terminal as a control sequence. A backslash becomes "\\"; a carriage return, a line feed
// and a tab "\r", "\n" and "\t"; every other control character below U+0020 and DEL "\x" and two
// lower-case hex digits ("\x1b"); the control characters U+0080 to U+009F and the line and paragraph
// separators U+2028 and U+2029 "\u" and four hex digits ("\u0085"); and every byte that is not part
// of well-formed UTF-8 "\x" and its two hex digits ("\xe9" for a Latin-1 "é"). Everything else stands
// as it is, so the escaped text names the same bytes, one for one.
std::string EscapeLogText(std::string_view text);

// Appends `label`, ": ", EscapeLogText(`value`) and "\r\n" to `logText`.
void AppendLogLine(std::string& logText, const char* label, const std::string& value);

// "year/mm/dd h:mm:ss" of `time` (the hour without a leading zero), e.g. "2014/08/01 9:05:03".
std::string FormatLogTime(const std::tm& time);

// "Corvaset_<year>_<mm>_<dd>.log" of the date of `date`, e.g. "Corvaset_2014_08_01.log".
std::string LogFileName(const std::tm& date);

// The current local date and time.
std::tm CurrentLocalTime();

// When `logEnabled`: creates `logFolder` with all its parents ("/" is appended when missing) and
// appends the whole of `logText` to the file named by LogFileName(now) in it, creating the file; a
// record that does not fit (a full disk) is taken back, so the file keeps only whole records. The file
// is reached only through links of the user's own or the system's (ResolveTrustedPath) and written
// only when it is a regular file of the user's own; anything else in its place (another user's link or
// file, a pipe, a device) gets nothing. Then empties `logText`, in every case (logging off, file
// written, or file not opened). Failures are silent.
void FlushLog(std::string& logText, bool logEnabled, const std::string& logFolder, const std::tm& now);

// FlushLog with the current local time.
void FlushLog(std::string& logText, bool logEnabled, const std::string& logFolder);
