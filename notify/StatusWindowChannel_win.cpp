#include "notify/StatusWindowChannel_win.h"

void CStatusWindowChannel::Tell(const CNotice& notice, std::vector<CDeliveryFailure>& failures) {
    const HWND owner = m_owner.load();
    if (!owner) return;
    const WPARAM down = notice.kind == NoticeKind::kDown ? 1 : 0;
    // A window that is gone cannot show it; the box that would stand in is what the user chose
    // not to have, so say it could not be delivered and let the log and the tray tell it.
    if (!::PostMessageW(owner, WM_STATUS_ALERT, down, 0))
        failures.push_back({"状況ウィンドウ", "表示できませんでした"});
}
