#include "app/MailSettingDlg_win.h"

#include "app/DialogColour.h"
#include "app/MailSettingRes.h"
#include "app/resource.h"
#include "settings/MailAccount.h"

namespace {

struct CAccountControls {
    int check;
    int recipient, sender, server, user, password, port;
};

const CAccountControls kAccounts[kMailAccountCount] = {
    {IDC_MAIL_CHECK1, IDC_TO_MAIL1, IDC_FROM_MAIL1, IDC_SERVER1, IDC_ACCOUNT1, IDC_PASSWORD1,
     IDC_PORT_NO1},
    {IDC_MAIL_CHECK2, IDC_TO_MAIL2, IDC_FROM_MAIL2, IDC_SERVER2, IDC_ACCOUNT2, IDC_PASSWORD2,
     IDC_PORT_NO2},
    {IDC_MAIL_CHECK3, IDC_TO_MAIL3, IDC_FROM_MAIL3, IDC_SERVER3, IDC_ACCOUNT3, IDC_PASSWORD3,
     IDC_PORT_NO3},
};

}  // namespace

CMailSetting::CMailSetting(IProfileStore& profile, HWND parent)
    : CDialog(IDD_MAIL_SETTING, parent), m_profile(profile) {}

CMailSetting::~CMailSetting() = default;

void CMailSetting::DoDataExchange() { BindBitmapButton(IDC_MAIL_CLOSE, m_btnClose); }

BOOL CMailSetting::OnInitDialog() {
    CDialog::OnInitDialog();
    m_btnClose.LoadBitmaps(IDB_CLOSE, IDB_CLOSE_PRESSED);
    m_btnClose.SizeToContent();
    m_brBackground.CreateSolidBrush(kDialogColour);

    for (int index = 0; index < kMailAccountCount; ++index) {
        CMailAccount account = ReadMailAccount(m_profile, index);
        const CAccountControls& controls = kAccounts[index];
        SetItemText(controls.recipient, account.recipient);
        SetItemText(controls.sender, account.sender);
        SetItemText(controls.server, account.server);
        SetItemText(controls.user, account.user);
        SetItemText(controls.password, account.password);
        SetItemText(controls.port, account.portText);
        WipeText(account.password);
        CheckItem(controls.check, account.mailCheck == 1);
        UpdateAccountControls(index);
    }
    return TRUE;
}

bool CMailSetting::OnCommand(int id, int code, HWND control) {
    if (code == BN_CLICKED) {
        if (id == IDC_MAIL_CLOSE) {
            OnSaveAndClose();
            return true;
        }
        for (const CAccountControls& controls : kAccounts)
            if (id == controls.check) {
                OnMailCheck();
                return true;
            }
    }
    // IDOK (Enter) and IDCANCEL (Esc) end the dialog without storing.
    return CDialog::OnCommand(id, code, control);
}

void CMailSetting::UpdateAccountControls(int index) {
    const CAccountControls& controls = kAccounts[index];
    const bool enabled = IsItemChecked(controls.check);
    for (int edit : {controls.recipient, controls.sender, controls.server, controls.user,
                     controls.password, controls.port})
        EnableItem(edit, enabled);
}

void CMailSetting::OnMailCheck() {
    for (int index = 0; index < kMailAccountCount; ++index) UpdateAccountControls(index);
}

CMailAccount CMailSetting::AccountAsTyped(int index) const {
    const CAccountControls& controls = kAccounts[index];
    CMailAccount account;
    account.mailCheck = IsItemChecked(controls.check) ? 1 : 0;
    account.recipient = GetItemText(controls.recipient);
    account.sender = GetItemText(controls.sender);
    account.server = GetItemText(controls.server);
    account.user = GetItemText(controls.user);
    account.password = GetItemText(controls.password);
    account.portText = GetItemText(controls.port);
    return account;
}

void CMailSetting::OnSaveAndClose() {
    for (int index = 0; index < kMailAccountCount; ++index) {
        CMailAccount account = AccountAsTyped(index);
        WriteMailAccount(m_profile, index, account);
        WipeText(account.password);
    }
    CDialog::OnOK();
}

HBRUSH CMailSetting::OnCtlColor(HDC dc, HWND control, UINT message) {
    return BackgroundBrushFor(dc, control, message, m_brBackground.Get());
}
