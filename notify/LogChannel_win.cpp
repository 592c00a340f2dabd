/*
 * Writes a notice's log lines to the data folder's result log in the order NoticeLogLines gives
 * them, passing the gate once for the whole batch.
 */
#include "notify/LogChannel.h"

#include "notify/NoticeTexts.h"
#include "notify/ResultLog.h"

#include <windows.h>

namespace {

LocalTime LocalTimeNow() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

}  // namespace

void CLogChannel::Tell(const CNotice& notice, std::vector<CDeliveryFailure>&) {
    const std::vector<CNoticeLogLine> lines = NoticeLogLines(notice);
    // Without lines it returns before asking for the folder, a call that throws when there is
    // none.
    if (lines.empty()) return;
    const std::string folder = m_dataFolder();
    const auto write = [&] {
        for (const CNoticeLogLine& line : lines) {
            // Once for each line: the same moment names the file and dates the line.
            const LocalTime when = notice.loggedAt ? *notice.loggedAt : LocalTimeNow();
            if (line.free)
                WriteResultLogText(folder, line.text, when);
            else
                WriteResultLog(folder, line.mark, line.text, when);
        }
    };
    // Pass writes nothing once the run flag reads 0.
    if (m_gate)
        m_gate->Pass(write);
    else
        write();
}
