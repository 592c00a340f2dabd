// The option "ReadableMail" through the real program and the local SMTP peer, in the default
// mode and the unattended one: the mail's subject says the state and the target in Japanese
// (read by Python's email package in app_readable_mail_parse_test), its body keeps the first
// line and adds the target, the time, the cause and what to do, and the box adds the cause.
#include "app/resource.h"
#include "tests/app/UiDriver_win.h"
#include "tests/support/ReadableMailForm.h"

#include <gtest/gtest.h>

using namespace uidriver;

namespace {

std::string U(const std::wstring& text) { return Utf8(text); }

// Peers: HTTP on 127.0.0.1:18089 is refused; SMTP on 18025.
const std::wstring kRefused = L"HTTP　|　18089ポート　|　127.0.0.1";
const std::wstring kCause =
    L"原因：接続を拒否されました（そのポートで待っているサーバーがありません）";

class ReadableMail : public ::testing::Test {
protected:
    void SetUp() override { ResetState(); }
    void TearDown() override {
        m_app.reset();
        ResetState();
    }
    std::unique_ptr<CTovrelProcess> m_app;
};

TEST_F(ReadableMail, BothModesMailTheReadableNoticeAndTheBoxAddsTheCause) {
    const std::string folder =
        mailform::FreshMessageFolder("TOVREL_MAIL_MESSAGES", "mail-messages/app-readable");
    struct Case {
        const char* name;
        DWORD unattended;
    };
    std::vector<std::string> names;
    for (const Case c : {Case{"default", 0}, Case{"unattended", 1}}) {
        SCOPED_TRACE(c.name);
        ResetState();
        CreateDirectoryW(DataFolder().c_str(), nullptr);
        ASSERT_TRUE(WriteFileBytes(TargetFilePath(), Cp932(kRefused) + "\r\n"));
        ASSERT_TRUE(profile::SetString(L"TimeString", L"HourString", L"0"));
        ASSERT_TRUE(profile::SetString(L"TimeString", L"MinutesString", L"0"));
        ASSERT_TRUE(profile::SetDword(L"Options", L"ReadableMail", 1));
        ASSERT_TRUE(profile::SetDword(L"Options", L"Unattended", c.unattended));
        ASSERT_TRUE(smtppeer::ConfigureAccount(1, L"ops@example.test", L"tovrel@example.test"));
        const size_t mailBefore = smtppeer::SavedMail().size();

        m_app = std::make_unique<CTovrelProcess>();
        ASSERT_TRUE(m_app->Start()) << m_app->Error();
        HWND main = m_app->WaitMainWindow(30000);
        ASSERT_NE(main, nullptr);
        // Five attempts, the mail, then the box (which waits only in the default mode).
        HWND box = m_app->WaitMessageBox(60000);
        ASSERT_NE(box, nullptr) << "no box within 60 s";
        EXPECT_EQ(U(MessageBoxText(box)),
                  U(kRefused + L"のアドレスのサーバーは、落ちている可能性があります。\n" + kCause));
        const std::vector<int> mail = smtppeer::SavedMail();
        ASSERT_GT(mail.size(), mailBefore) << "the mail goes before the box";
        const std::string data = smtppeer::MailData(mail[mailBefore]);
        // The header lines in their usual form; the old ones are gone.
        EXPECT_EQ(data.rfind("From: <tovrel@example.test>\r\nTo: <ops@example.test>\r\n"
                             "Subject: =?ISO-2022-JP?B?",
                             0),
                  0u)
            << data;
        EXPECT_EQ(data.find("Subject:ServerService"), std::string::npos);
        ASSERT_NO_FATAL_FAILURE(mailform::WriteReadableMailForPython(
            folder, c.name, data, "tovrel@example.test", "ops@example.test",
            U(L"【停止】HTTP 127.0.0.1 18089ポート"),
            {"Server Stop(127.0.0.1)", U(L"対象：" + kRefused), mailform::kReadableTimeLine,
             U(kCause),
             U(L"対処：サーバーのサービスが起動しているか、ポート番号が正しいかを確かめてください"
               L"。")},
            true));
        names.push_back(c.name);

        PostMessageW(box, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(PostClick(m_app->Control(IDC_EXIT)));
        EXPECT_TRUE(m_app->WaitExit(20000)) << "exit waited";
        m_app.reset();
    }
    mailform::WriteMailIndex(folder, names);
}

// The options window's group "知らせ方" stores both switches, off at first, and shows them
// as stored when it opens again.
TEST_F(ReadableMail, TheOptionsWindowStoresBothSwitches) {
    m_app = std::make_unique<CTovrelProcess>();
    ASSERT_TRUE(m_app->Start()) << m_app->Error();
    ASSERT_NE(m_app->WaitMainWindow(30000), nullptr);
    const auto open = [&] {
        if (!PostClick(m_app->Control(1041))) return static_cast<HWND>(nullptr);
        return m_app->WaitTopWindow(L"#32770", L"オプション設定", 10000);
    };
    HWND options = open();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(U(WindowText(GetDlgItem(options, 1055))),
              U(L"メールと画面で、原因と対処を日本語で知らせる。"));
    EXPECT_EQ(U(WindowText(GetDlgItem(options, 1056))),
              U(L"知らせるたびに、通知領域にもバルーンで出す。"));
    EXPECT_FALSE(IsChecked(GetDlgItem(options, 1055)));
    EXPECT_FALSE(IsChecked(GetDlgItem(options, 1056)));
    ASSERT_TRUE(Click(GetDlgItem(options, 1055)));
    ASSERT_TRUE(Click(GetDlgItem(options, 1056)));
    ASSERT_TRUE(PostClick(GetDlgItem(options, 1050)));
    ASSERT_TRUE(WaitGone(options, 10000));
    EXPECT_EQ(profile::GetDword(L"Options", L"ReadableMail"), 1u);
    EXPECT_EQ(profile::GetDword(L"Options", L"TrayNotice"), 1u);
    options = open();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(IsChecked(GetDlgItem(options, 1055)));
    EXPECT_TRUE(IsChecked(GetDlgItem(options, 1056)));
    ASSERT_TRUE(Click(GetDlgItem(options, 1056)));
    ASSERT_TRUE(PostClick(GetDlgItem(options, 1050)));
    ASSERT_TRUE(WaitGone(options, 10000));
    EXPECT_EQ(profile::GetDword(L"Options", L"ReadableMail"), 1u);
    EXPECT_EQ(profile::GetDword(L"Options", L"TrayNotice"), 0u);
    m_app->Terminate();
}

}  // namespace
