#include "app/MailSettingDlg_win.h"

#include "app/DialogColour.h"
#include "app/MailSettingRes.h"
#include "app/resource.h"
#include "framework/App_win.h"
#include "mail/SendMail_win.h"
#include "mail/TrialSend.h"
#include "settings/MailAccount.h"

#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// What the dialog and a trial send's thread share. The thread posts kTrialSendDone to the
// window when its report is ready, unless the dialog has gone meanwhile (window null): then
// the report is dropped with the last owner.
struct CTrialSendState {
    std::mutex mutex;
    HWND window = nullptr;
    bool finished = false;  // the report is the trial's; otherwise it failed on the way
    std::string report;
    bool allTaken = false;
};

namespace {

const UINT kTrialSendDone = WM_APP + 0x51;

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

// The trial send's thread. Nothing may leave a thread's entry: whatever fails inside, the
// dialog still hears that the trial has ended, and says that it did not finish.
void RunTrialSend(CTrialSendState& state, std::vector<CMailAccount> accounts) noexcept {
    bool finished = false;
    std::string report;
    bool allTaken = false;
    try {
        const std::vector<CTrialSendLine> lines =
            TrialSendTickedAccounts(std::move(accounts), WinsockMailSeams());
        report = TrialSendReport(lines);
        allTaken = AllMailTaken(lines);
        finished = true;
    } catch (...) {
        // Not finished: the box says so, and the button comes back.
    }
    try {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.finished = finished;
        if (finished) state.report = std::move(report);
        state.allTaken = allTaken;
        if (state.window) ::PostMessageW(state.window, kTrialSendDone, 0, 0);
    } catch (...) {
        // The lock itself failed: there is no way left to tell the dialog.
    }
}

}  // namespace

CMailSetting::CMailSetting(IProfileStore& profile, HWND parent)
    : CDialog(IDD_MAIL_SETTING, parent), m_profile(profile) {}

CMailSetting::~CMailSetting() { LeaveTrialSend(); }

void CMailSetting::DoDataExchange() {
    BindBitmapButton(IDC_MAIL_CLOSE, m_btnClose);
    BindBitmapButton(IDC_MAIL_TEST, m_btnTrialSend);
}

BOOL CMailSetting::OnInitDialog() {
    CDialog::OnInitDialog();
    m_btnClose.LoadBitmaps(IDB_CLOSE, IDB_CLOSE_PRESSED);
    m_btnClose.SizeToContent();
    m_btnTrialSend.LoadBitmaps(IDB_MAIL_TEST, IDB_MAIL_TEST_PRESSED, IDB_MAIL_TEST_DISABLED);
    m_btnTrialSend.SizeToContent();
    m_brBackground.CreateSolidBrush(kDialogColour);

    for (int index = 0; index < kMailAccountCount; ++index) {
        const CMailAccount account = ReadMailAccount(m_profile, index);  // wiped as it goes
        const CAccountControls& controls = kAccounts[index];
        SetItemText(controls.recipient, account.recipient);
        SetItemText(controls.sender, account.sender);
        SetItemText(controls.server, account.server);
        SetItemText(controls.user, account.user);
        SetItemText(controls.password, account.password);
        SetItemText(controls.port, account.portText);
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
            OnTrialSend();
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
    for (int index = 0; index < kMailAccountCount; ++index)
        WriteMailAccount(m_profile, index, AccountAsTyped(index));
    CDialog::OnOK();
}

HBRUSH CMailSetting::OnCtlColor(HDC dc, HWND control, UINT message) {
    return BackgroundBrushFor(dc, control, message, m_brBackground.Get());
}

void CMailSetting::OnTrialSend() {
    if (m_trialSend) return;  // one at a time: the button is disabled meanwhile
    std::vector<CMailAccount> accounts;
    accounts.reserve(kMailAccountCount);  // no growing: each password stays where it is made
    bool anyTicked = false;
    for (int index = 0; index < kMailAccountCount; ++index) {
        accounts.push_back(AccountAsTyped(index));
        anyTicked |= accounts.back().mailCheck == 1;
    }
    if (!anyTicked) {
        AfxGetApp()->ShowMessage(GetSafeHwnd(), TrialSendReport({}), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    auto state = std::make_shared<CTrialSendState>();
    state->window = GetSafeHwnd();
    m_trialSend = state;
    EnableItem(IDC_MAIL_TEST, false);
    // Off the window's thread: every read may wait up to its bound. The thread owns the
    // values and a share of the state, so the dialog may close at any time.
    try {
        std::thread([state, accounts = std::move(accounts)]() mutable {
            RunTrialSend(*state, std::move(accounts));
        }).detach();
    } catch (const std::system_error&) {
        m_trialSend.reset();
        EnableItem(IDC_MAIL_TEST, true);
        AfxGetApp()->ShowMessage(GetSafeHwnd(), TrialSendUnfinishedReport(),
                                 MB_OK | MB_ICONEXCLAMATION);
    }
}

bool CMailSetting::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message != kTrialSendDone) return CDialog::OnMessage(message, wParam, lParam, result);
    OnTrialSendFinished();
    result = 0;
    return true;
}

void CMailSetting::OnTrialSendFinished() {
    if (!m_trialSend) return;
    std::string report;
    bool allTaken = false;
    {
        std::lock_guard<std::mutex> lock(m_trialSend->mutex);
        report = m_trialSend->finished ? m_trialSend->report : TrialSendUnfinishedReport();
        allTaken = m_trialSend->allTaken;
    }
    m_trialSend.reset();
    EnableItem(IDC_MAIL_TEST, true);
    AfxGetApp()->ShowMessage(GetSafeHwnd(), report, MB_OK | (allTaken ? 0 : MB_ICONEXCLAMATION));
}

void CMailSetting::OnDestroy() { LeaveTrialSend(); }

void CMailSetting::LeaveTrialSend() {
    if (!m_trialSend) return;
    std::lock_guard<std::mutex> lock(m_trialSend->mutex);
    m_trialSend->window = nullptr;
}
