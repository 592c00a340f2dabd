#pragma once
// The notification area as a channel: a balloon on the program's tray icon (NIF_INFO), which
// Windows 10 and 11 show as a toast, for what must reach the user without a box: an account
// or channel that could not deliver, a list that could not be read; with the option
// "TrayNotice", every notice the notifier lets it hear.
#include "notify/Notice.h"

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <mutex>
#include <vector>

class CTrayChannel final : public INoticeChannel {
public:
    // Shell_NotifyIconW, or the tests' record of the call in its place
    // (tests/support/ChannelSeams_win.h).
    using NotifyFunction = std::function<BOOL(DWORD message, NOTIFYICONDATAW* data)>;
    // `iconId`: the icon's id under the window given by SetWindow.
    explicit CTrayChannel(UINT iconId) : m_iconId(iconId) {}

    // The window whose icon now shows: the balloons told before it come now, in their order.
    // Null: no icon any more, and no balloon from here on.
    void SetWindow(HWND window);

    // Before the icon shows (the window adds it just after it is first shown), a balloon
    // waits for it, the last kMostWaiting of them; the worker may tell one that early.
    void Tell(const CNotice& notice, std::vector<CDeliveryFailure>& failures) override;

    static constexpr size_t kMostWaiting = 8;

private:
    friend class CTrayChannelSeam;
    // Before anything is told.
    void SetNotifyFunction(NotifyFunction notify) { m_notify = std::move(notify); }
    enum class State { kBeforeIcon, kIcon, kNoIcon };
    void Show(HWND window, NOTIFYICONDATAW& data);

    const UINT m_iconId;
    NotifyFunction m_notify;
    std::mutex m_mutex;  // the state, the window and the waiting balloons
    State m_state = State::kBeforeIcon;
    HWND m_window = nullptr;
    std::vector<NOTIFYICONDATAW> m_waiting;
};
