#include "framework/Dialog_win.h"

#include "framework/BitmapButton_win.h"
#include "framework/Dpi_win.h"
#include "platform/Cp932Text_win.h"
#include "framework/FrameWnd_win.h"

#include <commctrl.h>

namespace {
// Takes the frame in and brings the match out through the single LPARAM of EnumThreadWindows.
struct OwnedPopupSearch {
    HWND frame;
    HWND found;
};

BOOL CALLBACK FindOwnedPopup(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<OwnedPopupSearch*>(param);
    // Only popups owned directly by the frame count, and a hidden or disabled one is passed over.
    if (GetWindow(window, GW_OWNER) == search->frame && IsWindowVisible(window) &&
        IsWindowEnabled(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND DefaultOwner() {
    HWND frame = CFrameWnd::FindThreadFrame();
    if (!frame) return nullptr;
    // GetLastActivePopup returns the frame itself when none of its popups was last active, hence
    // the comparison.
    HWND popup = GetLastActivePopup(frame);
    if (popup && popup != frame) return popup;
    // Nothing was ever activated (no window manager): take the frame's shown popup.
    OwnedPopupSearch search{frame, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindOwnedPopup, reinterpret_cast<LPARAM>(&search));
    return search.found ? search.found : frame;
}

std::wstring WindowTextWide(HWND window) {
    if (!window) return std::wstring();
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) return std::wstring();
    // One character more for the terminator: for "abc" length is 3, the buffer holds 4, copied is
    // 3 and the resize drops the terminator. The reported length may be larger than the real text,
    // so the copied count decides.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, &text[0], length + 1);
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

// The system's edit control takes Ctrl+A as a character it ignores: every edit field of a
// dialog selects its whole text for it, as people expect of any field. Subclassed the classic
// way, the field's own procedure kept in a property of the window: SetWindowSubclass would
// load the common controls library, whose start-up (a dozen window classes and their images)
// every start of the program would then pay before its first window.
constexpr wchar_t kEditProcedure[] = L"TovrelEditProcedure";

LRESULT CALLBACK SelectAllOnCtrlA(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto own = reinterpret_cast<WNDPROC>(GetPropW(edit, kEditProcedure));
    constexpr WPARAM kCtrlA = 'A' & 0x1F;
    if (message == WM_CHAR && wParam == kCtrlA) {
        SendMessageW(edit, EM_SETSEL, 0, -1);
        return 0;
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
        RemovePropW(edit, kEditProcedure);
    }
    return own ? CallWindowProcW(own, edit, message, wParam, lParam)
               : DefWindowProcW(edit, message, wParam, lParam);
}

BOOL CALLBACK AddSelectAll(HWND control, LPARAM) {
    wchar_t name[16] = {};
    if (GetClassNameW(control, name, ARRAYSIZE(name)) <= 0 || lstrcmpiW(name, L"Edit") != 0 ||
        GetPropW(control, kEditProcedure))
        return TRUE;
    // The property first: the new procedure may get a message as soon as it is set.
    const LONG_PTR own = GetWindowLongPtrW(control, GWLP_WNDPROC);
    if (own && SetPropW(control, kEditProcedure, reinterpret_cast<HANDLE>(own)))
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SelectAllOnCtrlA));
    return TRUE;
}

dpi::Rect ClientRectOf(HWND control, HWND dialog) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return dpi::Rect{rect.left, rect.top, rect.right, rect.bottom};
}

bool IsPictureStatic(HWND control) {
    wchar_t name[16] = {};
    if (GetClassNameW(control, name, ARRAYSIZE(name)) <= 0 || lstrcmpiW(name, L"Static") != 0)
        return false;
    return (GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP;
}

// A copy of `picture` as large as it shows at `toDpi`, smoothed.
HGDIOBJ ScaledPicture(HGDIOBJ picture, int toDpi) {
    BITMAP info{};
    if (!picture || !GetObjectW(picture, sizeof info, &info)) return nullptr;
    const int width = dpi::PictureSize(info.bmWidth, toDpi);
    const int height = dpi::PictureSize(info.bmHeight, toDpi);
    HDC screen = GetDC(nullptr);
    if (!screen) return nullptr;
    HBITMAP scaled = CreateCompatibleBitmap(screen, width, height);
    HDC from = CreateCompatibleDC(screen);
    HDC to = CreateCompatibleDC(screen);
    if (scaled && from && to) {
        HGDIOBJ oldFrom = SelectObject(from, picture);
        HGDIOBJ oldTo = SelectObject(to, scaled);
        SetStretchBltMode(to, HALFTONE);
        SetBrushOrgEx(to, 0, 0, nullptr);
        StretchBlt(to, 0, 0, width, height, from, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
    }
    if (from) DeleteDC(from);
    if (to) DeleteDC(to);
    ReleaseDC(nullptr, screen);
    return scaled;
}

// Messages whose result is the dialog procedure's return value, not DWLP_MSGRESULT.
bool ReturnsDirectly(UINT message) {
    // Dispatch answers WM_INITDIALOG and the WM_CTLCOLOR* messages before it asks here, so from
    // there the list matters for WM_COMPAREITEM, WM_VKEYTOITEM, WM_CHARTOITEM and
    // WM_QUERYDRAGICON.
    switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
        return true;
    default:
        return false;
    }
}
}  // namespace

CDialog::CDialog(UINT templateId, HWND parent) : m_templateId(templateId), m_parent(parent) {}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal() {
    HWND owner = m_parent ? m_parent : DefaultOwner();
    // The call runs its own message loop and returns after the window is gone, so the raw `this`
    // stays valid for as long as messages arrive.
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m_templateId), owner,
                           DialogProc, reinterpret_cast<LPARAM>(this));
}

bool CDialog::CreateModeless(HWND owner) {
    if (m_hWnd) return true;
    m_modeless = true;
    return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m_templateId), owner,
                              DialogProc, reinterpret_cast<LPARAM>(this)) != nullptr;
}

void CDialog::EndDialog(INT_PTR result) {
    if (!m_hWnd) return;
    if (m_modeless)
        ::DestroyWindow(m_hWnd);
    else
        ::EndDialog(m_hWnd, result);
}

std::string CDialog::GetItemText(int id) const {
    return Cp932FromWide(WindowTextWide(GetDlgItem(id)));
}

void CDialog::SetItemText(int id, const std::string& text) {
    if (HWND item = GetDlgItem(id)) SetWindowTextW(item, WideFromCp932(text).c_str());
}

bool CDialog::IsItemChecked(int id) const {
    HWND item = GetDlgItem(id);
    // The third state of a three-state box, BST_INDETERMINATE, counts as not checked.
    return item && SendMessageW(item, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CDialog::CheckItem(int id, bool checked) {
    if (HWND item = GetDlgItem(id))
        SendMessageW(item, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CDialog::EnableItem(int id, bool enabled) {
    if (HWND item = GetDlgItem(id)) EnableWindow(item, enabled ? TRUE : FALSE);
}

BOOL CDialog::OnInitDialog() {
    // The controls exist and m_hWnd is set by now. An override that neither calls this base nor
    // DoDataExchange leaves the picture buttons unbound.
    DoDataExchange();
    return TRUE;
}

bool CDialog::OnCommand(int id, int code, HWND) {
    // The dialog manager also sends IDCANCEL for Esc, and IDOK for Enter when there is no default
    // button, with this same code, so those keys reach OnCancel and OnOK.
    if (code != BN_CLICKED) return false;
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

HBRUSH CDialog::OnCtlColor(HDC, HWND, UINT) { return nullptr; }

HBRUSH CDialog::BackgroundBrushFor(HDC dc, HWND control, UINT message, HBRUSH brush) {
    if (message != WM_CTLCOLORDLG && message != WM_CTLCOLORSTATIC) return nullptr;
    if (!brush) return nullptr;
    // The system's answer sets the text colours; only the background is ours.
    DefWindowProcW(m_hWnd, message, reinterpret_cast<WPARAM>(dc),
                   reinterpret_cast<LPARAM>(control));
    // Without this the text would stand on boxes in the DC's background colour instead of on the
    // brush.
    if (message == WM_CTLCOLORSTATIC) SetBkMode(dc, TRANSPARENT);
    return brush;
}

bool CDialog::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

void CDialog::BindBitmapButton(int id, CBitmapButton& button) {
    button.Attach(GetDlgItem(id));
    button.SetDpi(m_dpi);
    for (auto& entry : m_pictureButtons)
        if (entry.first == id) {
            entry.second = &button;
            return;
        }
    m_pictureButtons.emplace_back(id, &button);
}

void CDialog::RecordLayout() {
    m_layoutDpi = m_dpi;
    m_layout.clear();
    for (HWND child = GetWindow(m_hWnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        m_layout.push_back(CLaidOut{child, ClientRectOf(child, m_hWnd)});
    RECT client{};
    GetClientRect(m_hWnd, &client);
    m_layoutClient = SIZE{client.right, client.bottom};
    m_layoutFont = reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
    if (!m_layoutFont || !GetObjectW(m_layoutFont, sizeof m_layoutFontInfo, &m_layoutFontInfo))
        m_layoutFont = nullptr;
}

// The picture statics show their pictures drawn for 100 %; at another DPI, scaled copies.
void CDialog::ScalePictures() {
    if (m_pictures.empty()) {
        for (HWND child = GetWindow(m_hWnd, GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT)) {
            if (!IsPictureStatic(child)) continue;
            auto picture = std::make_unique<CPicture>();
            picture->control = child;
            picture->original =
                reinterpret_cast<HGDIOBJ>(SendMessageW(child, STM_GETIMAGE, IMAGE_BITMAP, 0));
            if (picture->original) m_pictures.push_back(std::move(picture));
        }
    }
    for (auto& picture : m_pictures) {
        HGDIOBJ shown = picture->original;
        CGdiObject scaled;
        if (m_dpi != dpi::kBaseDpi) {
            scaled.Attach(ScaledPicture(picture->original, m_dpi));
            if (scaled) shown = scaled.Get();
        }
        // Shown as made and still so: the control already has it, at its size.
        if (!scaled && !picture->scaled) continue;
        // The control takes the picture's size.
        SendMessageW(picture->control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(shown));
        picture->scaled = std::move(scaled);
    }
}

// The controls own their original pictures, and free them as they go.
void CDialog::PutBackPictures() {
    for (auto& picture : m_pictures)
        if (picture->scaled)
            SendMessageW(picture->control, STM_SETIMAGE, IMAGE_BITMAP,
                         reinterpret_cast<LPARAM>(picture->original));
    m_pictures.clear();
}

void CDialog::LayOutForDpi(int newDpi, const RECT* window) {
    if (!m_hWnd || newDpi <= 0) return;
    m_dpi = newDpi;
    // The font first: the controls measure their text with it.
    HFONT font = m_layoutFont;
    if (m_layoutFont && newDpi != m_layoutDpi) {
        LOGFONTW info = m_layoutFontInfo;
        info.lfHeight = dpi::Scale(info.lfHeight, m_layoutDpi, newDpi);
        info.lfWidth = dpi::Scale(info.lfWidth, m_layoutDpi, newDpi);
        CGdiObject created(CreateFontIndirectW(&info));
        if (created) {
            font = static_cast<HFONT>(created.Get());
            // Sent before the old one goes, so no control holds a deleted font.
            for (const CLaidOut& laid : m_layout)
                SendMessageW(laid.control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            m_font = std::move(created);
        }
    } else if (m_layoutFont) {
        for (const CLaidOut& laid : m_layout)
            SendMessageW(laid.control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        m_font.Close();
    }
    // The window: where the system suggests, or as much larger as the client area is.
    if (window) {
        SetWindowPos(m_hWnd, nullptr, window->left, window->top, window->right - window->left,
                     window->bottom - window->top, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        RECT frame{}, client{};
        GetWindowRect(m_hWnd, &frame);
        GetClientRect(m_hWnd, &client);
        const int extraX = (frame.right - frame.left) - client.right;
        const int extraY = (frame.bottom - frame.top) - client.bottom;
        SetWindowPos(m_hWnd, nullptr, 0, 0,
                     dpi::Scale(m_layoutClient.cx, m_layoutDpi, newDpi) + extraX,
                     dpi::Scale(m_layoutClient.cy, m_layoutDpi, newDpi) + extraY,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Every control from the layout as made, never from the last one: no drift.
    const bool many = m_layout.size() > 1;
    HDWP moves = many ? BeginDeferWindowPos(static_cast<int>(m_layout.size())) : nullptr;
    for (const CLaidOut& laid : m_layout) {
        const dpi::Rect to = dpi::ScaleRect(laid.rect, m_layoutDpi, newDpi);
        if (moves)
            moves = DeferWindowPos(moves, laid.control, nullptr, to.left, to.top, to.Width(),
                                   to.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        else
            SetWindowPos(laid.control, nullptr, to.left, to.top, to.Width(), to.Height(),
                         SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (moves) EndDeferWindowPos(moves);
    ScalePictures();
    for (auto& entry : m_pictureButtons) {
        entry.second->SetDpi(newDpi);
        entry.second->SizeToContent();
    }
    OnDpiChanged(newDpi);
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        CDialog* dialog = nullptr;
        if (message == WM_INITDIALOG) {
            dialog = reinterpret_cast<CDialog*>(lParam);
            if (!dialog) return FALSE;
            // Set before Dispatch, because OnCreate and OnInitDialog already reach the controls
            // through m_hWnd.
            dialog->m_hWnd = window;
            SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
        } else {
            dialog = reinterpret_cast<CDialog*>(GetWindowLongPtrW(window, DWLP_USER));
        }
        // Messages that come before WM_INITDIALOG, such as WM_SETFONT, find DWLP_USER still zero
        // and get the default handling.
        if (!dialog) return FALSE;
        if (message == WM_NCDESTROY) {
            // Stop dispatching messages to this object.
            SetWindowLongPtrW(window, DWLP_USER, 0);
            dialog->m_hWnd = nullptr;
            return FALSE;
        }
        return dialog->Dispatch(message, wParam, lParam);
    } catch (...) {
        // Nothing may unwind into the system's code.
        return FALSE;
    }
}

INT_PTR CDialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        EnumChildWindows(m_hWnd, AddSelectAll, 0);
        // The dialog manager laid the template out for this DPI; from here on it is ours.
        dpi::TakeOverDialogScaling(m_hWnd);
        m_dpi = dpi::WindowDpi(m_hWnd);
        if (OnCreate() == -1) {
            EndDialog(-1);
            return TRUE;
        }
        const BOOL focus = OnInitDialog();
        if (m_hWnd) {
            ScalePictures();
            RecordLayout();
        }
        return focus;
    }
    case WM_DPICHANGED:
        LayOutForDpi(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, 0);
        return TRUE;
    case WM_COMMAND:
        return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)) ? TRUE
                                                                                         : FALSE;
    case WM_DESTROY:
        OnDestroy();
        PutBackPictures();
        return FALSE;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        for (const auto& entry : m_pictureButtons)
            if (item && static_cast<UINT>(entry.first) == item->CtlID) {
                entry.second->DrawItem(*item);
                SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, TRUE);
                return TRUE;
            }
        break;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<INT_PTR>(
            OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), message));
    default:
        break;
    }
    LRESULT result = 0;
    if (!OnMessage(message, wParam, lParam, result)) return FALSE;
    if (ReturnsDirectly(message)) return static_cast<INT_PTR>(result);
    if (m_hWnd) SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
    return TRUE;
}

namespace ListControl {
namespace {
// Serves combo and list boxes alike, since their length and text messages take the same
// parameters. A bad index makes the length message return -1 (CB_ERR or LB_ERR), which gives an
// empty string.
std::string ItemText(HWND control, int index, UINT lengthMessage, UINT textMessage) {
    if (!control || index < 0) return std::string();
    const LRESULT length = SendMessageW(control, lengthMessage, static_cast<WPARAM>(index), 0);
    if (length <= 0) return std::string();
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT copied = SendMessageW(control, textMessage, static_cast<WPARAM>(index),
                                        reinterpret_cast<LPARAM>(&text[0]));
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return Cp932FromWide(text);
}
}  // namespace

std::string ComboItemText(HWND combo, int index) {
    return ItemText(combo, index, CB_GETLBTEXTLEN, CB_GETLBTEXT);
}

std::string ComboSelectedText(HWND combo) {
    if (!combo) return std::string();
    // With no selection CB_GETCURSEL returns -1, which ItemText answers with an empty string.
    return ComboItemText(combo, static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)));
}

int AddComboItem(HWND combo, const std::string& text) {
    const std::wstring wide = WideFromCp932(text);
    // The result is the index where the text landed, which in a sorted combo box need not be the
    // end; it is negative on failure.
    return static_cast<int>(
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str())));
}

int InsertComboItem(HWND combo, int index, const std::string& text) {
    const std::wstring wide = WideFromCp932(text);
    // Index -1 appends. Unlike CB_ADDSTRING, this message does not sort, even in a combo box with
    // CBS_SORT.
    return static_cast<int>(SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(index),
                                         reinterpret_cast<LPARAM>(wide.c_str())));
}

std::string ListItemText(HWND list, int index) {
    return ItemText(list, index, LB_GETTEXTLEN, LB_GETTEXT);
}

int AddListItem(HWND list, const std::string& text) {
    const std::wstring wide = WideFromCp932(text);
    return static_cast<int>(
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str())));
}
}  // namespace ListControl
