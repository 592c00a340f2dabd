#pragma once
// The notification area as a channel: a balloon on the program's tray icon (NIF_INFO), which
// Windows 10 and 11 show as a toast, for what must reach the user without a box: an account
// or channel that could not deliver, a list that could not be read; with the option
// "TrayNotice", every notice the notifier lets it hear.
#include "notify/Notice.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <functional>

class CTrayChannel final : public INoticeChannel {
public:
    // Shell_NotifyIconW; tests record the call in its place.
    using NotifyFunction = std::function<BOOL(DWORD message, NOTIFYICONDATAW* data)>;
    // `iconId`: the icon's id under the window given by SetWindow.
    explicit CTrayChannel(UINT iconId, NotifyFunction notify = nullptr);

    // The window that owns the icon; null: no icon (any more), no balloon.
    void SetWindow(HWND window) { m_window.store(window); }
    // Before anything is told.
    void SetNotifyFunction(NotifyFunction notify) { m_notify = std::move(notify); }

    void Tell(const CNotice& notice, std::vector<CDeliveryFailure>& failures) override;

private:
    const UINT m_iconId;
    NotifyFunction m_notify;
    std::atomic<HWND> m_window{nullptr};
};
