/*
 * Checks the application object, its registry profile and its message box against live Windows
 * calls. The fixture deletes one maker key before and after each test, so values left by an
 * earlier run cannot satisfy a check. No user presses OK on the box: a hook on the test's thread
 * notes its window, a timer callback then reads and closes it, and both share state with the test
 * through g_seen and g_hook.
 */
#include "framework/App_win.h"

#include "platform/Cp932Text_win.h"
#include "settings/RegistryProfileStore_win.h"
#include "tests/settings/RegistryTestSupport_win.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Must name the same key as the maker string given to CRegistryProfileStore below, or the clean-up
// misses what the test writes.
const wchar_t kMakerPath[] = L"Software\\QuenfoldAppTest";

class AppTest : public ::testing::Test {
protected:
    void SetUp() override { regtest::DeleteTree(kMakerPath); }
    void TearDown() override { regtest::DeleteTree(kMakerPath); }
};

TEST_F(AppTest, NamedAfterTheModuleAndReachableFromAnywhere) {
    EXPECT_EQ(AfxGetApp(), nullptr);
    {
        CWinApp app;
        EXPECT_EQ(app.AppName(), "settings_app_test");
        EXPECT_EQ(AfxGetApp(), &app);
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
}

// The program's profile, as its entry builds it: under the maker key and the application's name.
TEST_F(AppTest, ProfileNamedAfterTheAppLivesUnderTheMakerKey) {
    CWinApp app;
    CRegistryProfileStore profile("QuenfoldAppTest", app.AppName());
    ASSERT_TRUE(profile.WriteProfileString("TimeString", "HourString", "3"));
    ASSERT_TRUE(profile.WriteProfileInt("LogStrings", "IsWriteLog", 1));
    ASSERT_TRUE(profile.WriteProfileSecret("Info", "SmtpPassword1", "pw"));
    EXPECT_EQ(profile.GetProfileString("TimeString", "HourString", "0"), "3");
    EXPECT_EQ(profile.GetProfileInt("LogStrings", "IsWriteLog", 0), 1u);
    EXPECT_EQ(profile.GetProfileSecret("Info", "SmtpPassword1"), "pw");

    // Reading past the store proves the path and the type, which a round trip through the same
    // object cannot show.
    const regtest::RawValue hour =
        regtest::GetRaw(L"Software\\QuenfoldAppTest\\settings_app_test\\TimeString", L"HourString");
    ASSERT_TRUE(hour.found);
    EXPECT_EQ(hour.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(
        regtest::GetRaw(L"Software\\QuenfoldAppTest\\settings_app_test\\Info", L"SmtpPassword1")
            .type,
        static_cast<DWORD>(REG_BINARY));
}

// The message box as the user sees it: caught when it is activated, read once the modal
// loop runs (its texts are set by then), and closed.
struct SeenBox {
    HWND box = nullptr;
    std::wstring title;
    std::wstring text;
};
SeenBox* g_seen = nullptr;
HHOOK g_hook = nullptr;

void CALLBACK ReadAndClose(HWND, UINT, UINT_PTR timer, DWORD) {
    // A SetTimer timer repeats until killed, so it is stopped before the early return.
    KillTimer(nullptr, timer);
    if (!g_seen || !g_seen->box) return;
    wchar_t buffer[512] = {};
    GetWindowTextW(g_seen->box, buffer, 512);
    g_seen->title = buffer;
    GetDlgItemTextW(g_seen->box, 0xFFFF, buffer, 512);
    g_seen->text = buffer;
    // Posted, so this callback returns before the box handles OK; IDOK then becomes the answer of
    // ShowMessage.
    PostMessageW(g_seen->box, WM_COMMAND, IDOK, 0);
}

LRESULT CALLBACK CatchBox(int code, WPARAM wParam, LPARAM lParam) {
    // Only the first window activated is kept, so a later activation starts no second timer.
    if (code == HCBT_ACTIVATE && g_seen && !g_seen->box) {
        g_seen->box = reinterpret_cast<HWND>(wParam);
        SetTimer(nullptr, 0, 50, ReadAndClose);
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

TEST_F(AppTest, MessageBoxIsTitledWithTheAppNameAndShowsJapanese) {
    if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) GTEST_SKIP() << "no display";
    CWinApp app;
    SeenBox seen;
    g_seen = &seen;
    g_hook = SetWindowsHookExW(WH_CBT, CatchBox, nullptr, GetCurrentThreadId());
    ASSERT_NE(g_hook, nullptr);
    const int answer =
        app.ShowMessage(nullptr, "のアドレスのサーバーは、落ちている可能性があります。",
                        MB_OK | MB_ICONEXCLAMATION);
    UnhookWindowsHookEx(g_hook);
    g_seen = nullptr;
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(seen.title, L"settings_app_test");
    EXPECT_EQ(seen.text, L"のアドレスのサーバーは、落ちている可能性があります。");
}

}  // namespace
