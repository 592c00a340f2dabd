// Tovrel.exe with the real Kestping.exe beside it: PING lines for an answering loopback
// address (127.0.0.1) and for one whose echo requests are dropped (127.0.0.9), checked by a
// worker pass, by the manual check, and by the passes of the unattended mode.
#include "app/resource.h"
#include "tests/app/UiDriver_win.h"

#include <gtest/gtest.h>

using namespace uidriver;

namespace {

std::string U(const std::wstring& text) { return Utf8(text); }

const std::wstring kAnswering = L"PING　|　127.0.0.1";
const std::wstring kDropped = L"PING　|　127.0.0.9";

// Kestping's boxes belong to its own process, not to Tovrel.exe's.
HWND WaitKestpingBox(const CTovrelProcess& app, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            for (HWND box : TopWindowsOf(0, L"#32770", kMessageTitle)) {
                DWORD pid = 0;
                GetWindowThreadProcessId(box, &pid);
                if (pid != app.Id()) {
                    found = box;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

std::wstring CloseBox(HWND box) {
    const std::wstring text = MessageBoxText(box);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitGone(box, 10000));
    return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

size_t LogLinesEndingWith(const std::wstring& tail) {
    size_t count = 0;
    for (const std::string& line : TodayLogLines()) count += EndsWith(line, Cp932(tail)) ? 1 : 0;
    return count;
}

class KestpingEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ResetState();
        CreateDirectoryW(DataFolder().c_str(), nullptr);
        // Kestping.exe's own modes: no results kept here (the history has tests of its own).
        ASSERT_TRUE(profile::SetDword(L"Options", L"HistoryDays", 0));
        ASSERT_TRUE(WriteFileBytes(TargetFilePath(),
                                   Cp932(kAnswering) + "\r\n" + Cp932(kDropped) + "\r\n"));
        CTovrelProcess::Options options;
        options.kestping = KestpingExePath();
        m_app = std::make_unique<CTovrelProcess>(options);
    }
    void TearDown() override {
        m_app.reset();
        ResetState();
    }
    std::unique_ptr<CTovrelProcess> m_app;
};

TEST_F(KestpingEndToEnd, WorkerPassLogsBothAndShowsTheDroppedOne) {
    ASSERT_TRUE(profile::SetString(L"TimeString", L"HourString", L"0"));
    ASSERT_TRUE(profile::SetString(L"TimeString", L"MinutesString", L"0"));
    ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
    ASSERT_TRUE(m_app->Start()) << m_app->Error();
    ASSERT_NE(m_app->WaitMainWindow(30000), nullptr);

    // 127.0.0.1 answers at once; 127.0.0.9 takes five failed echoes with their pauses.
    HWND box = WaitKestpingBox(*m_app, 60000);
    ASSERT_NE(box, nullptr) << "no box from Kestping";
    std::vector<std::string> lines = TodayLogLines();
    ASSERT_EQ(lines.size(), 1u) << "before the box is closed, only the answering line";
    EXPECT_TRUE(EndsWith(lines[0], Cp932(L" [成功] " + kAnswering))) << U(FromCp932(lines[0]));
    EXPECT_EQ(U(CloseBox(box)),
              U(kDropped + L"のアドレスのサーバーは、落ちている可能性があります。"));
    ASSERT_TRUE(WaitUntil([] { return TodayLogLines().size() >= 2; }, 10000)) << "no second line";
    lines = TodayLogLines();
    EXPECT_TRUE(EndsWith(lines[1], Cp932(L" [失敗] " + kDropped))) << U(FromCp932(lines[1]));
    EXPECT_TRUE(m_app->MessageBoxes().empty()) << "Tovrel itself shows nothing for PING";
    // The next pass has begun by now; ending the program ends its Kestping with it (job).
}

// With nobody at the desk, a dead PING host holds nothing: Kestping shows no box of its own,
// Tovrel shows one that does not wait, and the passes go on, logged, while it stays open.
TEST_F(KestpingEndToEnd, UnattendedPassesGoOnWhileTheDroppedOnesBoxStaysOpen) {
    ASSERT_TRUE(profile::SetDword(L"Options", L"Unattended", 1));
    ASSERT_TRUE(profile::SetString(L"TimeString", L"HourString", L"0"));
    ASSERT_TRUE(profile::SetString(L"TimeString", L"MinutesString", L"0"));
    ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
    ASSERT_TRUE(m_app->Start()) << m_app->Error();
    ASSERT_NE(m_app->WaitMainWindow(30000), nullptr);

    ASSERT_TRUE(WaitUntil([&] { return !m_app->MessageBoxes().empty(); }, 60000))
        << "no box from Tovrel for the dropped address";
    HWND box = m_app->MessageBoxes().front();
    EXPECT_EQ(U(MessageBoxText(box)),
              U(kDropped + L"のアドレスのサーバーは、落ちている可能性があります。"));
    // Three passes' lines with the box still open: nothing waited for it.
    EXPECT_TRUE(WaitUntil([] { return LogLinesEndingWith(L" [失敗] " + kDropped) >= 3; }, 90000))
        << LogLinesEndingWith(L" [失敗] " + kDropped) << " failure lines";
    EXPECT_GE(LogLinesEndingWith(L" [成功] " + kAnswering), 3u);
    EXPECT_TRUE(IsWindow(box));
    EXPECT_EQ(m_app->MessageBoxes().size(), 1u) << "one box for the target, not one a pass";
    EXPECT_EQ(WaitKestpingBox(*m_app, 0), nullptr) << "Kestping showed a box of its own";
    EXPECT_EQ(U(CloseBox(box)),
              U(kDropped + L"のアドレスのサーバーは、落ちている可能性があります。"));
}

TEST_F(KestpingEndToEnd, ManualCheckShowsBothBoxesAndLogsNothing) {
    ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));  // the manual check never logs
    ASSERT_TRUE(m_app->Start()) << m_app->Error();
    ASSERT_NE(m_app->WaitMainWindow(30000), nullptr);
    ASSERT_TRUE(PostClick(m_app->Control(IDC_CHECK_NOW)));

    HWND first = WaitKestpingBox(*m_app, 30000);
    ASSERT_NE(first, nullptr) << "no box for the answering address";
    EXPECT_EQ(U(CloseBox(first)), U(kAnswering + L"のサーバーへの接続は、成功しました。"));
    HWND second = WaitKestpingBox(*m_app, 30000);
    ASSERT_NE(second, nullptr) << "no box for the dropped address";
    EXPECT_EQ(U(CloseBox(second)),
              U(L"127.0.0.9のアドレスのサーバーは、落ちている可能性があります。"));
    // The dialog answers again once the check is done.
    EXPECT_TRUE(WaitUntil(
        [&] { return SendBounded(m_app->MainWindow(), WM_NULL, 0, 0, nullptr, 500); }, 10000));
    EXPECT_FALSE(FileExists(TodayLogPath())) << "the manual check logged";
}

}  // namespace
