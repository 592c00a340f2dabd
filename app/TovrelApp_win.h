#pragma once
// The program's one application object. WinMain is the composition root: it builds the
// settings profile under "Quenfold", the hidden main window and the main dialog, run modally;
// the program lives as long as that dialog.
#include "framework/App_win.h"

class CTovrelApp : public CWinApp {
public:
    CTovrelApp() = default;
};
