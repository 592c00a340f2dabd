#include "app/TovrelApp_win.h"

#include "app/SingleInstance_win.h"
#include "app/StartOptions_win.h"
#include "app/TovrelDlg_win.h"
#include "framework/FrameWnd_win.h"
#include "framework/HtmlView_win.h"
#include "probe/ProbeHelper_win.h"
#include "settings/ProfileKeys.h"
#include "settings/RegistryProfileStore_win.h"

#include <memory>
#include <optional>

CTovrelApp theApp;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // A copy started by the probe as its helper is no program of its own: no window, no tray
    // icon, no folder, no profile, and no rule about other copies.
    if (const std::optional<int> helperExit = RunAsProbeHelper()) return *helperExit;
    try {
        // One copy per user and session: a later start brings the running one to view.
        CSingleInstance instance;
        if (instance.HandOver()) return 0;
        const StartOptions options = ProgramStartOptions();

        CHtmlView::EnableControlContainer();
        // Shared with the worker, which may outlive the dialog by a moment at exit.
        const auto profile =
            std::make_shared<CRegistryProfileStore>(ProfileKeys::kMakerKey, theApp.AppName());

        // Never shown: it owns the dialog, which therefore gets no taskbar button.
        CFrameWnd mainWindow;
        mainWindow.Create();
        {
            CTovrelDlg dialog(theApp, profile);
            dialog.StartInTray(options.inTray);
            dialog.PublishTo(instance);
            dialog.DoModal();
            mainWindow.DestroyWindow();
        }
        // No message loop of our own: the program ends with the dialog.
        return 0;
    } catch (...) {
        return 1;
    }
}
