// The floor of the start benchmark: a program that shows one small modal dialog from a
// template in memory, as soon as it can, and nothing else.
#include <windows.h>

namespace {

INT_PTR CALLBACK TrivialProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        ::EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // DLGTEMPLATE, then menu, class and title (UTF-16, each ended by a 0), word aligned.
    alignas(4) WORD buffer[64] = {};
    auto* tmpl = reinterpret_cast<DLGTEMPLATE*>(buffer);
    tmpl->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    tmpl->cx = 160;
    tmpl->cy = 80;
    WORD* rest = reinterpret_cast<WORD*>(tmpl + 1);
    *rest++ = 0;  // no menu
    *rest++ = 0;  // the dialog class
    for (const wchar_t* title = L"Trivial dialog"; *title; ++title) *rest++ = *title;
    *rest++ = 0;
    return static_cast<int>(::DialogBoxIndirectParamW(instance, tmpl, nullptr, TrivialProc, 0));
}
