#include "app/TovrelApp_win.h"

#include "app/TovrelDlg_win.h"
#include "framework/FrameWnd_win.h"
#include "framework/HtmlView_win.h"

const char kMakerKey[] = "Quenfold";

CTovrelApp theApp;

BOOL CTovrelApp::InitInstance() {
    CHtmlView::EnableControlContainer();
    SetRegistryKey(kMakerKey);

    // Never shown: it owns the dialog, which therefore gets no taskbar button.
    CFrameWnd mainWindow;
    mainWindow.Create();
    {
        CTovrelDlg dialog(*this);
        dialog.DoModal();
        mainWindow.DestroyWindow();
    }
    // No message loop of our own: the program ends with the dialog.
    return FALSE;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    try {
        CWinApp* app = AfxGetApp();
        if (!app) return 1;
        app->InitInstance();
        return app->ExitInstance();
    } catch (...) {
        return 1;
    }
}
