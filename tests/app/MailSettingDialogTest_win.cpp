// The mail settings dialog of the real Tovrel.exe, opened with the main dialog's 設定 (1017).
#include "app/MailSettingRes.h"
#include "app/SignInSettingRes.h"
#include "app/resource.h"
#include "tests/app/MailDialogControls.h"
#include "tests/app/ProgramTest_win.h"
#include "tests/app/UiDriver_win.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace uidriver;

namespace {

constexpr int kOpenMailSettings = IDC_MAIL_SETTINGS;  // on dialog 102
constexpr int kSaveAndClose = IDC_MAIL_CLOSE;         // the picture button of dialog 150

using maildialog::EditsOf;
using maildialog::kAccounts;
// Profile value-name stems in the same order as Account::edits, so one index f pairs an edit with
// the value it is stored in. Changing a letter here makes the tests look up a different value.
const wchar_t* const kKeys[6] = {L"Mail",       L"FromMail",     L"StmpMail",
                                 L"SmtpAcaunt", L"SmtpPassword", L"SmtpPortNo"};
// Indexes into both Account::edits and kKeys: 4 picks IDC_PASSWORDn and "SmtpPassword", 5 picks
// IDC_PORT_NOn and "SmtpPortNo".
constexpr int kPasswordField = 4;
constexpr int kPortField = 5;

// The account is zero-based as in kAccounts, while the value names count from 1: Key(L"Mail", 2)
// gives "Mail3".
std::wstring Key(const wchar_t* stem, int account) { return stem + std::to_wstring(account + 1); }

std::string U(const std::wstring& text) { return Utf8(text); }

// An empty needle counts as not found; std::search alone would report it at the start of any data.
bool Contains(const std::vector<uint8_t>& data, const std::string& bytes) {
    return !bytes.empty() &&
           std::search(data.begin(), data.end(), bytes.begin(), bytes.end()) != data.end();
}
// The characters' bytes without a terminator, so a match is also found in the middle of longer
// data. "Secret-pw1" becomes 20 bytes, with a zero after each letter that a search for the narrow
// text would miss.
std::string Utf16Bytes(const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// Drives the dialog from outside its process. A test calls Launch, then Open, which sets the
// m_dialog that the other helpers work on; after a close the handle is stale until the next Open
// replaces it.
class MailSettingDialog : public CProgramTest {
protected:
    // Opens dialog 150 from the main dialog; posted, since it runs modally.
    void Open() {
        ASSERT_TRUE(PostClick(m_app->Control(kOpenMailSettings)));
        m_dialog = m_app->WaitTopWindow(L"#32770", kMailTitle, 10000);
        ASSERT_NE(m_dialog, nullptr) << "no メールアドレスの設定 dialog";
        // A message that does nothing, sent for its round trip: the dialog's thread answers it
        // only when it handles messages again, so the setup it was busy with is done before a test
        // reads the controls.
        SendBounded(m_dialog, WM_NULL, 0, 0);
        // A modal dialog disables its owner, so an enabled main window would mean that dialog 150
        // was not run modally for it.
        EXPECT_FALSE(IsWindowEnabled(m_app->MainWindow())) << "the main dialog stays usable";
    }

    // Waits for the end of the dialog however it was closed. Tests read the profile right after
    // this, so it must not return while the program is still finishing the close.
    void ExpectClosed() {
        EXPECT_TRUE(WaitGone(m_dialog, 10000)) << "the mail dialog stayed open";
        // Polled apart from the window's disappearance, so the check does not depend on which of
        // the two happens first.
        EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(m_app->MainWindow()) != FALSE; }, 5000));
        // Once the main dialog answers, its thread is back at handling messages, and the code that
        // follows the modal call has had its turn.
        SendBounded(m_app->MainWindow(), WM_NULL, 0, 0);
    }

    // An ASSERT leaves just the function it stands in, so callers wrap this, like Launch and Open,
    // in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void SaveAndClose() {
        ASSERT_TRUE(PostClick(Item(kSaveAndClose)));
        ExpectClosed();
    }

    // Null when the dialog has no control of that id.
    HWND Item(int id) const { return GetDlgItem(m_dialog, id); }
    std::string Text(int id) const { return U(WindowText(Item(id))); }

    // The ids of the 18 edits that are enabled now.
    std::set<int> EnabledEdits() const {
        // A set, to be compared with EditsOf: one comparison then catches an edit that is wrongly
        // enabled as well as one that is wrongly disabled.
        std::set<int> enabled;
        for (const auto& account : kAccounts)
            for (int id : account.edits)
                if (IsWindowEnabled(Item(id))) enabled.insert(id);
        return enabled;
    }

    HWND m_dialog = nullptr;
};

// One dialog is followed from its defaults through ticking and unticking to Escape, so the checks
// for absent values at the end cover everything done before them.
TEST_F(MailSettingDialog, EmptyProfileShowsDefaultPortsAndDisabledAccounts) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(Open());

    // The first control that takes the focus has it: account 1's box.
    GUITHREADINFO gui{};
    // GetGUIThreadInfo fails unless the size is filled in first.
    gui.cbSize = sizeof gui;
    // GetFocus would tell of the test's own thread, so the thread that owns the dialog is asked
    // instead.
    ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(m_dialog, nullptr), &gui));
    EXPECT_EQ(gui.hwndFocus, Item(IDC_MAIL_CHECK1));

    for (int a = 0; a < 3; ++a) {
        SCOPED_TRACE(a + 1);
        EXPECT_FALSE(IsChecked(Item(kAccounts[a].check)));
        for (int f = 0; f < 6; ++f) {
            int id = kAccounts[a].edits[f];
            ASSERT_NE(Item(id), nullptr) << "edit " << id;
            EXPECT_EQ(ClassName(Item(id)), L"Edit") << id;
            EXPECT_FALSE(IsWindowEnabled(Item(id))) << id;
            if (f == kPasswordField) {
                // Masked; another process cannot read it on Windows, so only the length here.
                EXPECT_TRUE(GetWindowLongW(Item(id), GWL_STYLE) & ES_PASSWORD) << id;
                // Starts at a value that is not expected, so a call that leaves it untouched fails
                // the comparison below instead of passing as an empty password.
                DWORD_PTR length = 99;
                EXPECT_TRUE(SendBounded(Item(id), WM_GETTEXTLENGTH, 0, 0, &length));
                EXPECT_EQ(length, 0u) << id;
            } else {
                // The port is the one field with a preset; the other readable edits start empty.
                EXPECT_EQ(Text(id), f == kPortField ? "25" : "") << id;
            }
        }
    }
    EXPECT_NE(Item(kSaveAndClose), nullptr);

    // Disabled edits ask for their colour as statics and get the dialog's; enabled ones keep
    // the system's window colour. Read back from the screen, inside the edit, right of any text.
    auto inside = [&](int id) {
        // Screen coordinates, which fit the device context of the whole screen used below.
        RECT r{};
        GetWindowRect(Item(id), &r);
        HDC screen = GetDC(nullptr);
        // Eight pixels in from the right edge at half height, which keeps clear of the border. The
        // pixel comes from the screen, so another window lying over the dialog there would be read
        // instead.
        COLORREF c = GetPixel(screen, r.right - 8, (r.top + r.bottom) / 2);
        ReleaseDC(nullptr, screen);
        return c;
    };
    const COLORREF peach = RGB(251, 225, 183);
    EXPECT_EQ(inside(IDC_TO_MAIL1), peach) << "disabled recipient edit";
    EXPECT_EQ(inside(IDC_MAIL_CHECK1), peach) << "check box";

    // Account 2's box enables exactly its six edits, and unticking disables them again.
    ASSERT_TRUE(Click(Item(IDC_MAIL_CHECK2)));
    EXPECT_TRUE(IsChecked(Item(IDC_MAIL_CHECK2)));
    EXPECT_EQ(EnabledEdits(), EditsOf({2}));
    ASSERT_TRUE(Click(Item(IDC_MAIL_CHECK1)));
    // Ticking account 1 must add its edits to those of account 2, not replace them; unticking
    // account 2 below must then leave account 1's alone.
    EXPECT_EQ(EnabledEdits(), EditsOf({1, 2}));
    ASSERT_TRUE(Click(Item(IDC_MAIL_CHECK2)));
    EXPECT_EQ(EnabledEdits(), EditsOf({1}));
    Sleep(300);  // repainted
    EXPECT_EQ(inside(IDC_TO_MAIL1), GetSysColor(COLOR_WINDOW)) << "enabled recipient edit";
    EXPECT_EQ(inside(IDC_TO_MAIL2), peach) << "disabled again";

    // Escape ends the dialog and stores nothing, the ticked box included.
    ASSERT_TRUE(PostMessageW(Item(IDC_MAIL_CHECK1), WM_KEYDOWN, VK_ESCAPE, 0));
    ExpectClosed();
    // Get finds no value at all, which is stricter than finding a default: even the "25" shown in
    // the port edits must not have been written.
    for (int a = 0; a < 3; ++a) {
        EXPECT_FALSE(profile::Get(L"Info", Key(L"MailCheck", a).c_str())) << a + 1;
        for (const wchar_t* stem : kKeys)
            EXPECT_FALSE(profile::Get(L"Info", Key(stem, a).c_str())) << U(Key(stem, a));
        EXPECT_FALSE(profile::Get(L"Info", Key(L"AuthMethod", a).c_str())) << a + 1;
    }
    EXPECT_FALSE(profile::Get(L"Info", L"DailyAccountCheck"));
}

// Goes the whole way round: typed into the controls, saved, read from the profile, then shown
// again by a newly opened dialog.
TEST_F(MailSettingDialog, PictureButtonStoresEveryFieldAndProtectsThePassword) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(Open());

    // In the order of Account::edits and kKeys. The account name is Japanese, so text outside
    // ASCII has to survive the storing and reading too.
    const std::wstring values[6] = {L"ops@example.test", L"tovrel@example.test", L"127.0.0.1",
                                    L"監視ユーザー",     L"Secret-pw1",          L"2525"};
    ASSERT_TRUE(Click(Item(IDC_MAIL_CHECK1)));
    for (int f = 0; f < 6; ++f)
        ASSERT_TRUE(SetWindowTextTo(Item(kAccounts[0].edits[f]), values[f]));
    // A disabled account's edits are stored all the same.
    ASSERT_TRUE(SetWindowTextTo(Item(IDC_TO_MAIL3), L"third@example.test"));
    ASSERT_NO_FATAL_FAILURE(SaveAndClose());

    // 99 stands for a missing value, so a stored 0 and no value at all cannot be confused in the
    // checks below.
    EXPECT_EQ(profile::GetDword(L"Info", L"MailCheck1").value_or(99), 1u);
    EXPECT_EQ(profile::GetDword(L"Info", L"MailCheck2").value_or(99), 0u);
    EXPECT_EQ(profile::GetDword(L"Info", L"MailCheck3").value_or(99), 0u);
    for (int f = 0; f < 6; ++f) {
        // Stored as binary rather than as text, so it has its own checks below.
        if (f == kPasswordField) continue;
        EXPECT_EQ(U(profile::GetString(L"Info", Key(kKeys[f], 0).c_str()).value_or(L"<none>")),
                  U(values[f]))
            << U(Key(kKeys[f], 0));
    }
    EXPECT_EQ(U(profile::GetString(L"Info", L"Mail3").value_or(L"<none>")), "third@example.test");
    // Saving writes the accounts nobody touched as well: an empty recipient is present as an empty
    // string, not missing, and the port shown by default is stored as "25".
    EXPECT_EQ(U(profile::GetString(L"Info", L"Mail2").value_or(L"<none>")), "");
    EXPECT_EQ(U(profile::GetString(L"Info", L"SmtpPortNo2").value_or(L"<none>")), "25");

    // The password is protected: binary, and none of its readable forms inside.
    auto secret = profile::Get(L"Info", L"SmtpPassword1");
    ASSERT_TRUE(secret.has_value());
    EXPECT_EQ(secret->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_FALSE(Contains(secret->data, "Secret-pw1"));
    EXPECT_FALSE(Contains(secret->data, Utf16Bytes(L"Secret-pw1")));
    // The shorter piece would also reveal a password that was left partly readable.
    EXPECT_FALSE(Contains(secret->data, "Secret"));
    // Zero-based, so these are accounts 2 and 3. Their passwords were never typed, yet the value
    // must exist and have the protected type.
    for (int a : {1, 2}) {
        auto empty = profile::Get(L"Info", Key(L"SmtpPassword", a).c_str());
        ASSERT_TRUE(empty.has_value()) << "empty password not stored for account " << a + 1;
        EXPECT_EQ(empty->type, static_cast<DWORD>(REG_BINARY));
    }

    // Opening again shows what was stored; the password only as a masked field of its length.
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(IsChecked(Item(IDC_MAIL_CHECK1)));
    EXPECT_EQ(EnabledEdits(), EditsOf({1}));
    for (int f = 0; f < 6; ++f) {
        int id = kAccounts[0].edits[f];
        if (f == kPasswordField) {
            EXPECT_TRUE(GetWindowLongW(Item(id), GWL_STYLE) & ES_PASSWORD);
            DWORD_PTR length = 0;
            EXPECT_TRUE(SendBounded(Item(id), WM_GETTEXTLENGTH, 0, 0, &length));
            // The length is what can be seen from outside: ten characters typed, so ten must be
            // back in the field after unprotecting.
            EXPECT_EQ(length, values[f].size()) << "password did not come back";
        } else {
            EXPECT_EQ(Text(id), U(values[f])) << id;
        }
    }
    EXPECT_EQ(Text(IDC_TO_MAIL3), "third@example.test");
    ASSERT_TRUE(PostMessageW(Item(IDC_MAIL_CHECK1), WM_KEYDOWN, VK_ESCAPE, 0));
    ExpectClosed();
}

// Starts from values that the dialog itself would not write, a check of 2 and a password as plain
// text, and shows how they load and what a save turns them into.
TEST_F(MailSettingDialog, OnlyExactlyOneTicksAndSavingRewritesPlainValues) {
    // Both values must be in place before Launch, so that the program meets them as an existing
    // profile.
    ASSERT_TRUE(profile::SetDword(L"Info", L"MailCheck1", 2));  // still "on" for the sender
    ASSERT_TRUE(profile::SetString(L"Info", L"SmtpPassword2", L"plain-pw"));  // by hand
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(Open());

    EXPECT_FALSE(IsChecked(Item(IDC_MAIL_CHECK1)));
    EXPECT_TRUE(EnabledEdits().empty());
    DWORD_PTR length = 0;
    EXPECT_TRUE(SendBounded(Item(IDC_PASSWORD2), WM_GETTEXTLENGTH, 0, 0, &length));
    // "plain-pw" has eight characters, so the text was taken as it stands and not treated as
    // protected data.
    EXPECT_EQ(length, 8u) << "a string value is the password itself";

    ASSERT_TRUE(SetWindowTextTo(Item(IDC_PORT_NO2), L""));  // a cleared port is stored as typed
    ASSERT_NO_FATAL_FAILURE(SaveAndClose());

    // The 2 was shown as an unticked box, and saving stores what the box shows: 0.
    EXPECT_EQ(profile::GetDword(L"Info", L"MailCheck1").value_or(99), 0u);
    EXPECT_EQ(U(profile::GetString(L"Info", L"SmtpPortNo2").value_or(L"<none>")), "");
    auto secret = profile::Get(L"Info", L"SmtpPassword2");
    ASSERT_TRUE(secret.has_value());
    // The password edit was not touched in this test; the save alone changes the value from text
    // to binary.
    EXPECT_EQ(secret->type, static_cast<DWORD>(REG_BINARY)) << "saving protects it";
    EXPECT_FALSE(Contains(secret->data, "plain-pw"));
    EXPECT_FALSE(Contains(secret->data, Utf16Bytes(L"plain-pw")));

    // The default "25" is only for a missing value.
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Text(IDC_PORT_NO2), "");
    // This "25" now comes from the profile, where the save above put it from the default.
    EXPECT_EQ(Text(IDC_PORT_NO1), "25");
    EXPECT_TRUE(SendBounded(Item(IDC_PASSWORD2), WM_GETTEXTLENGTH, 0, 0, &length));
    EXPECT_EQ(length, 8u) << "the protected password reads back";
    ASSERT_TRUE(PostMessageW(Item(IDC_MAIL_CHECK1), WM_KEYDOWN, VK_ESCAPE, 0));
    ExpectClosed();
}

// A sender that would go out as raw code page 932 bytes, or as an ASCII look-alike of what was
// typed ("é" as "e"), is refused by "閉じる": the box says why, nothing is stored, the dialog
// stays open with the sender's edit focused. The trial send says the same for that account and
// sends nothing through it. An ASCII sender then saves as ever.
TEST_F(MailSettingDialog, ASenderOutsideAsciiIsNotSavedAndTheTrialSendSaysWhy) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(Click(Item(IDC_MAIL_CHECK2)));
    // In the order of Account::edits. The sender at index 1 is left empty here and filled in by
    // each pass of the loop below.
    const std::wstring values[6] = {L"ops@example.test", L"", L"127.0.0.1", L"tovrel", L"pw", L"1"};
    for (int f = 0; f < 6; ++f)
        ASSERT_TRUE(SetWindowTextTo(Item(kAccounts[1].edits[f]), values[f]));
    const std::string said = U(L"送信元アドレスに使えない文字があります。");

    // Different ways to leave ASCII: kanji and the full-width at sign have two-byte codes in code
    // page 932, the half-width katakana U+FF71 has a one-byte code, and "é" has none of its own.
    for (const wchar_t* sender : {L"監視@example.test", L"watch＠example.test",
                                  L"caf\u00E9@example.test", L"\uFF71@example.test"}) {
        SCOPED_TRACE(U(sender));
        ASSERT_TRUE(SetWindowTextTo(Item(IDC_FROM_MAIL2), sender));
        // Posted, because the click does not finish until the message box is answered, and this
        // thread is the one that answers it.
        ASSERT_TRUE(PostClick(Item(kSaveAndClose)));
        auto box = m_app->AnswerMessageBox(10000);
        ASSERT_TRUE(box.has_value()) << "no box on saving";
        EXPECT_EQ(U(box->text), said);
        EXPECT_TRUE(box->icon);
        // Had the answer led to closing the dialog, that would be under way now; after the round
        // trip the window check below sees the result.
        SendBounded(m_dialog, WM_NULL, 0, 0);
        ASSERT_TRUE(IsWindow(m_dialog) && IsWindowVisible(m_dialog)) << "the dialog closed";
        GUITHREADINFO gui{};
        gui.cbSize = sizeof gui;
        ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(m_dialog, nullptr), &gui));
        EXPECT_EQ(gui.hwndFocus, Item(IDC_FROM_MAIL2));
        // The tick was valid, yet it is missing too: the refusal comes before anything is written,
        // so no half-saved account remains.
        EXPECT_FALSE(profile::Get(L"Info", L"FromMail2"));
        EXPECT_FALSE(profile::Get(L"Info", L"MailCheck2"));

        // Port 1 on 127.0.0.1: a connection attempt would be refused and say so instead.
        ASSERT_TRUE(PostClick(Item(IDC_MAIL_TEST)));
        auto report = m_app->AnswerMessageBox(30000);
        ASSERT_TRUE(report.has_value()) << "no trial send report";
        // The whole text is compared, so it also shows that accounts 1 and 3, which are not
        // ticked, get no line in the report.
        EXPECT_EQ(U(report->text), U(L"テスト送信の結果\nアカウント2：") + said);
        // The next pass clicks this button again, so it has to be usable first.
        EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(Item(IDC_MAIL_TEST)) != FALSE; }, 5000));
    }

    // An account that is not ticked sends nothing, so its sender does not hold the saving up.
    ASSERT_TRUE(SetWindowTextTo(Item(IDC_FROM_MAIL3), L"監視@example.test"));
    ASSERT_TRUE(SetWindowTextTo(Item(IDC_FROM_MAIL2), L"watch@example.test"));
    ASSERT_NO_FATAL_FAILURE(SaveAndClose());
    EXPECT_EQ(U(profile::GetString(L"Info", L"FromMail2").value_or(L"<none>")),
              "watch@example.test");
    EXPECT_EQ(profile::GetDword(L"Info", L"MailCheck2").value_or(99), 1u);
}

// The same steps for both keys, each with a fresh profile and its own run of the program. Enter
// must not act as the picture button does.
TEST_F(MailSettingDialog, EnterAndEscapeStoreNothing) {
    for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
        SCOPED_TRACE(key == VK_RETURN ? "Enter" : "Escape");
        ResetState();
        // Leaves account 1 ticked and its password as a plain string; the checks at the end of the
        // pass rely on both.
        ASSERT_TRUE(smtppeer::ConfigureAccount(1, L"before@example.test", L"from@example.test"));
        ASSERT_NO_FATAL_FAILURE(Launch());
        ASSERT_NO_FATAL_FAILURE(Open());
        EXPECT_EQ(Text(IDC_TO_MAIL1), "before@example.test");
        ASSERT_TRUE(SetWindowTextTo(Item(IDC_TO_MAIL1), L"after@example.test"));
        ASSERT_TRUE(Click(Item(IDC_MAIL_CHECK1)));  // untick
        ASSERT_TRUE(PostMessageW(Item(IDC_MAIL_CHECK1), WM_KEYDOWN, key, 0));
        ExpectClosed();
        EXPECT_EQ(U(profile::GetString(L"Info", L"Mail1").value_or(L"<none>")),
                  "before@example.test");
        EXPECT_EQ(profile::GetDword(L"Info", L"MailCheck1").value_or(99), 1u);
        auto password = profile::Get(L"Info", L"SmtpPassword1");
        ASSERT_TRUE(password.has_value());
        // A save would have turned the string into a binary value, so the type shows that nothing
        // was rewritten, even with an unchanged password.
        EXPECT_EQ(password->type, static_cast<DWORD>(REG_SZ)) << "rewritten though not saved";
        // This pass's program goes before the next pass resets the state and launches another.
        m_app.reset();
    }
}

TEST_F(MailSettingDialog, PanelsCarryTheirNumbersAndEachAccountItsLoginMethod) {
    // A method this dialog does not offer (a later version's) is kept as it is.
    ASSERT_TRUE(profile::SetDword(L"Info", L"AuthMethod3", 7));
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(Open());

    const int numbers[3] = {IDC_ACCOUNT_NUMBER1, IDC_ACCOUNT_NUMBER2, IDC_ACCOUNT_NUMBER3};
    const int methods[3] = {IDC_AUTH_METHOD1, IDC_AUTH_METHOD2, IDC_AUTH_METHOD3};
    // Kept for all three accounts, since the checks after the loop compare the panels with each
    // other.
    RECT number[3]{}, check[3]{};
    for (int a = 0; a < 3; ++a) {
        SCOPED_TRACE(a + 1);
        EXPECT_EQ(Text(numbers[a]), U(L"アカウント" + std::to_wstring(a + 1)));
        GetWindowRect(Item(numbers[a]), &number[a]);
        GetWindowRect(Item(kAccounts[a].check), &check[a]);
        // On its account's first row, right of the box.
        EXPECT_EQ(number[a].top, check[a].top);
        EXPECT_GT(number[a].left, check[a].right);
        EXPECT_EQ(ClassName(Item(methods[a])), L"ComboBox");
        EXPECT_FALSE(IsWindowEnabled(Item(methods[a]))) << "follows the box";
    }
    // Account 3 is the top-right panel, account 2 the one below account 1.
    EXPECT_EQ(number[2].top, number[0].top);
    EXPECT_GT(number[2].left, number[0].right);
    EXPECT_GT(number[1].top, number[0].top);
    EXPECT_EQ(number[1].left, number[0].left);

    // The position in the list is the stored AuthMethod value: 0 for the password, 1 for no login,
    // up to 4 for Graph. Reordering the items would change the meaning of profiles already stored.
    const std::vector<std::wstring> offered = {L"パスワード", L"なし（認証しない）", L"Microsoft",
                                               L"Google", L"Microsoft 365（Graph）"};
    EXPECT_EQ(ComboItems(Item(IDC_AUTH_METHOD1)), offered);
    EXPECT_EQ(ComboSelection(Item(IDC_AUTH_METHOD1)), 0) << "no value: the password";
    std::vector<std::wstring> third = offered;
    // The stored 7 matches none of the five items, so account 3 alone gets a sixth one naming it.
    // It sits at index 5, so here the position and the value differ.
    third.push_back(L"保存されている方法（7）");
    EXPECT_EQ(ComboItems(Item(IDC_AUTH_METHOD3)), third);
    EXPECT_EQ(ComboSelection(Item(IDC_AUTH_METHOD3)), 5);
    EXPECT_FALSE(IsChecked(Item(IDC_DAILY_CHECK)));

    ASSERT_TRUE(Click(Item(IDC_MAIL_CHECK2)));
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_AUTH_METHOD2)));
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_AUTH_METHOD1)));
    ASSERT_TRUE(ChooseComboItem(Item(IDC_AUTH_METHOD2), 1));
    ASSERT_TRUE(Click(Item(IDC_DAILY_CHECK)));
    ASSERT_NO_FATAL_FAILURE(SaveAndClose());

    // Account 1 had no value; saving writes the method that was shown for it.
    EXPECT_EQ(profile::GetDword(L"Info", L"AuthMethod1").value_or(99), 0u);
    EXPECT_EQ(profile::GetDword(L"Info", L"AuthMethod2").value_or(99), 1u);
    // Must be 7 and not 5: for the added item the save has to keep the stored number instead of
    // taking the list position.
    EXPECT_EQ(profile::GetDword(L"Info", L"AuthMethod3").value_or(99), 7u);
    EXPECT_EQ(profile::GetDword(L"Info", L"DailyAccountCheck").value_or(99), 1u);

    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(ComboSelection(Item(IDC_AUTH_METHOD2)), 1);
    EXPECT_TRUE(IsChecked(Item(IDC_DAILY_CHECK)));
    ASSERT_TRUE(Click(Item(IDC_DAILY_CHECK)));
    ASSERT_NO_FATAL_FAILURE(SaveAndClose());
    // Unticking stores a 0 instead of removing the value.
    EXPECT_EQ(profile::GetDword(L"Info", L"DailyAccountCheck").value_or(99), 0u);
}

// The sign-in methods: each account's "サインイン…" button opens its sign-in settings, which
// store the registration (Microsoft's tenant "organizations" unless typed, Google's client
// secret protected) and tell whether the account is signed in.
TEST_F(MailSettingDialog, SignInMethodsOpenTheirSettingsAndStoreTheRegistration) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(Open());
    const int buttons[3] = {IDC_SIGN_IN1, IDC_SIGN_IN2, IDC_SIGN_IN3};
    const int methods[3] = {IDC_AUTH_METHOD1, IDC_AUTH_METHOD2, IDC_AUTH_METHOD3};
    // One row for each account in order. A null secret also marks the row as a Microsoft one and
    // decides below which fields are expected.
    const struct {
        int method;  // the list's item
        const wchar_t* clientId;
        const wchar_t* secret;  // Google's; nullptr: Microsoft, whose tenant shows instead
    } cases[3] = {
        {2, L"ms-client-1", nullptr}, {3, L"g-client-2", L"g-secret-2"}, {2, L"ms-3", nullptr}};
    for (int a = 0; a < 3; ++a) {
        SCOPED_TRACE(a + 1);
        EXPECT_FALSE(IsWindowEnabled(Item(buttons[a]))) << "follows the box";
        ASSERT_TRUE(Click(Item(kAccounts[a].check)));
        // The button needs two things, a ticked box and a method that has a sign-in. Ticking alone
        // leaves the password method selected, so it stays disabled.
        EXPECT_FALSE(IsWindowEnabled(Item(buttons[a]))) << "the password has no sign-in";
        ASSERT_TRUE(ChooseComboItem(Item(methods[a]), cases[a].method));
        EXPECT_TRUE(IsWindowEnabled(Item(buttons[a])));

        ASSERT_TRUE(PostClick(Item(buttons[a])));
        HWND sub = m_app->WaitTopWindow(L"#32770", L"サインインの設定", 10000);
        ASSERT_NE(sub, nullptr) << "no サインインの設定 dialog";
        SendBounded(sub, WM_NULL, 0, 0);
        EXPECT_EQ(WindowText(GetDlgItem(sub, IDC_OAUTH_STATE)), L"未サインイン");
        const bool google = cases[a].secret != nullptr;
        // The secret and the tenant exclude each other: just one of them shows, depending on the
        // method. Comparing with FALSE turns the BOOL into a bool that can be compared with
        // google.
        EXPECT_EQ(IsWindowVisible(GetDlgItem(sub, IDC_OAUTH_SECRET)) != FALSE, google);
        EXPECT_EQ(IsWindowVisible(GetDlgItem(sub, IDC_OAUTH_TENANT)) != FALSE, !google);
        if (!google) {
            EXPECT_EQ(WindowText(GetDlgItem(sub, IDC_OAUTH_TENANT)), L"organizations");
        }
        ASSERT_TRUE(SetWindowTextTo(GetDlgItem(sub, IDC_OAUTH_CLIENT_ID), cases[a].clientId));
        if (google) {
            ASSERT_TRUE(SetWindowTextTo(GetDlgItem(sub, IDC_OAUTH_SECRET), cases[a].secret));
        }
        // Account 3 types a tenant while account 1 keeps the prefilled one, so the profile checks
        // can tell a typed value from the default.
        if (a == 2) {
            ASSERT_TRUE(SetWindowTextTo(GetDlgItem(sub, IDC_OAUTH_TENANT), L"contoso"));
        }
        ASSERT_TRUE(PostClick(GetDlgItem(sub, IDC_OAUTH_CLOSE)));
        EXPECT_TRUE(WaitGone(sub, 10000));
        // The next pass clicks in the mail dialog again, so its thread must be back from the
        // sub-dialog.
        SendBounded(m_dialog, WM_NULL, 0, 0);
    }
    ASSERT_NO_FATAL_FAILURE(SaveAndClose());

    EXPECT_EQ(profile::GetDword(L"Info", L"AuthMethod1").value_or(99), 2u);
    EXPECT_EQ(profile::GetDword(L"Info", L"AuthMethod2").value_or(99), 3u);
    EXPECT_EQ(profile::GetDword(L"Info", L"AuthMethod3").value_or(99), 2u);
    EXPECT_EQ(profile::GetString(L"Info", L"OAuthClientId1").value_or(L"?"), L"ms-client-1");
    EXPECT_EQ(profile::GetString(L"Info", L"OAuthTenant1").value_or(L"?"), L"organizations");
    EXPECT_EQ(profile::GetString(L"Info", L"OAuthClientId2").value_or(L"?"), L"g-client-2");
    EXPECT_EQ(profile::GetString(L"Info", L"OAuthTenant3").value_or(L"?"), L"contoso");
    // The client secret: stored, and not in clear.
    const std::optional<profile::RawValue> secret = profile::Get(L"Info", L"OAuthClientSecret2");
    ASSERT_TRUE(secret.has_value());
    EXPECT_FALSE(Contains(secret->data, "g-secret-2"));
    EXPECT_FALSE(Contains(secret->data, Utf16Bytes(L"g-secret-2")));
    // Without this, an empty value would satisfy the two searches above.
    EXPECT_FALSE(secret->data.empty());
}

// Microsoft 365 through Graph: its own item, the sign-in settings of a Microsoft sign-in, and
// only the fields that its mail uses open for typing; the Graph address that the profile
// holds (no field shows it) outlives a save.
TEST_F(MailSettingDialog, TheGraphMethodSignsInAtMicrosoftAndNeedsNoSmtpServer) {
    // Stored before the launch. No field shows this address, so a save that lost it would go
    // unnoticed in the dialog; the profile is checked for it after saving.
    ASSERT_TRUE(
        profile::SetString(L"Info", L"GraphSendUrl2", L"https://localhost:18700/v1.0/me/sendMail"));
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(Click(Item(IDC_MAIL_CHECK2)));
    ASSERT_TRUE(ChooseComboItem(Item(IDC_AUTH_METHOD2), 4));
    EXPECT_EQ(U(WindowText(Item(IDC_AUTH_METHOD2))), U(L"Microsoft 365（Graph）"));
    for (int id : {IDC_TO_MAIL2, IDC_FROM_MAIL2, IDC_ACCOUNT2, IDC_SIGN_IN2})
        EXPECT_TRUE(IsWindowEnabled(Item(id))) << id;
    for (int id : {IDC_SERVER2, IDC_PASSWORD2, IDC_PORT_NO2})
        EXPECT_FALSE(IsWindowEnabled(Item(id))) << id << " is SMTP's alone";
    // Back to the password: the SMTP fields open again.
    ASSERT_TRUE(ChooseComboItem(Item(IDC_AUTH_METHOD2), 0));
    for (int id : {IDC_SERVER2, IDC_PASSWORD2, IDC_PORT_NO2})
        EXPECT_TRUE(IsWindowEnabled(Item(id)));
    // Selected once more, since the step before went back to the password and the save below has
    // to store 4.
    ASSERT_TRUE(ChooseComboItem(Item(IDC_AUTH_METHOD2), 4));

    ASSERT_TRUE(PostClick(Item(IDC_SIGN_IN2)));
    HWND sub = m_app->WaitTopWindow(L"#32770", L"サインインの設定", 10000);
    ASSERT_NE(sub, nullptr) << "no サインインの設定 dialog";
    SendBounded(sub, WM_NULL, 0, 0);
    EXPECT_EQ(U(WindowText(GetDlgItem(sub, IDC_OAUTH_TITLE))),
              U(L"アカウント2：Microsoft 365（Graph）のサインイン"));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(sub, IDC_OAUTH_TENANT)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(sub, IDC_OAUTH_SECRET)));
    ASSERT_TRUE(SetWindowTextTo(GetDlgItem(sub, IDC_OAUTH_CLIENT_ID), L"graph-client"));
    ASSERT_TRUE(PostClick(GetDlgItem(sub, IDC_OAUTH_CLOSE)));
    EXPECT_TRUE(WaitGone(sub, 10000));
    SendBounded(m_dialog, WM_NULL, 0, 0);
    ASSERT_NO_FATAL_FAILURE(SaveAndClose());

    EXPECT_EQ(profile::GetDword(L"Info", L"AuthMethod2").value_or(99), 4u);
    EXPECT_EQ(profile::GetString(L"Info", L"OAuthClientId2").value_or(L"?"), L"graph-client");
    EXPECT_EQ(profile::GetString(L"Info", L"GraphSendUrl2").value_or(L"?"),
              L"https://localhost:18700/v1.0/me/sendMail");
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(ComboSelection(Item(IDC_AUTH_METHOD2)), 4);
    // Nobody changed the selection after this opening, so the fields must follow the stored method
    // on loading too, not just a choice made in the list.
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_SERVER2)));
}

// The shell's "open" for https:// pointed at a program that is not there, as on a machine
// with no browser: ShellExecute fails. The prefix is this test program's own; put back after.
class CNoBrowser {
public:
    // Reads the old command before overwriting it, for the destructor to put back. On a failure
    // m_active stays false, and the test stops at its check of Active().
    CNoBrowser() {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, kCommand, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                            nullptr, &key, nullptr) != ERROR_SUCCESS)
            return;
        wchar_t old[1024] = {};
        // One character less than the buffer, since a registry string may come without its
        // terminator; the zeroed last element then ends it.
        DWORD size = sizeof old - sizeof(wchar_t), type = 0;
        if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(old), &size) ==
                ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ)) {
            m_old = old;
            m_hadOld = true;
        }
        const std::wstring missing = L"\"C:\\nowhere\\no-browser.exe\" \"%1\"";
        // The null name is the key's default value, where the shell looks for the command. The
        // size is in bytes and includes the terminator.
        m_active = RegSetValueExW(
                       key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(missing.c_str()),
                       static_cast<DWORD>((missing.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
        RegCloseKey(key);
    }
    // Runs when a failed ASSERT leaves the test early as well, so the override does not outlast
    // the test.
    ~CNoBrowser() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kCommand, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
        if (m_hadOld)
            RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(m_old.c_str()),
                           static_cast<DWORD>((m_old.size() + 1) * sizeof(wchar_t)));
        else
            RegDeleteValueW(key, nullptr);
        RegCloseKey(key);
    }
    bool Active() const { return m_active; }

private:
    static constexpr const wchar_t* kCommand = L"https\\shell\\open\\command";
    std::wstring m_old;
    // Tells an old command that was empty, which is written back, from none at all, where the
    // default value is deleted again.
    bool m_hadOld = false;
    bool m_active = false;
};

// Gives the clipboard's Unicode text, or an empty string when it holds none.
std::wstring ClipboardText() {
    std::wstring text;
    // Another process may have the clipboard open for a moment, so opening is tried up to 20
    // times, 50 ms apart, for about a second.
    for (int attempt = 0; attempt < 20 && !OpenClipboard(nullptr); ++attempt) Sleep(50);
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* locked = static_cast<const wchar_t*>(GlobalLock(data))) {
            // Copied while locked: the handle belongs to the clipboard, so it is not freed here
            // and is not to be used after closing.
            text = locked;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// The sign-in window says what each field is and where it comes from, shows the sign-in
// address read-only with コピー for any browser, and says when no browser could be started.
TEST_F(MailSettingDialog, TheSignInWindowGuidesAndShowsItsAddressToCopy) {
    // In place before the launch and until the end of the test, so the program meets the missing
    // browser whenever it looks up the command.
    CNoBrowser noBrowser;
    ASSERT_TRUE(noBrowser.Active());
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(Click(Item(kAccounts[0].check)));
    ASSERT_TRUE(ChooseComboItem(Item(IDC_AUTH_METHOD1), 2));  // Microsoft
    ASSERT_TRUE(PostClick(Item(IDC_SIGN_IN1)));
    HWND sub = m_app->WaitTopWindow(L"#32770", L"サインインの設定", 10000);
    ASSERT_NE(sub, nullptr) << "no サインインの設定 dialog";
    SendBounded(sub, WM_NULL, 0, 0);
    auto text = [&](int id) { return U(WindowText(GetDlgItem(sub, id))); };
    EXPECT_NE(text(IDC_OAUTH_CLIENT_HINT).find(U(L"「アプリの登録」")), std::string::npos)
        << text(IDC_OAUTH_CLIENT_HINT);
    EXPECT_NE(text(IDC_OAUTH_SECOND_HINT).find("organizations"), std::string::npos)
        << text(IDC_OAUTH_SECOND_HINT);
    EXPECT_EQ(text(IDC_OAUTH_GUIDE), U(L"説明書の「Microsoft と Google のサインイン」を開く"));
    HWND address = GetDlgItem(sub, IDC_OAUTH_URL);
    ASSERT_NE(address, nullptr);
    EXPECT_TRUE(GetWindowLongW(address, GWL_STYLE) & ES_READONLY);
    // The address is made by a sign-in, so the field is empty and コピー disabled until one is
    // started.
    EXPECT_EQ(WindowText(address), L"");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sub, IDC_OAUTH_COPY))) << "nothing to copy yet";

    ASSERT_TRUE(SetWindowTextTo(GetDlgItem(sub, IDC_OAUTH_CLIENT_ID), L"ms-client-1"));
    ASSERT_TRUE(PostClick(GetDlgItem(sub, IDC_OAUTH_SIGN_IN)));
    const std::wstring failed =
        L"ブラウザーを起動できませんでした。上のアドレスを「コピー」して、ブラウザーに貼り付けて"
        L"ください（5 分まで待ちます）。";
    // Polled for the exact final text, since the state may show something else while the sign-in
    // is being started.
    EXPECT_TRUE(
        WaitUntil([&] { return WindowText(GetDlgItem(sub, IDC_OAUTH_STATE)) == failed; }, 15000))
        << text(IDC_OAUTH_STATE);
    // Read once, so that the clipboard is later compared with the very address checked here.
    const std::wstring shown = WindowText(address);
    // With position 0, rfind looks for the prefix at the start alone. The "organizations" in the
    // path is the default tenant, which this test leaves as it is.
    EXPECT_EQ(
        shown.rfind(L"https://login.microsoftonline.com/organizations/oauth2/v2.0/authorize?", 0),
        0u)
        << U(shown);
    EXPECT_NE(shown.find(L"client_id=ms-client-1"), std::wstring::npos) << U(shown);
    // The PKCE challenge has to be in the address: a user who pastes it into a browser gets the
    // same request that the program would have opened.
    EXPECT_NE(shown.find(L"code_challenge="), std::wstring::npos) << U(shown);
    // Checked after the state text has appeared, when the failure has already been reported and a
    // box would have had its chance to show.
    EXPECT_TRUE(m_app->MessageBoxes().empty()) << "the failure is said in the window";
    ASSERT_TRUE(IsWindowEnabled(GetDlgItem(sub, IDC_OAUTH_COPY)));
    ASSERT_TRUE(Click(GetDlgItem(sub, IDC_OAUTH_COPY)));
    EXPECT_EQ(ClipboardText(), shown);

    ASSERT_TRUE(PostClick(GetDlgItem(sub, IDC_OAUTH_CLOSE)));
    // The sign-in is still waiting for a browser, for up to five minutes by its own text, yet
    // closing must end the window within ten seconds.
    EXPECT_TRUE(WaitGone(sub, 10000));
}

}  // namespace
