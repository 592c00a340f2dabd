#pragma once
// The main dialog (template 102): target list, interval, log switch, mail settings, the web
// view, and the tray icon through which a hidden dialog comes back.
#include "framework/Dialog_win.h"
#include "framework/Gdi_win.h"
#include "platform/Handles_win.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

class CWinApp;
class CStatusDlg;
class CRinkBrowser;
class CSingleInstance;
class CMonitorContext;
class IProfileStore;
struct TargetEdit;
struct TargetFileRead;

class CTovrelDlg : public CDialog {
public:
    // `profile` is the program's settings profile; the worker keeps a share of it.
    CTovrelDlg(const CWinApp& app, const std::shared_ptr<IProfileStore>& profile);
    ~CTovrelDlg() override;

    // Before DoModal. In the tray: the dialog is made hidden, only the tray icon shows, and
    // it stays so until the tray's 開く or a later start brings it to view.
    void StartInTray(bool inTray) { m_keepHidden = inTray; }
    // Where the dialog's window is published for later starts, which bring it to view.
    void PublishTo(CSingleInstance& instance) { m_instance = &instance; }

protected:
    int OnCreate() override;
    BOOL OnInitDialog() override;
    bool OnCommand(int id, int code, HWND control) override;
    void OnCancel() override;
    void OnDestroy() override;
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT message) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnDpiChanged(int dpi) override;

private:
    // Tray icon and window.
    void AddTrayIcon();
    void ShowTrayHintOnce();              // the first start's balloon on where the icon is
    void FillTrayIcon(void* data) const;  // NOTIFYICONDATAW: icon and tip for m_targetsDown
    void OnTargetsDown(size_t count);
    bool Unattended() const;
    void RemoveTrayIcon();
    LRESULT OnTrayIcon(WPARAM wParam, LPARAM lParam);
    void ShowTrayMenu();
    void OnTrayOpen();
    void BringToView();
    void OnHideWindow();
    void OnExit();
    bool OnPaint();
    // What the first look at the window does not need, just after it is first shown
    // (kAfterShowTimer): the tray icon and the web view.
    void FinishStartAfterShow();
    void CreateBrowser();
    void SetWindowIcons();  // the caption's and the task switcher's, at the window's DPI
    static constexpr UINT_PTR kAfterShowTimer = 1;
    // Shell_NotifyIconW for the icon as it stands; before it is added, only the fields change.
    void ModifyTrayIcon();
    // Keeps the tray tip's maintenance window up to date.
    static constexpr UINT_PTR kMaintenanceTipTimer = 2;
    void OnWriteLogClicked();

    // Interval.
    void InitIntervalControls();
    void OnSetInterval();

    // Target list.
    void LoadTargetList();
    bool ShowTargetLines(const std::vector<std::string>& lines);  // false: the box is full
    std::vector<std::string> ShownTargetLines();
    void EditTargetList(TargetFileRead current, const TargetEdit& edit);
    bool ValidateTargetInput();
    void OnAddTarget();
    void OnDeleteTarget();
    void OnKindSelChange();

    void OnCheckNow();
    void OnMailSettings();
    void OnOptions();
    // The status window: opened by 「状況…」 and the tray's 状況, read again after every pass
    // whose results were kept, brought up (StatusAlerts) when targets go down.
    void OpenStatus(bool activate);
    void RaiseStatusForAlert();
    void OnStatusAlert(bool down);
    void OnStatusAlertsDue();
    void OnParents();
    // What of Parents.txt and of the stored maintenance windows cannot be used, in one box.
    void ShowAlertRuleProblems();
    void UpdateTrayTip();
    void OnOpenLogFolder();

    const CWinApp& m_app;
    const std::shared_ptr<IProfileStore> m_profile;
    HICON m_hIcon;
    CBrush m_brBackground;
    std::unique_ptr<CRinkBrowser> m_pBrowser;
    std::string m_strDataFolder;
    std::string m_strHour;
    std::string m_strMinutes;

    std::shared_ptr<CMonitorContext> m_monitor;
    CIconHandle m_trayIconImage;
    CIconHandle m_bigIcon;  // the window's icons at its DPI
    CIconHandle m_smallIcon;
    UINT m_taskbarCreated;
    int m_maintenanceEnd = -1;  // the tip's window end (minutes of the day), -1 none
    size_t m_targetsDown = 0;   // as the worker last told, with the unattended mode
    bool m_started = false;  // false on the refusal path: nothing was loaded, so nothing is stored
    bool m_keepHidden = false;  // started in the tray and not opened yet
    bool m_trayIconAdded = false;
    CSingleInstance* m_instance = nullptr;
    UINT m_bringForward;
    std::unique_ptr<CStatusDlg> m_status;
    bool m_statusAlertDown = false;  // an alert of a target down waits for its timer
};
