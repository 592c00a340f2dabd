#include "app/SignInSettingDlg_win.h"

#include "app/DialogColour_win.h"
#include "app/SignInSettingRes.h"
#include "framework/App_win.h"
#include "auth/OAuth.h"
#include "auth/OAuthSignIn_win.h"
#include "settings/MailAccount.h"
#include "settings/ProfileKeys.h"
#include "settings/RegistryProfileStore_win.h"

#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

// What the dialog and a sign-in's thread share. The thread posts kSignInDone when it has
// ended, unless the dialog has gone meanwhile (window null).
struct CSignInState {
    std::mutex mutex;
    HWND window = nullptr;
    COAuthOutcome outcome = COAuthOutcome::kNoRedirect;
};

namespace {

const UINT kSignInDone = WM_APP + 0x61;

// The sign-in's thread, with a store of the application's profile of its own: the dialog's
// may be gone before the tokens come. Nothing may leave a thread's entry.
void RunSignIn(CSignInState& state, int index, COAuthClient client,
               const std::string& appName) noexcept {
    COAuthOutcome outcome = COAuthOutcome::kNotStored;
    try {
        CRegistryProfileStore profile(ProfileKeys::kMakerKey, appName);
        outcome = SignInAccount(profile, index, client);
    } catch (...) {
        // Told as "not stored": the sign-in did not end with its tokens in the profile.
    }
    try {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.outcome = outcome;
        if (state.window) ::PostMessageW(state.window, kSignInDone, 0, 0);
    } catch (...) {
        // The lock itself failed: there is no way left to tell the dialog.
    }
}

}  // namespace

CSignInSetting::CSignInSetting(IProfileStore& profile, int index, uint32_t method, HWND parent)
    : CDialog(IDD_SIGN_IN_SETTING, parent), m_profile(profile), m_index(index), m_method(method) {}

CSignInSetting::~CSignInSetting() { LeaveSignIn(); }

BOOL CSignInSetting::OnInitDialog() {
    CDialog::OnInitDialog();
    m_brBackground.CreateSolidBrush(kDialogColour);
    const bool google = m_method == CMailAccount::kAuthGoogle;
    COAuthClient stored = ReadOAuthClient(m_profile, m_index);
    SetItemText(IDC_OAUTH_TITLE,
                "アカウント" + std::to_string(m_index + 1) +
                    (google                                 ? "：Google のサインイン"
                     : m_method == CMailAccount::kAuthGraph ? "：Microsoft 365（Graph）のサインイン"
                                                            : "：Microsoft のサインイン"));
    SetItemText(IDC_OAUTH_CLIENT_ID, stored.clientId);
    SetItemText(IDC_OAUTH_TENANT,
                stored.method == CMailAccount::kAuthGoogle || stored.tenant.empty()
                    ? kDefaultMicrosoftTenant
                    : stored.tenant);
    SetItemText(IDC_OAUTH_SECRET, stored.clientSecret);
    for (int id : {IDC_OAUTH_TENANT, IDC_OAUTH_TENANT_LABEL})
        ::ShowWindow(GetDlgItem(id), google ? SW_HIDE : SW_SHOW);
    for (int id : {IDC_OAUTH_SECRET, IDC_OAUTH_SECRET_LABEL})
        ::ShowWindow(GetDlgItem(id), google ? SW_SHOW : SW_HIDE);
    ShowSignedIn();
    return TRUE;
}

COAuthClient CSignInSetting::ClientAsTyped() const {
    const std::string tenant = GetItemText(IDC_OAUTH_TENANT);
    COAuthClient client = DefaultOAuthClient(m_method, tenant);
    client.clientId = GetItemText(IDC_OAUTH_CLIENT_ID);
    if (m_method == CMailAccount::kAuthGoogle) {
        client.tenant.clear();
        client.clientSecret = GetItemText(IDC_OAUTH_SECRET);
    }
    return client;
}

void CSignInSetting::ShowSignedIn() {
    COAuthTokenRecord record;
    const bool signedIn = ReadTokenRecord(m_profile, m_index, record);
    if (!signedIn) {
        SetItemText(IDC_OAUTH_STATE, "未サインイン");
        return;
    }
    // The token was issued for the account's own user name, which XOAUTH2 then names.
    const std::string user = m_profile.GetProfileString(
        ProfileKeys::kMailSection, MailAccountKey(ProfileKeys::kUserName, m_index).c_str(), "");
    SetItemText(IDC_OAUTH_STATE,
                user.empty() ? "サインイン済み" : "サインイン済み（" + user + "）");
}

bool CSignInSetting::OnCommand(int id, int code, HWND control) {
    if (code == BN_CLICKED && id == IDC_OAUTH_CLOSE) {
        WriteOAuthClient(m_profile, m_index, ClientAsTyped());
        CDialog::OnOK();
        return true;
    }
    if (code == BN_CLICKED && id == IDC_OAUTH_SIGN_IN) {
        OnSignIn();
        return true;
    }
    return CDialog::OnCommand(id, code, control);
}

void CSignInSetting::OnSignIn() {
    if (m_signIn) return;  // one at a time: the button is disabled meanwhile
    // The registration first: the refresh before each session reads it from the profile,
    // with the endpoints that the profile may name beside it.
    WriteOAuthClient(m_profile, m_index, ClientAsTyped());
    const COAuthClient client = ReadOAuthClient(m_profile, m_index);
    if (!OAuthClientUsable(client)) {
        AfxGetApp()->ShowMessage(GetSafeHwnd(), OAuthOutcomeText(COAuthOutcome::kNoClient),
                                 MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    auto state = std::make_shared<CSignInState>();
    state->window = GetSafeHwnd();
    m_signIn = state;
    EnableItem(IDC_OAUTH_SIGN_IN, false);
    SetItemText(IDC_OAUTH_STATE, "ブラウザでサインインしてください…");
    try {
        std::thread([state, index = m_index, client, appName = AfxGetApp()->AppName()]() {
            RunSignIn(*state, index, client, appName);
        }).detach();
    } catch (const std::system_error&) {
        m_signIn.reset();
        EnableItem(IDC_OAUTH_SIGN_IN, true);
        ShowSignedIn();
        AfxGetApp()->ShowMessage(GetSafeHwnd(), OAuthOutcomeText(COAuthOutcome::kNoBrowser),
                                 MB_OK | MB_ICONEXCLAMATION);
    }
}

bool CSignInSetting::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message != kSignInDone || !m_signIn)
        return CDialog::OnMessage(message, wParam, lParam, result);
    COAuthOutcome outcome;
    {
        std::lock_guard<std::mutex> lock(m_signIn->mutex);
        outcome = m_signIn->outcome;
    }
    m_signIn.reset();
    EnableItem(IDC_OAUTH_SIGN_IN, true);
    ShowSignedIn();
    AfxGetApp()->ShowMessage(
        GetSafeHwnd(), OAuthOutcomeText(outcome),
        OAuthSucceeded(outcome) ? MB_OK | MB_ICONINFORMATION : MB_OK | MB_ICONEXCLAMATION);
    result = 0;
    return true;
}

HBRUSH CSignInSetting::OnCtlColor(HDC dc, HWND control, UINT message) {
    return BackgroundBrushFor(dc, control, message, m_brBackground.Get());
}

void CSignInSetting::OnDestroy() { LeaveSignIn(); }

void CSignInSetting::LeaveSignIn() {
    if (!m_signIn) return;
    std::lock_guard<std::mutex> lock(m_signIn->mutex);
    m_signIn->window = nullptr;
}
