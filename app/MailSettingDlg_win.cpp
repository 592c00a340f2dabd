#include "app/MailSettingDlg_win.h"

#include "app/DialogColour_win.h"
#include "app/MailSettingRes.h"
#include "app/SignInSettingDlg_win.h"
#include "app/resource.h"
#include "framework/App_win.h"
#include "mail/SendMail_win.h"
#include "mail/TrialSend.h"
#include "notify/NoticeTexts.h"
#include "platform/Cp932Text_win.h"
#include "settings/MailAccount.h"
#include "settings/ProfileKeys.h"
#include "settings/ProfileStore.h"
#include "settings/RegistryProfileStore_win.h"

#include <algorithm>
#include <mutex>
#include <optional>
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
const UINT kTrialSendTrying = WM_APP + 0x52;  // wParam: the account being tried

struct CAccountControls {
    int check;
    int recipient, sender, server, user, password, port;
    int method;
    int signIn;
};

const CAccountControls kAccounts[kMailAccountCount] = {
    {IDC_MAIL_CHECK1, IDC_TO_MAIL1, IDC_FROM_MAIL1, IDC_SERVER1, IDC_ACCOUNT1, IDC_PASSWORD1,
     IDC_PORT_NO1, IDC_AUTH_METHOD1, IDC_SIGN_IN1},
    {IDC_MAIL_CHECK2, IDC_TO_MAIL2, IDC_FROM_MAIL2, IDC_SERVER2, IDC_ACCOUNT2, IDC_PASSWORD2,
     IDC_PORT_NO2, IDC_AUTH_METHOD2, IDC_SIGN_IN2},
    {IDC_MAIL_CHECK3, IDC_TO_MAIL3, IDC_FROM_MAIL3, IDC_SERVER3, IDC_ACCOUNT3, IDC_PASSWORD3,
     IDC_PORT_NO3, IDC_AUTH_METHOD3, IDC_SIGN_IN3},
};

// The methods the list offers; the sign-in methods with the account's "サインイン…" button.
struct CMethodItem {
    uint32_t method;
    const char* text;
};
const CMethodItem kOfferedMethods[] = {
    {CMailAccount::kAuthPassword, "パスワード"},
    {CMailAccount::kAuthNone, "なし（認証しない）"},
    {CMailAccount::kAuthMicrosoft, "Microsoft"},
    {CMailAccount::kAuthGoogle, "Google"},
    {CMailAccount::kAuthGraph, "Microsoft 365（Graph）"},
};
const bool kSignInOffered = true;

// Fills an account's list and selects `stored`. A stored method that the list does not
// offer (written by a later version, or by hand) gets an item of its own, so that closing the
// dialog keeps it rather than turning it into the password.
void FillMethods(HWND combo, uint32_t stored) {
    int selected = -1;
    for (const CMethodItem& item : kOfferedMethods) {
        const int at = ListControl::AddComboItem(combo, item.text);
        ::SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), item.method);
        if (item.method == stored) selected = at;
    }
    if (selected < 0) {
        selected = ListControl::AddComboItem(
            combo, "保存されている方法（" + std::to_string(stored) + "）");
        ::SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(selected), stored);
    }
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// The sender as typed, in code page 932, but never as a look-alike of what was typed: an
// "é" that the code page would make "e" names another address, so it stays a character that
// IsSendableSender refuses.
std::string SenderAsTyped(HWND edit) {
    std::wstring text;
    const int length = ::GetWindowTextLengthW(edit);
    if (length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        text.resize(static_cast<size_t>(std::max(0, ::GetWindowTextW(edit, &text[0], length + 1))));
    }
    return Cp932FromWideExactly(text);
}

uint32_t SelectedMethod(HWND combo) {
    const LRESULT at = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (at == CB_ERR) return CMailAccount::kAuthPassword;
    return static_cast<uint32_t>(::SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

// The trial send's thread. Nothing may leave a thread's entry: whatever fails inside, the
// dialog still hears that the trial has ended, and says that it did not finish.
void RunTrialSend(CTrialSendState& state, std::vector<CMailAccount> accounts,
                  const std::string& appName) noexcept {
    bool finished = false;
    std::string report;
    bool allTaken = false;
    try {
        // The thread's own store of the application's profile: the dialog's may be gone
        // before a refreshed sign-in is stored.
        const auto profile =
            std::make_shared<CRegistryProfileStore>(ProfileKeys::kMakerKey, appName);
        const auto trying = [&state](int index) {
            std::lock_guard<std::mutex> lock(state.mutex);
            if (state.window)
                ::PostMessageW(state.window, kTrialSendTrying, static_cast<WPARAM>(index), 0);
        };
        // With the option "ReadableMail" the test mail says in its subject that it is one.
        std::optional<CReadableMail> readable;
        if (profile->GetProfileInt(ProfileKeys::kOptionsSection, ProfileKeys::kReadableMail, 0) ==
            1)
            readable = ReadableTrialMail(LocalMailTimeNow());
        const std::vector<CTrialSendLine> lines =
            TrialSendTickedAccounts(std::move(accounts), WinsockMailSeams(profile), trying,
                                    readable ? &*readable : nullptr);
        report = TrialSendReport(lines, kSignInOffered);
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
        FillMethods(GetDlgItem(controls.method), account.authMethod);
        CheckItem(controls.check, account.mailCheck == 1);
        UpdateAccountControls(index);
    }
    CheckItem(IDC_DAILY_CHECK, m_profile.GetProfileInt(ProfileKeys::kMailSection,
                                                       ProfileKeys::kDailyAccountCheck, 0) == 1);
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
        for (int index = 0; index < kMailAccountCount; ++index) {
            if (id == kAccounts[index].check) {
                OnMailCheck();
                return true;
            }
            if (id == kAccounts[index].signIn) {
                OnSignInSetting(index);
                return true;
            }
        }
    }
    if (code == CBN_SELCHANGE)
        for (int index = 0; index < kMailAccountCount; ++index)
            if (id == kAccounts[index].method) {
                UpdateAccountControls(index);
                return true;
            }
    // IDOK (Enter) and IDCANCEL (Esc) end the dialog without storing.
    return CDialog::OnCommand(id, code, control);
}

void CMailSetting::UpdateAccountControls(int index) {
    const CAccountControls& controls = kAccounts[index];
    const bool enabled = IsItemChecked(controls.check);
    // Graph's mail needs no SMTP server, port or password: only the addresses and the sign-in.
    const bool smtp = SelectedMethod(GetDlgItem(controls.method)) != CMailAccount::kAuthGraph;
    for (int edit : {controls.recipient, controls.sender, controls.user, controls.method})
        EnableItem(edit, enabled);
    for (int edit : {controls.server, controls.password, controls.port})
        EnableItem(edit, enabled && smtp);
    EnableItem(controls.signIn,
               enabled && IsOAuthMethod(SelectedMethod(GetDlgItem(controls.method))));
}

void CMailSetting::OnSignInSetting(int index) {
    const uint32_t method = SelectedMethod(GetDlgItem(kAccounts[index].method));
    if (!IsOAuthMethod(method)) return;
    CSignInSetting dialog(m_profile, index, method, GetSafeHwnd());
    dialog.DoModal();
}

void CMailSetting::OnMailCheck() {
    for (int index = 0; index < kMailAccountCount; ++index) UpdateAccountControls(index);
}

CMailAccount CMailSetting::AccountAsTyped(int index) const {
    const CAccountControls& controls = kAccounts[index];
    CMailAccount account;
    account.mailCheck = IsItemChecked(controls.check) ? 1 : 0;
    account.recipient = GetItemText(controls.recipient);
    account.sender = SenderAsTyped(GetDlgItem(controls.sender));
    account.server = GetItemText(controls.server);
    account.user = GetItemText(controls.user);
    account.password = GetItemText(controls.password);
    account.portText = GetItemText(controls.port);
    account.authMethod = SelectedMethod(GetDlgItem(controls.method));
    // Not in the dialog: the trial send of a Graph account posts where the profile says.
    account.graphSendUrl = ReadMailAccount(m_profile, index).graphSendUrl;
    account.index = index;
    return account;
}

void CMailSetting::OnSaveAndClose() {
    // Only a ticked account sends: an unticked one keeps whatever it holds until it is ticked.
    for (int index = 0; index < kMailAccountCount; ++index) {
        const CMailAccount account = AccountAsTyped(index);
        if (account.mailCheck == 1 && !IsSendableSender(account.sender)) {
            AfxGetApp()->ShowMessage(GetSafeHwnd(), kBadSenderText, MB_OK | MB_ICONEXCLAMATION);
            // The dialog's own way to move the focus, which selects the edit's text too.
            ::SendMessageW(GetSafeHwnd(), WM_NEXTDLGCTL,
                           reinterpret_cast<WPARAM>(GetDlgItem(kAccounts[index].sender)), TRUE);
            return;
        }
    }
    for (int index = 0; index < kMailAccountCount; ++index)
        WriteMailAccount(m_profile, index, AccountAsTyped(index));
    m_profile.WriteProfileInt(ProfileKeys::kMailSection, ProfileKeys::kDailyAccountCheck,
                              IsItemChecked(IDC_DAILY_CHECK) ? 1 : 0);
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
        std::thread([state, accounts = std::move(accounts),
                     appName = AfxGetApp()->AppName()]() mutable {
            RunTrialSend(*state, std::move(accounts), appName);
        }).detach();
    } catch (const std::system_error&) {
        m_trialSend.reset();
        EnableItem(IDC_MAIL_TEST, true);
        AfxGetApp()->ShowMessage(GetSafeHwnd(), TrialSendUnfinishedReport(),
                                 MB_OK | MB_ICONEXCLAMATION);
    }
}

bool CMailSetting::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == kTrialSendTrying) {
        // A trying message that comes after the end would set a text nobody clears.
        if (m_trialSend)
            SetItemText(IDC_TRIAL_PROGRESS, TrialSendProgress(static_cast<int>(wParam)));
        result = 0;
        return true;
    }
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
    SetItemText(IDC_TRIAL_PROGRESS, "");
    EnableItem(IDC_MAIL_TEST, true);
    AfxGetApp()->ShowMessage(GetSafeHwnd(), report, MB_OK | (allTaken ? 0 : MB_ICONEXCLAMATION));
}

void CMailSetting::OnDestroy() { LeaveTrialSend(); }

void CMailSetting::LeaveTrialSend() {
    if (!m_trialSend) return;
    std::lock_guard<std::mutex> lock(m_trialSend->mutex);
    m_trialSend->window = nullptr;
}
