#include "app/TovrelDlg_win.h"

#include "app/DialogColour_win.h"
#include "app/ListEditing.h"
#include "app/MailSettingDlg_win.h"
#include "app/OptionSettingDlg_win.h"
#include "app/ParentSettingDlg_win.h"
#include "app/RinkBrowser_win.h"
#include "app/SingleInstance_win.h"
#include "app/StatusDlg_win.h"
#include "app/resource.h"
#include "framework/App_win.h"
#include "framework/Dpi_win.h"
#include "framework/HtmlView_win.h"
#include "framework/SortedListBox_win.h"
#include "monitor/AlertSettings.h"
#include "monitor/MonitorContext_win.h"
#include "monitor/MonitorWorker.h"
#include "monitor/ParentList.h"
#include "monitor/TargetFile.h"
#include "monitor/TargetLine.h"
#include "notify/NoticeTexts.h"
#include "platform/Cp932Text_win.h"
#include "probe/HttpProber_win.h"
#include "probe/TcpProber_win.h"
#include "settings/DataFolders_win.h"
#include "settings/ProfileKeys.h"
#include "settings/ProfileStore.h"

#include <shellapi.h>

#include <cwchar>
#include <optional>
#include <utility>
#include <vector>

using namespace ProfileKeys;

namespace {
const char kTrayTip[] = "サーバーを監視";

// The tip while targets are down: "サーバーを監視（N件が落ちています）".
std::string TrayTipWithDown(size_t count) {
    return std::string(kTrayTip) + "（" + std::to_string(count) + "件が落ちています）";
}

// The first start's balloon: Windows 11 puts a new icon in the overflow, where nobody looks.
const char kTrayHintTitle[] = "Tovrel は通知領域で動いています";
const char kTrayHintText[] =
    "アイコンが見えないときは、タスクバーの「^」（隠れているインジケーター）の中です。"
    "いつも表示するには、アイコンをタスクバーへドラッグするか、「設定」→「個人用設定」→"
    "「タスクバー」の「その他のシステム トレイ アイコン」で Tovrel をオンにします。";

HINSTANCE ProgramInstance() { return GetModuleHandleW(nullptr); }

// A pass with many targets down tells the status window once per target; the alerts of one
// moment are gathered and the window comes up once, after they stop for this long.
constexpr UINT_PTR kStatusAlertTimer = 41;
constexpr UINT kStatusAlertGatherMs = 250;

// A line as the list box gives it back: UTF-16 up to its first NUL. The file is written from
// the box, so lines are compared in this form, which also finds the selected line and an
// unchanged file where the file holds bytes that code page 932 does not carry.
std::string AsTheListShows(const std::string& line) {
    std::wstring wide = WideFromCp932(line);
    wide.resize(std::wcslen(wide.c_str()));
    return Cp932FromWide(wide);
}
}  // namespace

CTovrelDlg::CTovrelDlg(const CWinApp& app, const std::shared_ptr<IProfileStore>& profile)
    : CDialog(IDD_TOVREL_DIALOG),
      m_app(app),
      m_profile(profile),
      m_hIcon(LoadIconW(ProgramInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME))),
      m_taskbarCreated(RegisterWindowMessageW(L"TaskbarCreated")),
      m_bringForward(CSingleInstance::BringForwardMessage()) {}

CTovrelDlg::~CTovrelDlg() = default;

// ---- Window, tray icon, colours ----

int CTovrelDlg::OnCreate() {
    // From now on a later start turns to this window; its messages wait in the queue until
    // the start-up below has run.
    if (m_instance) m_instance->Publish(GetSafeHwnd());
    return 0;
}

void CTovrelDlg::FillTrayIcon(void* record) const {
    NOTIFYICONDATAW& data = *static_cast<NOTIFYICONDATAW*>(record);
    data.cbSize = sizeof data;
    data.hWnd = GetSafeHwnd();
    data.uID = kTrayIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_TRAYICON;
    // While a target is down the system's warning icon (IDI_WARNING) stands in for the program's.
    data.hIcon = m_targetsDown > 0           ? LoadIconW(nullptr, MAKEINTRESOURCEW(32515))
                 : m_trayIconImage.IsValid() ? m_trayIconImage.Get()
                                             : m_hIcon;
    // Inside a maintenance window the tip says until when nothing is told.
    const std::wstring tip =
        WideFromCp932(m_maintenanceEnd >= 0 ? MaintenanceTipText(m_maintenanceEnd)
                      : m_targetsDown > 0   ? TrayTipWithDown(m_targetsDown)
                                            : kTrayTip);
    lstrcpynW(data.szTip, tip.c_str(), ARRAYSIZE(data.szTip));
}

void CTovrelDlg::AddTrayIcon() {
    if (!m_trayIconImage)
        m_trayIconImage.Attach(static_cast<HICON>(
            LoadImageW(ProgramInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                       GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0)));
    NOTIFYICONDATAW data{};
    FillTrayIcon(&data);
    Shell_NotifyIconW(NIM_ADD, &data);
    m_trayIconAdded = true;
}

void CTovrelDlg::ModifyTrayIcon() {
    if (!m_trayIconAdded) return;
    NOTIFYICONDATAW data{};
    FillTrayIcon(&data);
    Shell_NotifyIconW(NIM_MODIFY, &data);
}

void CTovrelDlg::ShowTrayHintOnce() {
    if (m_profile->GetProfileInt(kOptionsSection, kTrayHintShown, 0) == 1) return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = GetSafeHwnd();
    data.uID = kTrayIconId;
    // Only the balloon: the icon and its tip stay as they were added.
    data.uFlags = NIF_INFO;
    data.dwInfoFlags = NIIF_INFO;
    lstrcpynW(data.szInfoTitle, WideFromCp932(kTrayHintTitle).c_str(), ARRAYSIZE(data.szInfoTitle));
    lstrcpynW(data.szInfo, WideFromCp932(kTrayHintText).c_str(), ARRAYSIZE(data.szInfo));
    // Once the shell has taken it; a shell without its notification area yet is asked again
    // at the next start.
    if (Shell_NotifyIconW(NIM_MODIFY, &data))
        m_profile->WriteProfileInt(kOptionsSection, kTrayHintShown, 1);
}

void CTovrelDlg::OnTargetsDown(size_t count) {
    if (count == m_targetsDown) return;
    m_targetsDown = count;
    ModifyTrayIcon();
}

void CTovrelDlg::UpdateTrayTip() {
    int end = -1;
    try {
        const std::optional<int> windowEnd = MaintenanceEndNow(*m_profile);
        if (windowEnd) end = *windowEnd;
    } catch (...) {
        // A profile that cannot be read: no window.
    }
    if (end == m_maintenanceEnd) return;
    m_maintenanceEnd = end;
    ModifyTrayIcon();
}

bool CTovrelDlg::Unattended() const { return UnattendedMode(*m_profile); }

void CTovrelDlg::RemoveTrayIcon() {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = GetSafeHwnd();
    data.uID = kTrayIconId;
    Shell_NotifyIconW(NIM_DELETE, &data);
    m_trayIconAdded = false;
}

LRESULT CTovrelDlg::OnTrayIcon(WPARAM, LPARAM lParam) {
    if (static_cast<UINT>(lParam) == WM_LBUTTONDOWN) ShowTrayMenu();
    return 0;
}

void CTovrelDlg::ShowTrayMenu() {
    CMenuHandle menu(LoadMenuW(ProgramInstance(), MAKEINTRESOURCEW(IDR_TRAY_MENU)));
    if (!menu) return;
    HMENU popup = GetSubMenu(menu.Get(), 0);
    if (!popup) return;
    POINT point{};
    GetCursorPos(&point);
    // Without this the menu does not close when the user clicks elsewhere.
    SetForegroundWindow(GetSafeHwnd());
    TrackPopupMenu(popup, 0, point.x, point.y, 0, GetSafeHwnd(), nullptr);
    PostMessageW(GetSafeHwnd(), WM_NULL, 0, 0);
}

void CTovrelDlg::OnTrayOpen() {
    m_keepHidden = false;
    ShowWindow(GetSafeHwnd(), SW_SHOW);
}

// A later start of the program asked for it: shown, restored, and in front, or the box or
// dialog it has open in front, as a person starting it again expects.
void CTovrelDlg::BringToView() {
    m_keepHidden = false;
    HWND window = GetSafeHwnd();
    if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOW);
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    HWND front = GetLastActivePopup(window);
    SetForegroundWindow(front ? front : window);
}

void CTovrelDlg::OnHideWindow() { ShowWindow(GetSafeHwnd(), SW_HIDE); }

void CTovrelDlg::OnExit() { CDialog::OnOK(); }

void CTovrelDlg::OnCancel() {
    // With the unattended mode Esc must not stop the watching: it hides, as "非表示" does.
    if (Unattended()) {
        OnHideWindow();
        return;
    }
    CDialog::OnCancel();
}

HBRUSH CTovrelDlg::OnCtlColor(HDC dc, HWND control, UINT message) {
    return BackgroundBrushFor(dc, control, message, m_brBackground.Get());
}

// The dialog has no minimise box, but it can still be minimised from outside (another program's
// ShowWindow, a shell's "minimise all"); it then shows the program's icon.
bool CTovrelDlg::OnPaint() {
    HWND window = GetSafeHwnd();
    if (!IsIconic(window)) return false;
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    SendMessageW(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client{};
    GetClientRect(window, &client);
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, m_hIcon);
    EndPaint(window, &paint);
    return true;
}

bool CTovrelDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == WM_TRAYICON) {
        result = OnTrayIcon(wParam, lParam);
        return true;
    }
    if (message == m_bringForward && m_bringForward != 0) {
        BringToView();
        // The later start that asked takes this answer, and no other, for a running copy.
        result = CSingleInstance::kRunningAnswer;
        return true;
    }
    if (message == WM_TARGETS_DOWN) {
        OnTargetsDown(static_cast<size_t>(wParam));
        result = 0;
        return true;
    }
    if (message == WM_RESULTS_KEPT) {
        if (m_status) m_status->Refresh();
        result = 0;
        return true;
    }
    if (message == WM_STATUS_ALERT) {
        OnStatusAlert(wParam == 1);
        result = 0;
        return true;
    }
    if (message == WM_TIMER && wParam == kMaintenanceTipTimer) {
        UpdateTrayTip();
        result = 0;
        return true;
    }
    if (message == WM_TIMER && wParam == kStatusAlertTimer) {
        OnStatusAlertsDue();
        result = 0;
        return true;
    }
    if (message == WM_POWERBROADCAST) {
        if ((wParam == PBT_APMRESUMEAUTOMATIC || wParam == PBT_APMRESUMESUSPEND) && m_monitor)
            m_monitor->OnResume();
        result = TRUE;
        return true;
    }
    if (message == m_taskbarCreated && m_taskbarCreated != 0) {
        // The shell restarted and forgot its icons.
        AddTrayIcon();
        result = 0;
        return true;
    }
    switch (message) {
    case WM_TIMER:
        if (wParam != kAfterShowTimer) return false;
        KillTimer(GetSafeHwnd(), kAfterShowTimer);
        FinishStartAfterShow();
        result = 0;
        return true;
    case WM_WINDOWPOSCHANGING:
        // The template's visible style and the dialog manager's first idle both show the
        // dialog; started in the tray, it stays hidden until it is opened.
        if (m_keepHidden) reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~SWP_SHOWWINDOW;
        return false;
    case WM_PAINT:
        result = 0;
        return OnPaint();
    case WM_QUERYDRAGICON:
        result = reinterpret_cast<LRESULT>(m_hIcon);
        return true;
    default:
        return false;
    }
}

void CTovrelDlg::SetWindowIcons() {
    const auto load = [this](int widthMetric, int heightMetric) {
        return static_cast<HICON>(LoadImageW(ProgramInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME),
                                             IMAGE_ICON, dpi::SystemMetric(widthMetric, Dpi()),
                                             dpi::SystemMetric(heightMetric, Dpi()), 0));
    };
    CIconHandle bigIcon(load(SM_CXICON, SM_CYICON));
    CIconHandle smallIcon(load(SM_CXSMICON, SM_CYSMICON));
    HWND window = GetSafeHwnd();
    SendMessageW(window, WM_SETICON, ICON_BIG,
                 reinterpret_cast<LPARAM>(bigIcon ? bigIcon.Get() : m_hIcon));
    SendMessageW(window, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(smallIcon ? smallIcon.Get() : m_hIcon));
    // The window holds the new ones now; the old ones may go.
    m_bigIcon = std::move(bigIcon);
    m_smallIcon = std::move(smallIcon);
}

void CTovrelDlg::OnDpiChanged(int) {
    SetWindowIcons();
    // The view fills its group box, which the layout has just moved and sized.
    HWND host = GetDlgItem(IDC_BROWSER_HOST);
    if (m_pBrowser && host) {
        RECT area{};
        GetClientRect(host, &area);
        SetWindowPos(m_pBrowser->GetSafeHwnd(), nullptr, area.left, area.top,
                     area.right - area.left, area.bottom - area.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CTovrelDlg::FinishStartAfterShow() {
    // The icon first: a start in the tray shows nothing else, and the view takes longer.
    if (!m_trayIconAdded) AddTrayIcon();
    ShowTrayHintOnce();
    if (m_monitor) m_monitor->TrayIconAdded();
    if (!m_pBrowser) CreateBrowser();
}

void CTovrelDlg::CreateBrowser() {
    HWND host = GetDlgItem(IDC_BROWSER_HOST);
    if (!host) return;
    // OLE for the control, on this thread, once: only the web view needs it.
    CHtmlView::EnableControlContainer();
    RECT area{};
    GetClientRect(host, &area);
    auto view = std::make_unique<CRinkBrowser>();
    if (!view->Create(host, area, IDC_BROWSER)) return;
    m_pBrowser = std::move(view);
    m_pBrowser->OnInitialUpdate();
}

// ---- Start-up and shutdown; the order matters ----

BOOL CTovrelDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    HWND kinds = GetDlgItem(IDC_KIND);
    // The kind list's entries, in place of the template's initialisation data.
    for (const char* kind : {kKindHttp, kKindHttps, kKindPing, kKindTcp})
        ListControl::AddComboItem(kinds, kind);

    if (!PrepareDataFolders(m_strDataFolder)) {
        m_app.ShowMessage(GetSafeHwnd(), kUnsupportedSystemMessage, MB_OK | MB_ICONEXCLAMATION);
        EndDialog(IDOK);
        return TRUE;
    }
    m_started = true;

    // The web view costs more than the rest of the start together (OLE, the control, its
    // first navigation), and the tray icon is a call into the shell's process: both are made
    // once the window is shown and painted, by a timer, whose message comes only after the
    // paint (and, started in the tray, after the start-up below).
    SetTimer(GetSafeHwnd(), kAfterShowTimer, 0, nullptr);

    HWND window = GetSafeHwnd();
    // No taskbar button: the tray icon is the way back to a hidden dialog.
    const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    SetWindowLongPtrW(window, GWL_EXSTYLE, exStyle & ~static_cast<LONG_PTR>(WS_EX_APPWINDOW));
    SetWindowIcons();

    m_brBackground.CreateSolidBrush(kDialogColour);

    InitIntervalControls();
    SetItemText(IDC_PORT, "80");
    CheckItem(IDC_WRITE_LOG,
              m_profile->GetProfileInt(kLogSection, kWriteLog, kDefaultWriteLog) == 1);
    LoadTargetList();
    UpdateTrayTip();
    // A window begins and ends while nobody looks: the tip is looked at every few seconds.
    SetTimer(window, kMaintenanceTipTimer, 5000, nullptr);

    m_monitor =
        CMonitorContext::Create(m_profile, m_strDataFolder, m_app.AppName(), window,
                                std::make_shared<CHttpProber>(), std::make_shared<CTcpProber>());
    m_monitor->SetLogSwitch(IsItemChecked(IDC_WRITE_LOG) ? 1 : 0);
    m_monitor->Start();
    // The daily account check watches the mail path; one that cannot start must be told.
    if (!m_monitor->StartDailyAccountCheck(m_profile) &&
        m_profile->GetProfileInt(kMailSection, kDailyAccountCheck, 0) == 1)
        m_app.ShowMessage(GetSafeHwnd(), "毎日のアカウント確認を始められませんでした。",
                          MB_OK | MB_ICONEXCLAMATION);
    // Lines that can never be checked stay listed as they are; they are named once, here,
    // once the watching of the others has begun.
    const std::string badPorts = BadPortLinesMessage(LinesWithBadPort(ShownTargetLines()));
    if (!badPorts.empty()) m_app.ShowMessage(GetSafeHwnd(), badPorts, MB_OK | MB_ICONEXCLAMATION);
    // After the worker started: a box about them must not hold the watching back.
    ShowAlertRuleProblems();

    return TRUE;
}

void CTovrelDlg::OnDestroy() {
    // A start from now on waits for this one to end, then runs itself.
    if (m_instance) m_instance->Publish(nullptr);
    // Otherwise a dead icon stays in the notification area until the mouse passes over it.
    RemoveTrayIcon();
    KillTimer(GetSafeHwnd(), kStatusAlertTimer);
    if (m_status) m_status->Close();
    // Without a context the worker never started, and its run flag never left 0.
    if (m_monitor) m_monitor->Shutdown();
    if (m_started)
        m_profile->WriteProfileInt(kLogSection, kWriteLog, IsItemChecked(IDC_WRITE_LOG) ? 1 : 0);
}

bool CTovrelDlg::OnCommand(int id, int code, HWND control) {
    if (id == IDC_KIND) {
        if (code != CBN_SELCHANGE) return false;
        OnKindSelChange();
        return true;
    }
    if (code != BN_CLICKED) return CDialog::OnCommand(id, code, control);
    switch (id) {
    case IDC_ADD:
        OnAddTarget();
        return true;
    case IDC_DELETE:
        OnDeleteTarget();
        return true;
    case IDC_CHECK_NOW:
        OnCheckNow();
        return true;
    case IDC_SET_INTERVAL:
        OnSetInterval();
        return true;
    case IDC_MAIL_SETTINGS:
        OnMailSettings();
        return true;
    case IDC_OPTIONS:
        OnOptions();
        return true;
    case IDC_PARENTS:
        OnParents();
        return true;
    case IDC_STATUS:
    case ID_TRAY_STATUS:
        OpenStatus(true);
        return true;
    case IDC_HIDE:
        OnHideWindow();
        return true;
    case IDC_OPEN_LOG_FOLDER:
        OnOpenLogFolder();
        return true;
    case IDC_WRITE_LOG:
        OnWriteLogClicked();
        return true;
    case ID_TRAY_OPEN:
        OnTrayOpen();
        return true;
    case IDC_EXIT:
    case ID_TRAY_EXIT:
        OnExit();
        return true;
    default:
        return CDialog::OnCommand(id, code, control);
    }
}

void CTovrelDlg::OnWriteLogClicked() {
    // The worker reads its copy of the switch, never the window.
    if (m_monitor) m_monitor->SetLogSwitch(IsItemChecked(IDC_WRITE_LOG) ? 1 : 0);
}

// ---- Interval ----

void CTovrelDlg::InitIntervalControls() {
    HWND hours = GetDlgItem(IDC_HOURS);
    HWND minutes = GetDlgItem(IDC_MINUTES);
    for (int i = 0; i < kHourItemCount; ++i)
        ListControl::InsertComboItem(hours, i, HourItemText(i));
    for (int i = 0; i < kMinuteItemCount; ++i)
        ListControl::InsertComboItem(minutes, i, MinuteItemText(i));

    m_strHour = m_profile->GetProfileString(kIntervalSection, kHours, kDefaultHours);
    m_strMinutes = m_profile->GetProfileString(kIntervalSection, kMinutes, kDefaultMinutes);

    SendMessageW(hours, CB_SETCURSEL, static_cast<WPARAM>(HourSelectionIndex(m_strHour)), 0);
    SendMessageW(minutes, CB_SETCURSEL, static_cast<WPARAM>(MinuteSelectionIndex(m_strMinutes)), 0);
    SetItemText(IDC_INTERVAL_LABEL, FormatIntervalLabel(m_strHour, m_strMinutes));
}

void CTovrelDlg::OnSetInterval() {
    m_strHour = ListControl::ComboSelectedText(GetDlgItem(IDC_HOURS));
    m_strMinutes = ListControl::ComboSelectedText(GetDlgItem(IDC_MINUTES));
    m_profile->WriteProfileString(kIntervalSection, kHours, m_strHour);
    m_profile->WriteProfileString(kIntervalSection, kMinutes, m_strMinutes);
    SetItemText(IDC_INTERVAL_LABEL, FormatIntervalLabel(m_strHour, m_strMinutes));
    // With the unattended mode the watching goes on: the worker's next wait takes the new one.
    if (Unattended()) return;
    m_app.ShowMessage(GetSafeHwnd(), kIntervalStoredMessage, MB_OK | MB_ICONEXCLAMATION);
    CDialog::OnOK();
}

// ---- Target list ----

void CTovrelDlg::LoadTargetList() {
    TargetFileRead read = LoadTargetFile(TargetFilePath(m_strDataFolder));
    // A list box that cannot take them all does not hold the list whole either.
    if (!ShowTargetLines(read.lines) && read.state == TargetFileState::Whole)
        read.state = TargetFileState::TooLarge;
    if (read.state != TargetFileState::Whole)
        m_app.ShowMessage(GetSafeHwnd(), TargetFileProblemMessage(read.state),
                          MB_OK | MB_ICONEXCLAMATION);
}

bool CTovrelDlg::ShowTargetLines(const std::vector<std::string>& lines) {
    return ListControl::FillSortedList(GetDlgItem(IDC_TARGET_LIST), lines);
}

std::vector<std::string> CTovrelDlg::ShownTargetLines() {
    HWND list = GetDlgItem(IDC_TARGET_LIST);
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    std::vector<std::string> lines;
    if (count == LB_ERR || count < 0) return lines;
    lines.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) lines.push_back(ListControl::ListItemText(list, i));
    return lines;
}

// The edit goes to the file as just read, and the box then shows the file. Nothing modal
// comes between the read and the write, so nobody's change can come between them unseen.
// The file is written in the box's order, as it always has been.
void CTovrelDlg::EditTargetList(TargetFileRead current, const TargetEdit& edit) {
    HWND list = GetDlgItem(IDC_TARGET_LIST);
    for (std::string& line : current.lines) line = AsTheListShows(line);
    std::vector<std::string> shown = ShownTargetLines();
    const bool boxShowsFile = shown == current.lines;
    const TargetEditResult result = ApplyTargetEdit(std::move(current), edit);
    if (result.outcome != TargetEditOutcome::Changed) {
        if (!boxShowsFile) ShowTargetLines(result.lines);
        const std::string message = TargetEditMessage(result.outcome);
        if (!message.empty()) m_app.ShowMessage(GetSafeHwnd(), message, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (boxShowsFile) {
        // The box shows the file already: the one line changes in place, since refilling a
        // long list would cost seconds.
        if (edit.kind == TargetEdit::Kind::Add) {
            const int at = ListControl::AddListItem(list, *edit.line);
            if (at < 0) {
                LoadTargetList();
                return;
            }
            shown.insert(shown.begin() + at, *edit.line);
        } else {
            SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(result.at), 0);
            shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(result.at));
        }
    } else {
        if (!ShowTargetLines(result.lines)) {
            LoadTargetList();
            return;
        }
        shown = ShownTargetLines();
    }
    if (!WriteTargetFile(TargetFilePath(m_strDataFolder), shown)) {
        // The file still holds what it held: show that.
        LoadTargetList();
        return;
    }
    // As after a load: nothing selected, the top shown.
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SendMessageW(list, LB_SETTOPINDEX, 0, 0);
}

bool CTovrelDlg::ValidateTargetInput() {
    const TargetInputProblem problem = CheckTargetInput(
        GetItemText(IDC_ADDRESS), ListControl::ComboSelectedText(GetDlgItem(IDC_KIND)),
        GetItemText(IDC_PORT));
    if (problem == TargetInputProblem::None) return true;
    m_app.ShowMessage(GetSafeHwnd(), TargetInputMessage(problem), MB_OK);
    return false;
}

void CTovrelDlg::OnAddTarget() {
    TargetFileRead current = LoadTargetFile(TargetFilePath(m_strDataFolder));
    // A list not read whole is refused before the fields are looked at.
    if (current.state == TargetFileState::Whole && !ValidateTargetInput()) return;
    const std::string address = NormaliseTargetAddress(GetItemText(IDC_ADDRESS));
    const std::string port = GetItemText(IDC_PORT);
    const std::string kind = ListControl::ComboSelectedText(GetDlgItem(IDC_KIND));
    EditTargetList(std::move(current), TargetEdit::Add(BuildTargetLine(kind, port, address)));
}

void CTovrelDlg::OnDeleteTarget() {
    HWND list = GetDlgItem(IDC_TARGET_LIST);
    const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
    std::optional<std::string> line;
    if (selected != LB_ERR) line = ListControl::ListItemText(list, static_cast<int>(selected));
    EditTargetList(LoadTargetFile(TargetFilePath(m_strDataFolder)), TargetEdit::Delete(line));
}

void CTovrelDlg::OnKindSelChange() {
    SetItemText(IDC_PORT, DefaultPortForKind(ListControl::ComboSelectedText(GetDlgItem(IDC_KIND))));
}

// ---- The other buttons ----

void CTovrelDlg::OnCheckNow() {
    if (m_monitor) m_monitor->RunManualCheck();
}

void CTovrelDlg::OnMailSettings() {
    CMailSetting dialog(*m_profile);
    dialog.DoModal();
}

void CTovrelDlg::OnOptions() {
    COptionSetting dialog(*m_profile);
    dialog.DoModal();
    // The unattended mode turned on while a box of the pass waits: the worker goes on at once,
    // and the box stays open without holding it. Turned off, the boxes wait again.
    if (m_monitor) m_monitor->ReleaseWaitingBoxes(Unattended());
    UpdateTrayTip();
}

void CTovrelDlg::OnParents() {
    HWND list = GetDlgItem(IDC_TARGET_LIST);
    const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
    if (selected == LB_ERR) {
        m_app.ShowMessage(GetSafeHwnd(), "親を設定する項目を、監視リストから選んでください。",
                          MB_OK);
        return;
    }
    CParentSetting dialog(m_strDataFolder,
                          ListControl::ListItemText(list, static_cast<int>(selected)),
                          ShownTargetLines());
    if (dialog.DoModal() == IDOK) ShowAlertRuleProblems();
}

void CTovrelDlg::ShowAlertRuleProblems() {
    std::vector<std::string> problems;
    try {
        problems = ReadStoredMaintenance(*m_profile).problems;
        for (std::string& problem : problems) problem += "（この時間帯は使いません）";
    } catch (...) {
    }
    const TargetFileRead parents = LoadTargetFile(ParentsFilePath(m_strDataFolder));
    if (!parents.lines.empty() || parents.state != TargetFileState::Whole) {
        std::vector<std::string> listed;
        for (const MonitorTarget& target :
             ParseMonitorTargets(LoadTargetFile(TargetFilePath(m_strDataFolder)).lines))
            listed.push_back(target.line);
        for (const std::string& problem :
             ReadParentLines(parents.lines, parents.state, listed).problems)
            problems.push_back(problem);
    }
    if (problems.empty()) return;
    // A long file's problems are many: the first ones are enough to find the file's fault.
    constexpr size_t kShown = 10;
    std::string text;
    for (size_t i = 0; i < problems.size() && i < kShown; ++i) text += problems[i] + "\n";
    if (problems.size() > kShown)
        text += "ほか " + std::to_string(problems.size() - kShown) + " 件\n";
    m_app.ShowMessage(GetSafeHwnd(), text, MB_OK | MB_ICONEXCLAMATION);
}

void CTovrelDlg::OnOpenLogFolder() {
    const std::wstring folder = WideFromCp932(m_strDataFolder + "Log");
    ShellExecuteW(GetSafeHwnd(), L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// ---- The status window ----

void CTovrelDlg::OpenStatus(bool activate) {
    if (!m_status)
        m_status = std::make_unique<CStatusDlg>(m_monitor ? m_monitor->History() : nullptr);
    if (m_status->IsOpen()) m_status->Refresh();
    m_status->Open(activate);
}

void CTovrelDlg::RaiseStatusForAlert() {
    if (!m_status)
        m_status = std::make_unique<CStatusDlg>(m_monitor ? m_monitor->History() : nullptr);
    // The pass's results are kept at its end (WM_RESULTS_KEPT reads them); an open window
    // is only brought up here, not read again for every target of the pass.
    m_status->Open(true);
}

void CTovrelDlg::OnStatusAlert(bool down) {
    // A target back up needs nothing here: the pass's end reads the results again.
    if (!down) return;
    m_statusAlertDown = true;
    SetTimer(GetSafeHwnd(), kStatusAlertTimer, kStatusAlertGatherMs, nullptr);
}

void CTovrelDlg::OnStatusAlertsDue() {
    KillTimer(GetSafeHwnd(), kStatusAlertTimer);
    // A target down brings the window up, restored and in front; one back up leaves it as it
    // is, since the pass's end reads the results again.
    if (std::exchange(m_statusAlertDown, false)) RaiseStatusForAlert();
}
