/*
 * Makes the frame window and finds it again without a shared pointer: FindThreadFrame walks the
 * calling thread's top-level windows and compares class names, so Create must have run on that
 * same thread.
 */
#include "framework/FrameWnd_win.h"

namespace {
const wchar_t kFrameClass[] = L"TovrelFrameWnd";

bool RegisterFrameClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kFrameClass;
    // A second frame finds the class already registered, which counts as success.
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

BOOL CALLBACK FindFrame(HWND window, LPARAM param) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (lstrcmpW(name, kFrameClass) != 0) return TRUE;
    *reinterpret_cast<HWND*>(param) = window;
    return FALSE;
}
}  // namespace

CFrameWnd::~CFrameWnd() { DestroyWindow(); }

bool CFrameWnd::Create() {
    // One return serves two cases: true when the window exists already, false when the class
    // cannot be registered.
    if (m_hWnd || !RegisterFrameClass()) return m_hWnd != nullptr;
    m_hWnd = CreateWindowExW(0, kFrameClass, L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    return m_hWnd != nullptr;
}

void CFrameWnd::DestroyWindow() {
    if (m_hWnd) ::DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
}

HWND CFrameWnd::FindThreadFrame() {
    HWND frame = nullptr;
    // With several frames on one thread the first one enumerated wins.
    EnumThreadWindows(GetCurrentThreadId(), FindFrame, reinterpret_cast<LPARAM>(&frame));
    return frame;
}
