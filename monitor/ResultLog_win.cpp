/*
 * Appends entries to the result log of the day they are dated. The overloads taking a number or a
 * mark lead to one formatted line, while WriteResultLogText stamps free text without a marker.
 * Both ways end in AppendResultLogLine, which opens, extends and closes the file within each call,
 * so no handle is kept between entries. Failures reach the caller as std::runtime_error.
 */
#include "monitor/ResultLog.h"

#include <stdexcept>

#include "platform/Cp932Text_win.h"
#include "platform/Handles_win.h"

#include <cstdio>

namespace {
void AppendResultLogLine(const std::string& dataFolder, const std::string& logLine,
                         const LocalTime& when);
}  // namespace

void WriteResultLog(const std::string& dataFolder, int succeeded, const std::string& line) {
    SYSTEMTIME now;
    ::GetLocalTime(&now);  // once: the same moment names the file and dates the line
    const LocalTime when = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
    WriteResultLog(dataFolder, succeeded, line, when);
}

void WriteResultLog(const std::string& dataFolder, int succeeded, const std::string& line,
                    const LocalTime& when) {
    // Only 1 counts as success; 0, a negative or any other number is logged as failed.
    WriteResultLog(dataFolder, succeeded == 1 ? LogMark::kSucceeded : LogMark::kFailed, line, when);
}

void WriteResultLog(const std::string& dataFolder, LogMark mark, const std::string& line,
                    const LocalTime& when) {
    AppendResultLogLine(dataFolder, FormatResultLogLine(mark, line, when), when);
}

void WriteResultLogText(const std::string& dataFolder, const std::string& text,
                        const LocalTime& when) {
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%d年%d月%d日 %d:%d:%d ", when.year, when.month, when.day,
                  when.hour, when.minute, when.second);
    AppendResultLogLine(dataFolder, stamp + text, when);
}

namespace {

void AppendResultLogLine(const std::string& dataFolder, const std::string& logLine,
                         const LocalTime& when) {
    const std::string path = FormatResultLogPath(dataFolder, when);
    const std::string text = logLine + "\r\n";
    // Share mode 0 keeps others out during the append, and the open fails while another handle has
    // the file open for writing. OPEN_ALWAYS creates a missing file but not a missing Log folder.
    CFileHandle file(::CreateFileW(WideFromCp932(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw std::runtime_error("cannot open the result log " + path);
    LARGE_INTEGER end = {};
    // An existing file opens at offset 0; without this move the entry would overwrite the oldest
    // ones.
    if (!::SetFilePointerEx(file.Get(), end, nullptr, FILE_END)) {
        throw std::runtime_error("cannot seek in the result log " + path);
    }
    size_t done = 0;
    while (done < text.size()) {
        // WriteFile may take fewer bytes than offered, so the rest is offered again. Zero bytes
        // count as failure, or the loop would never end.
        DWORD put = 0;
        if (!::WriteFile(file.Get(), text.data() + done, static_cast<DWORD>(text.size() - done),
                         &put, nullptr) ||
            put == 0) {
            throw std::runtime_error("cannot write the result log " + path);
        }
        done += put;
    }
}

}  // namespace
