#include "app/MailSettingDlg_win.h"

#include "app/DialogColour.h"
#include "app/MailSettingRes.h"
#include "app/resource.h"
#include "framework/App_win.h"
#include "mail/MailTest.h"
#include "mail/SendMail_win.h"
#include "settings/MailAccount.h"

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// What the dialog and a test's thread share. The thread posts kTestDone to the window when
// its report is ready, unless the dialog has gone meanwhile (window null): then the report
// is dropped with the last owner.
struct CMailTestState {
    std::mutex mutex;
    HWND window = nullptr;
    std::string report;
    bool allTaken = false;
};

namespace {

const UINT kTestDone = WM_APP + 0x51;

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

CMailSetting::~CMailSetting() { LeaveTest(); }

void CMailSetting::DoDataExchange() {
    BindBitmapButton(IDC_MAIL_CLOSE, m_btnClose);
    BindBitmapButton(IDC_MAIL_TEST, m_btnTest);
}

BOOL CMailSetting::OnInitDialog() {
    CDialog::OnInitDialog();
    m_btnClose.LoadBitmaps(IDB_CLOSE, IDB_CLOSE_PRESSED);
    m_btnClose.SizeToContent();
    m_btnTest.LoadBitmaps(IDB_MAIL_TEST, IDB_MAIL_TEST_PRESSED, IDB_MAIL_TEST_DISABLED);
    m_btnTest.SizeToContent();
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
        if (id == IDC_MAIL_TEST) {
            OnTestSend();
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

void CMailSetting::OnTestSend() {
    if (m_test) return;  // one at a time: the button is disabled meanwhile
    std::vector<CMailAccount> accounts;
    bool anyTicked = false;
    for (int index = 0; index < kMailAccountCount; ++index) {
        accounts.push_back(AccountAsTyped(index));
        anyTicked |= accounts.back().mailCheck == 1;
    }
    if (!anyTicked) {
        AfxGetApp()->ShowMessage(GetSafeHwnd(), MailTestReport({}), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    auto state = std::make_shared<CMailTestState>();
    state->window = GetSafeHwnd();
    m_test = state;
    EnableItem(IDC_MAIL_TEST, false);
    // Off the window's thread: every read may wait up to its bound. The thread owns copies
    // of the values and of the state, so the dialog may close at any time.
    std::thread([state, accounts = std::move(accounts)]() mutable {
        const std::vector<CMailTestLine> lines =
            TestTickedAccounts(std::move(accounts), WinsockMailSeams());
        std::lock_guard<std::mutex> lock(state->mutex);
        state->report = MailTestReport(lines);
        state->allTaken = AllMailTaken(lines);
        if (state->window) ::PostMessageW(state->window, kTestDone, 0, 0);
    }).detach();
}

bool CMailSetting::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message != kTestDone) return CDialog::OnMessage(message, wParam, lParam, result);
    OnTestFinished();
    result = 0;
    return true;
}

void CMailSetting::OnTestFinished() {
    if (!m_test) return;
    std::string report;
    bool allTaken = false;
    {
        std::lock_guard<std::mutex> lock(m_test->mutex);
        report = m_test->report;
        allTaken = m_test->allTaken;
    }
    m_test.reset();
    EnableItem(IDC_MAIL_TEST, true);
    AfxGetApp()->ShowMessage(GetSafeHwnd(), report, MB_OK | (allTaken ? 0 : MB_ICONEXCLAMATION));
}

void CMailSetting::OnDestroy() { LeaveTest(); }

void CMailSetting::LeaveTest() {
    if (!m_test) return;
    std::lock_guard<std::mutex> lock(m_test->mutex);
    m_test->window = nullptr;
}
