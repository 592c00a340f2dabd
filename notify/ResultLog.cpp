#include "notify/ResultLog.h"

#include <cstdio>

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
    std::snprintf(name, sizeof name, "Log\\%d%02d%02dLogFile.txt", when.year, when.month, when.day);
    return dataFolder + name;
}
