/*
 * Turns a moment into the text of a log line and the name of the file it belongs in, without
 * touching the disk or the clock. The calendar functions convert between seconds and dates in both
 * directions and share one year shifted to begin in March. The formatters print the fields of the
 * time they are given as they stand.
 */
#include "notify/ResultLog.h"

#include <cstdio>

namespace {

// Plain division rounds toward zero, so one is taken off when the signs differ and a remainder is
// left: -1 / 86400 becomes -1, which puts second -1 at 23:59:59 of day -1.
int64_t FloorDivide(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

int64_t DaysFromCivil(int64_t year, int month, int day) {
    // January and February count as the end of the year before, so a leap day comes last and
    // shifts no later month.
    year -= month <= 2;
    const int64_t era = FloorDivide(year, 400);
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01 the era is 4 and dayOfEra 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

LocalTime UtcCalendarTime(int64_t seconds) {
    const int64_t days = FloorDivide(seconds, 86400);
    const int64_t second = seconds - days * 86400;
    const int64_t z = days + 719468;
    const int64_t era = FloorDivide(z, 146097);
    const int64_t dayOfEra = z - era * 146097;
    // The leap days are taken out before dividing by 365: day 1460, the 29 February closing the
    // era's fourth year, becomes 1459 and gives year 3, not 4.
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shifted = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    const int month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return {year,
            month,
            day,
            static_cast<int>(second / 3600),
            static_cast<int>(second / 60 % 60),
            static_cast<int>(second % 60)};
}

int64_t UtcSecondsOf(const LocalTime& calendar) {
    return DaysFromCivil(calendar.year, calendar.month, calendar.day) * 86400 +
           calendar.hour * 3600 + calendar.minute * 60 + calendar.second;
}

namespace {

const char* MarkText(LogMark mark) {
    switch (mark) {
    case LogMark::kSucceeded:
        return "[成功] ";
    case LogMark::kFailed:
        return "[失敗] ";
    case LogMark::kCertificateExpiring:
        return "[期限] ";
    case LogMark::kRecovered:
        return "[復旧] ";
    case LogMark::kUndelivered:
        return "[未達] ";
    case LogMark::kUnexamined:
        return "[確認不可] ";
    }
    // Reached only by a value outside the enumeration.
    return "[失敗] ";
}

}  // namespace

std::string FormatResultLogLine(LogMark mark, const std::string& line, const LocalTime& when) {
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%d年%d月%d日 %d:%d:%d ", when.year, when.month, when.day,
                  when.hour, when.minute, when.second);
    return stamp + std::string(MarkText(mark)) + line;
}

std::string FormatResultLogLine(int succeeded, const std::string& line, const LocalTime& when) {
    return FormatResultLogLine(succeeded == 1 ? LogMark::kSucceeded : LogMark::kFailed, line, when);
}

std::string FormatResultLogPath(const std::string& dataFolder, const LocalTime& when) {
    char name[64];
    // Unlike in the line's stamp, month and day are padded: 5 March 2024 gives 20240305.
    std::snprintf(name, sizeof name, "Log\\%d%02d%02dLogFile.txt", when.year, when.month, when.day);
    return dataFolder + name;
}
