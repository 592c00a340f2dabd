#pragma once
// The program's one application object: profile under "Quenfold", a hidden main window, and
// the main dialog, run modally; the program lives as long as that dialog.
#include "framework/App_win.h"

// The maker's key above the program's settings profile.
extern const char kMakerKey[];

class CTovrelApp : public CWinApp {
public:
    CTovrelApp() = default;
    BOOL InitInstance() override;
};
