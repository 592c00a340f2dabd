// Steps for tests/release/release-test.sh and scripts/screenshots.sh, against programs that the
// scripts started themselves in the same Wine prefix and desktop. Every wait is bounded; exit
// code 0 on success, 1 on a failed check, 2 on a bad command line.
//
//   version FILE                  fixed and text versions of FILE's version resource
//   reg HKLM|HKCU|HKCR KEY [NAME] prints a value (text or number); 1 when missing
//   tray-tip TEXT MS              waits for a notification-area icon with that tip (prints
//                                 the tips it sees when the wait fails)
//   wait-main MS                  waits for the main window; prints its program's path
//   wait-gone MS                  waits until no main window is left
//   click ID | post-click ID      presses a control of the main window (posted: opens a box)
//   checked ID                    prints 1 or 0 for a check box of the main window
//   set-text ID TEXT              types into an edit of the main window
//   choose ID INDEX               picks an item of a combo box of the main window
//   exit                          the main window's 終了, then waits until it is gone
//   rect TITLE                    a visible top-level window's frame, as convert's -crop takes it
//   resize TITLE W H              gives that window a size of W x H at the top left
//   wait-box MS                   waits for a message box of the program; prints its frame
//   close-box                     answers the program's message box with OK
//   tray-press X Y                puts the pointer on the icon and presses it as the shell reports
//   menu-rect MS                  waits for a popup menu; prints its frame
//   close-menu                    closes an open popup menu
//   pointer X Y                   moves the pointer
//   window-press TITLE ID         presses the button ID of a top-level window (an installer's)
//                                 once it is enabled
//   window-tick TITLE TEXT        presses the button with that text on any page of the window
//   window-gone TITLE MS          waits until no such window is left
//   mail-set ID TEXT | mail-check ID   fill the mail settings dialog
//   mail-close                    closes it as Escape does (stores nothing)
#include "app/resource.h"
#include "tests/app/UiDriver_win.h"

#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

using namespace uidriver;

namespace {

const wchar_t kTrayClass[] = L"Shell_TrayWnd";
const wchar_t kTooltipClass[] = L"tooltips_class32";

// ---- the notification area

// Wine's shell gives every notification-area icon a tooltip tool of its tray window, holding
// the icon's tip, so an icon that was added is a tool there. (It keeps the tool when the icon
// is removed, until the shell ends, so this shows no removal.) The tool lives in the shell's
// process: it is read through memory of that process, laid out for its bitness.
struct ToolInfo64 {
    UINT cbSize;
    UINT uFlags;
    UINT64 hwnd;
    UINT64 uId;
    RECT rect;
    UINT64 hinst;
    UINT64 lpszText;
    UINT64 lParam;
    UINT64 lpReserved;
};

bool IsNative64(HANDLE process) {
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    BOOL wow = FALSE;
    IsWow64Process(process, &wow);
    return !wow && info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}

class CRemoteBuffer {
public:
    CRemoteBuffer(HANDLE process, SIZE_T size)
        : m_process(process),
          m_base(static_cast<BYTE*>(
              VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE))) {}
    ~CRemoteBuffer() {
        if (m_base) VirtualFreeEx(m_process, m_base, 0, MEM_RELEASE);
    }
    CRemoteBuffer(const CRemoteBuffer&) = delete;
    CRemoteBuffer& operator=(const CRemoteBuffer&) = delete;
    BYTE* Get() const { return m_base; }

private:
    HANDLE m_process;
    BYTE* m_base;
};

std::vector<std::wstring> ToolTexts(HWND tooltip) {
    std::vector<std::wstring> texts;
    DWORD pid = 0;
    GetWindowThreadProcessId(tooltip, &pid);
    CHandle process(OpenProcess(
        PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
        FALSE, pid));
    if (!process) return texts;
    const bool wide = IsNative64(process.Get());
    const SIZE_T head = wide ? sizeof(ToolInfo64) : sizeof(TTTOOLINFOW);
    const SIZE_T textBytes = 1024 * sizeof(wchar_t);
    DWORD_PTR count = 0;
    if (!SendBounded(tooltip, TTM_GETTOOLCOUNT, 0, 0, &count)) return texts;
    for (DWORD_PTR i = 0; i < count; ++i) {
        CRemoteBuffer remote(process.Get(), head + textBytes);
        if (!remote.Get()) break;
        BYTE* text = remote.Get() + head;
        if (wide) {
            ToolInfo64 info{};
            info.cbSize = sizeof info;
            info.lpszText = reinterpret_cast<UINT_PTR>(text);
            WriteProcessMemory(process.Get(), remote.Get(), &info, sizeof info, nullptr);
        } else {
            TTTOOLINFOW info{};
            info.cbSize = sizeof info;
            info.lpszText = reinterpret_cast<wchar_t*>(text);
            WriteProcessMemory(process.Get(), remote.Get(), &info, sizeof info, nullptr);
        }
        const wchar_t none = 0;
        WriteProcessMemory(process.Get(), text, &none, sizeof none, nullptr);
        DWORD_PTR found = 0;
        if (!SendBounded(tooltip, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(remote.Get()),
                         &found) ||
            !found)
            continue;
        std::vector<wchar_t> read(textBytes / sizeof(wchar_t) + 1, L'\0');
        ReadProcessMemory(process.Get(), text, read.data(), textBytes, nullptr);
        texts.emplace_back(read.data());
    }
    return texts;
}

BOOL CALLBACK CollectTrayTips(HWND window, LPARAM param) {
    if (ClassName(window) != kTooltipClass) return TRUE;
    HWND owner = GetWindow(window, GW_OWNER);
    if (!owner || ClassName(owner) != kTrayClass) return TRUE;
    auto& tips = *reinterpret_cast<std::vector<std::wstring>*>(param);
    for (auto& text : ToolTexts(window)) tips.push_back(std::move(text));
    return TRUE;
}

std::vector<std::wstring> TrayTips() {
    std::vector<std::wstring> tips;
    EnumWindows(CollectTrayTips, reinterpret_cast<LPARAM>(&tips));
    return tips;
}

bool TrayHasTip(const std::wstring& tip) {
    for (const auto& each : TrayTips())
        if (each == tip) return true;
    return false;
}

// ---- windows

HWND MainWindow() {
    HWND main = FindWindowW(L"#32770", kMainTitle);
    return main && IsWindowVisible(main) ? main : nullptr;
}

HWND WaitMain(DWORD timeoutMs) {
    HWND main = nullptr;
    WaitUntil([&] { return (main = MainWindow()) != nullptr; }, timeoutMs);
    return main;
}

std::wstring ProgramPathOf(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    CHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return L"";
    wchar_t path[MAX_PATH * 4] = {};
    DWORD size = ARRAYSIZE(path);
    if (!QueryFullProcessImageNameW(process.Get(), 0, path, &size)) return L"";
    return path;
}

void PrintFrame(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    std::printf("%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
}

struct TopSearch {
    const wchar_t* className;
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK FindTop(HWND window, LPARAM param) {
    auto& search = *reinterpret_cast<TopSearch*>(param);
    if (!IsWindowVisible(window)) return TRUE;
    if (search.className && ClassName(window) != search.className) return TRUE;
    if (search.title) {
        wchar_t text[512] = {};
        InternalGetWindowText(window, text, 512);
        // NSIS puts its page's subcaption after the caption, a lone blank where it has none.
        std::wstring shown(text);
        while (!shown.empty() && shown.back() == L' ') shown.pop_back();
        if (shown != search.title) return TRUE;
    }
    search.found = window;
    return FALSE;
}

HWND TopWindow(const wchar_t* className, const wchar_t* title) {
    TopSearch search{className, title, nullptr};
    EnumWindows(FindTop, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitTop(const wchar_t* className, const wchar_t* title, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = TopWindow(className, title)) != nullptr; }, timeoutMs);
    return found;
}

struct TextSearch {
    std::wstring text;
    HWND found;
};

BOOL CALLBACK FindButtonText(HWND child, LPARAM param) {
    auto& search = *reinterpret_cast<TextSearch*>(param);
    if (!IsWindowVisible(child) || ClassName(child) != L"Button") return TRUE;
    if (WindowText(child) != search.text) return TRUE;
    search.found = child;
    return FALSE;
}

// A visible button with this text anywhere in the window, its pages included.
HWND WaitButtonWithText(HWND window, const std::wstring& text, DWORD timeoutMs) {
    TextSearch search{text, nullptr};
    WaitUntil(
        [&] {
            EnumChildWindows(window, FindButtonText, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        timeoutMs);
    return search.found;
}

// ---- files and the registry

std::wstring VersionText(const VS_FIXEDFILEINFO& info, bool product) {
    const DWORD ms = product ? info.dwProductVersionMS : info.dwFileVersionMS;
    const DWORD ls = product ? info.dwProductVersionLS : info.dwFileVersionLS;
    wchar_t text[64];
    swprintf(text, 64, L"%u.%u.%u.%u", HIWORD(ms), LOWORD(ms), HIWORD(ls), LOWORD(ls));
    return text;
}

int PrintVersion(const wchar_t* file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file, &ignored);
    if (size == 0) return 1;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(file, 0, size, block.data())) return 1;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed)
        return 1;
    struct Translation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    std::wstring strings[2];
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                       reinterpret_cast<void**>(&translation), &length) &&
        length >= sizeof *translation) {
        const wchar_t* names[2] = {L"FileVersion", L"ProductVersion"};
        for (int i = 0; i < 2; ++i) {
            wchar_t query[96];
            swprintf(query, 96, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language,
                     translation->codePage, names[i]);
            wchar_t* value = nullptr;
            if (VerQueryValueW(block.data(), query, reinterpret_cast<void**>(&value), &length) &&
                value)
                strings[i] = value;
        }
    }
    std::printf("fixed=%s product=%s FileVersion=%s ProductVersion=%s\n",
                Utf8(VersionText(*fixed, false)).c_str(), Utf8(VersionText(*fixed, true)).c_str(),
                Utf8(strings[0]).c_str(), Utf8(strings[1]).c_str());
    return 0;
}

int PrintRegistry(const std::wstring& rootName, const wchar_t* path, const wchar_t* name) {
    HKEY root = rootName == L"HKLM"   ? HKEY_LOCAL_MACHINE
                : rootName == L"HKCU" ? HKEY_CURRENT_USER
                : rootName == L"HKCR" ? HKEY_CLASSES_ROOT
                                      : nullptr;
    if (!root) return 2;
    CRegKey key;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) return 1;
    if (!name) return 0;
    DWORD type = 0, size = 0;
    const wchar_t* valueName = *name ? name : nullptr;  // "" is the key's default value
    if (RegQueryValueExW(key.Get(), valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return 1;
    std::vector<BYTE> data(size + sizeof(wchar_t), 0);
    if (RegQueryValueExW(key.Get(), valueName, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return 1;
    if (type == REG_DWORD && size == sizeof(DWORD)) {
        DWORD value = 0;
        memcpy(&value, data.data(), sizeof value);
        std::printf("%lu\n", static_cast<unsigned long>(value));
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
        std::printf("%s\n", Utf8(reinterpret_cast<const wchar_t*>(data.data())).c_str());
    } else {
        std::printf("type %lu, %lu bytes\n", static_cast<unsigned long>(type),
                    static_cast<unsigned long>(size));
    }
    return 0;
}

DWORD Number(const wchar_t* text) { return static_cast<DWORD>(wcstoul(text, nullptr, 10)); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const std::wstring mode = argv[1];
    auto arg = [&](int i) -> const wchar_t* { return i < argc ? argv[i] : nullptr; };

    if (mode == L"version" && arg(2)) return PrintVersion(arg(2));
    if (mode == L"reg" && arg(3)) return PrintRegistry(arg(2), arg(3), arg(4));
    if (mode == L"tray-tip" && arg(3)) {
        const std::wstring tip = arg(2);
        if (WaitUntil([&] { return TrayHasTip(tip); }, Number(arg(3)), 200)) return 0;
        for (const auto& each : TrayTips()) std::printf("tray tip: %s\n", Utf8(each).c_str());
        return 1;
    }
    if (mode == L"wait-main" && arg(2)) {
        HWND main = WaitMain(Number(arg(2)));
        if (!main) return 1;
        // The modal loop shows the dialog once its queue first runs empty: let it settle.
        Sleep(300);
        SendBounded(main, WM_NULL, 0, 0);
        std::printf("%s\n", Utf8(ProgramPathOf(main)).c_str());
        return 0;
    }
    if (mode == L"wait-gone" && arg(2))
        return WaitUntil([] { return FindWindowW(L"#32770", kMainTitle) == nullptr; },
                         Number(arg(2)))
                   ? 0
                   : 1;
    if (mode == L"rect" && arg(2)) {
        HWND window = WaitTop(nullptr, arg(2), 10000);
        if (!window) return 1;
        PrintFrame(window);
        return 0;
    }
    if (mode == L"resize" && arg(4)) {
        HWND window = WaitTop(nullptr, arg(2), 10000);
        if (!window) return 1;
        return SetWindowPos(window, nullptr, 0, 0, static_cast<int>(Number(arg(3))),
                            static_cast<int>(Number(arg(4))), SWP_NOZORDER | SWP_NOACTIVATE)
                   ? 0
                   : 1;
    }
    if (mode == L"window-press" && arg(3)) {
        HWND window = WaitTop(nullptr, arg(2), 30000);
        HWND button = window ? GetDlgItem(window, static_cast<int>(Number(arg(3)))) : nullptr;
        if (!button || !WaitUntil([&] { return IsWindowEnabled(button) != FALSE; }, 60000))
            return 1;
        return PostClick(button) ? 0 : 1;
    }
    if (mode == L"window-tick" && arg(3)) {
        HWND window = WaitTop(nullptr, arg(2), 30000);
        HWND button = window ? WaitButtonWithText(window, arg(3), 10000) : nullptr;
        return button && Click(button) ? 0 : 1;
    }
    if (mode == L"window-gone" && arg(3))
        return WaitUntil([&] { return TopWindow(nullptr, arg(2)) == nullptr; }, Number(arg(3))) ? 0
                                                                                                : 1;
    if (mode == L"wait-box" && arg(2)) {
        HWND box = WaitTop(L"#32770", kMessageTitle, Number(arg(2)));
        if (!box) return 1;
        SendBounded(box, WM_NULL, 0, 0);
        PrintFrame(box);
        return 0;
    }
    if (mode == L"close-box") {
        HWND box = TopWindow(L"#32770", kMessageTitle);
        if (!box) return 1;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return WaitGone(box, 10000) ? 0 : 1;
    }
    if (mode == L"menu-rect" && arg(2)) {
        HWND menu = WaitTop(L"#32768", nullptr, Number(arg(2)));
        if (!menu) return 1;
        Sleep(300);  // let it draw
        PrintFrame(menu);
        return 0;
    }
    if (mode == L"pointer" && arg(3))
        return SetCursorPos(static_cast<int>(Number(arg(2))), static_cast<int>(Number(arg(3)))) ? 0
                                                                                                : 1;
    if (mode == L"close-menu") {
        HWND menu = TopWindow(L"#32768", nullptr);
        if (!menu) return 1;
        PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        return WaitUntil([] { return TopWindow(L"#32768", nullptr) == nullptr; }, 10000) ? 0 : 1;
    }
    if (mode == L"mail-close") {
        HWND mail = TopWindow(L"#32770", kMailTitle);
        if (!mail) return 1;
        PostMessageW(mail, WM_COMMAND, IDCANCEL, 0);
        return WaitGone(mail, 10000) ? 0 : 1;
    }
    if ((mode == L"mail-set" || mode == L"mail-check") && arg(2)) {
        HWND mail = WaitTop(L"#32770", kMailTitle, 10000);
        if (!mail) return 1;
        HWND control = GetDlgItem(mail, static_cast<int>(Number(arg(2))));
        if (!control) return 1;
        if (mode == L"mail-check") return Click(control) ? 0 : 1;
        return arg(3) && SetWindowTextTo(control, arg(3)) ? 0 : 1;
    }

    HWND main = WaitMain(10000);
    if (!main) return 1;
    HWND control = arg(2) ? GetDlgItem(main, static_cast<int>(Number(arg(2)))) : nullptr;
    if (mode == L"click") return Click(control) ? 0 : 1;
    if (mode == L"post-click") return PostClick(control) ? 0 : 1;
    if (mode == L"checked") {
        if (!control) return 1;
        std::printf("%d\n", IsChecked(control) ? 1 : 0);
        return 0;
    }
    if (mode == L"set-text") return control && arg(3) && SetWindowTextTo(control, arg(3)) ? 0 : 1;
    if (mode == L"choose")
        return arg(3) && ChooseComboItem(control, static_cast<int>(Number(arg(3)))) ? 0 : 1;
    if (mode == L"tray-press" && arg(3)) {
        SetCursorPos(static_cast<int>(Number(arg(2))), static_cast<int>(Number(arg(3))));
        return PostMessageW(main, kTrayMessage, 0, WM_LBUTTONDOWN) ? 0 : 1;
    }
    if (mode == L"exit") {
        PostClick(GetDlgItem(main, IDC_EXIT));
        return WaitGone(main, 20000) ? 0 : 1;
    }
    return 2;
}
