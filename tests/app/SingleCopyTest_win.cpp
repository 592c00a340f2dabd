// One Tovrel.exe per user and session, and the start in the notification area, with the real
// program: a later start brings the running copy to view and ends; /tray starts with the
// window hidden, the tray icon there and the checks running, and the tray's 開く or a later
// start shows it.
#include "app/resource.h"
#include "tests/app/UiDriver_win.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>

using namespace uidriver;

namespace {

// A later start waits for nothing of its own: well within this it has ended.
constexpr DWORD kLaterStartEndsMs = 10000;

// Main dialogs of every process, shown or hidden.
size_t MainDialogCount() { return TopWindowsOf(0, L"#32770", kMainTitle, false).size(); }

// The tray icons once they have settled at `expected` (the shell takes a moment to add or
// drop one); nullopt when the tray cannot be read here.
std::optional<int> TrayIconsSettledAt(int expected) {
    std::optional<int> count;
    WaitUntil(
        [&] {
            count = TrayIconCount();
            return count && *count == expected;
        },
        5000);
    if (!count) std::printf("[   NOTE   ] no notification area to read here: icons not counted\n");
    return count;
}

bool Shown(HWND window) {
    return IsWindowVisible(window) && !IsIconic(window) && GetForegroundWindow() == window;
}

class SingleCopy : public ::testing::Test {
protected:
    void SetUp() override { ResetState(); }
    void TearDown() override {
        m_later.reset();
        m_first.reset();
        ResetState();
    }

    // A later start of another copy of the program (a folder of its own): it must end at
    // once with 0, having shown nothing.
    void StartLaterCopy(const std::wstring& arguments = L"") {
        CTovrelProcess::Options options;
        options.arguments = arguments;
        m_later = std::make_unique<CTovrelProcess>(options);
        ASSERT_TRUE(m_later->Start()) << m_later->Error();
        ASSERT_TRUE(m_later->WaitExit(kLaterStartEndsMs)) << "the later start goes on running";
        EXPECT_EQ(m_later->ExitCode().value_or(99), 0u);
    }

    std::unique_ptr<CTovrelProcess> m_first;
    std::unique_ptr<CTovrelProcess> m_later;
};

TEST_F(SingleCopy, ALaterStartBringsTheRunningCopyToViewAndEnds) {
    enum class State { Shown, Hidden, Minimised };
    const struct {
        State state;
        const char* name;
    } cases[] = {
        {State::Hidden, "hidden by 非表示"},
        {State::Minimised, "minimised from outside"},
        {State::Shown, "shown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_first = std::make_unique<CTovrelProcess>();
        ASSERT_TRUE(m_first->Start()) << m_first->Error();
        HWND main = m_first->WaitMainWindow();
        ASSERT_NE(main, nullptr);
        const std::optional<int> icons = TrayIconsSettledAt(1);
        if (icons) {
            EXPECT_EQ(*icons, 1);
        }

        switch (c.state) {
        case State::Hidden:
            ASSERT_TRUE(Click(m_first->Control(IDC_HIDE)));
            ASSERT_FALSE(IsWindowVisible(main));
            break;
        case State::Minimised:
            ShowWindow(main, SW_MINIMIZE);
            ASSERT_TRUE(WaitUntil([&] { return IsIconic(main) != FALSE; }, 3000));
            break;
        case State::Shown:
            break;
        }

        ASSERT_NO_FATAL_FAILURE(StartLaterCopy());
        EXPECT_TRUE(WaitUntil([&] { return Shown(main); }, 5000))
            << "visible " << IsWindowVisible(main) << ", minimised " << IsIconic(main)
            << ", in front " << (GetForegroundWindow() == main);
        EXPECT_FALSE(m_first->HasExited());
        EXPECT_EQ(MainDialogCount(), 1u);
        if (icons) {
            EXPECT_EQ(TrayIconsSettledAt(1).value_or(-1), 1);
        }

        m_first.reset();
        m_later.reset();
        ResetState();
    }
}

// A copy ended from outside leaves no claim behind: the next start runs.
TEST_F(SingleCopy, ACopyEndedFromOutsideDoesNotHoldTheNextStartBack) {
    m_first = std::make_unique<CTovrelProcess>();
    ASSERT_TRUE(m_first->Start()) << m_first->Error();
    ASSERT_NE(m_first->WaitMainWindow(), nullptr);
    m_first->Terminate();

    m_later = std::make_unique<CTovrelProcess>();
    ASSERT_TRUE(m_later->Start()) << m_later->Error();
    EXPECT_NE(m_later->WaitMainWindow(), nullptr) << "the next start shows no dialog";
    EXPECT_FALSE(m_later->HasExited());
}

TEST_F(SingleCopy, ATrayStartIsHiddenChecksAndComesToViewWhenAsked) {
    enum class Way { TrayOpen, LaterStart };
    const struct {
        const wchar_t* arguments;
        Way way;
        const char* name;
    } cases[] = {
        {L"/tray", Way::TrayOpen, "/tray, then the tray's 開く"},
        {L"/TRAY", Way::LaterStart, "/TRAY, then a later start"},
        {L"-x /tray unknown", Way::TrayOpen, "/tray among unknown arguments"},
    };
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring record = std::wstring(temp) + L"tovrel-tray-start-" +
                                std::to_wstring(GetCurrentProcessId()) + L".txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetState();
        DeleteFileW(record.c_str());
        CreateDirectoryW(DataFolder().c_str(), nullptr);
        // Kestping.exe's own modes: no results kept here (the history has tests of its own).
        ASSERT_TRUE(profile::SetDword(L"Options", L"HistoryDays", 0));
        ASSERT_TRUE(WriteFileBytes(TargetFilePath(), Cp932(L"PING　|　127.0.0.1\r\n")));

        CTovrelProcess::Options options;
        options.kestpingRecord = record;
        options.arguments = c.arguments;
        m_first = std::make_unique<CTovrelProcess>(options);
        ASSERT_TRUE(m_first->Start()) << m_first->Error();
        HWND main = m_first->WaitMainWindowCreated();
        ASSERT_NE(main, nullptr) << "no main dialog";
        // Past the dialog manager's first idle, which shows a dialog that is not yet visible.
        Sleep(1500);
        SendBounded(main, WM_NULL, 0, 0);
        EXPECT_FALSE(IsWindowVisible(main)) << "the window showed";
        const std::optional<int> icons = TrayIconsSettledAt(1);
        if (icons) {
            EXPECT_EQ(*icons, 1) << "tray icons";
        }

        // Checks run: the list was loaded, and the check goes out to Kestping.exe.
        ASSERT_TRUE(PostMessageW(main, WM_COMMAND, MAKEWPARAM(IDC_CHECK_NOW, BN_CLICKED), 0));
        EXPECT_TRUE(WaitUntil(
            [&] {
                return ReadFileBytes(record).value_or("").find(" 1 PING 127.0.0.1 0") !=
                       std::string::npos;
            },
            15000))
            << "no check: " << ReadFileBytes(record).value_or("<no record>");
        SendBounded(main, WM_NULL, 0, 0);
        EXPECT_FALSE(IsWindowVisible(main)) << "the check showed the window";

        if (c.way == Way::TrayOpen) {
            ASSERT_TRUE(m_first->ChooseTrayMenuItem(0)) << "開く";
            EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(main) != FALSE; }, 5000));
        } else {
            ASSERT_NO_FATAL_FAILURE(StartLaterCopy());
            EXPECT_TRUE(WaitUntil([&] { return Shown(main); }, 5000));
        }
        // Opened, it stays: the dialog manager shows nothing over it, hides nothing.
        Sleep(500);
        EXPECT_TRUE(IsWindowVisible(main));
        EXPECT_EQ(MainDialogCount(), 1u);

        m_first.reset();
        m_later.reset();
    }
    DeleteFileW(record.c_str());
}

// A start by a person, without the switch, shows the window at once, as it always has.
TEST_F(SingleCopy, UnknownArgumentsStartAsUsual) {
    CTovrelProcess::Options options;
    options.arguments = L"/bogus --tray tray";
    m_first = std::make_unique<CTovrelProcess>(options);
    ASSERT_TRUE(m_first->Start()) << m_first->Error();
    EXPECT_NE(m_first->WaitMainWindow(), nullptr) << "no shown dialog";
}

}  // namespace
