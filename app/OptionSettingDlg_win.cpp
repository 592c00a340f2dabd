/*
 * Moves the option values between the profile and the window's controls. Two tables pair a control
 * with the descriptor of its setting; opening and storing both walk these tables, while the
 * heartbeat address and the maintenance text are handled one by one. Storing makes two passes,
 * first reading and checking the typed text, then writing, so a refusal leaves the profile as it
 * was. Which boxes are enabled follows from the ticks on screen, not from the profile.
 */
#include "app/OptionSettingDlg_win.h"

#include "app/ChannelSettingDlg_win.h"
#include "app/DialogColour_win.h"
#include "app/OptionSettingRes.h"
#include "app/OptionSettings.h"
#include "app/resource.h"
#include "notify/AlertRules.h"
#include "framework/App_win.h"
#include "settings/ProfileKeys.h"
#include "settings/ProfileStore.h"

#include <string>
#include <vector>

namespace {

// The window's number fields and what each stores; a new setting adds a row.
struct CNumberField {
    int control;
    // A reference, not a copy: OnSaveAndClose recognises the summary row by the address of its
    // descriptor.
    const COptionNumber& option;
};

// The order of the rows decides which of several wrong fields is reported first, and
// OnSaveAndClose pairs its values with these rows by index.
const CNumberField kNumberFields[] = {
    {IDC_CERT_WARN_DAYS, kCertWarnDaysOption},
    {IDC_REMIND_MINUTES, kRemindMinutesOption},
    {IDC_REMIND_TIMES, kRemindTimesOption},
    {IDC_SUMMARY_ABOVE, kSummaryAboveOption},
};

// The window's check boxes and what each stores.
struct CSwitchField {
    int control;
    const COptionSwitch& option;
};

const CSwitchField kSwitchFields[] = {
    {IDC_UNATTENDED, kUnattendedOption},      {IDC_RECOVERY_NOTICE, kRecoveryNoticeOption},
    {IDC_STATUS_ALERTS, kStatusAlertsOption}, {IDC_READABLE_MAIL, kReadableMailOption},
    {IDC_TRAY_NOTICE, kTrayNoticeOption},     {IDC_NOTIFY_ON_CHANGE, kNotifyOnChangeOption},
    {IDC_FLAP_HOLD, kFlapHoldOption},
};

}  // namespace

// The profile is held by reference, so it must outlive the dialog.
COptionSetting::COptionSetting(IProfileStore& profile, HWND parent)
    : CDialog(IDD_OPTION_SETTING, parent), m_profile(profile) {}

void COptionSetting::DoDataExchange() { BindBitmapButton(IDC_OPTION_CLOSE, m_btnClose); }

BOOL COptionSetting::OnInitDialog() {
    CDialog::OnInitDialog();
    m_btnClose.LoadBitmaps(IDB_CLOSE, IDB_CLOSE_PRESSED);
    m_btnClose.SizeToContent();
    m_brBackground.CreateSolidBrush(kDialogColour);
    for (const CNumberField& field : kNumberFields) {
        const COptionNumber& option = field.option;
        // A stored number beyond the maximum is shown as it is: 500 for the certificate days
        // appears as 500, and the button that stores refuses it until it is changed.
        const uint32_t value =
            m_profile.GetProfileInt(option.section, option.key, option.defaultValue);
        SetItemText(field.control, std::to_string(value));
        // The largest number allowed has this many digits; more cannot be right.
        ::SendMessageW(GetDlgItem(field.control), EM_LIMITTEXT,
                       std::to_string(option.maximum).size(), 0);
    }
    // A missing key reads as 0 and leaves the box clear. A stored 2 shows clear too, and storing
    // then writes 0 over it.
    for (const CSwitchField& field : kSwitchFields)
        CheckItem(field.control,
                  m_profile.GetProfileInt(field.option.section, field.option.key, 0) == 1);
    SetItemText(IDC_HEARTBEAT_URL, m_profile.GetProfileString(ProfileKeys::kOptionsSection,
                                                              ProfileKeys::kHeartbeatUrl, ""));
    SetItemText(IDC_MAINTENANCE, m_profile.GetProfileString(ProfileKeys::kOptionsSection,
                                                            ProfileKeys::kMaintenance, ""));
    ::SendMessageW(GetDlgItem(IDC_MAINTENANCE), EM_LIMITTEXT, kMaxMaintenanceBytes, 0);
    // Has to come after the boxes are ticked, because it reads the ticks from the controls.
    ShowRecoveryNoticeState();
    return TRUE;
}

// With the mode off and changes told once, the first box is enabled and the second greyed. A
// greyed box keeps its tick, and OnSaveAndClose stores that tick whether the box is enabled or
// not.
void COptionSetting::ShowRecoveryNoticeState() {
    // Back-up notices come with the mode on, or with a change told once; the status window in
    // place of the boxes only with the mode on.
    const BOOL unattended = IsItemChecked(IDC_UNATTENDED) ? TRUE : FALSE;
    ::EnableWindow(GetDlgItem(IDC_RECOVERY_NOTICE),
                   unattended || IsItemChecked(IDC_NOTIFY_ON_CHANGE) ? TRUE : FALSE);
    ::EnableWindow(GetDlgItem(IDC_STATUS_ALERTS), unattended);
}

bool COptionSetting::OnCommand(int id, int code, HWND control) {
    if (code == BN_CLICKED && id == IDC_OPTION_CLOSE) {
        OnSaveAndClose();
        return true;
    }
    if (code == BN_CLICKED && id == IDC_OPTION_CHANNELS) {
        // Stores on its own "閉じる": the destinations are apart from this window's values.
        CChannelSetting channels(m_profile, GetSafeHwnd());
        // Leaving this window with Esc afterwards does not take back what was stored in there.
        channels.DoModal();
        return true;
    }
    // These are the two boxes whose ticks ShowRecoveryNoticeState reads; a click on another check
    // box changes nothing there.
    if (code == BN_CLICKED && (id == IDC_UNATTENDED || id == IDC_NOTIFY_ON_CHANGE)) {
        ShowRecoveryNoticeState();
        return true;
    }
    // IDOK (Enter) and IDCANCEL (Esc) end the window without storing.
    return CDialog::OnCommand(id, code, control);
}

// The first refusal shows its message, selects the text of that field and returns with the window
// still open, so two wrong fields are reported in two attempts.
void COptionSetting::OnSaveAndClose() {
    // Every field first: nothing is stored while one of them is wrong.
    std::vector<uint32_t> values;
    for (const CNumberField& field : kNumberFields) {
        // ReadOptionNumber knows only an upper bound, so a typed 1 comes back as valid for the
        // summary field and has to be dropped here; 0 and 2 pass.
        std::optional<uint32_t> value = ReadOptionNumber(GetItemText(field.control), field.option);
        // A summary of one is no summary.
        if (value && &field.option == &kSummaryAboveOption && *value == 1) value.reset();
        if (!value) {
            AfxGetApp()->ShowMessage(GetSafeHwnd(), field.option.refusal, MB_OK);
            ::SetFocus(GetDlgItem(field.control));
            ::SendMessageW(GetDlgItem(field.control), EM_SETSEL, 0, -1);
            return;
        }
        values.push_back(*value);
    }
    // An empty field gives an optional holding an empty string, which is accepted; only an
    // optional without a value is a refusal.
    const std::optional<std::string> heartbeat = ReadHeartbeatUrl(GetItemText(IDC_HEARTBEAT_URL));
    if (!heartbeat) {
        AfxGetApp()->ShowMessage(GetSafeHwnd(), kHeartbeatUrlRefusal, MB_OK);
        ::SetFocus(GetDlgItem(IDC_HEARTBEAT_URL));
        ::SendMessageW(GetDlgItem(IDC_HEARTBEAT_URL), EM_SETSEL, 0, -1);
        return;
    }
    const CMaintenanceInput maintenance = ReadMaintenanceInput(GetItemText(IDC_MAINTENANCE));
    if (!maintenance.stored) {
        AfxGetApp()->ShowMessage(GetSafeHwnd(), maintenance.refusal, MB_OK);
        ::SetFocus(GetDlgItem(IDC_MAINTENANCE));
        ::SendMessageW(GetDlgItem(IDC_MAINTENANCE), EM_SETSEL, 0, -1);
        return;
    }
    // The loop above either adds one value per row or returns, so values[i] belongs to row i. No
    // check follows that could stop the writing halfway.
    for (size_t i = 0; i < values.size(); ++i) {
        const COptionNumber& option = kNumberFields[i].option;
        m_profile.WriteProfileInt(option.section, option.key, values[i]);
    }
    for (const CSwitchField& field : kSwitchFields)
        m_profile.WriteProfileInt(field.option.section, field.option.key,
                                  IsItemChecked(field.control) ? 1 : 0);
    m_profile.WriteProfileString(ProfileKeys::kOptionsSection, ProfileKeys::kHeartbeatUrl,
                                 *heartbeat);
    m_profile.WriteProfileString(ProfileKeys::kOptionsSection, ProfileKeys::kMaintenance,
                                 *maintenance.stored);
    CDialog::OnOK();
}

// Windows paints with the returned brush after this call, so the brush is a member made once in
// OnInitDialog, not a local.
HBRUSH COptionSetting::OnCtlColor(HDC dc, HWND control, UINT message) {
    return BackgroundBrushFor(dc, control, message, m_brBackground.Get());
}
