/*
 * Turns a result, its target line and a moment into log text and a log file path. It opens no file
 * and reads no clock: the caller's LocalTime decides both.
 */
#include "monitor/ResultLog.h"

#include <cstdio>

std::string FormatResultLogLine(int succeeded, const std::string& line, const LocalTime& when) {
    return FormatResultLogLine(succeeded == 1 ? LogMark::kSucceeded : LogMark::kFailed, line, when);
}

std::string FormatResultLogLine(LogMark mark, const std::string& line, const LocalTime& when) {
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%d年%d月%d日 %d:%d:%d ", when.year, when.month, when.day,
                  when.hour, when.minute, when.second);
    const char* marker = mark == LogMark::kSucceeded ? "[成功] "
                         : mark == LogMark::kFailed  ? "[失敗] "
                                                     : "[復旧] ";
    return stamp + std::string(marker) + line;
}

std::string FormatResultLogPath(const std::string& dataFolder, const LocalTime& when) {
    char name[64];
    // Zero-padded, unlike the line's stamp: 5 March 2024 gives Log\20240305LogFile.txt. No
    // separator is inserted, so dataFolder must end with its own.
    std::snprintf(name, sizeof name, "Log\\%d%02d%02dLogFile.txt", when.year, when.month, when.day);
    return dataFolder + name;
}
