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
