// The daily account check of the real Tovrel.exe against the SMTP peer: with the switch on,
// each enabled account logs in once a day at start (nothing is sent), a refused one is shown
// in a box and, with logging on, written to the day's log; a restart the same day checks
// nothing, and an account whose day has passed is checked again.
#include "tests/app/ProgramTest_win.h"
#include "tests/app/UiDriver_win.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace uidriver;

namespace {

DWORD Today() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now.wYear * 10000u + now.wMonth * 100u + now.wDay;
}

// The peer refuses the wrong password with 535.
const wchar_t kRefusedBox[] =
    L"毎日のアカウント確認で、ログインできないメールアカウントがありました。"
    L"障害のメールが届かないおそれがあります。\n"
    L"アカウント2：サーバーが受け付けませんでした。（535 5.7.8 Authentication credentials "
    L"invalid）";

class DailyAccountCheck : public CProgramTest {
protected:
    void SetUp() override {
        CProgramTest::SetUp();
        ASSERT_TRUE(smtppeer::ConfigureAccount(1, L"ops@tovrel.test", L"watch@tovrel.test"));
        ASSERT_TRUE(smtppeer::ConfigureAccount(2, L"ops@tovrel.test", L"watch@tovrel.test"));
        ASSERT_TRUE(profile::SetString(L"Info", L"SmtpPassword2", L"Wrong-pw-42"));
        ASSERT_TRUE(profile::SetDword(L"Info", L"DailyAccountCheck", 1));
        ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
    }
    std::string TodayLog() { return ReadFileWhenFree(TodayLogPath()); }
};

TEST_F(DailyAccountCheck, ARefusedAccountIsShownAndLoggedOnceADay) {
    const size_t mailBefore = smtppeer::SavedMail().size();
    ASSERT_NO_FATAL_FAILURE(Launch());
    auto box = m_app->AnswerMessageBox(60000);
    ASSERT_TRUE(box.has_value()) << "no box";
    EXPECT_EQ(Utf8(box->text), Utf8(kRefusedBox));
    EXPECT_TRUE(box->icon);
    EXPECT_EQ(profile::GetDword(L"Info", L"AccountCheckDay1").value_or(0), Today());
    EXPECT_EQ(profile::GetDword(L"Info", L"AccountCheckDay2").value_or(0), Today());
    EXPECT_EQ(profile::GetDword(L"Info", L"AccountCheckDay3").value_or(0), 0u) << "not enabled";
    EXPECT_EQ(smtppeer::SavedMail().size(), mailBefore) << "a check sent mail";
    const std::string line = Cp932(L" [失敗] メールアカウントの確認　|　アカウント2：");
    ASSERT_TRUE(WaitUntil([&] { return TodayLog().find(line) != std::string::npos; }, 5000))
        << TodayLog();
    EXPECT_EQ(TodayLog().find(Cp932(L"アカウント1：")), std::string::npos);

    // The same day again, in a new run: nothing is checked, no box.
    m_app.reset();
    const std::string logBefore = TodayLog();
    ASSERT_NO_FATAL_FAILURE(Launch());
    EXPECT_EQ(m_app->WaitMessageBox(8000), nullptr) << "checked twice in a day";
    EXPECT_EQ(TodayLog(), logBefore);

    // Account 2's day has passed: it alone is checked again.
    m_app.reset();
    ASSERT_TRUE(profile::SetDword(L"Info", L"AccountCheckDay2", 20000101));
    ASSERT_NO_FATAL_FAILURE(Launch());
    box = m_app->AnswerMessageBox(60000);
    ASSERT_TRUE(box.has_value()) << "no box";
    EXPECT_EQ(Utf8(box->text), Utf8(kRefusedBox));
    EXPECT_EQ(profile::GetDword(L"Info", L"AccountCheckDay2").value_or(0), Today());
}

TEST_F(DailyAccountCheck, SwitchedOffNothingIsChecked) {
    ASSERT_TRUE(profile::SetDword(L"Info", L"DailyAccountCheck", 0));
    ASSERT_NO_FATAL_FAILURE(Launch());
    EXPECT_EQ(m_app->WaitMessageBox(8000), nullptr);
    EXPECT_FALSE(profile::Get(L"Info", L"AccountCheckDay1").has_value());
    EXPECT_FALSE(profile::Get(L"Info", L"AccountCheckDay2").has_value());
}

}  // namespace
