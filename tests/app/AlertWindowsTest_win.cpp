// The alert rules' windows in the real program: the options window's new fields (shown,
// refused, stored), the parent window from the main window's 「親の設定…」 (set, refused,
// cleared), and the main window's message at start for a Parents.txt and a stored maintenance
// text it cannot use.
#include "app/OptionSettingRes.h"
#include "app/ParentSettingRes.h"
#include "app/resource.h"
#include "tests/app/ProgramTest_win.h"
#include "tests/app/UiDriver_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace uidriver;

namespace {

const wchar_t kOptionsTitle[] = L"オプション設定";
const wchar_t kParentTitle[] = L"親の設定";
// Targets are written as the list file holds them, with full-width spaces around the bars; the
// tests find them again by exact comparison.
const std::wstring kWeb = L"HTTP　|　80ポート　|　www.example.test";
const std::wstring kDb = L"TCP　|　5432ポート　|　db.example.test";
const std::wstring kRouter = L"PING　|　192.0.2.1";

// Comparisons are made in UTF-8 narrow text, so that a failed check prints the Japanese legibly.
std::string U(const std::wstring& text) { return Utf8(text); }

// Prepares three targets and an idle schedule before the program starts, and drives its windows
// from outside through their control ids. Each test launches the program itself, so it can still
// change the profile or the files first.
class AlertWindows : public CProgramTest {
protected:
    void SetUp() override {
        CProgramTest::SetUp();
        // The result is not checked: the folder may be there already, and the list written below
        // fails if it is not.
        CreateDirectoryW(DataFolder().c_str(), nullptr);
        // No pass while the windows are driven.
        ASSERT_TRUE(profile::SetString(L"TimeString", L"MinutesString", L"15"));
        ASSERT_TRUE(WriteTargetList({kWeb, kDb, kRouter}));
    }
    HWND Ctl(int id) const { return m_app->Control(id); }
    std::string ClickForMessage(HWND button) {
        EXPECT_TRUE(PostClick(button));
        const auto shown = m_app->AnswerMessageBox(10000);
        return shown ? U(shown->text) : "<none>";
    }
    // Selects `line` in the main window's list (sorted as the list box sorts).
    void Select(const std::wstring& line) {
        // The row is looked up afresh, since the sorted order need not be the order in which SetUp
        // wrote the targets.
        const std::vector<std::wstring> items = ListItems(Ctl(IDC_TARGET_LIST));
        const auto at = std::find(items.begin(), items.end(), line);
        // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop the test as well.
        ASSERT_NE(at, items.end());
        // LB_SETCURSEL sends the parent no LBN_SELCHANGE, so the program has to find the selection
        // when the button is clicked.
        ASSERT_TRUE(SendBounded(Ctl(IDC_TARGET_LIST), LB_SETCURSEL,
                                static_cast<WPARAM>(at - items.begin()), 0));
    }
    HWND OpenParents() {
        EXPECT_TRUE(PostClick(Ctl(IDC_PARENTS)));
        return m_app->WaitTopWindow(L"#32770", kParentTitle, 10000);
    }
    std::string ParentsFile() const {
        return ReadFileBytes(DataFolder() + L"Parents.txt").value_or("<none>");
    }
};

TEST_F(AlertWindows, TheOptionsWindowShowsStoresAndRefusesTheAlertRules) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_TRUE(PostClick(Ctl(IDC_OPTIONS)));
    HWND options = m_app->WaitTopWindow(L"#32770", kOptionsTitle, 10000);
    ASSERT_NE(options, nullptr);
    const auto field = [&](int id) { return GetDlgItem(options, id); };
    // With nothing stored under these names, the fields show the defaults.
    EXPECT_EQ(U(WindowText(field(IDC_REMIND_MINUTES))), "0");
    EXPECT_EQ(U(WindowText(field(IDC_REMIND_TIMES))), "3");
    EXPECT_EQ(U(WindowText(field(IDC_SUMMARY_ABOVE))), "0");
    EXPECT_EQ(U(WindowText(field(IDC_MAINTENANCE))), "");
    EXPECT_FALSE(IsChecked(field(IDC_NOTIFY_ON_CHANGE)));
    EXPECT_FALSE(IsChecked(field(IDC_FLAP_HOLD)));
    // Back-up notices can be chosen with a change told once, without the unattended mode.
    EXPECT_FALSE(IsWindowEnabled(field(IDC_RECOVERY_NOTICE)));
    ASSERT_TRUE(Click(field(IDC_NOTIFY_ON_CHANGE)));
    EXPECT_TRUE(IsWindowEnabled(field(IDC_RECOVERY_NOTICE)));
    ASSERT_TRUE(Click(field(IDC_FLAP_HOLD)));

    // What cannot be read is refused with its words, and nothing is stored.
    struct Refused {
        int id;
        const wchar_t* text;
        // Only a part of the message: it is searched for, not compared whole.
        const wchar_t* says;
    } refused[] = {
        {IDC_SUMMARY_ABOVE, L"1",
         L"まとめて知らせる件数は、0（まとめない）か、2から1000までの数字で"},
        {IDC_REMIND_MINUTES, L"10081", L"知らせ直すまでの分は、0から10080"},
        {IDC_MAINTENANCE, L"火 25:00-26:00", L"メンテナンスの時間帯「火 25:00-26:00」を読めません"},
        {IDC_MAINTENANCE, L"毎日 10:00-10:00",
         L"メンテナンスの時間帯「毎日 10:00-10:00」を読めません"},
        {IDC_MAINTENANCE, L"月 12:60-13:00; 火 02:00-04:00", L"「月 12:60-13:00」を読めません"},
    };
    // Each round first fills all three fields with good values and then spoils one. Without that,
    // the bad value of the round before would still be there and could bring up its own message.
    for (const Refused& r : refused) {
        ASSERT_TRUE(SetWindowTextTo(field(IDC_SUMMARY_ABOVE), L"5"));
        ASSERT_TRUE(SetWindowTextTo(field(IDC_REMIND_MINUTES), L"60"));
        ASSERT_TRUE(SetWindowTextTo(field(IDC_MAINTENANCE), L"火 02:00-04:00"));
        ASSERT_TRUE(SetWindowTextTo(field(r.id), r.text));
        const std::string said = ClickForMessage(field(IDC_OPTION_CLOSE));
        EXPECT_NE(said.find(U(r.says)), std::string::npos) << said;
        EXPECT_TRUE(IsWindow(options));
        // This box has been ticked since before the loop, so its absence from the profile shows
        // that the good fields are held back along with the bad one.
        EXPECT_FALSE(profile::Get(L"Options", L"NotifyOnChange"));
        EXPECT_FALSE(profile::Get(L"Options", L"Maintenance"));
    }

    // The last refused round left a bad maintenance text behind, so the fields are filled again.
    // The reminder count becomes 2 because storing the default 3 would not show that the field was
    // read.
    ASSERT_TRUE(SetWindowTextTo(field(IDC_SUMMARY_ABOVE), L"5"));
    ASSERT_TRUE(SetWindowTextTo(field(IDC_REMIND_MINUTES), L"60"));
    ASSERT_TRUE(SetWindowTextTo(field(IDC_REMIND_TIMES), L"2"));
    ASSERT_TRUE(SetWindowTextTo(field(IDC_MAINTENANCE), L"火 02:00-04:00; 毎日 23:30-24:00"));
    ASSERT_TRUE(PostClick(field(IDC_OPTION_CLOSE)));
    ASSERT_TRUE(WaitGone(options, 10000));
    // 9 is none of the expected values, so a value that was never stored fails the check.
    EXPECT_EQ(profile::GetDword(L"Options", L"NotifyOnChange").value_or(9), 1u);
    EXPECT_EQ(profile::GetDword(L"Options", L"FlapHold").value_or(9), 1u);
    EXPECT_EQ(profile::GetDword(L"Options", L"RemindMinutes").value_or(9), 60u);
    EXPECT_EQ(profile::GetDword(L"Options", L"RemindTimes").value_or(9), 2u);
    EXPECT_EQ(profile::GetDword(L"Options", L"SummaryAbove").value_or(9), 5u);
    EXPECT_EQ(U(profile::GetString(L"Options", L"Maintenance").value_or(L"<none>")),
              U(L"火 02:00-04:00; 毎日 23:30-24:00"));
}

TEST_F(AlertWindows, TheParentWindowSetsRefusesAndClearsASelectedTargetsParent) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    // Nothing selected: the user is told what to do.
    EXPECT_EQ(ClickForMessage(Ctl(IDC_PARENTS)),
              U(L"親を設定する項目を、監視リストから選んでください。"));

    ASSERT_NO_FATAL_FAILURE(Select(kDb));
    HWND window = OpenParents();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(U(WindowText(GetDlgItem(window, IDC_PARENT_CHILD))), U(kDb));
    HWND combo = GetDlgItem(window, IDC_PARENT_LIST);
    // The choices are read from the box itself, and the router's index in them is then used to
    // choose it.
    const std::vector<std::wstring> choices = ComboItems(combo);
    EXPECT_EQ(std::count(choices.begin(), choices.end(), kDb), 0) << "not its own parent";
    const auto router = std::find(choices.begin(), choices.end(), kRouter);
    ASSERT_NE(router, choices.end());
    ASSERT_TRUE(ChooseComboItem(combo, static_cast<int>(router - choices.begin())));
    ASSERT_TRUE(PostClick(GetDlgItem(window, IDC_PARENT_SET)));
    ASSERT_TRUE(WaitGone(window, 10000));
    // One line per child: the child, a TAB, its parent and CRLF, in code page 932.
    EXPECT_EQ(ParentsFile(), Cp932(kDb + L"\t" + kRouter) + "\r\n");

    // The router's parent the database: a cycle, refused at once, the file unchanged.
    ASSERT_NO_FATAL_FAILURE(Select(kRouter));
    window = OpenParents();
    ASSERT_NE(window, nullptr);
    combo = GetDlgItem(window, IDC_PARENT_LIST);
    const std::vector<std::wstring> routerChoices = ComboItems(combo);
    const auto db = std::find(routerChoices.begin(), routerChoices.end(), kDb);
    // The database is offered although it is the router's child; the refusal comes only when the
    // button is clicked.
    ASSERT_NE(db, routerChoices.end());
    ASSERT_TRUE(ChooseComboItem(combo, static_cast<int>(db - routerChoices.begin())));
    EXPECT_EQ(ClickForMessage(GetDlgItem(window, IDC_PARENT_SET)),
              U(L"その項目を親にすると、親子が輪になります。"));
    // The refusal leaves the window open, so it is cancelled here before the file is compared
    // again.
    ASSERT_TRUE(PostMessageW(window, WM_COMMAND, IDCANCEL, 0));
    ASSERT_TRUE(WaitGone(window, 10000));
    EXPECT_EQ(ParentsFile(), Cp932(kDb + L"\t" + kRouter) + "\r\n");

    // Opened again for the database it shows its parent; 解除 takes the line away.
    ASSERT_NO_FATAL_FAILURE(Select(kDb));
    window = OpenParents();
    ASSERT_NE(window, nullptr);
    // at() throws on an index out of range, so an empty selection of -1 fails the test instead of
    // reading past the list.
    EXPECT_EQ(U(ComboItems(GetDlgItem(window, IDC_PARENT_LIST))
                    .at(static_cast<size_t>(ComboSelection(GetDlgItem(window, IDC_PARENT_LIST))))),
              U(kRouter));
    ASSERT_TRUE(PostClick(GetDlgItem(window, IDC_PARENT_CLEAR)));
    ASSERT_TRUE(WaitGone(window, 10000));
    EXPECT_EQ(ParentsFile(), "");
}

TEST_F(AlertWindows, WhatCannotBeUsedIsToldInTheMainWindowAtStartNeverFatal) {
    const std::string parents = Cp932(kDb + L" " + kRouter) + "\r\n" +  // no TAB
                                Cp932(kWeb + L"\tPING　|　gone.example.test") +
                                "\r\n" +                                // not listed
                                Cp932(kWeb + L"\t" + kWeb) + "\r\n" +   // itself
                                Cp932(kDb + L"\t" + kRouter) + "\r\n";  // used
    ASSERT_TRUE(WriteFileBytes(DataFolder() + L"Parents.txt", parents));
    // The first window has an impossible hour and the second is good; the message has to quote the
    // first.
    ASSERT_TRUE(profile::SetString(L"Options", L"Maintenance", L"火 25:00-26:00; 水 01:00-02:00"));
    // The process is started directly because the message box has to be answered before the main
    // window is waited for.
    m_app = std::make_unique<CTovrelProcess>();
    ASSERT_TRUE(m_app->Start()) << m_app->Error();
    const auto shown = m_app->AnswerMessageBox(30000);
    ASSERT_TRUE(shown) << "no message at start";
    const std::string text = U(shown->text);
    EXPECT_NE(text.find(U(L"「火 25:00-26:00」を読めません")), std::string::npos) << text;
    EXPECT_NE(text.find(U(L"1 行目にタブがない")), std::string::npos) << text;
    EXPECT_NE(text.find(U(L"2 行目は、監視リストにない項目")), std::string::npos) << text;
    EXPECT_NE(text.find(U(L"3 行目は、自分自身を親にしている")), std::string::npos) << text;
    // The usable line must not be complained of, even with three bad ones before it.
    EXPECT_EQ(text.find(U(L"4 行目")), std::string::npos) << text;
    // The program goes on: its window is there and answers.
    ASSERT_NE(m_app->WaitMainWindow(30000), nullptr);
    EXPECT_FALSE(m_app->HasExited());
}

}  // namespace
