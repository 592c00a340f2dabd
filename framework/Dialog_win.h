#pragma once
// A modal dialog from a dialog template of the program. One static dialog procedure serves
// every dialog: the object arrives at WM_INITDIALOG and each message goes to a virtual member.
// Text crosses the window boundary as UTF-16, converted from and to code page 932 here.
// Every dialog lays itself out for the DPI of its window and follows WM_DPICHANGED: its
// controls, its font, its pictures (picture statics and picture buttons); what a dialog draws
// on its own (icons, views) follows in OnDpiChanged.
#include "framework/DpiScale.h"
#include "platform/Handles_win.h"

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class CBitmapButton;

class CDialog {
public:
    // No parent: the dialog is owned by the thread's hidden frame window, or by the popup
    // that frame last had active (so an open main dialog is disabled while this one runs).
    explicit CDialog(UINT templateId, HWND parent = nullptr);
    virtual ~CDialog();
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Runs the dialog until EndDialog; the result given there, or -1 when it did not open.
    INT_PTR DoModal();
    // Modeless: makes the window (hidden unless its template says visible) and returns; the
    // thread's loop, whichever it is, brings it its messages. EndDialog destroys it. `owner`
    // null: a window of its own, with its own taskbar button. False when it was not made.
    bool CreateModeless(HWND owner = nullptr);
    bool IsModeless() const { return m_modeless; }

    HWND GetSafeHwnd() const { return m_hWnd; }
    HWND GetDlgItem(int id) const { return m_hWnd ? ::GetDlgItem(m_hWnd, id) : nullptr; }
    void EndDialog(INT_PTR result);

    // Control text in code page 932.
    std::string GetItemText(int id) const;
    void SetItemText(int id, const std::string& text);
    bool IsItemChecked(int id) const;
    void CheckItem(int id, bool checked);
    void EnableItem(int id, bool enabled);

    // The DPI the window is laid out for now.
    int Dpi() const { return m_dpi; }

protected:
    // Called first at WM_INITDIALOG, before OnInitDialog; -1 ends the dialog at once.
    virtual int OnCreate() { return 0; }
    // Runs the data exchange; TRUE lets the system set the focus.
    virtual BOOL OnInitDialog();
    // Binds controls to their objects.
    virtual void DoDataExchange() {}
    // True when handled. The base sends IDOK to OnOK and IDCANCEL to OnCancel.
    virtual bool OnCommand(int id, int code, HWND control);
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    virtual void OnDestroy() {}
    // Colour requests (WM_CTLCOLOR*): a brush, or null for the system's answer.
    virtual HBRUSH OnCtlColor(HDC dc, HWND control, UINT message);
    // Any other message: true when handled, with its result.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // For OnCtlColor: the dialog's background and its static controls (labels, group boxes,
    // check boxes, disabled edits) on `brush` with transparent text; null, the system's
    // colours, for every other control or while there is no brush yet.
    HBRUSH BackgroundBrushFor(HDC dc, HWND control, UINT message, HBRUSH brush);

    // Data exchange: the button draws itself from now on.
    void BindBitmapButton(int id, CBitmapButton& button);

    // After the controls, the font and the pictures have followed a new DPI: what the dialog
    // draws itself (icons, a view inside a control) follows here.
    virtual void OnDpiChanged(int /*dpi*/) {}

    // WM_DPICHANGED's work, also for tests: the layout as made, taken to `dpi`, and the window
    // put at `window` (screen coordinates; null keeps its place and scales its size).
    void LayOutForDpi(int dpi, const RECT* window);

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    // The layout as the dialog made it at start-up, at m_layoutDpi.
    void RecordLayout();
    void ScalePictures();
    void PutBackPictures();

    struct CLaidOut {
        HWND control;
        dpi::Rect rect;  // in the dialog's client area
    };
    struct CPicture {
        HWND control;
        HGDIOBJ original;   // the control's own, drawn for 100 %
        CGdiObject scaled;  // the copy it shows at m_dpi, when that is not 100 %
    };

    UINT m_templateId;
    HWND m_parent;
    HWND m_hWnd = nullptr;
    bool m_modeless = false;
    std::vector<std::pair<int, CBitmapButton*>> m_pictureButtons;
    int m_dpi = dpi::kBaseDpi;
    int m_layoutDpi = dpi::kBaseDpi;
    std::vector<CLaidOut> m_layout;
    SIZE m_layoutClient{};
    HFONT m_layoutFont = nullptr;  // the dialog manager's, which it owns
    LOGFONTW m_layoutFontInfo{};
    CGdiObject m_font;  // the dialog's font at m_dpi, once that differs from the layout's
    std::vector<std::unique_ptr<CPicture>> m_pictures;
};

// Code page 932 helpers for the list controls a dialog fills.
namespace ListControl {
std::string ComboItemText(HWND combo, int index);
std::string ComboSelectedText(HWND combo);  // empty when nothing is selected
int AddComboItem(HWND combo, const std::string& text);
int InsertComboItem(HWND combo, int index, const std::string& text);
std::string ListItemText(HWND list, int index);
int AddListItem(HWND list, const std::string& text);
}  // namespace ListControl
