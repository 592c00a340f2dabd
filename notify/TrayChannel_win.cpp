#include "notify/TrayChannel_win.h"

#include "notify/NoticeTexts.h"
#include "platform/Cp932Text_win.h"

#include <utility>

#ifndef NIIF_RESPECT_QUIET_TIME
#define NIIF_RESPECT_QUIET_TIME 0x00000080
#endif

CTrayChannel::CTrayChannel(UINT iconId, NotifyFunction notify)
    : m_iconId(iconId), m_notify(std::move(notify)) {}

void CTrayChannel::Tell(const CNotice& notice, std::vector<CDeliveryFailure>&) {
    std::string title, text;
    // The notifier decides what the tray hears; with the option "TrayNotice" that is every
    // notice, each in its readable words (the old balloons keep theirs).
    if (!ReadableBalloon(notice, title, text)) return;
    const HWND window = m_window.load();
    if (!window) return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = m_iconId;
    // Only the balloon: the icon, its tip and its messages stay as the window set them.
    data.uFlags = NIF_INFO;
    data.dwInfoFlags =
        (notice.kind == NoticeKind::kBackUp ? NIIF_INFO : NIIF_WARNING) | NIIF_RESPECT_QUIET_TIME;
    lstrcpynW(data.szInfoTitle, WideFromCp932(title).c_str(), ARRAYSIZE(data.szInfoTitle));
    lstrcpynW(data.szInfo, WideFromCp932(text).c_str(), ARRAYSIZE(data.szInfo));
    if (m_notify)
        m_notify(NIM_MODIFY, &data);
    else
        ::Shell_NotifyIconW(NIM_MODIFY, &data);
}
