#pragma once
// The result log: one file a day in the data folder's "Log" folder, one line per HTTP, HTTPS
// or TCP target and pass, and one per certificate warning, code page 932, CR LF; and the
// calendar time its lines, the certificate warnings, the alert rules and the status window use.
#include <string>

#include <cstdint>

struct LocalTime {
    int year, month, day, hour, minute, second;
};

// The calendar: days since 1970-01-01 of a date, and the calendar time of `seconds` since
// 1970-01-01 00:00 of the same clock and back (a UTC moment with its local offset added gives
// the local time). The proleptic Gregorian calendar, by the well-known civil-date algorithms
// with eras of 400 years; any moment before 1970 as well.
int64_t DaysFromCivil(int64_t year, int month, int day);
LocalTime UtcCalendarTime(int64_t seconds);
int64_t UtcSecondsOf(const LocalTime& calendar);

// What a line says of its target.
enum class LogMark {
    kSucceeded,            // "[成功]"
    kFailed,               // "[失敗]"
    kCertificateExpiring,  // "[期限]": an HTTPS certificate ends within the warning's days
    kRecovered,            // "[復旧]": a target reported down answering again
    kUndelivered,          // "[未達]": an account or channel could not deliver a notice
    kUnexamined,           // "[確認不可]": the list, or targets of a kind, cannot be examined
};

// "%d年%d月%d日 %d:%d:%d [成功] %s", or with the mark given, without the line end.
std::string FormatResultLogLine(LogMark mark, const std::string& line, const LocalTime& when);
// The same with succeeded 1 for "[成功]" and anything else for "[失敗]".
std::string FormatResultLogLine(int succeeded, const std::string& line, const LocalTime& when);
// "%sLog\%d%02d%02dLogFile.txt" with the data folder (ending in "\") and the date.
std::string FormatResultLogPath(const std::string& dataFolder, const LocalTime& when);

// Appends one line, dated when it is written, to that day's file, holding the file exclusively
// while it is open. A file another program holds at that moment is tried again for a short
// while. Throws std::runtime_error when the file cannot be opened or written.
void WriteResultLog(const std::string& dataFolder, LogMark mark, const std::string& line);
void WriteResultLog(const std::string& dataFolder, int succeeded, const std::string& line);
// The same at a given moment instead of the clock's.
void WriteResultLog(const std::string& dataFolder, LogMark mark, const std::string& line,
                    const LocalTime& when);
void WriteResultLog(const std::string& dataFolder, int succeeded, const std::string& line,
                    const LocalTime& when);
// A free text line (the notice of a gap in watching), dated `when`, in that day's file.
void WriteResultLogText(const std::string& dataFolder, const std::string& text,
                        const LocalTime& when);
