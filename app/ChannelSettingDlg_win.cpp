/*
 * Edits several chat destinations through one group of fields. OnInitDialog loads them from the
 * profile into m_destinations, a working copy; ReadFields and ShowFields move values between the
 * controls and the entry that m_shown names, and OnSaveAndClose writes the copy back once each
 * entry has passed its check. A test post runs on a detached thread that shares a
 * CChannelTestState with the window: the thread leaves its words there and posts a message, and
 * LeaveTest cuts the window off from it. While m_test is set, no second test starts.
 */
#include "app/ChannelSettingDlg_win.h"

#include "app/ChannelSettingRes.h"
#include "app/ChannelSettings.h"
#include "app/DialogColour_win.h"
#include "app/resource.h"
#include "framework/App_win.h"
#include "mail/SendMail_win.h"
#include "notify/ChatPayload.h"
#include "notify/ChatPost_win.h"
#include "settings/ProfileStore.h"

#include <mutex>
#include <string>
#include <system_error>
#include <thread>

// What the window and a test post's thread share. The thread posts kChannelTestDone when it
// has ended, unless the window has gone meanwhile (window null).
struct CChannelTestState {
    // Guards both fields below, which the window's thread and the test's thread use.
    std::mutex mutex;
    HWND window = nullptr;
    // Filled in before kChannelTestDone is posted, so the message itself carries nothing.
    std::string words;
};

namespace {

const UINT kChannelTestDone = WM_APP + 0x62;

// Ids 1210 to 1219 give 10 boxes; the loops below rely on the ids being consecutive, since box i
// is FIRST + i and stands for bit i.
constexpr int kNoticeBoxes = IDC_CHANNEL_NOTICE_LAST - IDC_CHANNEL_NOTICE_FIRST + 1;

// The test post, with its own copy of the destination; nothing may leave a thread's entry.
void RunTestPost(CChannelTestState& state, const CChatDestination& destination) noexcept {
    std::string words;
    try {
        const CChatRequest request =
            BuildChatRequest(destination, TestChatMessage(LocalMailTimeNow(), Utf8FromCp932));
        const CChatVerdict verdict = JudgeChatAnswer(PostChatRequest(request));
        words = verdict.outcome == CChatVerdict::Outcome::kDelivered
                    ? "テスト送信は届きました（" + verdict.words + "）。"
                    : "テスト送信は届きませんでした：" + verdict.words + "。";
    } catch (...) {
        words = "テスト送信を始められませんでした。";
    }
    try {
        // The lock is held across the check and the post. LeaveTest takes the same lock to clear
        // the window, so the handle cannot be withdrawn between the two steps.
        std::lock_guard<std::mutex> lock(state.mutex);
        state.words = words;
        if (state.window) ::PostMessageW(state.window, kChannelTestDone, 0, 0);
    } catch (...) {
        // The lock itself failed: there is no way left to tell the window.
    }
}

}  // namespace

// The store is kept by reference, so it must outlive this object.
CChannelSetting::CChannelSetting(IProfileStore& profile, HWND parent)
    : CDialog(IDD_CHANNEL_SETTING, parent), m_profile(profile) {}

// Often a repeat of the call in OnDestroy, which does no harm: it sets the window to null again.
CChannelSetting::~CChannelSetting() { LeaveTest(); }

void CChannelSetting::DoDataExchange() { BindBitmapButton(IDC_CHANNEL_CLOSE, m_btnClose); }

BOOL CChannelSetting::OnInitDialog() {
    CDialog::OnInitDialog();
    m_btnClose.LoadBitmaps(IDB_CLOSE, IDB_CLOSE_PRESSED);
    m_btnClose.SizeToContent();
    m_brBackground.CreateSolidBrush(kDialogColour);
    // Array indexes start at 0 but the profile's destinations are numbered from 1, as in the list
    // the user sees.
    for (int i = 0; i < ProfileKeys::kChannelCount; ++i)
        m_destinations[i] = ReadChatDestination(m_profile, i + 1);
    const HWND number = GetDlgItem(IDC_CHANNEL_NUMBER);
    for (int i = 0; i < ProfileKeys::kChannelCount; ++i)
        ListControl::AddComboItem(number, std::to_string(i + 1));
    ::SendMessageW(number, CB_SETCURSEL, 0, 0);
    // Items are added in the order of the kinds' numbers, so an item's index is its kind.
    // ReadFields, ShowFields and ShowAddressLines convert between them without a table.
    const HWND kind = GetDlgItem(IDC_CHANNEL_KIND);
    for (uint32_t k = 0; k < kChatKindCount; ++k)
        ListControl::AddComboItem(kind, ChannelKindLabel(static_cast<ChatKind>(k)));
    // More than the 2,048 bytes that the refusal in CheckChannelAsTyped names: a pasted address of
    // 3,000 characters stays whole and can be refused, not quietly cut short.
    for (int id : {IDC_CHANNEL_URL, IDC_CHANNEL_TOKEN})
        ::SendMessageW(GetDlgItem(id), EM_LIMITTEXT, 4096, 0);
    ShowFields();
    return TRUE;
}

// Must run before m_shown changes and before m_destinations is tested or stored; until then, what
// was typed exists only in the controls.
void CChannelSetting::ReadFields() {
    CChatDestination& destination = m_destinations[m_shown];
    const LRESULT kind = ::SendMessageW(GetDlgItem(IDC_CHANNEL_KIND), CB_GETCURSEL, 0, 0);
    // With no item selected the answer is CB_ERR (-1), and the destination keeps the kind it had.
    if (kind >= 0) destination.kind = static_cast<uint32_t>(kind);
    destination.url = GetItemText(IDC_CHANNEL_URL);
    destination.token = GetItemText(IDC_CHANNEL_TOKEN);
    // Bits without a check box are carried over. With 10 boxes the mask is 0x3FF: stored notices
    // of 0x405 with only the second box ticked become 0x400 | 0x2 = 0x402.
    uint32_t notices = destination.notices & ~((1u << kNoticeBoxes) - 1);
    for (int i = 0; i < kNoticeBoxes; ++i)
        if (IsItemChecked(IDC_CHANNEL_NOTICE_FIRST + i)) notices |= 1u << i;
    destination.notices = notices;
}

// Overwrites the controls, so anything typed but not yet taken by ReadFields is lost.
void CChannelSetting::ShowFields() {
    const CChatDestination& destination = m_destinations[m_shown];
    ::SendMessageW(GetDlgItem(IDC_CHANNEL_KIND), CB_SETCURSEL,
                   static_cast<WPARAM>(destination.Kind()), 0);
    SetItemText(IDC_CHANNEL_URL, destination.url);
    SetItemText(IDC_CHANNEL_TOKEN, destination.token);
    for (int i = 0; i < kNoticeBoxes; ++i)
        CheckItem(IDC_CHANNEL_NOTICE_FIRST + i, (destination.notices & (1u << i)) != 0);
    // The last test's words may have been about another destination.
    SetItemText(IDC_CHANNEL_RESULT, "");
    ShowAddressLines();
}

// Works from the controls rather than m_destinations, so that both lines follow the typing before
// ReadFields has run.
void CChannelSetting::ShowAddressLines() {
    const std::string url = GetItemText(IDC_CHANNEL_URL);
    const LRESULT kind = ::SendMessageW(GetDlgItem(IDC_CHANNEL_KIND), CB_GETCURSEL, 0, 0);
    SetItemText(IDC_CHANNEL_HOST, ChannelHostLine(url));
    SetItemText(IDC_CHANNEL_WARNING,
                ChannelWarningLine(static_cast<ChatKind>(kind < 0 ? 0 : kind), url));
}

bool CChannelSetting::OnCommand(int id, int code, HWND control) {
    if (id == IDC_CHANNEL_NUMBER && code == CBN_SELCHANGE) {
        // The list already has its new selection here, but m_shown still names the old
        // destination. Going from 1 to 3, ReadFields files the typed values under index 0, then
        // m_shown becomes 2 and ShowFields loads that entry. Moving m_shown first would write
        // destination 1's fields over destination 3.
        ReadFields();
        const LRESULT chosen = ::SendMessageW(GetDlgItem(IDC_CHANNEL_NUMBER), CB_GETCURSEL, 0, 0);
        if (chosen >= 0 && chosen < ProfileKeys::kChannelCount) m_shown = static_cast<int>(chosen);
        ShowFields();
        return true;
    }
    if ((id == IDC_CHANNEL_KIND && code == CBN_SELCHANGE) ||
        (id == IDC_CHANNEL_URL && code == EN_CHANGE)) {
        ShowAddressLines();
        return true;
    }
    if (code == BN_CLICKED && id == IDC_CHANNEL_TEST) {
        OnTest();
        return true;
    }
    if (code == BN_CLICKED && id == IDC_CHANNEL_CLOSE) {
        OnSaveAndClose();
        return true;
    }
    // IDOK (Enter) and IDCANCEL (Esc) end the window without storing.
    return CDialog::OnCommand(id, code, control);
}

// Tests the values as typed without storing them: ReadFields changes only the working copy. The
// result comes back later through OnMessage.
void CChannelSetting::OnTest() {
    if (m_test) return;  // one at a time: the button is disabled meanwhile
    ReadFields();
    const CChatDestination destination = m_destinations[m_shown];
    const CChannelRefusal refusal = CheckChannelAsTyped(destination);
    // CheckChannelAsTyped accepts a destination of no kind, since it may be stored, but there is
    // nowhere to post it; hence the separate test and its own words.
    if (destination.Kind() == ChatKind::kNone || !refusal.text.empty()) {
        AfxGetApp()->ShowMessage(
            GetSafeHwnd(), refusal.text.empty() ? "通知先の種類を選んでください。" : refusal.text,
            MB_OK | MB_ICONEXCLAMATION);
        ::SetFocus(GetDlgItem(refusal.field == ChannelField::kToken ? IDC_CHANNEL_TOKEN
                                                                    : IDC_CHANNEL_URL));
        return;
    }
    auto state = std::make_shared<CChannelTestState>();
    state->window = GetSafeHwnd();
    m_test = state;
    EnableItem(IDC_CHANNEL_TEST, false);
    SetItemText(IDC_CHANNEL_RESULT, "テスト送信しています…");
    try {
        // The thread owns a share of the state and a copy of the destination and touches no member
        // of the window, so closing the window while the post is under way leaves it nothing
        // dangling.
        std::thread([state, destination]() { RunTestPost(*state, destination); }).detach();
    } catch (const std::system_error&) {
        // No thread was started, so no message will come to undo the steps above; a set m_test
        // would block later tests.
        m_test.reset();
        EnableItem(IDC_CHANNEL_TEST, true);
        SetItemText(IDC_CHANNEL_RESULT, "テスト送信を始められませんでした。");
    }
}

bool CChannelSetting::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // A done message without a test in progress is left to the base class.
    if (message != kChannelTestDone || !m_test)
        return CDialog::OnMessage(message, wParam, lParam, result);
    std::string words;
    {
        // This waits until the thread has let go of the lock, which it may still hold just after
        // posting. The inner block ends the lock before m_test.reset(), which could otherwise
        // destroy the mutex while it is locked.
        std::lock_guard<std::mutex> lock(m_test->mutex);
        words = m_test->words;
    }
    m_test.reset();
    EnableItem(IDC_CHANNEL_TEST, true);
    SetItemText(IDC_CHANNEL_RESULT, words);
    result = 0;
    return true;
}

// Two passes, check then write, so that a refusal leaves the profile untouched and the window open
// at the offending field.
void CChannelSetting::OnSaveAndClose() {
    ReadFields();
    // Every destination first: nothing is stored while one of them is wrong.
    for (int i = 0; i < ProfileKeys::kChannelCount; ++i) {
        const CChannelRefusal refusal = CheckChannelAsTyped(m_destinations[i]);
        if (refusal.text.empty()) continue;
        if (i != m_shown) {
            // Selecting an item from code sends no CBN_SELCHANGE, so OnCommand does not do the
            // switch; m_shown and the fields are brought along here. Nothing typed is lost,
            // because ReadFields ran first.
            m_shown = i;
            ::SendMessageW(GetDlgItem(IDC_CHANNEL_NUMBER), CB_SETCURSEL, i, 0);
            ShowFields();
        }
        AfxGetApp()->ShowMessage(GetSafeHwnd(), refusal.text, MB_OK | MB_ICONEXCLAMATION);
        const int field =
            refusal.field == ChannelField::kToken ? IDC_CHANNEL_TOKEN : IDC_CHANNEL_URL;
        ::SetFocus(GetDlgItem(field));
        ::SendMessageW(GetDlgItem(field), EM_SETSEL, 0, -1);
        return;
    }
    for (const CChatDestination& destination : m_destinations)
        WriteChatDestination(m_profile, destination);
    CDialog::OnOK();
}

// The brush handed back still belongs to m_brBackground, which has to live as long as the window
// paints.
HBRUSH CChannelSetting::OnCtlColor(HDC dc, HWND control, UINT message) {
    return BackgroundBrushFor(dc, control, message, m_brBackground.Get());
}

void CChannelSetting::OnDestroy() {
    // Done while the handle is still valid: once this returns, the thread can no longer post to
    // it.
    LeaveTest();
    // The fields held the keys as typed: empty them before the window goes.
    SetItemText(IDC_CHANNEL_URL, "");
    SetItemText(IDC_CHANNEL_TOKEN, "");
}

// Does not wait for the thread, which may still be in its post. m_test is kept, because the mutex
// being held lives in the state it owns.
void CChannelSetting::LeaveTest() {
    if (!m_test) return;
    std::lock_guard<std::mutex> lock(m_test->mutex);
    m_test->window = nullptr;
}
