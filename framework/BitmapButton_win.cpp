/*
 * Paints an owner-drawn button from bitmaps in the program's resources. LoadBitmaps has to run
 * first, since SizeToContent takes the window's size from the normal picture and DrawItem chooses
 * among the loaded ones by item state. DrawItem stretches its choice over the whole item
 * rectangle, so the picture follows whatever size the window has.
 */
#include "framework/BitmapButton_win.h"

#include "framework/DpiScale.h"

namespace {
// Width and height 0 without LR_DEFAULTSIZE keep the resource's own pixel size; the result is null
// when loading fails.
HGDIOBJ LoadProgramBitmap(UINT id) {
    return LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0,
                      LR_DEFAULTCOLOR);
}

class CMemoryDc {
public:
    explicit CMemoryDc(HDC like) : m_dc(CreateCompatibleDC(like)) {}
    ~CMemoryDc() {
        if (m_dc) DeleteDC(m_dc);
    }
    CMemoryDc(const CMemoryDc&) = delete;
    CMemoryDc& operator=(const CMemoryDc&) = delete;
    HDC Get() const { return m_dc; }

private:
    HDC m_dc;
};

// Puts the old object back before the memory DC goes, so the bitmap is never deleted while
// selected.
class CSelection {
public:
    CSelection(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(SelectObject(dc, object)) {}
    ~CSelection() { SelectObject(m_dc, m_old); }
    CSelection(const CSelection&) = delete;
    CSelection& operator=(const CSelection&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

SIZE BitmapSize(HGDIOBJ bitmap) {
    BITMAP info{};
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}
}  // namespace

bool CBitmapButton::LoadBitmaps(UINT normalId, UINT pressedId, UINT disabledId) {
    m_normal.Attach(LoadProgramBitmap(normalId));
    m_pressed.Attach(LoadProgramBitmap(pressedId));
    if (disabledId != 0) m_disabled.Attach(LoadProgramBitmap(disabledId));
    // Only the normal picture is required; DrawItem does without the other two.
    return m_normal.IsValid();
}

void CBitmapButton::SizeToContent() {
    const SIZE size = BitmapSize(m_normal.Get());
    // A picture that did not load measures 0 by 0 and must not shrink the window to nothing.
    if (m_hWnd && size.cx > 0)
        SetWindowPos(m_hWnd, nullptr, 0, 0, dpi::PictureSize(size.cx, m_dpi),
                     dpi::PictureSize(size.cy, m_dpi), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBitmapButton::DrawItem(const DRAWITEMSTRUCT& item) const {
    HGDIOBJ picture = m_normal.Get();
    if ((item.itemState & ODS_SELECTED) && m_pressed.IsValid()) picture = m_pressed.Get();
    // Tested last, so disabled wins over pressed when both bits are set.
    if ((item.itemState & ODS_DISABLED) && m_disabled.IsValid()) picture = m_disabled.Get();
    const RECT& rc = item.rcItem;
    if (!picture) {
        FillRect(item.hDC, &rc, GetSysColorBrush(COLOR_BTNFACE));
        return;
    }
    CMemoryDc memory(item.hDC);
    if (!memory.Get()) return;
    // Declared after the memory DC, so it is destroyed first and can still restore the old object.
    CSelection selected(memory.Get(), picture);
    const SIZE size = BitmapSize(picture);
    StretchBlt(item.hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, memory.Get(), 0,
               0, size.cx, size.cy, SRCCOPY);
    if (item.itemState & ODS_FOCUS) {
        RECT focus = rc;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(item.hDC, &focus);
    }
}
