#pragma once
// The status window 「状況」 as a channel: in the unattended mode with StatusAlerts on, the
// notifier sends it the targets found down and back up instead of a box each (its rule, see
// Notifier.h). It only posts a message to the window that owns the status window (the main
// dialog), which shows, restores and refreshes it on its own thread: a pass with 150 targets
// down posts 150 messages and opens one window, with no thread per target.
#include "notify/Notice.h"

#include <windows.h>

#include <atomic>

// Posted for every notice the status window hears: wParam 1 when a target went down (the
// window comes up), 0 otherwise (it is only read again); lParam 0.
constexpr UINT WM_STATUS_ALERT = WM_APP + 42;

class CStatusWindowChannel final : public INoticeChannel {
public:
    explicit CStatusWindowChannel(HWND owner = nullptr) : m_owner(owner) {}
    // Null once the program is ending: nothing more is posted.
    void SetOwner(HWND owner) { m_owner.store(owner); }

    void Tell(const CNotice& notice, std::vector<CDeliveryFailure>& failures) override;

private:
    std::atomic<HWND> m_owner;
};
