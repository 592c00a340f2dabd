// A pass of the real program's monitoring worker, with the interval set to nothing by hand:
// a failing target is mailed through the local SMTP peer (with its target line and the time
// it was found down), shown, and logged.
#include "app/resource.h"
#include "tests/app/UiDriver_win.h"
#include "tests/support/FailureMailForm.h"
#include "tests/support/LocalTimeText_win.h"

#include <gtest/gtest.h>

#include <regex>

using namespace uidriver;

namespace {

std::string U(const std::wstring& text) { return Utf8(text); }

std::wstring TempFile(const wchar_t* name) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + name;
}

// The log's lines as UTF-16, each checked to end in CR LF.
std::vector<std::wstring> LogLines(const std::string& bytes) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(L"<unterminated> " + FromCp932(bytes.substr(start)));
            break;
        }
        lines.push_back(FromCp932(bytes.substr(start, end - start)));
        start = end + 2;
    }
    return lines;
}

// Today's log lines. The program holds the file alone while it writes a line, so a read
// that meets it is tried again for a short while.
std::vector<std::wstring> TodayLogLines() {
    for (int attempt = 0;; ++attempt) {
        std::optional<std::string> bytes = ReadFileBytes(TodayLogPath());
        if (bytes || attempt == 40 || !FileExists(TodayLogPath()))
            return LogLines(bytes.value_or(""));
        Sleep(50);
    }
}

// "%d年%d月%d日 %d:%d:%d [marker] line" for today, without leading zeros.
void ExpectLogLine(const std::wstring& actual, const wchar_t* marker, const std::wstring& line) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::wstring date = std::to_wstring(now.wYear) + L"年" + std::to_wstring(now.wMonth) +
                              L"月" + std::to_wstring(now.wDay) + L"日 ";
    EXPECT_EQ(U(actual.substr(0, date.size())), U(date)) << U(actual);
    const std::wstring tail = std::wstring(L" ") + marker + L" " + line;
    ASSERT_GE(actual.size(), date.size() + tail.size()) << U(actual);
    EXPECT_EQ(U(actual.substr(actual.size() - tail.size())), U(tail)) << U(actual);
    const std::wstring time = actual.substr(date.size(), actual.size() - tail.size() - date.size());
    EXPECT_TRUE(
        std::regex_match(U(time), std::regex("(0|[1-9][0-9]?):(0|[1-9][0-9]?):(0|[1-9][0-9]?)")))
        << "time field \"" << U(time) << "\"";
}

class WorkerPass : public ::testing::Test {
protected:
    void SetUp() override {
        ResetState();
        // Kestping.exe's own modes: no results kept here (the history has tests of its own).
        ASSERT_TRUE(profile::SetDword(L"Options", L"HistoryDays", 0));
    }
    void TearDown() override {
        m_app.reset();
        ResetState();
    }
    std::unique_ptr<CTovrelProcess> m_app;
};

// Peers: HTTP on 127.0.0.1:18080 answers, 18089 is refused; SMTP on 18025.
TEST_F(WorkerPass, FailingTargetIsMailedShownAndLoggedEveryPass) {
    const std::wstring answering = L"HTTP　|　18080ポート　|　127.0.0.1";
    const std::wstring failing = L"HTTP　|　18089ポート　|　127.0.0.1";
    const std::wstring ping = L"PING　|　127.0.0.1";
    CreateDirectoryW(DataFolder().c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(TargetFilePath(), Cp932(answering) + "\r\n" + Cp932(failing) +
                                                     "\r\n" + Cp932(ping) + "\r\n"));
    // No pause between passes: only possible by editing the profile by hand.
    ASSERT_TRUE(profile::SetString(L"TimeString", L"HourString", L"0"));
    ASSERT_TRUE(profile::SetString(L"TimeString", L"MinutesString", L"0"));
    ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
    ASSERT_TRUE(smtppeer::ConfigureAccount(1, L"ops@example.test", L"tovrel@example.test"));
    const size_t mailBefore = smtppeer::SavedMail().size();

    CTovrelProcess::Options options;
    options.kestpingRecord = TempFile(L"tovrel-ui-worker-kestping.txt");
    DeleteFileW(options.kestpingRecord.c_str());
    const std::string launched = LocalTimeText();
    m_app = std::make_unique<CTovrelProcess>(options);
    ASSERT_TRUE(m_app->Start()) << m_app->Error();
    HWND main = m_app->WaitMainWindow(30000);
    ASSERT_NE(main, nullptr);

    const std::wstring message = failing + L"のアドレスのサーバーは、落ちている可能性があります。";

    // Five attempts with 1 s pauses, then at least 6.3 s of mail, then the box.
    HWND box = m_app->WaitMessageBox(60000);
    ASSERT_NE(box, nullptr) << "no failure message within 60 s";
    const std::string boxSeen = LocalTimeText();
    EXPECT_EQ(U(MessageBoxText(box)), U(message));
    EXPECT_EQ(GetWindow(box, GW_OWNER), main) << "the box is modal to the main dialog";
    EXPECT_TRUE(MessageBoxHasIcon(box)) << "exclamation icon";
    EXPECT_FALSE(IsWindowEnabled(main));

    // The mail went out first, through the peer's account: the address, then the target line
    // as listed ("　|　" and "ポート" in ISO-2022-JP) and the time it was found down.
    std::vector<int> mail = smtppeer::SavedMail();
    ASSERT_EQ(mail.size(), mailBefore + 1);
    const std::string data = smtppeer::MailData(mail.back());
    const std::string head = mailform::FailureMail(
        "tovrel@example.test", "ops@example.test", "ISO-2022-JP",
        "Server Stop(127.0.0.1)\r\n"
        "HTTP\x1B$B!!\x1B(B|\x1B$B!!\x1B(B18089\x1B$B%]!<%H!!\x1B(B|\x1B$B!!\x1B(B127.0.0.1\r\n");
    const std::string masked = mailform::WithVaryingHeadersMasked(data);
    const std::string failedAt = mailform::FailureTimeAfter(masked, head, launched, boxSeen);
    EXPECT_EQ(masked, head + failedAt + "\r\n");
    const std::string envelope = smtppeer::MailEnvelope(mail.back());
    EXPECT_NE(envelope.find("\"login\": \"tovrel-test\""), std::string::npos) << envelope;
    EXPECT_NE(envelope.find("ops@example.test"), std::string::npos) << envelope;

    // Only the answering target's line so far; the failure is logged after the box.
    std::vector<std::wstring> lines = TodayLogLines();
    ASSERT_EQ(lines.size(), 1u) << "log lines before the box is closed";
    ExpectLogLine(lines[0], L"[成功]", answering);

    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitGone(box, 10000));
    ASSERT_TRUE(WaitUntil(
        [&] {
            lines = TodayLogLines();
            return lines.size() >= 2;
        },
        10000))
        << "no log line for the failing target";
    ExpectLogLine(lines[1], L"[失敗]", failing);

    // The PING line goes to Kestping.exe in the worker's mode with the log switch, nothing else.
    ASSERT_TRUE(WaitUntil([&] { return FileExists(options.kestpingRecord); }, 10000))
        << "Kestping not started";
    std::string started = ReadFileBytes(options.kestpingRecord).value_or("");
    EXPECT_EQ(started.substr(0, started.find('\n') + 1), " 0 PING 127.0.0.1 1\n") << started;

    // The next pass fails again: mailed and shown again, no memory of the first.
    box = m_app->WaitMessageBox(60000);
    ASSERT_NE(box, nullptr) << "no failure message in the second pass";
    EXPECT_EQ(U(MessageBoxText(box)), U(message));
    EXPECT_EQ(smtppeer::SavedMail().size(), mailBefore + 2);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitGone(box, 10000));

    // Ending in the middle of a pass is prompt.
    ASSERT_TRUE(PostClick(m_app->Control(IDC_EXIT)));
    EXPECT_TRUE(m_app->WaitExit(20000)) << "exit waited for the pass";
    DeleteFileW(options.kestpingRecord.c_str());
}

// The log switch is read once at the start of a pass and holds for the whole pass.
TEST_F(WorkerPass, LogSwitchTakesEffectAtTheNextPass) {
    const std::wstring answering = L"HTTP　|　18080ポート　|　127.0.0.1";
    const std::wstring failing = L"HTTP　|　18089ポート　|　127.0.0.1";
    CreateDirectoryW(DataFolder().c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(TargetFilePath(), Cp932(answering) + "\r\n" + Cp932(failing) +
                                                     "\r\nPING\x81\x40\x7C\x81\x40"
                                                     "127.0.0.1\r\n"));
    ASSERT_TRUE(profile::SetString(L"TimeString", L"HourString", L"0"));
    ASSERT_TRUE(profile::SetString(L"TimeString", L"MinutesString", L"0"));
    // Logging off, no mail account: the pass is five attempts and the box.

    CTovrelProcess::Options options;
    options.kestpingRecord = TempFile(L"tovrel-ui-worker-kestping2.txt");
    DeleteFileW(options.kestpingRecord.c_str());
    m_app = std::make_unique<CTovrelProcess>(options);
    ASSERT_TRUE(m_app->Start()) << m_app->Error();
    ASSERT_NE(m_app->WaitMainWindow(30000), nullptr);

    // The first pass has begun with the box clear (it is five seconds long); ticking the box
    // now changes nothing for it.
    Sleep(700);
    ASSERT_TRUE(Click(m_app->Control(IDC_WRITE_LOG)));
    ASSERT_TRUE(IsChecked(m_app->Control(IDC_WRITE_LOG)));

    auto first = m_app->AnswerMessageBox(30000);
    ASSERT_TRUE(first.has_value()) << "no failure message in the first pass";
    EXPECT_EQ(U(first->text), U(failing + L"のアドレスのサーバーは、落ちている可能性があります。"));

    // The second pass logs: its box comes after the answering target's line.
    HWND second = m_app->WaitMessageBox(30000);
    ASSERT_NE(second, nullptr) << "no failure message in the second pass";
    std::vector<std::wstring> lines = TodayLogLines();
    ASSERT_EQ(lines.size(), 1u) << "the first pass wrote log lines";
    ExpectLogLine(lines[0], L"[成功]", answering);

    const std::string started = ReadFileBytes(options.kestpingRecord).value_or("");
    EXPECT_EQ(started, " 0 PING 127.0.0.1 0\n") << "the first pass hands on its own switch";
    PostMessageW(second, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitGone(second, 10000));
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadFileBytes(options.kestpingRecord).value_or("").size() > started.size(); },
        10000));
    EXPECT_EQ(ReadFileBytes(options.kestpingRecord).value_or(""),
              " 0 PING 127.0.0.1 0\n 0 PING 127.0.0.1 1\n");
    m_app.reset();
    DeleteFileW(options.kestpingRecord.c_str());
}

// An account whose login the server refuses: the other account's mail goes, the pass's box is
// the one it always was, and the day's log says which account could not deliver and why.
TEST_F(WorkerPass, AnAccountThatCannotDeliverIsToldInTheLogWithNoBoxOfItsOwn) {
    const std::wstring failing = L"HTTP　|　18089ポート　|　127.0.0.1";
    CreateDirectoryW(DataFolder().c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(TargetFilePath(), Cp932(failing) + "\r\n"));
    ASSERT_TRUE(profile::SetString(L"TimeString", L"HourString", L"0"));
    ASSERT_TRUE(profile::SetString(L"TimeString", L"MinutesString", L"0"));
    ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
    ASSERT_TRUE(smtppeer::ConfigureAccount(1, L"ops@example.test", L"tovrel@example.test"));
    ASSERT_TRUE(smtppeer::ConfigureAccount(3, L"ops@example.test", L"tovrel@example.test"));
    ASSERT_TRUE(profile::SetString(L"Info", L"SmtpPassword3", L"Wrong-pw-42"));
    const size_t mailBefore = smtppeer::SavedMail().size();

    m_app = std::make_unique<CTovrelProcess>();
    ASSERT_TRUE(m_app->Start()) << m_app->Error();
    ASSERT_NE(m_app->WaitMainWindow(30000), nullptr);
    auto box = m_app->AnswerMessageBox(90000);
    ASSERT_TRUE(box.has_value()) << "no failure message";
    EXPECT_EQ(U(box->text), U(failing + L"のアドレスのサーバーは、落ちている可能性があります。"));
    EXPECT_EQ(smtppeer::SavedMail().size(), mailBefore + 1) << "account 1's mail";

    std::vector<std::wstring> lines;
    ASSERT_TRUE(WaitUntil(
        [&] {
            lines = TodayLogLines();
            return lines.size() >= 2;
        },
        10000));
    // The account's failure is written as it happens, before the box.
    ExpectLogLine(lines[0], L"[未達]",
                  L"アカウント3 ログインが拒否されました（535 5.7.8 Authentication credentials "
                  L"invalid）");
    ExpectLogLine(lines[1], L"[失敗]", failing);
    // The next pass's box is the pass's own again: nothing else came up meanwhile.
    HWND next = m_app->WaitMessageBox(90000);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(U(MessageBoxText(next)),
              U(failing + L"のアドレスのサーバーは、落ちている可能性があります。"));
    m_app.reset();
}

}  // namespace
