#include "framework/Dialog_win.h"

#include "framework/BitmapButton_win.h"
#include "platform/Cp932Text_win.h"
#include "framework/FrameWnd_win.h"

namespace {
struct OwnedPopupSearch {
    HWND frame;
    HWND found;
};

BOOL CALLBACK FindOwnedPopup(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<OwnedPopupSearch*>(param);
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
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, &text[0], length + 1);
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

// Messages whose result is the dialog procedure's return value, not DWLP_MSGRESULT.
bool ReturnsDirectly(UINT message) {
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
    DoDataExchange();
    return TRUE;
}

bool CDialog::OnCommand(int id, int code, HWND) {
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
    if (message == WM_CTLCOLORSTATIC) SetBkMode(dc, TRANSPARENT);
    return brush;
}

bool CDialog::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

void CDialog::BindBitmapButton(int id, CBitmapButton& button) {
    button.Attach(GetDlgItem(id));
    for (auto& entry : m_pictureButtons)
        if (entry.first == id) {
            entry.second = &button;
            return;
        }
    m_pictureButtons.emplace_back(id, &button);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        CDialog* dialog = nullptr;
        if (message == WM_INITDIALOG) {
            dialog = reinterpret_cast<CDialog*>(lParam);
            if (!dialog) return FALSE;
            dialog->m_hWnd = window;
            SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
        } else {
            dialog = reinterpret_cast<CDialog*>(GetWindowLongPtrW(window, DWLP_USER));
        }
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
    case WM_INITDIALOG:
        if (OnCreate() == -1) {
            EndDialog(-1);
            return TRUE;
        }
        return OnInitDialog();
    case WM_COMMAND:
        return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)) ? TRUE
                                                                                         : FALSE;
    case WM_DESTROY:
        OnDestroy();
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
    return ComboItemText(combo, static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)));
}

int AddComboItem(HWND combo, const std::string& text) {
    const std::wstring wide = WideFromCp932(text);
    return static_cast<int>(
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str())));
}

int InsertComboItem(HWND combo, int index, const std::string& text) {
    const std::wstring wide = WideFromCp932(text);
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
