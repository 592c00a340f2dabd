// The status window for the guide's pictures: the program's own window class and template
// over a week of sample results kept in memory (five targets of the guide's examples, one down
// now, one with an outage last night), shown until the picture script ends it.
// Usage: tovrel_status_shot [week]   (the 7-day graph instead of the 24-hour one)
#include "app/StatusDlg_win.h"
#include "app/StatusRes.h"
#include "tests/support/StatusDlgSeam_win.h"
#include "platform/Cp932Text_win.h"
#include "platform/Utf8Text_win.h"
#include "tests/support/MemoryHistory.h"

#include <commctrl.h>

#include <cmath>
#include <cstring>
#include <ctime>

namespace {
std::string U8(const wchar_t* text) { return Utf8FromWide(text); }
}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool week = argc > 1 && std::wcscmp(argv[1], L"week") == 0;
    const int64_t now = static_cast<int64_t>(std::time(nullptr)) / 60 * 60;
    auto history = std::make_shared<CMemoryHistory>();
    const std::string www = U8(L"HTTP　|　80ポート　|　www.example.co.jp/status");
    const std::string shop = U8(L"HTTPS　|　443ポート　|　shop.example.co.jp");
    const std::string mail = U8(L"TCP　|　25ポート　|　mail.example.co.jp");
    const std::string intra = U8(L"HTTP　|　8080ポート　|　intra.example.local");
    const std::string ping = U8(L"PING　|　192.0.2.10");
    for (int64_t at = now - 8 * 86400; at < now; at += 900) {
        const double hour = static_cast<double>((at + 9 * 3600) % 86400) / 3600.0;
        // Busier in the day, slower then.
        const double load = 0.5 + 0.5 * std::sin((hour - 8.0) / 24.0 * 2.0 * 3.14159);
        const int64_t wobble = (at / 900 * 7919) % 23;
        const bool wwwDown = at >= now - 14 * 3600 && at < now - 13 * 3600 + 900;
        history->Add(
            at, www, !wwwDown, 60 + static_cast<int64_t>(load * 140) + wobble,
            wwwDown ? std::optional<std::string>(U8(L"接続できません（時間切れ）")) : std::nullopt);
        const bool shopDown =
            at >= now - 1200 || (at >= now - 3 * 86400 && at < now - 3 * 86400 + 1800);
        history->Add(
            at, shop, !shopDown, 120 + static_cast<int64_t>(load * 90) + wobble * 2,
            shopDown ? std::optional<std::string>(U8(L"接続が拒否されました")) : std::nullopt,
            "HTTPS");
        history->Add(at, mail, true, 4 + wobble % 5, {}, "TCP");
        history->Add(at, intra, true, 25 + static_cast<int64_t>(load * 30) + wobble, {});
        history->Add(at, ping, true, {}, {}, "PING");
    }
    CStatusDlg dialog(history);
    CStatusDlgSeam::SetClockFunction(dialog, [now] { return now; });
    if (!dialog.Open()) return 1;
    HWND window = dialog.GetSafeHwnd();
    HWND list = GetDlgItem(window, IDC_STATUS_LIST);
    // The target with last night's outage, as a user would pick it.
    LVITEMW none{};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    LVITEMW pick{};
    pick.stateMask = pick.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&pick));
    if (week) {
        SendMessageW(GetDlgItem(window, IDC_GRAPH_DAY), BM_SETCHECK, BST_UNCHECKED, 0);
        SendMessageW(GetDlgItem(window, IDC_GRAPH_WEEK), BM_CLICK, 0, 0);
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0 && IsWindow(window)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
