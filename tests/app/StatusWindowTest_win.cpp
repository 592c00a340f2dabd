// The status window 「状況」 in the real program: opened by the main window's 「状況…」 and the
// tray's 状況, closed and opened again, gone with the program; with the unattended mode and
// StatusAlerts, targets found down bring it up (restored when minimised) instead of a box
// each, while the failure mail goes out as ever.
#include "app/StatusRes.h"
#include "tests/app/UiDriver_win.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace uidriver;

namespace {

const wchar_t kStatusTitle[] = L"状況";
const std::wstring kRefused = L"HTTP　|　18089ポート　|　127.0.0.1";
const std::wstring kRefused2 = L"HTTP　|　18088ポート　|　127.0.0.1";

size_t MailsWith(size_t before, const std::string& part) {
    size_t count = 0;
    const std::vector<int> mail = smtppeer::SavedMail();
    for (size_t i = before; i < mail.size(); ++i)
        if (smtppeer::MailData(mail[i]).find(part) != std::string::npos) ++count;
    return count;
}

class StatusWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ResetState();
        CreateDirectoryW(DataFolder().c_str(), nullptr);
    }
    void TearDown() override {
        m_app.reset();
        ResetState();
    }
    void List(const std::vector<std::wstring>& lines) {
        std::string bytes;
        for (const std::wstring& line : lines) bytes += Cp932(line) + "\r\n";
        ASSERT_TRUE(WriteFileBytes(TargetFilePath(), bytes));
    }
    HWND StartProgram() {
        m_app = std::make_unique<CTovrelProcess>();
        if (!m_app->Start()) {
            ADD_FAILURE() << m_app->Error();
            return nullptr;
        }
        return m_app->WaitMainWindow(30000);
    }
    HWND StatusWindowShown(DWORD timeoutMs) {
        return m_app->WaitTopWindow(L"#32770", kStatusTitle, timeoutMs);
    }
    std::unique_ptr<CTovrelProcess> m_app;
};

TEST_F(StatusWindow, OpensFromTheMainWindowAndTheTrayMenuAndGoesWithTheProgram) {
    HWND main = StartProgram();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(m_app->TopWindows(L"#32770", kStatusTitle).empty()) << "open before asked";
    HWND button = m_app->Control(IDC_STATUS);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(WindowText(button), L"状況…");
    ASSERT_TRUE(Click(button));
    HWND status = StatusWindowShown(10000);
    ASSERT_NE(status, nullptr);
    // A window of its own, not owned by the main dialog (which it does not disable), with its
    // list of targets, the graph and the outages.
    EXPECT_EQ(GetWindow(status, GW_OWNER), nullptr);
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(ClassName(GetDlgItem(status, IDC_STATUS_LIST)), L"SysListView32");
    EXPECT_EQ(ClassName(GetDlgItem(status, IDC_OUTAGE_LIST)), L"SysListView32");
    EXPECT_NE(GetDlgItem(status, IDC_STATUS_GRAPH), nullptr);
    // A second click brings the same window, not another.
    ASSERT_TRUE(Click(button));
    EXPECT_EQ(m_app->TopWindows(L"#32770", kStatusTitle).size(), 1u);

    PostMessageW(status, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitGone(status, 5000));
    EXPECT_TRUE(IsWindow(main));

    // The tray menu: 開く, 状況, 終了.
    ASSERT_TRUE(m_app->ChooseTrayMenuItem(1)) << "状況";
    status = StatusWindowShown(10000);
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(m_app->ChooseTrayMenuItem(2)) << "終了";
    EXPECT_TRUE(m_app->WaitExit(20000));
    EXPECT_FALSE(IsWindow(status));
}

TEST_F(StatusWindow, WithStatusAlertsTargetsDownBringItUpInsteadOfABoxEach) {
    ASSERT_TRUE(profile::SetDword(L"Options", L"Unattended", 1));
    ASSERT_TRUE(profile::SetDword(L"Options", L"StatusAlerts", 1));
    ASSERT_TRUE(smtppeer::ConfigureAccount(1, L"ops@example.test", L"tovrel@example.test"));
    ASSERT_TRUE(profile::SetString(L"TimeString", L"HourString", L"0"));
    ASSERT_TRUE(profile::SetString(L"TimeString", L"MinutesString", L"0"));
    List({kRefused, kRefused2});
    const size_t before = smtppeer::SavedMail().size();
    HWND main = StartProgram();
    ASSERT_NE(main, nullptr);
    size_t mostBoxes = 0;
    HWND status = nullptr;
    // The first pass: both mailed, and the window up without anyone asking.
    ASSERT_TRUE(WaitUntil(
        [&] {
            mostBoxes = std::max(mostBoxes, m_app->MessageBoxes().size());
            if (!status) {
                const std::vector<HWND> shown = m_app->TopWindows(L"#32770", kStatusTitle);
                if (!shown.empty()) status = shown.front();
            }
            return status && MailsWith(before, "Server Stop(127.0.0.1)") >= 2;
        },
        90000, 200))
        << "mails " << MailsWith(before, "Server Stop(127.0.0.1)") << ", window " << status;
    EXPECT_FALSE(IsIconic(status));

    // Minimised, it is restored by the next pass's alerts.
    ShowWindow(status, SW_MINIMIZE);
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(status) != FALSE; }, 5000));
    ASSERT_TRUE(WaitUntil(
        [&] {
            mostBoxes = std::max(mostBoxes, m_app->MessageBoxes().size());
            return MailsWith(before, "Server Stop(127.0.0.1)") >= 4 && !IsIconic(status);
        },
        90000, 200))
        << "still minimised after the second pass";
    EXPECT_TRUE(IsWindowVisible(status));
    EXPECT_EQ(m_app->TopWindows(L"#32770", kStatusTitle).size(), 1u);
    EXPECT_EQ(mostBoxes, 0u) << "a box shown in place of the window";
    PostMessageW(main, WM_COMMAND, IDC_EXIT, 0);
    EXPECT_TRUE(m_app->WaitExit(20000));
}

}  // namespace
