/*
 * Appends lines to the daily log file. The WriteResultLog overloads settle the mark and the
 * moment, have the line formatted, and hand it to AppendResultLogLine, as does the free text. The
 * file is opened and closed again for each line, and a failure reaches the caller as an exception.
 */
#include "notify/ResultLog.h"

#include <stdexcept>

#include "platform/Cp932Text_win.h"
#include "platform/Handles_win.h"

#include <cstdio>

namespace {
LogMark MarkOf(int succeeded) { return succeeded == 1 ? LogMark::kSucceeded : LogMark::kFailed; }
void AppendResultLogLine(const std::string& dataFolder, const std::string& logLine,
                         const LocalTime& when);
}  // namespace

void WriteResultLog(const std::string& dataFolder, LogMark mark, const std::string& line) {
    SYSTEMTIME now;
    ::GetLocalTime(&now);  // once: the same moment names the file and dates the line
    const LocalTime when = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
    WriteResultLog(dataFolder, mark, line, when);
}

void WriteResultLog(const std::string& dataFolder, int succeeded, const std::string& line) {
    WriteResultLog(dataFolder, MarkOf(succeeded), line);
}

void WriteResultLog(const std::string& dataFolder, int succeeded, const std::string& line,
                    const LocalTime& when) {
    WriteResultLog(dataFolder, MarkOf(succeeded), line, when);
}

void WriteResultLog(const std::string& dataFolder, LogMark mark, const std::string& line,
                    const LocalTime& when) {
    AppendResultLogLine(dataFolder, FormatResultLogLine(mark, line, when), when);
}

void WriteResultLogText(const std::string& dataFolder, const std::string& text,
                        const LocalTime& when) {
    char stamp[96];
    // The same stamp as a target's line carries, but with no mark after it.
    std::snprintf(stamp, sizeof stamp, "%d年%d月%d日 %d:%d:%d ", when.year, when.month, when.day,
                  when.hour, when.minute, when.second);
    AppendResultLogLine(dataFolder, stamp + text, when);
}

namespace {

void AppendResultLogLine(const std::string& dataFolder, const std::string& logLine,
                         const LocalTime& when) {
    // The path is fixed before any waiting, so a line delayed past midnight still goes into the
    // file of its own date.
    const std::string path = FormatResultLogPath(dataFolder, when);
    const std::string text = logLine + "\r\n";
    // A reader (a backup program, an editor) may hold the file a moment; the line waits for it
    // rather than being lost, but not for long: the pass goes on either way.
    constexpr DWORD kRetryStep = 50;  // ms
    // The first attempt is not a retry: up to 41 attempts with 40 pauses of 50 ms between them.
    constexpr int kRetries = 40;      // 2 s in all
    CFileHandle file;
    for (int attempt = 0;; ++attempt) {
        // Share mode 0 keeps every other open out until the handle closes, so two writers cannot
        // mix their lines. OPEN_ALWAYS creates the day's file but not its folder.
        file.Attach(::CreateFileW(WideFromCp932(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        // Only a sharing violation is worth waiting for; another error, such as a missing folder,
        // ends the loop at once.
        if (file || ::GetLastError() != ERROR_SHARING_VIOLATION || attempt == kRetries) break;
        ::Sleep(kRetryStep);
    }
    if (!file) throw std::runtime_error("cannot open the result log " + path);
    LARGE_INTEGER end = {};
    // A newly opened file is positioned at its start, so without this step the line would
    // overwrite the day's first ones.
    if (!::SetFilePointerEx(file.Get(), end, nullptr, FILE_END)) {
        throw std::runtime_error("cannot seek in the result log " + path);
    }
    size_t done = 0;
    while (done < text.size()) {
        DWORD put = 0;
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
        // Success with nothing written counts as a failure, or the loop might never end.
        if (!::WriteFile(file.Get(), text.data() + done, static_cast<DWORD>(text.size() - done),
                         &put, nullptr) ||
            put == 0) {
            throw std::runtime_error("cannot write the result log " + path);
        }
        done += put;
    }
}

}  // namespace
