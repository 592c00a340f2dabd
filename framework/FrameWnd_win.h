#pragma once
// A plain frame window that is never shown: the application's main window, owner of the
// main dialog, so that the dialog gets no taskbar button of its own.
#include <windows.h>

class CFrameWnd {
public:
    CFrameWnd() = default;
    ~CFrameWnd();
    CFrameWnd(const CFrameWnd&) = delete;
    CFrameWnd& operator=(const CFrameWnd&) = delete;

    // Overlapped window, empty title, default position and size, no parent, menu or extended
    // style.
    bool Create();
    void DestroyWindow();
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The frame of the calling thread, or null; dialogs without a parent are owned by it.
    static HWND FindThreadFrame();

private:
    HWND m_hWnd = nullptr;
};
