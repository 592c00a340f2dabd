#include "monitor/ResultLog.h"

#include <cstdio>

std::string FormatResultLogLine(int succeeded, const std::string& line, const LocalTime& when) {
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%d年%d月%d日 %d:%d:%d ", when.year, when.month, when.day,
                  when.hour, when.minute, when.second);
    return stamp + std::string(succeeded == 1 ? "[成功] " : "[失敗] ") + line;
}

std::string FormatResultLogPath(const std::string& dataFolder, const LocalTime& when) {
    char name[64];
    std::snprintf(name, sizeof name, "Log\\%d%02d%02dLogFile.txt", when.year, when.month, when.day);
    return dataFolder + name;
}
