#include "app/TovrelApp_win.h"

#include "app/SingleInstance_win.h"
#include "app/StartOptions_win.h"
#include "app/TovrelDlg_win.h"
#include "framework/FrameWnd_win.h"
#include "probe/ProbeHelper_win.h"
#include "settings/ProfileKeys.h"
#include "settings/RecommendedSettings_win.h"
#include "settings/RegistryProfileStore_win.h"

#include <memory>
#include <optional>

CTovrelApp theApp;

namespace {
const char kNamesTakenMessage[] =
    "Tovrel を起動できませんでした（別のプログラムが名前を使用しています）。";
// The exit code of a start that could neither run nor hand over to a running copy.
constexpr int kNamesTakenExitCode = 3;
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // A copy started by the probe as its helper is no program of its own: no window, no tray
    // icon, no folder, no profile, and no rule about other copies.
    if (const std::optional<int> helperExit = RunAsProbeHelper()) return *helperExit;
    try {
        // One copy per user and session: a later start brings the running one to view.
        CSingleInstance instance;
        switch (instance.HandOver()) {
        case CSingleInstance::Turn::kRun:
            break;
        case CSingleInstance::Turn::kHandedOver:
            return 0;
        case CSingleInstance::Turn::kNamesTaken:
            // Another program holds the names: ending unseen would leave the user waiting for
            // a window that never comes, and a /tray start at sign-in with no watching at all.
            theApp.ShowMessage(nullptr, kNamesTakenMessage,
                               MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
            return kNamesTakenExitCode;
        }
        const StartOptions options = ProgramStartOptions();

        // Shared with the worker, which may outlive the dialog by a moment at exit.
        const auto profile =
            std::make_shared<CRegistryProfileStore>(ProfileKeys::kMakerKey, theApp.AppName());
        // A user's first start after an install with "おすすめの設定" begins with them; the
        // profile is not read before this, since a read makes its keys.
        ApplyMachineRecommendation(ProfileKeys::kMakerKey, theApp.AppName().c_str(), *profile);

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
