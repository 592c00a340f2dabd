#pragma once
// A child window that hosts the system's WebBrowser control by OLE in-place activation.
//
// Ownership: once Create has made the window, the window owns the object. When the window
// is destroyed (directly or with its parent) the view closes and releases the control and
// deletes itself, so an owner keeps only a non-owning pointer and never deletes it. If
// Create returns false no window exists and the caller still owns the object.
//
// Without a browser engine (mshtml disabled or missing) Create still makes the plain,
// empty child window and returns true; Navigate2 then returns false. Nothing is reported.
#include <windows.h>

#include <string>

struct IOleObject;
struct IWebBrowser2;

class CHtmlSite;

class CHtmlView {
public:
    CHtmlView();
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

    // Window class, style and position about to be used by Create; false cancels creation.
    virtual BOOL PreCreateWindow(CREATESTRUCTW& cs);
    // Called by the owner once the view exists; the base class has nothing to do.
    virtual void OnInitialUpdate() {}

    // Starts loading `url` (no flags, no target frame, no headers, no post data).
    // False when there is no control or it refuses.
    bool Navigate2(const std::wstring& url);

    HWND GetSafeHwnd() const { return m_hWnd; }
    // Whether the control was created and activated in the window.
    bool HasControl() const { return m_pBrowser != nullptr; }
    // The control, not add-ref'ed; null without one.
    IWebBrowser2* GetBrowser() const { return m_pBrowser; }

protected:
    // Only the window deletes the view (see above), or the caller after a failed Create.
    virtual ~CHtmlView();

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    bool CreateControl();
    void DestroyControl();
    void ResizeControl();

    friend class CHtmlSite;
    friend struct CHtmlViewDeleter;

    HWND m_hWnd = nullptr;
    bool m_ownedByWindow = false;
    CHtmlSite* m_pSite = nullptr;  // one reference, held until the control is released
    IOleObject* m_pOleObject = nullptr;
    IWebBrowser2* m_pBrowser = nullptr;
};

// For the one case where the caller owns the object: Create returned false.
struct CHtmlViewDeleter {
    void operator()(CHtmlView* view) const { delete view; }
};
