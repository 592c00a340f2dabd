/*
 * Runs the sign-in settings dialog for one mail account: it shows and stores the app registration,
 * starts a browser sign-in on a detached thread and reports its progress and outcome. The thread
 * and the dialog meet in one mutex-guarded CSignInState held by shared_ptr, so either side may
 * finish first. The thread writes its news there and posts a message without data; OnMessage then
 * reads the state under the lock and updates the controls on the window's own thread. When the
 * dialog goes, it clears the window in that state, and the thread carries on silently. The
 * registration has to be written to the profile before the thread starts.
 */
#include "app/SignInSettingDlg_win.h"

#include "app/DialogColour_win.h"
#include "app/SignInSettingRes.h"
#include "framework/App_win.h"
#include "auth/OAuth.h"
#include "auth/OAuthSignIn_win.h"
#include "platform/Cp932Text_win.h"
#include "platform/ModulePath_win.h"
#include "settings/MailAccount.h"
#include "settings/ProfileKeys.h"
#include "settings/RegistryProfileStore_win.h"

#include <shellapi.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

// What the dialog and a sign-in's thread share. The thread posts kSignInDone when it has
// ended, unless the dialog has gone meanwhile (window null).
struct CSignInState {
    // Guards the fields below from the moment the thread runs. Both sides hold it just long enough
    // to copy or set fields and post, never across the wait for the user.
    std::mutex mutex;
    // Read and cleared under the mutex, so a post is either made while the dialog still counts as
    // present or not made at all. Without that, a post could go to a handle that is already
    // destroyed.
    HWND window = nullptr;
    COAuthOutcome outcome = COAuthOutcome::kNoRedirect;
    std::string address;         // the authorization address, once built
    bool browserFailed = false;  // the shell could not start a browser for it
};

namespace {

const UINT kSignInDone = WM_APP + 0x61;
const UINT kSignInAddress = WM_APP + 0x62;  // the address, or the browser's failure, is known

const char kBrowserFailedText[] =
    "ブラウザーを起動できませんでした。上のアドレスを「コピー」して、ブラウザーに貼り付けて"
    "ください（5 分まで待ちます）。";

// What each field is and where it comes from, for the two providers.
const char kMicrosoftClientHint[] =
    "Microsoft Entra 管理センターの「アプリの登録」で登録したアプリの「アプリケーション "
    "(クライアント) ID」です。";
const char kMicrosoftTenantHint[] =
    "職場・学校のアカウントは organizations（そのまま）か組織のドメイン、個人のアカウントは "
    "consumers、両方なら common です。";
const char kGoogleClientHint[] =
    "Google Cloud コンソールの「認証情報」で作った OAuth クライアント ID（デスクトップ アプリ）"
    "です。";
const char kGoogleSecretHint[] =
    "同じ「認証情報」で、クライアント ID と一緒に発行される文字列です。";

// The guide's section on signing in, as its page names it (docs/guide-ja.md).
const char kGuidePage[] = "guide-ja.html";
const char kGuideSection[] = "microsoft-と-google-のサインイン";

// Changes the state first and posts second, both under the lock, so the dialog finds the change
// when the message arrives. PostMessageW does not wait for the dialog's thread, so holding the
// mutex here cannot deadlock with OnMessage.
void Tell(CSignInState& state, const std::function<void(CSignInState&)>& change) {
    std::lock_guard<std::mutex> lock(state.mutex);
    change(state);
    if (state.window) ::PostMessageW(state.window, kSignInAddress, 0, 0);
}

// A file address for the shell, with the fragment in UTF-8 percent-encoding.
std::wstring FileAddress(const std::wstring& path, const std::string& fragmentCp932) {
    std::wstring address = L"file:///";
    for (wchar_t c : path) {
        if (c == L'\\')
            address += L'/';
        else if (c == L' ')
            address += L"%20";
        else
            address += c;
    }
    address += L'#';
    const std::wstring fragment = WideFromCp932(fragmentCp932);
    // The first call just measures, and the second fills a buffer of that size. The length is
    // passed explicitly, so no terminator is counted. An empty fragment gives 0, and the address
    // then ends in the bare #.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, fragment.c_str(), static_cast<int>(fragment.size()),
                            nullptr, 0, nullptr, nullptr);
    std::string utf8(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, fragment.c_str(), static_cast<int>(fragment.size()),
                            &utf8[0], size, nullptr, nullptr);
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : utf8) {
        // Lower-case letters, digits and the hyphen stay as they are; each other byte becomes
        // three characters. The character の is E3 81 AE in UTF-8 and so comes out as %E3%81%AE.
        // The byte is unsigned, which keeps both kHex indexes within 0 to 15.
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
            address += static_cast<wchar_t>(c);
        } else {
            address += L'%';
            address += static_cast<wchar_t>(kHex[c >> 4]);
            address += static_cast<wchar_t>(kHex[c & 15]);
        }
    }
    return address;
}

// Returns true once the clipboard has accepted the text. Each path after a successful open reaches
// CloseClipboard; leaving it open would block other programs from using the clipboard.
bool CopyToClipboard(HWND owner, const std::wstring& text) {
    if (!::OpenClipboard(owner)) return false;
    bool copied = false;
    if (::EmptyClipboard()) {
        // CF_UNICODETEXT is zero-terminated, hence one character more than size(): a text of 10
        // characters takes 22 bytes.
        const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
        HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
        if (memory) {
            if (void* locked = ::GlobalLock(memory)) {
                memcpy(locked, text.c_str(), bytes);
                ::GlobalUnlock(memory);
                // The clipboard owns it from here on.
                copied = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
            }
            // Reached with copied false when the lock or SetClipboardData failed; the block is
            // then still ours to free. After a success, freeing it would destroy memory that
            // belongs to the clipboard.
            if (!copied) ::GlobalFree(memory);
        }
    }
    ::CloseClipboard();
    return copied;
}

// The sign-in's thread, with a store of the application's profile of its own: the dialog's
// may be gone before the tokens come. Nothing may leave a thread's entry.
void RunSignIn(CSignInState& state, int index, COAuthClient client,
               const std::string& appName) noexcept {
    // Set before anything can throw, so an exception from the store or the sign-in leaves this
    // value to be reported.
    COAuthOutcome outcome = COAuthOutcome::kNotStored;
    try {
        CRegistryProfileStore profile(ProfileKeys::kMakerKey, appName);
        COAuthSeams seams;
        // The window shows the address whatever the browser does; a browser that did not start
        // is said, and the sign-in goes on waiting for one the user opens by hand.
        seams.openBrowser = [&state](const std::string& address) {
            // Published before the browser is tried, so the address can already be copied while
            // the shell is starting it or if that fails.
            Tell(state, [&](CSignInState& s) { s.address = address; });
            if (!OpenInSystemBrowser(address))
                Tell(state, [](CSignInState& s) { s.browserFailed = true; });
            // True even after a failed start: the failure travels through browserFailed instead of
            // ending the sign-in.
            return true;
        };
        outcome = SignInAccount(profile, index, client, seams);
    } catch (...) {
        // Told as "not stored": the sign-in did not end with its tokens in the profile.
    }
    // A separate try, because locking a mutex can throw too, and an exception leaving this
    // noexcept function would terminate the program. It runs after success and failure alike, so
    // the dialog gets its kSignInDone and can enable the button again.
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

// OnDestroy makes the same call earlier if the window was destroyed first; repeating it just sets
// the window to null again.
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
    // A tenant stored with a Google registration is ignored, and an empty one is replaced, so the
    // field starts with the default in both cases. It is filled even when Google hides it.
    SetItemText(IDC_OAUTH_TENANT,
                stored.method == CMailAccount::kAuthGoogle || stored.tenant.empty()
                    ? kDefaultMicrosoftTenant
                    : stored.tenant);
    SetItemText(IDC_OAUTH_SECRET, stored.clientSecret);
    for (int id : {IDC_OAUTH_TENANT, IDC_OAUTH_TENANT_LABEL})
        ::ShowWindow(GetDlgItem(id), google ? SW_HIDE : SW_SHOW);
    for (int id : {IDC_OAUTH_SECRET, IDC_OAUTH_SECRET_LABEL})
        ::ShowWindow(GetDlgItem(id), google ? SW_SHOW : SW_HIDE);
    SetItemText(IDC_OAUTH_CLIENT_HINT, google ? kGoogleClientHint : kMicrosoftClientHint);
    SetItemText(IDC_OAUTH_SECOND_HINT, google ? kGoogleSecretHint : kMicrosoftTenantHint);
    // Nothing to copy until the thread has published an address.
    EnableItem(IDC_OAUTH_COPY, false);
    ShowSignedIn();
    return TRUE;
}

// Builds the registration from the fields on top of the defaults for m_method, the method the
// dialog was opened with, not the stored one. For Google the tenant is cleared, since the hidden
// field still holds text from OnInitDialog; the secret is read for Google alone.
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

// Takes the state from the profile each time instead of from a sign-in's outcome, so after a
// failed attempt an account that still has a token record goes on showing as signed in.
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
        // Stored without the usability check that OnSignIn makes, so an incomplete registration
        // can be kept and finished later. A running sign-in does not hold up closing.
        WriteOAuthClient(m_profile, m_index, ClientAsTyped());
        CDialog::OnOK();
        return true;
    }
    if (code == BN_CLICKED && id == IDC_OAUTH_SIGN_IN) {
        OnSignIn();
        return true;
    }
    if (code == BN_CLICKED && id == IDC_OAUTH_COPY) {
        const std::wstring address = WideFromCp932(GetItemText(IDC_OAUTH_URL));
        if (!address.empty() && !CopyToClipboard(GetSafeHwnd(), address))
            AfxGetApp()->ShowMessage(GetSafeHwnd(), "アドレスをコピーできませんでした。",
                                     MB_OK | MB_ICONEXCLAMATION);
        return true;
    }
    if (code == BN_CLICKED && id == IDC_OAUTH_GUIDE) {
        OnOpenGuide();
        return true;
    }
    return CDialog::OnCommand(id, code, control);
}

// Stores and checks the registration, resets the controls, then starts the thread. The button
// stays disabled until kSignInDone arrives or the thread fails to start.
void CSignInSetting::OnSignIn() {
    if (m_signIn) return;  // one at a time: the button is disabled meanwhile
    // The registration first: the refresh before each session reads it from the profile,
    // with the endpoints that the profile may name beside it.
    WriteOAuthClient(m_profile, m_index, ClientAsTyped());
    const COAuthClient client = ReadOAuthClient(m_profile, m_index);
    // The typed values are already in the profile here, so a refused registration is not lost.
    if (!OAuthClientUsable(client)) {
        AfxGetApp()->ShowMessage(GetSafeHwnd(), OAuthOutcomeText(COAuthOutcome::kNoClient),
                                 MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    auto state = std::make_shared<CSignInState>();
    // Needs no lock: the thread that shares the state does not exist yet.
    state->window = GetSafeHwnd();
    m_signIn = state;
    EnableItem(IDC_OAUTH_SIGN_IN, false);
    SetItemText(IDC_OAUTH_URL, "");
    EnableItem(IDC_OAUTH_COPY, false);
    SetItemText(IDC_OAUTH_STATE, "ブラウザでサインインしてください…");
    try {
        // Captures copies and the shared state, never the dialog itself, because the detached
        // thread may outlive it. AppName() is likewise read here, on the dialog's thread.
        std::thread([state, index = m_index, client, appName = AfxGetApp()->AppName()]() {
            RunSignIn(*state, index, client, appName);
        }).detach();
    } catch (const std::system_error&) {
        // No thread means no kSignInDone, so the steps taken above are undone here; otherwise the
        // button would stay disabled and m_signIn would refuse each further try.
        m_signIn.reset();
        EnableItem(IDC_OAUTH_SIGN_IN, true);
        ShowSignedIn();
        AfxGetApp()->ShowMessage(GetSafeHwnd(), OAuthOutcomeText(COAuthOutcome::kNoBrowser),
                                 MB_OK | MB_ICONEXCLAMATION);
    }
}

void CSignInSetting::OnOpenGuide() {
    const std::wstring page = ModuleFolder(nullptr) + L"\\" + WideFromCp932(kGuidePage);
    if (GetFileAttributesW(page.c_str()) == INVALID_FILE_ATTRIBUTES) {
        AfxGetApp()->ShowMessage(
            GetSafeHwnd(),
            std::string("説明書（") + kGuidePage + "）が Tovrel.exe のフォルダにありません。",
            MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const std::wstring address = FileAddress(page, kGuideSection);
    const HINSTANCE opened =
        ::ShellExecuteW(GetSafeHwnd(), L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW reports success with a value above 32; the handle is a number, not a real
    // instance.
    if (reinterpret_cast<INT_PTR>(opened) <= 32)
        AfxGetApp()->ShowMessage(
            GetSafeHwnd(),
            std::string("ブラウザーを起動できませんでした。説明書は Tovrel.exe "
                        "のフォルダの ") +
                kGuidePage + " です。",
            MB_OK | MB_ICONEXCLAMATION);
}

// Takes the two messages of a running sign-in and passes everything else to the base class,
// including these two when m_signIn is empty.
bool CSignInSetting::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == kSignInAddress && m_signIn) {
        std::string address;
        bool browserFailed = false;
        {
            // Copies under the lock and touches the controls after it. If address and failure are
            // both set before the first message is handled, both messages show the same complete
            // state, which does no harm.
            std::lock_guard<std::mutex> lock(m_signIn->mutex);
            address = m_signIn->address;
            browserFailed = m_signIn->browserFailed;
        }
        SetItemText(IDC_OAUTH_URL, address);
        EnableItem(IDC_OAUTH_COPY, !address.empty());
        if (browserFailed) SetItemText(IDC_OAUTH_STATE, kBrowserFailedText);
        result = 0;
        return true;
    }
    if (message != kSignInDone || !m_signIn)
        return CDialog::OnMessage(message, wParam, lParam, result);
    COAuthOutcome outcome;
    {
        // The inner block releases the mutex before m_signIn is reset below. The thread may have
        // dropped its share by then, and the reset would destroy the state with its mutex still
        // locked.
        std::lock_guard<std::mutex> lock(m_signIn->mutex);
        outcome = m_signIn->outcome;
    }
    // Cleared before the outcome box appears, so the dialog is ready for a new sign-in by then.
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

// Does not stop or wait for the thread, which may still store its tokens afterwards; it just no
// longer posts. m_signIn is kept, because the lock guard needs the mutex to live until this
// returns.
void CSignInSetting::LeaveSignIn() {
    if (!m_signIn) return;
    std::lock_guard<std::mutex> lock(m_signIn->mutex);
    m_signIn->window = nullptr;
}
