// Steps for tests/app/screenshot.sh, against a Tovrel.exe that the script started itself:
//   tovrel_ui_tool prepare         clean profile and data folder, a few sample targets
//   tovrel_ui_tool wait            wait for the shown main dialog; prints its client area
//   tovrel_ui_tool open-mail       open the mail settings dialog; prints its client area
//   tovrel_ui_tool close-mail      close it with Escape's command (stores nothing)
//   tovrel_ui_tool exit            the main dialog's 終了
//   tovrel_ui_tool reset           clean profile and data folder
// Every wait is bounded; exit code 0 on success.
#include "app/resource.h"
#include "tests/app/UiDriver_win.h"

#include <cstdio>
#include <cwchar>

using namespace uidriver;

namespace {

HWND WaitWindow(const wchar_t* title, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            found = FindWindowW(L"#32770", title);
            return found && IsWindowVisible(found);
        },
        timeoutMs);
    return found && IsWindowVisible(found) ? found : nullptr;
}

// The client area on the screen, in the shape convert's -crop takes. Without a window manager
// nobody draws the caption, so the client area is what shows.
void PrintRect(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    std::printf("%ldx%ld+%ld+%ld\n", r.right, r.bottom, origin.x, origin.y);
}

int Prepare() {
    ResetState();
    CreateDirectoryW(DataFolder().c_str(), nullptr);
    return WriteTargetList({L"HTTP　|　80ポート　|　127.0.0.1",
                            L"HTTPS　|　443ポート　|　web01.example.test/status",
                            L"PING　|　127.0.0.1"})
               ? 0
               : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const std::wstring mode = argv[1];
    if (mode == L"prepare") return Prepare();
    if (mode == L"reset") return ResetState(), 0;
    if (mode == L"wait") {
        HWND main = WaitWindow(kMainTitle, 30000);
        if (!main) return 1;
        SendBounded(main, WM_NULL, 0, 0);
        PrintRect(main);
        return 0;
    }
    HWND main = WaitWindow(kMainTitle, 5000);
    if (!main) return 1;
    if (mode == L"open-mail") {
        PostClick(GetDlgItem(main, IDC_MAIL_SETTINGS));
        HWND mail = WaitWindow(kMailTitle, 10000);
        if (!mail) return 1;
        SendBounded(mail, WM_NULL, 0, 0);
        PrintRect(mail);
        return 0;
    }
    if (mode == L"close-mail") {
        HWND mail = WaitWindow(kMailTitle, 5000);
        if (!mail) return 1;
        PostMessageW(mail, WM_COMMAND, IDCANCEL, 0);
        return WaitGone(mail, 10000) ? 0 : 1;
    }
    if (mode == L"exit") {
        PostClick(GetDlgItem(main, IDC_EXIT));
        return WaitGone(main, 10000) ? 0 : 1;
    }
    return 2;
}
