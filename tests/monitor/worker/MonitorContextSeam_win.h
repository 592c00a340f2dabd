#pragma once
// The tests' way into a monitor context: the replacements for its boxes, tray, pause and
// clock, the worker started with a handle to wait for, the daily check with its own step and
// login, and a view of the host and the boxes. The program itself has none of this; the
// context and its host name this class their friend.
#include "mail/TrialSend.h"
#include "monitor/MonitorContext_win.h"
#include "tests/support/ChannelSeams_win.h"

#include <memory>
#include <string>
#include <utility>

class CMonitorContextSeam {
public:
    explicit CMonitorContextSeam(CMonitorContext& context) : m_context(context) {}

    // Set these before Start().
    void SetMessageFunction(CBoxChannel::ShowFunction show) {
        CBoxChannelSeam::SetShowFunction(*m_context.m_box, std::move(show));
    }
    void SetTrayFunction(CTrayChannel::NotifyFunction notify) {
        CTrayChannelSeam::SetNotifyFunction(*m_context.m_tray, std::move(notify));
    }
    void SetPauseFunction(CWorkerHost::PauseFunction pause) {
        m_context.m_host->m_pause = std::move(pause);
    }
    // What every moment of the host is read from; the local time zone stays the system's.
    void SetClockFunction(CWorkerHost::ClockFunction clock) {
        m_context.m_host->m_clock = std::move(clock);
    }
    // Where Kestping.exe is looked for (no trailing "\").
    void SetKestpingFolder(std::string folder) {
        m_context.m_host->m_kestpingFolder = std::move(folder);
    }

    // Start() with a duplicate of the worker thread's handle in `thread`, to wait for.
    bool Start(HANDLE* thread) { return m_context.StartWorker(thread); }
    // StartDailyAccountCheck() looking every `stepMilliseconds`, logging in through `check`.
    bool StartDailyAccountCheck(std::shared_ptr<IProfileStore> profile, unsigned stepMilliseconds,
                                CMonitorContext::AccountCheckFunction check) {
        return m_context.StartAccountCheck(std::move(profile), stepMilliseconds, std::move(check));
    }

    // Open boxes that do not wait.
    size_t OpenBoxCount() { return m_context.m_box->OpenCount(); }
    // The host the worker, the manual check and the daily check run on, and the boxes.
    CWorkerHost& Host() { return *m_context.m_host; }
    CBoxChannel& Boxes() { return *m_context.m_box; }

private:
    CMonitorContext& m_context;
};

inline CMonitorContextSeam Seam(const std::shared_ptr<CMonitorContext>& context) {
    return CMonitorContextSeam(*context);
}
