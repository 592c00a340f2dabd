#pragma once
// GDI objects the dialogs keep for their lifetime.
#include "platform/Handles_win.h"

#include <windows.h>

// A solid brush; the dialog's colour handler hands it out, so it lives as long as the dialog.
class CBrush {
public:
    CBrush() = default;
    bool CreateSolidBrush(COLORREF colour) {
        m_brush.Attach(::CreateSolidBrush(colour));
        return m_brush.IsValid();
    }
    HBRUSH Get() const { return static_cast<HBRUSH>(m_brush.Get()); }

private:
    CGdiObject m_brush;
};

// A memory device context of the screen's kind, deleted when it goes.
class CMemoryDC {
public:
    explicit CMemoryDC(HDC like) : m_dc(::CreateCompatibleDC(like)) {}
    ~CMemoryDC() {
        if (m_dc) ::DeleteDC(m_dc);
    }
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;
    HDC Get() const { return m_dc; }
    explicit operator bool() const { return m_dc != nullptr; }

private:
    HDC m_dc;
};

// An object selected into a device context for a scope; the one it replaced goes back.
class CSelectObject {
public:
    CSelectObject(HDC dc, HGDIOBJ object)
        : m_dc(dc), m_previous(object ? ::SelectObject(dc, object) : nullptr) {}
    ~CSelectObject() {
        if (m_previous) ::SelectObject(m_dc, m_previous);
    }
    CSelectObject(const CSelectObject&) = delete;
    CSelectObject& operator=(const CSelectObject&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};
