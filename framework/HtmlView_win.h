#pragma once
// A child window that hosts the system's WebBrowser control by OLE in-place activation.
//
// Ownership: the caller owns the object, the object its window. When the window is destroyed
// (directly or with its parent) the view closes and releases the control; deleting a view whose
// window still exists destroys the window first.
//
// Without a browser engine (mshtml disabled or missing) Create still makes the plain,
// empty child window and returns true; Navigate2 then returns false. Nothing is reported.
#include "platform/Handles_win.h"

#include <windows.h>

#include <string>

struct IOleObject;
struct IWebBrowser2;

class CHtmlSite;

class CHtmlView {
public:
    CHtmlView();
    virtual ~CHtmlView();
    CHtmlView(const CHtmlView&) = delete;
    CHtmlView& operator=(const CHtmlView&) = delete;

    // Initialises OLE on the calling thread, which must be the user-interface thread, before
    // any view is created there. Calling it again does nothing. OLE is uninitialised when the
    // process exits normally (by a static owner, and only on the thread that initialised it).
    static void EnableControlContainer();

    // Makes a visible child of `parent` with identifier `id` covering `rect` (parent client
    // coordinates) and embeds the control in it. True when the window exists, with or without
    // a control in it.
    bool Create(HWND parent, const RECT& rect, UINT id);

    // Called by the owner once the view exists; the base class has nothing to do.
    virtual void OnInitialUpdate() {}

    // Starts loading `url` (no flags, no target frame, no headers, no post data).
    // False when there is no control or it refuses.
    bool Navigate2(const std::wstring& url);

    HWND GetSafeHwnd() const { return m_hWnd; }
    // Whether the control was created and activated in the window.
    bool HasControl() const { return static_cast<bool>(m_pBrowser); }
    // The control, not add-ref'ed; null without one.
    IWebBrowser2* GetBrowser() const { return m_pBrowser.Get(); }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    bool CreateControl();
    void DestroyControl();
    void ResizeControl();

    friend class CHtmlSite;

    HWND m_hWnd = nullptr;
    CComPtr<CHtmlSite> m_pSite;  // held until the control is released
    CComPtr<IOleObject> m_pOleObject;
    CComPtr<IWebBrowser2> m_pBrowser;
};
