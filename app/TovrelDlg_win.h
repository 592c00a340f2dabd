#pragma once
// The main dialog (template 102): target list, interval, log switch, mail settings, the web
// view, and the tray icon through which a hidden dialog comes back.
#include "framework/Dialog_win.h"
#include "framework/Gdi_win.h"
#include "platform/Handles_win.h"

#include <windows.h>

#include <memory>
#include <string>

class CWinApp;
class CRinkBrowser;
class CMonitorContext;
class IProfileStore;

// The tray icon's callback message.
constexpr UINT WM_TRAYICON = WM_USER + 600;

class CTovrelDlg : public CDialog {
public:
    // `profile` is the program's settings profile; the worker keeps a share of it.
    CTovrelDlg(const CWinApp& app, const std::shared_ptr<IProfileStore>& profile);
    ~CTovrelDlg() override;

protected:
    int OnCreate() override;
    BOOL OnInitDialog() override;
    bool OnCommand(int id, int code, HWND control) override;
    void OnCancel() override;
    void OnDestroy() override;
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT message) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    // Tray icon and window.
    void AddTrayIcon();
    void FillTrayIcon(void* data) const;  // NOTIFYICONDATAW: icon and tip for m_targetsDown
    void OnTargetsDown(size_t count);
    bool Unattended() const;
    void RemoveTrayIcon();
    LRESULT OnTrayIcon(WPARAM wParam, LPARAM lParam);
    void ShowTrayMenu();
    void OnTrayOpen();
    void OnHideWindow();
    void OnExit();
    bool OnPaint();
    void CreateBrowser();
    void OnWriteLogClicked();

    // Interval.
    void InitIntervalControls();
    void OnSetInterval();

    // Target list.
    enum class ListSave { Written, TooLarge, Failed };
    void LoadTargetList();
    ListSave SaveTargetList();
    void ShowSavedTargetList(ListSave saved);
    bool RefuseListChange();  // true, after a message, when the list is not held whole
    bool ValidateTargetInput();
    void OnAddTarget();
    void OnDeleteTarget();
    void OnKindSelChange();

    void OnCheckNow();
    void OnMailSettings();
    void OnOptions();
    void OnOpenLogFolder();

    const CWinApp& m_app;
    const std::shared_ptr<IProfileStore> m_profile;
    HICON m_hIcon;
    CBrush m_brBackground;
    std::unique_ptr<CRinkBrowser> m_pBrowser;
    std::string m_strDataFolder;
    std::string m_strHour;
    std::string m_strMinutes;
    bool m_listWhole = false;  // the list box holds the whole file, so it may be written back

    std::shared_ptr<CMonitorContext> m_monitor;
    CIconHandle m_trayIconImage;
    UINT m_taskbarCreated;
    size_t m_targetsDown = 0;  // as the worker last told, with the unattended mode
    bool m_started = false;  // false on the refusal path: nothing was loaded, so nothing is stored
};
