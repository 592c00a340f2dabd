#include "notify/TrayChannel_win.h"

#include "notify/NoticeTexts.h"
#include "platform/Cp932Text_win.h"

#include <utility>

#ifndef NIIF_RESPECT_QUIET_TIME
#define NIIF_RESPECT_QUIET_TIME 0x00000080
#endif

void CTrayChannel::SetWindow(HWND window) {
    std::vector<NOTIFYICONDATAW> waiting;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (window) {
            m_state = State::kIcon;
            waiting.swap(m_waiting);
        } else {
            m_state = State::kNoIcon;
            m_waiting.clear();
        }
        m_window = window;
    }
    // Outside the lock: the shell's answer may take a moment, and the worker may tell meanwhile.
    for (NOTIFYICONDATAW& data : waiting) Show(window, data);
}

void CTrayChannel::Tell(const CNotice& notice, std::vector<CDeliveryFailure>&) {
    std::string title, text;
    // The notifier decides what the tray hears; with the option "TrayNotice" that is every
    // notice, each in its readable words (the old balloons keep theirs).
    if (!ReadableBalloon(notice, title, text)) return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.uID = m_iconId;
    // Only the balloon: the icon, its tip and its messages stay as the window set them.
    data.uFlags = NIF_INFO;
    data.dwInfoFlags =
        (notice.kind == NoticeKind::kBackUp ? NIIF_INFO : NIIF_WARNING) | NIIF_RESPECT_QUIET_TIME;
    lstrcpynW(data.szInfoTitle, WideFromCp932(title).c_str(), ARRAYSIZE(data.szInfoTitle));
    lstrcpynW(data.szInfo, WideFromCp932(text).c_str(), ARRAYSIZE(data.szInfo));
    HWND window = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state == State::kNoIcon) return;
        if (m_state == State::kBeforeIcon) {
            if (m_waiting.size() == kMostWaiting) m_waiting.erase(m_waiting.begin());
            m_waiting.push_back(data);
            return;
        }
        window = m_window;
    }
    Show(window, data);
}

void CTrayChannel::Show(HWND window, NOTIFYICONDATAW& data) {
    data.hWnd = window;
    if (m_notify)
        m_notify(NIM_MODIFY, &data);
    else
        ::Shell_NotifyIconW(NIM_MODIFY, &data);
}
