#pragma once
// A push button drawn with pictures: one while up, one while pressed, and one while disabled
// if it has one; sized to the picture.
// The control must carry BS_OWNERDRAW; its dialog passes WM_DRAWITEM on to DrawItem.
#include "platform/Handles_win.h"

#include <windows.h>

class CBitmapButton {
public:
    CBitmapButton() = default;
    CBitmapButton(const CBitmapButton&) = delete;
    CBitmapButton& operator=(const CBitmapButton&) = delete;

    void Attach(HWND button) { m_hWnd = button; }
    HWND GetSafeHwnd() const { return m_hWnd; }

    // Bitmap resources of the program; false when the normal picture is missing. Without a
    // disabled picture a disabled button shows the normal one.
    bool LoadBitmaps(UINT normalId, UINT pressedId, UINT disabledId = 0);
    // The pictures are drawn for 100 %: at another DPI the button is as much larger, and
    // they are stretched to it.
    void SetDpi(int dpi) { m_dpi = dpi; }
    void SizeToContent();
    void DrawItem(const DRAWITEMSTRUCT& item) const;

private:
    HWND m_hWnd = nullptr;
    int m_dpi = 96;
    CGdiObject m_normal;
    CGdiObject m_pressed;
    CGdiObject m_disabled;
};
