// Steps for tests/release/release-test.sh and scripts/screenshots.sh, against programs that the
// scripts started themselves in the same Wine prefix and desktop. Every wait is bounded; exit
// code 0 on success, 1 on a failed check, 2 on a bad command line. The main window's and the
// mail settings' controls go by name, with the program's own numbers (app/resource.h,
// app/MailSettingRes.h).
//
//   version FILE                  fixed and text versions of FILE's version resource
//   reg HKLM|HKCU|HKCR KEY [NAME] prints a value (text or number); 1 when missing
//   shortcut FILE.lnk             prints the shortcut's target and arguments, a line each
//   tray-tip TEXT MS              waits for a notification-area icon with that tip (prints
//                                 the tips it sees when the wait fails)
//   wait-main MS                  waits for the main window; prints its program's path
//   wait-gone MS                  waits until no main window is left
//   click NAME | post-click NAME  presses a control of the main window (posted: opens a box);
//                                 NAME is add, check-now, mail-settings, options, parents,
//                                 write-log or exit
//   checked NAME                  prints 1 or 0 for a check box of the main window
//   set-text NAME TEXT            types into the main window's address or port
//   choose NAME INDEX             picks item INDEX of the main window's kind list
//   select NAME INDEX             selects item INDEX of the main window's target list (list)
//   exit                          the main window's 終了, then waits until it is gone
//   rect TITLE                    a visible top-level window's frame, as convert's -crop takes it
//   resize TITLE W H              gives that window a size of W x H at the top left
//   move TITLE X Y                puts that window's top left corner at X, Y
//   wait-box MS                   waits for a message box of the program; prints its frame
//   box-text                      prints the text of the program's message box
//   close-box                     answers the program's message box with OK
//   tray-press X Y                puts the pointer on the icon and presses it as the shell reports
//   menu-rect MS                  waits for a popup menu; prints its frame
//   close-menu                    closes an open popup menu
//   pointer X Y                   moves the pointer
//   click-at X Y                  a left click of the mouse there, as a user's
//   window-press TITLE ID         presses the button ID of a top-level window (an installer's)
//                                 once it is enabled
//   window-choose TITLE ID INDEX  chooses item INDEX of the combo box ID of a top-level window,
//                                 telling the window as a user's choice does
//   window-tick TITLE TEXT        presses the button with that text on any page of the window
//   window-set-text TITLE ID TEXT sets the text of control ID of a top-level window, as typed
//   window-gone TITLE MS          waits until no such window is left
//   process-gone NAME MS          waits until no process of the prefix runs NAME (the
//                                 uninstaller's copy of itself, Un.exe)
//   window-dump TITLE             every visible control of the window, its pages included, a
//                                 line each: class, id, state, text (line breaks as "\n");
//                                 a tree view's items follow it as "tree-item", with "fits"
//                                 or "cut" for whether the item's text shows whole
//   tree-item-point TITLE INDEX   the screen point of the first tree view's item INDEX: "X Y"
//                                 of its check box
//   mail-account N TO FROM SERVER USER PASSWORD PORT
//                                 ticks account N (1 to 3) of the mail settings and fills it
//   mail-check-rect N             account N's check box, relative to the mail settings' frame:
//                                 "X Y W H"
//   mail-test                     presses テスト送信 (posted: its box is awaited with wait-box)
//   mail-close                    closes it as Escape does (stores nothing)
//   layout-check TITLE            the window's text that does not fit its control, controls on
//                                 top of one another or outside the window, one line each;
//                                 exit code 3 when there is any
#include "app/MailSettingRes.h"
#include "app/resource.h"
#include "tests/app/MailDialogControls.h"
#include "tests/app/UiDriver_win.h"

#include <commctrl.h>
#include <objidl.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

using namespace uidriver;

namespace {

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

// ---- controls by name

struct NamedControl {
    const wchar_t* name;
    int id;
};
const NamedControl kMainControls[] = {
    {L"add", IDC_ADD},
    {L"check-now", IDC_CHECK_NOW},
    {L"mail-settings", IDC_MAIL_SETTINGS},
    {L"options", IDC_OPTIONS},
    {L"write-log", IDC_WRITE_LOG},
    {L"exit", IDC_EXIT},
    {L"address", IDC_ADDRESS},
    {L"port", IDC_PORT},
    {L"kind", IDC_KIND},
    {L"interval-label", IDC_INTERVAL_LABEL},
    {L"parents", IDC_PARENTS},
    {L"list", IDC_TARGET_LIST},
};

int MainControlId(const wchar_t* name) {
    if (!name) return 0;
    for (const auto& each : kMainControls)
        if (std::wstring(name) == each.name) return each.id;
    return 0;
}

// ---- what a window shows (the installer's pages)

std::wstring OneLine(const std::wstring& text) {
    std::wstring line;
    for (wchar_t c : text) {
        if (c == L'\r') continue;
        if (c == L'\n')
            line += L"\\n";
        else if (c == L'\t')
            line += L' ';
        else
            line += c;
    }
    return line;
}

// A tree view item's text and whether it shows whole: the text's rectangle lies inside the
// view's client area. The view lives in another process: the records go through its memory.
void DumpTreeItems(HWND tree) {
    DWORD pid = 0;
    GetWindowThreadProcessId(tree, &pid);
    CHandle process(
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid));
    if (!process) return;
    const SIZE_T textChars = 512;
    CRemoteBuffer remote(process.Get(), sizeof(TVITEMW) + sizeof(RECT) + textChars * 2);
    if (!remote.Get()) return;
    BYTE* remoteItem = remote.Get();
    BYTE* remoteRect = remoteItem + sizeof(TVITEMW);
    BYTE* remoteText = remoteRect + sizeof(RECT);
    RECT client{};
    GetClientRect(tree, &client);
    DWORD_PTR item = 0;
    SendBounded(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0, &item);
    for (int guard = 0; item && guard < 64; ++guard) {
        TVITEMW query{};
        query.mask = TVIF_TEXT | TVIF_HANDLE;
        query.hItem = reinterpret_cast<HTREEITEM>(item);
        query.pszText = reinterpret_cast<wchar_t*>(remoteText);
        query.cchTextMax = static_cast<int>(textChars);
        WriteProcessMemory(process.Get(), remoteItem, &query, sizeof query, nullptr);
        DWORD_PTR ok = 0;
        std::wstring text;
        if (SendBounded(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remoteItem), &ok) && ok) {
            std::vector<wchar_t> read(textChars + 1, L'\0');
            ReadProcessMemory(process.Get(), remoteText, read.data(), textChars * 2, nullptr);
            text = read.data();
        }
        // TVM_GETITEMRECT takes the item in the rectangle's first bytes.
        RECT rect{};
        const HTREEITEM handle = reinterpret_cast<HTREEITEM>(item);
        memcpy(&rect, &handle, sizeof handle);
        WriteProcessMemory(process.Get(), remoteRect, &rect, sizeof rect, nullptr);
        bool fits = false;
        if (SendBounded(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(remoteRect), &ok) &&
            ok) {
            ReadProcessMemory(process.Get(), remoteRect, &rect, sizeof rect, nullptr);
            fits = rect.left >= client.left && rect.right <= client.right;
        }
        std::printf("tree-item\t%d\t%s\t%s\n", GetDlgCtrlID(tree), fits ? "fits" : "cut",
                    Utf8(OneLine(text)).c_str());
        DWORD_PTR next = 0;
        SendBounded(tree, TVM_GETNEXTITEM, TVGN_NEXT, static_cast<LPARAM>(item), &next);
        item = next;
    }
}

BOOL CALLBACK FindTree(HWND child, LPARAM param) {
    if (!IsWindowVisible(child) || ClassName(child) != WC_TREEVIEWW) return TRUE;
    *reinterpret_cast<HWND*>(param) = child;
    return FALSE;
}

// The item's state picture (its check box) sits left of its text, as wide as the item is high.
int PrintTreeItemPoint(HWND window, int index) {
    HWND tree = nullptr;
    EnumChildWindows(window, FindTree, reinterpret_cast<LPARAM>(&tree));
    if (!tree) return 1;
    DWORD pid = 0;
    GetWindowThreadProcessId(tree, &pid);
    CHandle process(
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid));
    if (!process) return 1;
    CRemoteBuffer remote(process.Get(), sizeof(RECT));
    if (!remote.Get()) return 1;
    DWORD_PTR item = 0;
    SendBounded(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0, &item);
    for (int i = 0; item && i < index; ++i) {
        DWORD_PTR next = 0;
        SendBounded(tree, TVM_GETNEXTITEM, TVGN_NEXT, static_cast<LPARAM>(item), &next);
        item = next;
    }
    if (!item) return 1;
    RECT rect{};
    const HTREEITEM handle = reinterpret_cast<HTREEITEM>(item);
    memcpy(&rect, &handle, sizeof handle);
    WriteProcessMemory(process.Get(), remote.Get(), &rect, sizeof rect, nullptr);
    DWORD_PTR ok = 0;
    if (!SendBounded(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(remote.Get()), &ok) ||
        !ok)
        return 1;
    ReadProcessMemory(process.Get(), remote.Get(), &rect, sizeof rect, nullptr);
    POINT point{rect.left - (rect.bottom - rect.top) / 2 - 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(tree, &point);
    std::printf("%ld %ld\n", point.x, point.y);
    return 0;
}

BOOL CALLBACK DumpControl(HWND control, LPARAM) {
    if (!IsWindowVisible(control)) return TRUE;
    const std::wstring className = ClassName(control);
    if (className == L"#32770") return TRUE;  // a page: its controls come one by one
    std::string state = "-";
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    if (className == L"Button") {
        const LONG kind = style & BS_TYPEMASK;
        if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
            kind == BS_AUTORADIOBUTTON)
            state = IsChecked(control) ? "checked" : "unchecked";
        else
            state = IsWindowEnabled(control) ? "enabled" : "disabled";
    } else if (className == WC_TREEVIEWW) {
        state = style & WS_HSCROLL ? "hscroll" : "no-hscroll";
    }
    std::printf("%s\t%d\t%s\t%s\n", Utf8(className).c_str(), GetDlgCtrlID(control), state.c_str(),
                Utf8(OneLine(WindowText(control))).c_str());
    if (className == WC_TREEVIEWW) DumpTreeItems(control);
    return TRUE;
}

int DumpWindow(HWND window) {
    wchar_t title[512] = {};
    InternalGetWindowText(window, title, 512);
    std::printf("window\t0\t-\t%s\n", Utf8(OneLine(title)).c_str());
    EnumChildWindows(window, DumpControl, 0);
    return 0;
}

// ---- layout: text that does not fit its control, and controls on top of one another

// The dialogs' font (their templates' "ＭＳ Ｐゴシック", 9 points) at the system's DPI, as the
// dialog manager makes it.
struct CLayoutCheck {
    HWND window = nullptr;
    int dpi = 96;
    HFONT font = nullptr;
    HDC dc = nullptr;
    int problems = 0;
};

SIZE TextExtent(CLayoutCheck& check, const std::wstring& text, int wrapWidth) {
    RECT rect{0, 0, wrapWidth > 0 ? wrapWidth : 100000, 0};
    UINT format = DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS;
    format |= wrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE;
    DrawTextW(check.dc, text.c_str(), static_cast<int>(text.size()), &rect, format);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

void ReportClipped(CLayoutCheck& check, HWND control, const std::wstring& text, SIZE need,
                   SIZE have) {
    ++check.problems;
    std::printf("clipped\t%d\t%s\t%s\tneeds %ldx%ld, has %ldx%ld\n", GetDlgCtrlID(control),
                Utf8(ClassName(control)).c_str(), Utf8(OneLine(text)).c_str(), need.cx, need.cy,
                have.cx, have.cy);
}

void CheckControlText(CLayoutCheck& check, HWND control) {
    const std::wstring className = ClassName(control);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    RECT client{};
    GetClientRect(control, &client);
    const SIZE have{client.right, client.bottom};
    auto scaled = [&](int at96) { return MulDiv(at96, check.dpi, 96); };
    if (className == L"Static") {
        const LONG type = style & SS_TYPEMASK;
        if (type != SS_LEFT && type != SS_RIGHT && type != SS_CENTER && type != SS_LEFTNOWORDWRAP &&
            type != SS_SIMPLE)
            return;
        const std::wstring text = WindowText(control);
        if (text.empty()) return;
        const bool wraps = type != SS_LEFTNOWORDWRAP && type != SS_SIMPLE;
        const SIZE need = TextExtent(check, text, wraps ? have.cx : 0);
        if (need.cx > have.cx || need.cy > have.cy) ReportClipped(check, control, text, need, have);
        return;
    }
    if (className == L"Button") {
        const LONG kind = style & BS_TYPEMASK;
        if (kind == BS_OWNERDRAW) return;
        const std::wstring text = WindowText(control);
        if (text.empty()) return;
        SIZE need = TextExtent(check, text, 0);
        if (kind == BS_GROUPBOX) {
            need.cx += scaled(16);  // the frame's indent on both sides of the title
            need.cy = 0;            // a group's title sits on its frame
        } else if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
                   kind == BS_AUTORADIOBUTTON || kind == BS_3STATE || kind == BS_AUTO3STATE) {
            need.cx += scaled(13) + scaled(4);  // the box and its gap
        } else {
            need.cx += scaled(6);  // the push button's edges
            need.cy += scaled(2);
        }
        if (need.cx > have.cx || need.cy > have.cy) ReportClipped(check, control, text, need, have);
        return;
    }
    if (className == L"ComboBox") {
        // A closed list shows its choice beside the arrow; every item must fit there.
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        int room = have.cx - scaled(17) - scaled(6);
        if (GetComboBoxInfo(control, &info)) room = info.rcItem.right - info.rcItem.left;
        for (const std::wstring& item : ComboItems(control)) {
            const SIZE need = TextExtent(check, item, 0);
            if (need.cx > room) ReportClipped(check, control, item, need, SIZE{room, have.cy});
        }
    }
}

BOOL CALLBACK CheckLayoutControl(HWND control, LPARAM param) {
    auto& check = *reinterpret_cast<CLayoutCheck*>(param);
    if (GetParent(control) == check.window && IsWindowVisible(control))
        CheckControlText(check, control);
    return TRUE;
}

// A control that frames others (a group box, a frame static) holds them; any two others that
// share pixels lie on top of one another.
bool IsFrame(HWND control) {
    const std::wstring className = ClassName(control);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    if (className == L"Button") return (style & BS_TYPEMASK) == BS_GROUPBOX;
    if (className == L"Static") {
        const LONG type = style & SS_TYPEMASK;
        return type == SS_BLACKFRAME || type == SS_GRAYFRAME || type == SS_WHITEFRAME ||
               type == SS_ETCHEDFRAME || type == SS_BLACKRECT || type == SS_GRAYRECT ||
               type == SS_WHITERECT || type == SS_ETCHEDHORZ || type == SS_ETCHEDVERT;
    }
    return false;
}

int CheckLayout(HWND window) {
    CLayoutCheck check;
    check.window = window;
    // Measured on a DC of this program's own, at the screen's DPI (Wine has one for all).
    check.dc = CreateCompatibleDC(nullptr);
    if (!check.dc) return 1;
    check.dpi = GetDeviceCaps(check.dc, LOGPIXELSY);
    check.font = CreateFontW(-MulDiv(9, check.dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH, L"ＭＳ Ｐゴシック");
    HGDIOBJ old = SelectObject(check.dc, check.font);
    EnumChildWindows(window, CheckLayoutControl, reinterpret_cast<LPARAM>(&check));
    SelectObject(check.dc, old);
    DeleteObject(check.font);
    DeleteDC(check.dc);

    std::vector<std::pair<HWND, RECT>> placed;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child) || IsFrame(child)) continue;
        RECT rect{};
        GetWindowRect(child, &rect);
        if (rect.right <= rect.left || rect.bottom <= rect.top) continue;
        placed.emplace_back(child, rect);
    }
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j) {
            RECT shared{};
            if (!IntersectRect(&shared, &placed[i].second, &placed[j].second)) continue;
            ++check.problems;
            std::printf("overlap\t%d\t%d\t%s / %s\n", GetDlgCtrlID(placed[i].first),
                        GetDlgCtrlID(placed[j].first),
                        Utf8(OneLine(WindowText(placed[i].first))).c_str(),
                        Utf8(OneLine(WindowText(placed[j].first))).c_str());
        }
    // And every control inside the window.
    RECT client{};
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    for (const auto& entry : placed) {
        RECT inside{};
        IntersectRect(&inside, &entry.second, &client);
        if (EqualRect(&inside, &entry.second)) continue;
        ++check.problems;
        std::printf("outside\t%d\t%s\n", GetDlgCtrlID(entry.first),
                    Utf8(OneLine(WindowText(entry.first))).c_str());
    }
    std::printf("dpi\t%d\tproblems\t%d\n", check.dpi, check.problems);
    return check.problems == 0 ? 0 : 3;
}

// ---- processes

bool ProcessRuns(const wchar_t* name) {
    CFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return true;  // cannot tell
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
         more = Process32NextW(snapshot.Get(), &entry)) {
        if (_wcsicmp(entry.szExeFile, name) == 0) return true;
    }
    return false;
}

// ---- shortcuts

int PrintShortcut(const wchar_t* file) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    int result = 1;
    {
        CComPtr<IShellLinkW> link;
        CComPtr<IPersistFile> persist;
        wchar_t target[MAX_PATH * 2] = {};
        wchar_t arguments[1024] = {};
        if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IShellLinkW, link.ReceiveVoid())) &&
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, persist.ReceiveVoid())) &&
            SUCCEEDED(persist->Load(file, STGM_READ)) &&
            SUCCEEDED(link->GetPath(target, ARRAYSIZE(target), nullptr, SLGP_RAWPATH)) &&
            SUCCEEDED(link->GetArguments(arguments, ARRAYSIZE(arguments)))) {
            std::printf("target=%s\narguments=%s\n", Utf8(target).c_str(), Utf8(arguments).c_str());
            result = 0;
        }
    }
    CoUninitialize();
    return result;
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

// Removes one value, or the key with everything below it, in this 32-bit program's view of
// the registry (the installer's and Tovrel's); 0 also when it was not there.
int DeleteRegistry(const std::wstring& rootName, const wchar_t* path, const wchar_t* name) {
    HKEY root = rootName == L"HKLM"   ? HKEY_LOCAL_MACHINE
                : rootName == L"HKCU" ? HKEY_CURRENT_USER
                                      : nullptr;
    if (!root) return 2;
    LONG result = ERROR_SUCCESS;
    if (name) {
        result = RegDeleteKeyValueW(root, path, name);
    } else {
        result = RegDeleteTreeW(root, path);
        if (result == ERROR_SUCCESS) result = RegDeleteKeyW(root, path);
    }
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND ? 0 : 1;
}

DWORD Number(const wchar_t* text) { return static_cast<DWORD>(wcstoul(text, nullptr, 10)); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const std::wstring mode = argv[1];
    auto arg = [&](int i) -> const wchar_t* { return i < argc ? argv[i] : nullptr; };

    if (mode == L"version" && arg(2)) return PrintVersion(arg(2));
    if (mode == L"reg" && arg(3)) return PrintRegistry(arg(2), arg(3), arg(4));
    if (mode == L"reg-delete" && arg(3)) return DeleteRegistry(arg(2), arg(3), arg(4));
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
    if (mode == L"window-choose" && arg(4)) {
        HWND window = WaitTop(nullptr, arg(2), 30000);
        HWND combo = window ? GetDlgItem(window, static_cast<int>(Number(arg(3)))) : nullptr;
        return ChooseComboItem(combo, static_cast<int>(Number(arg(4)))) ? 0 : 1;
    }
    if (mode == L"window-set-text" && arg(4)) {
        HWND window = WaitTop(nullptr, arg(2), 30000);
        HWND control = window ? GetDlgItem(window, static_cast<int>(Number(arg(3)))) : nullptr;
        return control && SetWindowTextTo(control, arg(4)) ? 0 : 1;
    }
    if (mode == L"window-tick" && arg(3)) {
        HWND window = WaitTop(nullptr, arg(2), 30000);
        HWND button = window ? WaitButtonWithText(window, arg(3), 10000) : nullptr;
        return button && Click(button) ? 0 : 1;
    }
    if (mode == L"window-gone" && arg(3))
        return WaitUntil([&] { return TopWindow(nullptr, arg(2)) == nullptr; }, Number(arg(3))) ? 0
                                                                                                : 1;
    if (mode == L"move" && arg(4)) {
        HWND window = WaitTop(nullptr, arg(2), 10000);
        if (!window) return 1;
        return SetWindowPos(window, nullptr, static_cast<int>(Number(arg(3))),
                            static_cast<int>(Number(arg(4))), 0, 0,
                            SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)
                   ? 0
                   : 1;
    }
    // Holds a file open for writing, sharing nothing, for the given time: as a running
    // program's file is held.
    if (mode == L"hold-file" && arg(3)) {
        CHandle file(CreateFileW(arg(2), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!file.IsValid()) return 1;
        std::printf("held\n");
        std::fflush(stdout);
        Sleep(Number(arg(3)));
        return 0;
    }
    if (mode == L"process-gone" && arg(3))
        return WaitUntil([&] { return !ProcessRuns(arg(2)); }, Number(arg(3)), 200) ? 0 : 1;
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
    if (mode == L"mail-account" && arg(8)) {
        const DWORD n = Number(arg(2));
        HWND mail = WaitTop(L"#32770", kMailTitle, 10000);
        if (!mail || n < 1 || n > 3) return mail ? 2 : 1;
        const maildialog::Account& account = maildialog::kAccounts[n - 1];
        HWND check = GetDlgItem(mail, account.check);
        if (!check || (!IsChecked(check) && !Click(check))) return 1;
        for (int i = 0; i < 6; ++i) {
            HWND edit = GetDlgItem(mail, account.edits[i]);
            if (!edit || !SetWindowTextTo(edit, arg(3 + i))) return 1;
        }
        return 0;
    }
    if (mode == L"mail-test") {
        HWND mail = WaitTop(L"#32770", kMailTitle, 10000);
        HWND button = mail ? GetDlgItem(mail, IDC_MAIL_TEST) : nullptr;
        return button && PostClick(button) ? 0 : 1;
    }
    if (mode == L"layout-check" && arg(2)) {
        HWND window = WaitTop(nullptr, arg(2), 30000);
        if (!window) return 1;
        SendBounded(window, WM_NULL, 0, 0);
        return CheckLayout(window);
    }
    if (mode == L"window-dump" && arg(2)) {
        HWND window = WaitTop(nullptr, arg(2), 30000);
        if (!window) return 1;
        Sleep(300);  // a page that just came up fills its controls
        return DumpWindow(window);
    }
    if (mode == L"shortcut" && arg(2)) return PrintShortcut(arg(2));
    if (mode == L"tree-item-point" && arg(3)) {
        HWND window = WaitTop(nullptr, arg(2), 30000);
        return window ? PrintTreeItemPoint(window, static_cast<int>(Number(arg(3)))) : 1;
    }
    if (mode == L"click-at" && arg(3)) {
        if (!SetCursorPos(static_cast<int>(Number(arg(2))), static_cast<int>(Number(arg(3)))))
            return 1;
        INPUT presses[2] = {};
        presses[0].type = presses[1].type = INPUT_MOUSE;
        presses[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        presses[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        return SendInput(2, presses, sizeof(INPUT)) == 2 ? 0 : 1;
    }
    if (mode == L"mail-check-rect" && arg(2)) {
        const DWORD n = Number(arg(2));
        HWND mail = WaitTop(L"#32770", kMailTitle, 10000);
        if (!mail || n < 1 || n > 3) return mail ? 2 : 1;
        HWND check = GetDlgItem(mail, maildialog::kAccounts[n - 1].check);
        RECT frame{}, box{};
        if (!check || !GetWindowRect(mail, &frame) || !GetWindowRect(check, &box)) return 1;
        std::printf("%ld %ld %ld %ld\n", box.left - frame.left, box.top - frame.top,
                    box.right - box.left, box.bottom - box.top);
        return 0;
    }
    if (mode == L"box-text") {
        HWND box = TopWindow(L"#32770", kMessageTitle);
        if (!box) return 1;
        std::printf("%s\n", Utf8(OneLine(MessageBoxText(box))).c_str());
        return 0;
    }

    HWND main = WaitMain(10000);
    if (!main) return 1;
    const int id = MainControlId(arg(2));
    HWND control = id ? GetDlgItem(main, id) : nullptr;
    if ((mode == L"click" || mode == L"post-click" || mode == L"checked" || mode == L"set-text" ||
         mode == L"choose" || mode == L"select") &&
        !control)
        return 2;
    if (mode == L"select")
        return arg(3) && SendBounded(control, LB_SETCURSEL, static_cast<WPARAM>(Number(arg(3))), 0)
                   ? 0
                   : 1;
    if (mode == L"set-text") return arg(3) && SetWindowTextTo(control, arg(3)) ? 0 : 1;
    if (mode == L"choose")
        return arg(3) && ChooseComboItem(control, static_cast<int>(Number(arg(3)))) ? 0 : 1;
    if (mode == L"click") return Click(control) ? 0 : 1;
    if (mode == L"post-click") return PostClick(control) ? 0 : 1;
    if (mode == L"checked") {
        std::printf("%d\n", IsChecked(control) ? 1 : 0);
        return 0;
    }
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
