#pragma once
// The library's application object. Its profile is named after the library's file:
// HKEY_CURRENT_USER, Software, Quenfold, Pellquin for Pellquin.dll.
#include "framework/App_win.h"

#include <windows.h>

// This library's own module handle, whatever the file is called.
HMODULE PellquinModule();

class CPellquinApp : public CWinApp {
public:
    CPellquinApp();

    // Runs at load, inside the loader's lock: it must not load libraries, start threads or
    // show windows.
    BOOL InitInstance() override;

    // Process attach and detach: InitInstance, and ExitInstance once for a start that ran.
    BOOL Attach();
    void Detach();

private:
    bool m_bStarted = false;
};
