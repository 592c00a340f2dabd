#include "maildll/PellquinApp_win.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {
// The one application object of the library, constructed when the library is loaded.
CPellquinApp theApp;
}  // namespace

HMODULE PellquinModule() { return reinterpret_cast<HMODULE>(&__ImageBase); }

CPellquinApp::CPellquinApp() : CWinApp(PellquinModule()) {}

BOOL CPellquinApp::InitInstance() {
    if (!CWinApp::InitInstance()) return FALSE;
    // No socket library start here: WSAStartup must not be called from DllMain (it may load
    // the providers' libraries and deadlock on the loader lock). Every mail session starts
    // and releases Windows Sockets 1.1 itself, so nothing depends on a start held from load.
    // The profile is opened by SendMail, call by call.
    return TRUE;
}

BOOL CPellquinApp::Attach() {
    if (!InitInstance()) {
        ExitInstance();
        return FALSE;
    }
    m_bStarted = true;
    return TRUE;
}

void CPellquinApp::Detach() {
    if (!m_bStarted) return;  // a failed attach is followed by a detach too
    m_bStarted = false;
    ExitInstance();
}

// Kept to the minimum the loader lock allows: the application object's start and end.
// Thread notifications stay on: the statically linked C++ runtime keeps per-thread data.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID /*reserved*/) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        return theApp.Attach();
    case DLL_PROCESS_DETACH:
        theApp.Detach();
        break;
    default:
        break;
    }
    return TRUE;
}
