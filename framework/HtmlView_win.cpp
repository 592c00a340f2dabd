/*
 * Hosts the WebBrowser control in a child window and implements the container interfaces it calls
 * back. Create makes the window, and CreateControl then creates the control, gives it a CHtmlSite,
 * activates it in place and fetches the interface Navigate2 uses. WM_SIZE and the control's own
 * size requests both end in ResizeControl. Teardown can start from the destructor, from WM_DESTROY
 * or WM_NCDESTROY, or from a failed creation step, so DestroyControl must bear being called more
 * than once. EnableControlContainer comes first, on the same thread, because in-place activation
 * needs OLE.
 */
#include "framework/HtmlView_win.h"

#include <exdisp.h>
#include <ocidl.h>
#include <ole2.h>
#include <oleidl.h>

#include <new>
#include <utility>

namespace {

const wchar_t kViewClassName[] = L"TovrelHtmlView";

bool RegisterViewClass(HINSTANCE instance, WNDPROC proc) {
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    // An existing class keeps the procedure it was registered with; `proc` matters only the first
    // time.
    if (::GetClassInfoExW(instance, kViewClassName, &existing)) return true;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // This brush paints the window when there is no control to cover it.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kViewClassName;
    return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Balances EnableControlContainer's OleInitialize when the process exits normally.
struct COleSession {
    // Stays false when OleInitialize fails, so the destructor gives back only a count that was
    // taken.
    bool initialized = false;
    DWORD threadId = 0;
    ~COleSession() {
        // OLE is per thread: uninitialising on another thread would unbalance that thread.
        if (initialized && ::GetCurrentThreadId() == threadId) ::OleUninitialize();
    }
};

}  // namespace

// The container side the control talks to. It is reference counted on its own, so that a
// control that keeps a pointer a little longer than it should never reaches a deleted view.
class CHtmlSite final : public IOleClientSite,
                        public IOleInPlaceSite,
                        public IOleInPlaceFrame,
                        public IDispatch {
public:
    explicit CHtmlSite(CHtmlView* view) : m_pView(view) {}
    CHtmlSite(const CHtmlSite&) = delete;
    CHtmlSite& operator=(const CHtmlSite&) = delete;

    // The view is going away: answer as a site without a window from now on.
    void Detach() { m_pView = nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // IUnknown is inherited along four paths, and COM requires the same pointer for it each
        // time, so it shares the IOleClientSite answer. IOleWindow is likewise a base of both the
        // in-place site and the frame, and the site's is the one chosen.
        if (riid == IID_IUnknown || riid == IID_IOleClientSite) {
            *ppv = static_cast<IOleClientSite*>(this);
        } else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite) {
            *ppv = static_cast<IOleInPlaceSite*>(this);
        } else if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame) {
            *ppv = static_cast<IOleInPlaceFrame*>(this);
        } else if (riid == IID_IDispatch) {
            *ppv = static_cast<IDispatch*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ::InterlockedIncrement(&m_refs); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because m_refs is gone after `delete this`.
        LONG refs = ::InterlockedDecrement(&m_refs);
        if (refs == 0) delete this;
        return static_cast<ULONG>(refs);
    }

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** ppmk) override {
        // Out pointers are cleared even on failure, as COM callers expect.
        if (ppmk) *ppmk = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** ppContainer) override {
        if (ppContainer) *ppContainer = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (shared by the in-place site and the frame)
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) override {
        if (!phwnd) return E_POINTER;
        *phwnd = m_pView ? m_pView->m_hWnd : nullptr;
        // Fails after Detach, and while the view has no window.
        return *phwnd ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return m_pView ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** ppFrame,
                                               IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                                               LPRECT lprcClipRect,
                                               LPOLEINPLACEFRAMEINFO lpFrameInfo) override {
        // The site is its own frame. A null document window tells the control that frame and
        // document window are the same.
        if (ppFrame) {
            *ppFrame = static_cast<IOleInPlaceFrame*>(this);
            // The caller receives a reference of its own and releases it.
            AddRef();
        }
        if (ppDoc) *ppDoc = nullptr;
        // Position and clip rectangle are both the whole client area; without a window they stay
        // empty.
        RECT client = {};
        if (m_pView && m_pView->m_hWnd) ::GetClientRect(m_pView->m_hWnd, &client);
        if (lprcPosRect) *lprcPosRect = client;
        if (lprcClipRect) *lprcClipRect = client;
        if (lpFrameInfo) {
            // cb is the caller's; the rest is ours.
            lpFrameInfo->fMDIApp = FALSE;
            lpFrameInfo->hwndFrame = m_pView ? m_pView->m_hWnd : nullptr;
            lpFrameInfo->haccel = nullptr;
            lpFrameInfo->cAccelEntries = 0;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override {
        // The window decides the size, whatever the control asks for.
        if (m_pView) m_pView->ResizeControl();
        return S_OK;
    }

    // IOleInPlaceUIWindow: no toolbars, no borders.
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override {
        return INPLACE_E_NOTOOLSPACE;
    }
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override {
        return INPLACE_E_NOTOOLSPACE;
    }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override {
        return S_OK;
    }

    // IOleInPlaceFrame: no menus to merge, no status bar, no accelerators of our own.
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    // S_FALSE says the key was not used here, so it is left to the control.
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IDispatch: ambient properties; every one keeps the control's default.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
        if (pctinfo) *pctinfo = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
        if (ppTInfo) *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    // Private, so that the object can end only through Release.
    ~CHtmlSite() = default;

    // Starts at 1: a new site already carries its creator's reference without an AddRef.
    LONG m_refs = 1;
    // Not owned, and null after Detach; each use must test it, since the control may still call in
    // later.
    CHtmlView* m_pView;
};

CHtmlView::CHtmlView() = default;

CHtmlView::~CHtmlView() {
    // A window that outlives its owner's view would call into a deleted object.
    if (m_hWnd) ::DestroyWindow(m_hWnd);
    // DestroyWindow has normally led here already through WM_DESTROY; the repeated call then finds
    // nothing left to close.
    DestroyControl();
}

void CHtmlView::EnableControlContainer() {
    static COleSession session;
    // After a failed attempt the flag is still false, so a later call tries again.
    if (session.initialized) return;
    HRESULT hr = ::OleInitialize(nullptr);
    // S_FALSE (already initialised here) still takes a count that must be given back.
    if (SUCCEEDED(hr)) {
        session.initialized = true;
        session.threadId = ::GetCurrentThreadId();
    }
}

bool CHtmlView::Create(HWND parent, const RECT& rect, UINT id) {
    // A view has one window at a time; a second Create fails while the first window exists.
    if (m_hWnd || !parent) return false;
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    if (!RegisterViewClass(instance, &CHtmlView::WindowProc)) return false;

    // `this` travels as the creation parameter, and WindowProc sets m_hWnd from it before this
    // call returns. The rectangle becomes position and size: (10, 20, 310, 220) gives a window 300
    // wide and 200 high at (10, 20).
    HWND hwnd = ::CreateWindowExW(
        0, kViewClassName, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
        rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), instance, this);
    if (!hwnd) {
        m_hWnd = nullptr;
        return false;
    }

    // Without an engine the window stays plain and empty.
    CreateControl();
    return true;
}

bool CHtmlView::CreateControl() {
    CComPtr<IOleObject> object;
    HRESULT hr = ::CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                    object.ReceiveVoid());
    if (FAILED(hr) || !object) return false;
    m_pOleObject = std::move(object);

    // With nothrow a failed allocation gives null, so it takes the same cleanup path as the other
    // failures.
    m_pSite = CComPtr<CHtmlSite>(new (std::nothrow) CHtmlSite(this));
    if (!m_pSite) {
        DestroyControl();
        return false;
    }
    IOleClientSite* site = static_cast<IOleClientSite*>(m_pSite.Get());
    // The site must be set before activation, when the control asks it for the parent window and
    // the rectangles.
    if (FAILED(m_pOleObject->SetClientSite(site))) {
        DestroyControl();
        return false;
    }
    ::OleSetContainedObject(m_pOleObject.Get(), TRUE);

    RECT client = {};
    ::GetClientRect(m_hWnd, &client);
    // The control calls back into the site during this call, so m_pSite and m_hWnd must already be
    // valid.
    hr = m_pOleObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, m_hWnd, &client);
    if (FAILED(hr)) {
        DestroyControl();
        return false;
    }
    // Fetched last, so HasControl is true only after creation, site and activation have all
    // succeeded.
    hr = m_pOleObject->QueryInterface(IID_IWebBrowser2, m_pBrowser.ReceiveVoid());
    if (FAILED(hr) || !m_pBrowser) {
        DestroyControl();
        return false;
    }
    ResizeControl();
    return true;
}

// The order is important: deactivate while the windows still exist, close, cut the control
// off from the site, then let go of it.
void CHtmlView::DestroyControl() {
    // Released first, so Navigate2 and HasControl report no control while the rest is being
    // closed.
    m_pBrowser.Release();
    if (m_pOleObject) {
        // Moved to a local because closing can call back into the site: a nested ResizeControl or
        // DestroyControl then finds m_pOleObject empty and leaves the object alone.
        const CComPtr<IOleObject> object = std::move(m_pOleObject);
        CComPtr<IOleInPlaceObject> inPlace;
        if (SUCCEEDED(object->QueryInterface(IID_IOleInPlaceObject, inPlace.ReceiveVoid())) &&
            inPlace) {
            inPlace->InPlaceDeactivate();
        }
        object->Close(OLECLOSE_NOSAVE);
        object->SetClientSite(nullptr);
    }
    if (m_pSite) {
        // The control may still hold a reference to the site. Detach before giving up ours, or
        // that surviving site would keep a pointer to the view.
        m_pSite->Detach();
        m_pSite.Release();
    }
}

void CHtmlView::ResizeControl() {
    // WM_SIZE can arrive while the window is still being created, before there is a control.
    if (!m_pOleObject || !m_hWnd) return;
    CComPtr<IOleInPlaceObject> inPlace;
    if (FAILED(m_pOleObject->QueryInterface(IID_IOleInPlaceObject, inPlace.ReceiveVoid())) ||
        !inPlace) {
        return;
    }
    RECT client = {};
    ::GetClientRect(m_hWnd, &client);
    // The same rectangle serves as position and clip, so the control fills the client area
    // exactly.
    inPlace->SetObjectRects(&client, &client);
}

bool CHtmlView::Navigate2(const std::wstring& url) {
    if (!m_pBrowser) return false;
    // The control expects a BSTR, which carries its length in front of the text; a plain wide
    // string would not do. An empty url still gives a valid, empty BSTR, so null here means that
    // memory ran out.
    BSTR address = ::SysAllocStringLen(url.data(), static_cast<UINT>(url.size()));
    if (!address) return false;
    // VariantInit makes these VT_EMPTY, which stands for an argument not given.
    VARIANT flags, targetFrame, postData, headers;
    ::VariantInit(&flags);
    ::VariantInit(&targetFrame);
    ::VariantInit(&postData);
    ::VariantInit(&headers);
    HRESULT hr = m_pBrowser->Navigate(address, &flags, &targetFrame, &postData, &headers);
    ::SysFreeString(address);
    // Success means that loading has started, not that the page has arrived.
    return SUCCEEDED(hr);
}

LRESULT CALLBACK CHtmlView::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* view = static_cast<CHtmlView*>(cs->lpCreateParams);
        if (view) {
            // Stored this early because the messages that follow during creation already use
            // m_hWnd in OnMessage.
            view->m_hWnd = hwnd;
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
        }
    }
    auto* view = reinterpret_cast<CHtmlView*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Covers messages sent before WM_NCCREATE and after the pointer has been cleared.
    if (!view) return ::DefWindowProcW(hwnd, msg, wParam, lParam);

    if (msg == WM_NCDESTROY) {
        // Stop dispatching messages to this object; the control goes with the window.
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        // Usually finds nothing to do, since WM_DESTROY came first. The user data is cleared
        // before it, so messages sent meanwhile get the default handling.
        view->DestroyControl();
        view->m_hWnd = nullptr;
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    try {
        return view->OnMessage(msg, wParam, lParam);
    } catch (...) {
        // An exception must not pass into the system's code; the message gets the default handling
        // instead.
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

LRESULT CHtmlView::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SIZE:
        ResizeControl();
        return 0;
    case WM_DESTROY:
        // The control's own windows are still alive here; at WM_NCDESTROY they are gone.
        DestroyControl();
        break;
    default:
        break;
    }
    return ::DefWindowProcW(m_hWnd, msg, wParam, lParam);
}
