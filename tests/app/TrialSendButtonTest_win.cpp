// The mail settings dialog's trial send button "テスト送信" of the real Tovrel.exe, against the
// TLS peer (tests/peers/tls_peer.py) on ports 465 and 587: the box's line per ticked account,
// the dialog answering while a trial send runs, closing it during one, and nothing stored; the
// mail taken, with its standard headers, as a mail reader reads it.
#include "app/MailSettingRes.h"
#include "app/resource.h"
#include "tests/app/MailDialogControls.h"
#include "tests/app/UiDriver_win.h"
#include "tests/support/FailureMailForm.h"
#include "tests/support/ReadableMailForm.h"
#include "tests/support/ScriptedTcpServer_win.h"
#include "tests/support/TlsPeer_win.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace uidriver;

namespace {

constexpr int kOpenMailSettings = IDC_MAIL_SETTINGS;  // on dialog 102
constexpr int kTrialSendButton = IDC_MAIL_TEST;       // on dialog 150

using maildialog::kAccounts;
const wchar_t* const kKeys[7] = {L"MailCheck",  L"Mail",         L"FromMail",  L"StmpMail",
                                 L"SmtpAcaunt", L"SmtpPassword", L"SmtpPortNo"};

const wchar_t kGoodPassword[] = L"Pell-quin-7";  // the peer's (tlspeer::kPassword)
const wchar_t kWrongPassword[] = L"Wrong-pw-42";

std::wstring FromAscii(const char* text) { return std::wstring(text, text + strlen(text)); }

class TrialSendButton : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(tlspeer::TrustTestAuthority()); }
    void SetUp() override { ResetState(); }
    void TearDown() override {
        m_app.reset();
        ResetState();
        for (uint16_t port : {25, 465, 587}) tlspeer::SetMode(port, "");
    }

    void LaunchAndOpen() {
        m_app = std::make_unique<CTovrelProcess>();
        ASSERT_TRUE(m_app->Start()) << m_app->Error();
        ASSERT_NE(m_app->WaitMainWindow(30000), nullptr);
        ASSERT_TRUE(PostClick(m_app->Control(kOpenMailSettings)));
        m_dialog = m_app->WaitTopWindow(L"#32770", kMailTitle, 10000);
        ASSERT_NE(m_dialog, nullptr);
    }
    HWND Item(int id) const { return GetDlgItem(m_dialog, id); }

    // Ticks account `a` (0 to 2) and types its values.
    void Type(int a, const wchar_t* port, const wchar_t* password) {
        if (!IsChecked(Item(kAccounts[a].check))) {
            ASSERT_TRUE(Click(Item(kAccounts[a].check)));
        }
        const std::wstring values[6] = {L"admin@tovrel.test",
                                        L"button@tovrel.test",
                                        L"localhost",
                                        FromAscii(tlspeer::kUser),
                                        password,
                                        port};
        for (int f = 0; f < 6; ++f)
            ASSERT_TRUE(SetWindowTextTo(Item(kAccounts[a].edits[f]), values[f]));
    }

    // Clicks the button and waits until it is disabled, which it stays while the trial runs.
    void StartTrialSend() {
        ASSERT_TRUE(IsWindowEnabled(Item(kTrialSendButton)));
        ASSERT_TRUE(PostClick(Item(kTrialSendButton)));
        ASSERT_TRUE(WaitUntil([&] { return !IsWindowEnabled(Item(kTrialSendButton)); }, 5000))
            << "the button was not disabled";
    }

    std::string Report(DWORD timeoutMs, bool* icon = nullptr) {
        auto box = m_app->AnswerMessageBox(timeoutMs);
        if (!box) return "<no box>";
        if (icon) *icon = box->icon;
        return Utf8(box->text);
    }

    void ExpectNothingStored() {
        for (int a = 0; a < 3; ++a)
            for (const wchar_t* stem : kKeys) {
                const std::wstring key = stem + std::to_wstring(a + 1);
                EXPECT_FALSE(profile::Get(L"Info", key.c_str())) << Utf8(key);
            }
    }

    std::unique_ptr<CTovrelProcess> m_app;
    HWND m_dialog = nullptr;
};

TEST_F(TrialSendButton, TellsPerAccountWhetherTheServerTookTheMailAndStoresNothing) {
    ASSERT_NO_FATAL_FAILURE(LaunchAndOpen());
    ASSERT_NE(Item(kTrialSendButton), nullptr);
    EXPECT_EQ(WindowText(Item(kTrialSendButton)), L"テスト送信");

    // A good account on 465 (implicit TLS), a refused password on 587 (STARTTLS); account 3
    // holds values but is not ticked, so nothing goes through it.
    ASSERT_NO_FATAL_FAILURE(Type(0, L"465", kGoodPassword));
    ASSERT_NO_FATAL_FAILURE(Type(1, L"587", kWrongPassword));
    ASSERT_TRUE(SetWindowTextTo(Item(IDC_SERVER3), L"localhost"));
    const size_t before = tlspeer::SavedMail().size();
    ASSERT_NO_FATAL_FAILURE(StartTrialSend());
    bool icon = false;
    EXPECT_EQ(Report(60000, &icon),
              Utf8(L"テスト送信の結果\n"
                   L"アカウント1：サーバーがメールを受け付けました。\n"
                   L"アカウント2：サーバーが受け付けませんでした。（535 5.7.8 Authentication "
                   L"credentials invalid）\n"
                   L"　※Gmail や Microsoft 365 などでは、ふだんのパスワードではなく"
                   L"アプリパスワードが要ります。ログイン方法の Microsoft／Google も"
                   L"お使いになれます。"));
    EXPECT_TRUE(icon);
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(Item(kTrialSendButton)) != FALSE; }, 5000));

    const auto saved = tlspeer::SavedMail();
    ASSERT_EQ(saved.size(), before + 1);
    const std::string mail = tlspeer::MailData(saved.back());
    // "Server Stop(テスト送信)" in ISO-2022-JP, with the failure mail's standard headers.
    EXPECT_EQ(mailform::WithVaryingHeadersMasked(mail),
              mailform::FailureMail("button@tovrel.test", "admin@tovrel.test", "ISO-2022-JP",
                                    "Server Stop(\x1B$B%F%9%HAw?.\x1B(B)\r\n"));
    // What a mail reader shows of it: app_mail_trial_send_parse_test.
    mailform::CMailCheck check;
    check.sender = "button@tovrel.test";
    check.recipient = "admin@tovrel.test";
    check.charset = "iso-2022-jp";
    check.transferEncoding = "7bit";
    check.content = u8"Server Stop(テスト送信)\n";
    check.date = "now";
    check.host = LocalHostName();
    check.stored = true;
    const std::string folder =
        mailform::FreshMessageFolder("TOVREL_MAIL_MESSAGES", "mail-messages/trial-send");
    ASSERT_NO_FATAL_FAILURE(mailform::WriteMailForPython(folder, "trial-send", mail, check));
    mailform::WriteMailIndex(folder, {"trial-send"});

    // An untrusted certificate on 465 and a server that never answers on 587. The read
    // bound holds the second for 30 s, and the dialog answers all that time.
    ASSERT_TRUE(tlspeer::SetMode(465, "tls untrusted 1"));
    ASSERT_TRUE(tlspeer::SetMode(587, "silent"));
    ASSERT_NO_FATAL_FAILURE(Type(1, L"587", kGoodPassword));
    ASSERT_NO_FATAL_FAILURE(StartTrialSend());
    for (int i = 0; i < 10; ++i) {
        const DWORD start = GetTickCount();
        EXPECT_TRUE(SendBounded(m_dialog, WM_NULL, 0, 0, nullptr, 2000)) << "no answer, " << i;
        EXPECT_LT(GetTickCount() - start, 1000u);
        EXPECT_FALSE(IsWindowEnabled(Item(kTrialSendButton)));
        // Account 1 is refused at once; account 2 is the one it waits for.
        if (i > 2) {
            EXPECT_EQ(WindowText(Item(IDC_TRIAL_PROGRESS)), L"アカウント2を試しています…");
        }
        Sleep(1000);
    }
    EXPECT_EQ(Report(60000), Utf8(L"テスト送信の結果\n"
                                  L"アカウント1：サーバーの証明書を信頼できません。\n"
                                  L"アカウント2：サーバーから応答がありません。"));
    EXPECT_EQ(tlspeer::SavedMail().size(), before + 1);
    EXPECT_TRUE(WaitUntil([&] { return WindowText(Item(IDC_TRIAL_PROGRESS)).empty(); }, 5000));

    // Escape ends the dialog, which stored nothing at any point.
    ASSERT_TRUE(PostMessageW(Item(IDC_MAIL_CHECK1), WM_KEYDOWN, VK_ESCAPE, 0));
    EXPECT_TRUE(WaitGone(m_dialog, 10000));
    ExpectNothingStored();

    const std::string everything = tlspeer::EverythingWritten();
    for (const char* secret :
         {"Pell-quin-7", "UGVsbC1xdWluLTc=", "Wrong-pw-42", "V3JvbmctcHctNDI="})
        EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
}

// With the option "ReadableMail" the test mail says plainly, in its subject and body, that it
// is a test (read by Python's email package in app_mail_trial_send_readable_parse_test).
TEST_F(TrialSendButton, WithReadableMailTheTestMailSaysItIsATest) {
    ASSERT_TRUE(profile::SetDword(L"Options", L"ReadableMail", 1));
    ASSERT_NO_FATAL_FAILURE(LaunchAndOpen());
    ASSERT_NO_FATAL_FAILURE(Type(0, L"465", kGoodPassword));
    const size_t before = tlspeer::SavedMail().size();
    ASSERT_NO_FATAL_FAILURE(StartTrialSend());
    EXPECT_EQ(Report(60000),
              Utf8(L"テスト送信の結果\nアカウント1：サーバーがメールを受け付けました。"));
    const auto saved = tlspeer::SavedMail();
    ASSERT_EQ(saved.size(), before + 1);
    const std::string mail = tlspeer::MailData(saved.back());
    EXPECT_EQ(mail.find("Server Stop("), std::string::npos) << mail;
    const std::string folder =
        mailform::FreshMessageFolder("TOVREL_READABLE_MAILS", "mail-messages/trial-send-readable");
    ASSERT_NO_FATAL_FAILURE(mailform::WriteReadableMailForPython(
        folder, "trial-send", mail, "button@tovrel.test", "admin@tovrel.test",
        Utf8(L"【テスト】Tovrel テスト送信"),
        {Utf8(L"これはTovrelのテスト送信です。サーバーが止まったのではありません。"),
         mailform::kReadableTimeLine,
         Utf8(L"このメールが届いていれば、このアカウントから障害の知らせも届きます。"),
         Utf8(L"対処：何もする必要はありません。")},
        true));
    mailform::WriteMailIndex(folder, {"trial-send"});
}

TEST_F(TrialSendButton, ClosingTheDialogDuringATrialSendIsSafe) {
    ASSERT_TRUE(tlspeer::SetMode(587, "silent"));
    ASSERT_NO_FATAL_FAILURE(LaunchAndOpen());
    ASSERT_NO_FATAL_FAILURE(Type(1, L"587", kGoodPassword));
    ASSERT_NO_FATAL_FAILURE(StartTrialSend());
    ASSERT_TRUE(PostMessageW(Item(IDC_MAIL_CHECK1), WM_KEYDOWN, VK_ESCAPE, 0));
    ASSERT_TRUE(WaitGone(m_dialog, 10000));

    // The trial send's thread runs on to its read bound and finds the dialog gone: no box, the
    // program goes on, and the dialog opens again with a button that works.
    const DWORD until = GetTickCount() + 36000;
    while (GetTickCount() < until) {
        EXPECT_TRUE(m_app->MessageBoxes().empty());
        EXPECT_TRUE(SendBounded(m_app->MainWindow(), WM_NULL, 0, 0, nullptr, 2000));
        Sleep(1000);
    }
    EXPECT_FALSE(m_app->HasExited());
    ExpectNothingStored();

    ASSERT_TRUE(PostClick(m_app->Control(kOpenMailSettings)));
    m_dialog = m_app->WaitTopWindow(L"#32770", kMailTitle, 10000);
    ASSERT_NE(m_dialog, nullptr);
    EXPECT_TRUE(IsWindowEnabled(Item(kTrialSendButton)));
    ASSERT_TRUE(PostClick(Item(kTrialSendButton)));  // no account ticked
    EXPECT_EQ(
        Report(10000),
        Utf8(
            L"テスト送信するアカウントがありません。「メールへ知らせる」をチェックしてください。"));
    ASSERT_TRUE(PostMessageW(Item(IDC_MAIL_CHECK1), WM_KEYDOWN, VK_ESCAPE, 0));
    EXPECT_TRUE(WaitGone(m_dialog, 10000));
}

TEST_F(TrialSendButton, TellsTheMethodAndWhenASessionWentWithoutTls) {
    // Account 1 without a login through a relay that offers no STARTTLS (587), account 2 with
    // the password on port 25 in plain (a scripted server that takes it).
    CScriptedTcpServer scripted;
    ASSERT_TRUE(scripted.Start());
    ASSERT_TRUE(tlspeer::SetMode(25, "plain " + scripted.PortText()));
    ASSERT_TRUE(tlspeer::SetMode(587, "open none"));
    ASSERT_NO_FATAL_FAILURE(LaunchAndOpen());
    ASSERT_NO_FATAL_FAILURE(Type(0, L"587", L""));
    ASSERT_TRUE(ChooseComboItem(Item(IDC_AUTH_METHOD1), 1));
    ASSERT_NO_FATAL_FAILURE(Type(1, L"25", kGoodPassword));
    const size_t before = tlspeer::SavedMail().size();
    ASSERT_NO_FATAL_FAILURE(StartTrialSend());
    EXPECT_EQ(Report(60000),
              Utf8(L"テスト送信の結果\n"
                   L"アカウント1（認証なし）：サーバーがメールを受け付けました。\n"
                   L"　※TLSなしで送りました。経路上の誰でもメールを読めます。\n"
                   L"アカウント2：サーバーがメールを受け付けました。\n"
                   L"　※TLSなしで送りました。経路上の誰でもパスワード（Base64）を読めます。"
                   L"ポート465か587をお使いください。"));
    const auto saved = tlspeer::SavedMail();
    ASSERT_EQ(saved.size(), before + 1);
    EXPECT_NE(tlspeer::MailEnvelope(saved.back()).find("\"login\": null"), std::string::npos);
    EXPECT_NE(scripted.AllReceived().find("AUTH LOGIN\r\n"), std::string::npos);

    // Through a relay whose certificate nobody trusts, no mail goes, and the box says why.
    ASSERT_TRUE(tlspeer::SetMode(587, "open untrusted"));
    ASSERT_TRUE(Click(Item(IDC_MAIL_CHECK2)));  // untick account 2
    ASSERT_NO_FATAL_FAILURE(StartTrialSend());
    EXPECT_EQ(Report(60000),
              Utf8(L"テスト送信の結果\n"
                   L"アカウント1（認証なし）：サーバーの証明書を信頼できません。\n"
                   L"　※社内の認証局の証明書は、Windows の「信頼されたルート証明機関」に"
                   L"入れてください。"));
    EXPECT_EQ(tlspeer::SavedMail().size(), before + 1);
    ASSERT_TRUE(PostMessageW(Item(IDC_MAIL_CHECK1), WM_KEYDOWN, VK_ESCAPE, 0));
    EXPECT_TRUE(WaitGone(m_dialog, 10000));
    ExpectNothingStored();
}

}  // namespace
