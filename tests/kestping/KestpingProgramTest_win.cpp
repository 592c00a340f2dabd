// The real Kestping.exe with real ICMP on loopback. Inside the test run's network namespace,
// echo requests to 127.0.0.9 are dropped on the way out (the echo fails at once) and to
// 127.0.0.10 on the way in (the echo's wait runs out); 127.0.0.1 answers.
#include "settings/RegistryProfileStore_win.h"
#include "tests/app/UiDriver_win.h"
#include "tests/kestping/KestpingRun_win.h"
#include "tests/support/FailureMailForm.h"
#include "tests/support/LocalTimeText_win.h"
#include "tests/support/GraphPeer_win.h"
#include "tests/support/OAuthMailServer_win.h"
#include "tests/support/OAuthPeer_win.h"
#include "tests/support/ReadableMailForm.h"
#include "tests/support/ScriptedTcpServer_win.h"
#include "tests/support/TlsPeer_win.h"

#include <gtest/gtest.h>

#include <iphlpapi.h>
#include <icmpapi.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <optional>

using namespace uidriver;

namespace {

// The message box texts are compared through this as UTF-8, so a mismatch is printed as narrow
// text and not as wide characters.
std::string U(const std::wstring& text) { return Utf8(text); }

const wchar_t kDown[] = L"のアドレスのサーバーは、落ちている可能性があります。";
const wchar_t kUp[] = L"のサーバーへの接続は、成功しました。";
const char kUsage[] = "usage: Kestping.exe 0|1|2|3 PING <address> 0|1\n";

// Account n of Tovrel's profile pointed at a scripted server on 127.0.0.1.
void ConfigureScriptedAccount(int n, const CScriptedTcpServer& server, bool enabled) {
    const std::wstring d = std::to_wstring(n);
    auto name = [&](const wchar_t* key) { return std::wstring(key) + d; };
    ASSERT_TRUE(profile::SetDword(L"Info", name(L"MailCheck").c_str(), enabled ? 1 : 0));
    ASSERT_TRUE(profile::SetString(L"Info", name(L"StmpMail").c_str(), L"127.0.0.1"));
    ASSERT_TRUE(
        profile::SetString(L"Info", name(L"SmtpPortNo").c_str(), std::to_wstring(server.Port())));
    ASSERT_TRUE(profile::SetString(L"Info", name(L"SmtpAcaunt").c_str(), L"user" + d));
    ASSERT_TRUE(profile::SetString(L"Info", name(L"SmtpPassword").c_str(), L"secret" + d));
    ASSERT_TRUE(
        profile::SetString(L"Info", name(L"FromMail").c_str(), L"from" + d + L"@example.test"));
    ASSERT_TRUE(profile::SetString(L"Info", name(L"Mail").c_str(), L"to" + d + L"@example.test"));
}

// "PING　|　" in ISO-2022-JP, as the mail's body carries the target line.
const char kPingLineJis[] = "PING\x1B$B!!\x1B(B|\x1B$B!!\x1B(B";

// The failure's time in a failure mail as the server stored it: the line after the PING line,
// at the body's end, between `notBefore` and `notAfter`.
std::string FailureTime(const std::string& masked, const std::string& from, const std::string& to,
                        const std::string& address, const std::string& notBefore,
                        const std::string& notAfter) {
    // The expected mail is built up to the end of the PING line, and what follows it is the time.
    // The clock is real here, so the time can only be held against a window: the caller takes one
    // reading before starting the program and one when the box is up.
    return mailform::FailureTimeAfter(
        masked,
        mailform::FailureMail(from, to, "ISO-2022-JP",
                              "Server Stop(" + address + ")\r\n" + kPingLineJis + address + "\r\n"),
        notBefore, notAfter);
}

// The whole dialogue of one session of account n, as the scripted server received it, with
// the mail's standard headers, the PING line and the failure's time.
void ExpectFullSession(const std::string& received, int n, const std::string& address,
                       const std::string& notBefore, const std::string& notAfter) {
    const std::string d = std::to_string(n);
    const std::string from = "from" + d + "@example.test";
    const std::string to = "to" + d + "@example.test";
    // Some headers change with every run, so they are masked before the text is compared with a
    // fixed expectation.
    const std::string masked = mailform::WithVaryingHeadersMasked(received);
    // Each part is searched from the start of the session, so this loop shows that the parts are
    // present but not in which order they came.
    for (const std::string& part :
         {std::string("EHLO "), std::string("\r\nAUTH LOGIN\r\n"), "MAIL FROM:<" + from + ">\r\n",
          "RCPT TO:<" + to + ">\r\n", std::string("DATA\r\n"), std::string("\r\n.\r\nQUIT\r\n")}) {
        EXPECT_NE(masked.find(part), std::string::npos) << part << " missing in\n" << masked;
    }
    const std::string time = FailureTime(masked, from, to, address, notBefore, notAfter);
    // Joining the time to the closing dot and QUIT pins it to the very end of the body: any text
    // after the failure's time would break the match.
    EXPECT_NE(masked.find(time + "\r\n.\r\nQUIT\r\n"), std::string::npos) << masked;
}

class KestpingProgram : public ::testing::Test {
protected:
    // The state is reset before a test as well as after it, so what an aborted run left behind
    // cannot leak into the next one. The results of CreateDirectoryW are ignored because a folder
    // that already exists makes it fail without harm.
    void SetUp() override {
        ResetState();
        // Tovrel has made the folders by the time it starts Kestping.
        CreateDirectoryW(DataFolder().c_str(), nullptr);
        CreateDirectoryW(LogFolder().c_str(), nullptr);
    }
    void TearDown() override { ResetState(); }

    // A day without a log file is expected to read as an empty string, which is how the tests
    // check that nothing was logged.
    std::string TodayLog() { return ReadFileWhenFree(TodayLogPath()); }
};

// ---- bad command lines: usage on standard error, exit 2, nothing shown, mailed or logged

TEST_F(KestpingProgram, EveryBadCommandLineEndsWithUsageAndExitTwo) {
    CScriptedTcpServer mail;
    ASSERT_TRUE(mail.Start());
    ConfigureScriptedAccount(1, mail, true);
    const std::wstring program = L"\"" + KestpingExePath() + L"\"";
    const std::wstring lines[] = {
        L"",
        L" ",
        program,
        L" 0 PING 127.0.0.9",
        L" 0 PING 127.0.0.9 1 1",
        L" 4 PING 127.0.0.9 1",
        L" 0 ping 127.0.0.9 1",
        L" 1 HTTP 127.0.0.9 0",
        L" 0 PING \"\" 1",
        L" 0 PING 127.0.0.9 2",
        L" 0 PING 127.0.0.9 \"\"",
        L" \"0 \" PING 127.0.0.9 1",
        program + L" 1 PING 127.0.0.9",
    };
    for (const std::wstring& line : lines) {
        SCOPED_TRACE("command line \"" + U(line) + "\"");
        CKestpingRun run;
        ASSERT_TRUE(run.Start(line));
        // A box would hold the program until someone closed it.
        const auto code = run.WaitExit(20000);
        ASSERT_TRUE(code.has_value()) << "still running: it waits for something";
        EXPECT_EQ(*code, 2u);
        EXPECT_EQ(run.StandardError(), kUsage);
    }
    EXPECT_EQ(mail.ConnectionCount(), 0u) << "a bad command line was mailed";
    EXPECT_FALSE(FileExists(TodayLogPath())) << "a bad command line was logged";
}

// ---- the accounts' login methods

TEST_F(KestpingProgram, EachAccountLogsInByItsOwnMethod) {
    CScriptedTcpServer first, third;
    ASSERT_TRUE(first.Start() && third.Start());
    ConfigureScriptedAccount(1, first, true);
    ConfigureScriptedAccount(3, third, true);
    // Set after the account's other values and for account 1 only. Account 3 gets no AuthMethod
    // value here and is expected to use AUTH LOGIN, so one run covers both ways.
    ASSERT_TRUE(profile::SetDword(L"Info", L"AuthMethod1", 1));  // no login
    CKestpingRun run;
    ASSERT_TRUE(run.Start(L" 1 PING 127.0.0.9 0"));
    // The box appears only after the mails have gone out, so once it is there both sessions can be
    // read without further waiting. The long limit leaves room for the echoes and both sessions.
    HWND box = run.WaitBox(60000);
    ASSERT_NE(box, nullptr) << "no box";
    ASSERT_EQ(first.ConnectionCount(), 1u);
    ASSERT_EQ(third.ConnectionCount(), 1u);
    const std::string none = first.Received(0);
    EXPECT_EQ(none.find("AUTH"), std::string::npos) << none;
    EXPECT_EQ(none.find("EHLO "), 0u) << none;
    EXPECT_NE(none.find("\r\nMAIL FROM:<from1@example.test>\r\n"), std::string::npos) << none;
    EXPECT_NE(third.Received(0).find("\r\nAUTH LOGIN\r\n"), std::string::npos);
    // IDOK closes the box as a click would. It is posted and not sent, so the test does not block
    // inside a window of another process.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitGone(box, 10000));
    const auto code = run.WaitExit(20000);
    ASSERT_TRUE(code.has_value()) << "did not end";
    EXPECT_EQ(*code, 1u);
}

// An account signed in with Microsoft mails with the token its sign-in stored in Tovrel's
// profile, in the exact XOAUTH2 line, inside TLS.
TEST_F(KestpingProgram, ASignedInAccountMailsWithTheTokenItsSignInStored) {
    ASSERT_TRUE(tlspeer::TrustTestAuthority());
    ASSERT_TRUE(oauthpeer::TrustTestAuthority());
    const char user[] = "kestping@tovrel.test";
    CRegistryProfileStore store("Quenfold", "Tovrel");
    const COAuthOutcome signIn =
        oauthpeer::SetUpSignedInAccount(store, 1, user, "from2@example.test", "to2@example.test");
    ASSERT_EQ(signIn, COAuthOutcome::kSignedIn) << OAuthOutcomeText(signIn);
    const std::vector<std::string> issued = oauthpeer::Issued("access_token");
    // Exactly one token may have been issued, since issued[0] is later taken as the one the
    // profile must hold.
    ASSERT_EQ(issued.size(), 1u);
    CScriptedTcpServer server(oauthpeer::TakingLiveXoauth2(user));
    ASSERT_TRUE(server.Start());
    // The program connects to port 465 with TLS, and the peer is given the scripted server's port.
    // That lets the test read the dialogue as plain text although the client spoke TLS.
    ASSERT_TRUE(tlspeer::SetMode(465, "tls good " + server.PortText()));

    CKestpingRun run;
    ASSERT_TRUE(run.Start(L" 1 PING 127.0.0.9 0"));
    HWND box = run.WaitBox(60000);
    // Put back before the next ASSERT, because a failed one returns at once and would leave port
    // 465 in this mode for later tests.
    tlspeer::SetMode(465, "");
    ASSERT_NE(box, nullptr) << "no box";
    ASSERT_EQ(server.ConnectionCount(), 1u);
    // The session is read only after the client has closed it, so the received text is complete.
    ASSERT_TRUE(server.WaitForClientClose(0, std::chrono::seconds(10)));
    const std::string received = server.Received(0);
    EXPECT_NE(received.find(oauthpeer::Xoauth2Line(user, issued[0])), std::string::npos)
        << received;
    EXPECT_NE(received.find("\r\nMAIL FROM:<from2@example.test>\r\n"), std::string::npos)
        << received;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitGone(box, 10000));
    const auto code = run.WaitExit(20000);
    ASSERT_TRUE(code.has_value()) << "did not end";
    EXPECT_EQ(*code, 1u);
}

// ---- both modes, up and down

struct CheckCase {
    const char* name;
    const wchar_t* commandLine;
    const wchar_t* address;
    // 0 means up and 1 means down. The test derives from this value whether mail is expected at
    // all.
    DWORD exitCode;
    const wchar_t* box;        // null: no box
    int mailAccounts;          // scripted accounts enabled (1 and 3; 2 is always disabled)
    const wchar_t* logMarker;  // null: no log line
};

// GoogleTest finds this by argument lookup and uses it to print the parameter. Without it a
// failure would show the struct as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

// Wine's message box leaves out MB_TOPMOST (checked with Wine 8: no WS_EX_TOPMOST, while
// MB_SETFOREGROUND works); Windows honours it.
bool UnderWine() {
    // Wine's ntdll exports wine_get_version and the one in Windows does not. ntdll is loaded in
    // every process, so its handle can be asked for without loading anything.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

class KestpingCheck : public KestpingProgram, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(KestpingCheck, ShowsMailsAndLogsAsItsModeSays) {
    const CheckCase& c = GetParam();
    CScriptedTcpServer first, disabled, third;
    ASSERT_TRUE(first.Start() && disabled.Start() && third.Start());
    ConfigureScriptedAccount(1, first, c.mailAccounts >= 1);
    ConfigureScriptedAccount(2, disabled, false);
    ConfigureScriptedAccount(3, third, c.mailAccounts >= 2);
    // Only a host that is down is mailed, through every enabled account.
    const bool down = c.exitCode == 1;
    // Both conditions must hold. WorkerUpLogged enables two accounts but exits with 0, so neither
    // is mailed; ManualDownOneAccount exits with 1 and mails through account 1 only.
    const bool mailFirst = down && c.mailAccounts >= 1;
    const bool mailThird = down && c.mailAccounts >= 2;
    const std::string address = Cp932(c.address);
    const std::wstring line = std::wstring(L"PING　|　") + c.address;

    // This reading and `boxSeen` enclose the moment of failure. It must be taken before the
    // program starts, or a quick failure could fall outside the window.
    const std::string started = LocalTimeText();
    CKestpingRun run;
    ASSERT_TRUE(run.Start(c.commandLine));
    // A case without a box has to give the program time to show a wrong one, so it waits too, but
    // with a shorter limit.
    HWND box = run.WaitBox(c.box ? 60000 : 15000);
    const std::string boxSeen = LocalTimeText();
    if (c.box) {
        ASSERT_NE(box, nullptr) << "no box";
        EXPECT_EQ(U(MessageBoxText(box)), U(c.box));
        EXPECT_TRUE(MessageBoxHasIcon(box)) << "exclamation icon";
        EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr) << "a box of its own, with no owner";
        EXPECT_EQ(GetForegroundWindow(), box) << "brought to the front";
        if (!UnderWine()) {
            EXPECT_TRUE(GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) << "above the others";
        }
        // The mail went out before the box: every enabled account's whole session.
        EXPECT_EQ(first.ConnectionCount(), mailFirst ? 1u : 0u);
        EXPECT_EQ(third.ConnectionCount(), mailThird ? 1u : 0u);
        if (mailFirst) ExpectFullSession(first.Received(0), 1, address, started, boxSeen);
        if (mailThird) ExpectFullSession(third.Received(0), 3, address, started, boxSeen);
        // The log line comes only after the box.
        EXPECT_EQ(TodayLog(), "") << "logged before the box was closed";
        // Still running after 300 ms with the box open: the program waits for the user and does
        // not just leave a window behind.
        EXPECT_FALSE(run.WaitExit(300).has_value()) << "ended without waiting for the user";
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(WaitGone(box, 10000));
    } else {
        EXPECT_EQ(box, nullptr) << "a box: " << U(MessageBoxText(box));
    }
    const auto code = run.WaitExit(20000);
    ASSERT_TRUE(code.has_value()) << "did not end";
    EXPECT_EQ(*code, c.exitCode);
    // Counted again after the exit, so that a mail sent once the box was closed, or in a case with
    // no box, is noticed as well.
    EXPECT_EQ(disabled.ConnectionCount(), 0u) << "mailed through a disabled account";
    EXPECT_EQ(first.ConnectionCount(), mailFirst ? 1u : 0u);
    EXPECT_EQ(third.ConnectionCount(), mailThird ? 1u : 0u);

    const std::string log = TodayLog();
    if (c.logMarker) {
        // One line in code page 932: "%d年%d月%d日 %d:%d:%d [marker] PING　|　address" CR LF.
        SYSTEMTIME now;
        GetLocalTime(&now);
        // The numbers are not padded, in line with %d: March is written as 3, not 03. The time of
        // day between date and marker is not compared.
        const std::string date =
            Cp932(std::to_wstring(now.wYear) + L"年" + std::to_wstring(now.wMonth) + L"月" +
                  std::to_wstring(now.wDay) + L"日 ");
        const std::string tail = Cp932(std::wstring(L" ") + c.logMarker + L" " + line) + "\r\n";
        // This has to be an ASSERT. With a shorter log the subtraction two lines on would wrap
        // around, and substr would throw instead of reporting a failed check.
        ASSERT_GE(log.size(), date.size() + tail.size()) << log;
        EXPECT_EQ(log.substr(0, date.size()), date);
        EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
        // The first CR LF found is also the last two bytes, so the file holds exactly one line.
        EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "one line";
        EXPECT_NE(log.find("PING\x81\x40\x7C\x81\x40"), std::string::npos) << "separator bytes";
    } else {
        EXPECT_EQ(log, "") << "a log line where none belongs";
    }
}

const wchar_t kWorkerDown9[] =
    L"PING　|　127.0.0.9のアドレスのサーバーは、落ちている可能性があります。";

INSTANTIATE_TEST_SUITE_P(
    BothModes, KestpingCheck,
    ::testing::Values(
        CheckCase{"WorkerUpLogged", L" 0 PING 127.0.0.1 1", L"127.0.0.1", 0, nullptr, 2, L"[成功]"},
        CheckCase{"WorkerUpNotLogged", L" 0 PING 127.0.0.1 0", L"127.0.0.1", 0, nullptr, 2,
                  nullptr},
        CheckCase{"WorkerDownTwoAccountsLogged", L" 0 PING 127.0.0.9 1", L"127.0.0.9", 1,
                  kWorkerDown9, 2, L"[失敗]"},
        CheckCase{"WorkerDownNotLogged", L" 0 PING 127.0.0.9 0", L"127.0.0.9", 1, kWorkerDown9, 0,
                  nullptr},
        CheckCase{"WorkerUnresolvedLogged", L" 0 PING nohost.invalid 1", L"nohost.invalid", 1,
                  L"PING　|　nohost.invalidのアドレスのサーバーは、落ちている可能性があります。", 0,
                  L"[失敗]"},
        CheckCase{"ManualUp", L" 1 PING 127.0.0.1 0", L"127.0.0.1", 0,
                  L"PING　|　127.0.0.1のサーバーへの接続は、成功しました。", 2, nullptr},
        CheckCase{"ManualDownOneAccount", L" 1 PING 127.0.0.9 0", L"127.0.0.9", 1,
                  L"127.0.0.9のアドレスのサーバーは、落ちている可能性があります。", 1, nullptr},
        CheckCase{"ManualNeverLogs", L" 1 PING 127.0.0.1 1", L"127.0.0.1", 0,
                  L"PING　|　127.0.0.1のサーバーへの接続は、成功しました。", 0, nullptr},
        CheckCase{"ManualTimedOut", L" 1 PING 127.0.0.10 0", L"127.0.0.10", 1,
                  L"127.0.0.10のアドレスのサーバーは、落ちている可能性があります。", 0, nullptr},
        CheckCase{"ManualUnresolved", L" 1 PING nohost.invalid 0", L"nohost.invalid", 1,
                  L"nohost.invalidのアドレスのサーバーは、落ちている可能性があります。", 1,
                  nullptr}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// ---- mode "3": the echoes alone; Tovrel tells the outcome

// Whatever the log flag and however many accounts are enabled, mode 3 mails, shows and logs
// nothing: the exit code alone says whether the host answered, with the echoes of mode 0.
TEST_F(KestpingProgram, TheQuietModeOnlyPingsAndSaysTheOutcomeByItsExitCode) {
    CScriptedTcpServer first, third;
    ASSERT_TRUE(first.Start() && third.Start());
    ConfigureScriptedAccount(1, first, true);
    ConfigureScriptedAccount(3, third, true);
    struct Case {
        const wchar_t* commandLine;
        DWORD exitCode;
    };
    // 127.0.0.9: echo requests dropped on the way out; 127.0.0.10: their replies dropped.
    const Case cases[] = {{L" 3 PING 127.0.0.1 1", 0},
                          {L" 3 PING 127.0.0.9 1", 1},
                          {L" 3 PING 127.0.0.10 0", 1},
                          {L" 3 PING nohost.invalid 1", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(U(c.commandLine));
        CKestpingRun run;
        const ULONGLONG started = GetTickCount64();
        ASSERT_TRUE(run.Start(c.commandLine));
        const auto code = run.WaitExit(30000);
        ASSERT_TRUE(code.has_value()) << "still running: it waits for something";
        EXPECT_EQ(*code, c.exitCode);
        if (c.exitCode == 1 && std::wstring(c.commandLine).find(L"127.0.0.") != std::wstring::npos)
            // Five echoes, each followed by the periodic check's pause of 1 s (an echo whose
            // request is dropped on the way out fails at once).
            EXPECT_GE(GetTickCount64() - started, 4900u);
    }
    EXPECT_EQ(first.ConnectionCount(), 0u) << "mailed";
    EXPECT_EQ(third.ConnectionCount(), 0u) << "mailed";
    EXPECT_EQ(TodayLog(), "") << "logged";
}

// ---- the real SMTP server

// Both modes' mails as the real server stored them, read by Python's email package as a mail
// client would (kestping_mail_parse_test): the text, the PING line and the failure's time.
TEST_F(KestpingProgram, BothModesMailThroughTheRealServerBeforeTheBox) {
    const std::string folder =
        mailform::FreshMessageFolder("TOVREL_MAIL_MESSAGES", "mail-messages/kestping");
    ASSERT_TRUE(smtppeer::ConfigureAccount(2, L"ops@example.test", L"kestping@example.test"));
    struct Case {
        const char* name;
        const wchar_t* commandLine;
        const wchar_t* box;
    };
    const Case cases[] = {
        {"worker", L" 0 PING 127.0.0.9 0", kWorkerDown9},
        {"manual", L" 1 PING 127.0.0.9 0",
         L"127.0.0.9のアドレスのサーバーは、落ちている可能性があります。"},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server keeps mails from earlier runs, so the test compares with the count before the
        // start. One more is expected, and the newest is the last in the list.
        const size_t before = smtppeer::SavedMail().size();
        const std::string started = LocalTimeText();
        CKestpingRun run;
        ASSERT_TRUE(run.Start(c.commandLine));
        HWND box = run.WaitBox(60000);
        ASSERT_NE(box, nullptr);
        const std::string boxSeen = LocalTimeText();
        EXPECT_EQ(U(MessageBoxText(box)), U(c.box));
        const std::vector<int> mail = smtppeer::SavedMail();
        ASSERT_EQ(mail.size(), before + 1) << "one mail, saved before the box";
        const std::string data = smtppeer::MailData(mail.back());
        const std::string time =
            FailureTime(mailform::WithVaryingHeadersMasked(data), "kestping@example.test",
                        "ops@example.test", "127.0.0.9", started, boxSeen);
        EXPECT_NE(smtppeer::MailEnvelope(mail.back()).find("\"login\": \"tovrel-test\""),
                  std::string::npos);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        const auto code = run.WaitExit(20000);
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, 1u);

        mailform::CMailCheck check;
        check.sender = "kestping@example.test";
        check.recipient = "ops@example.test";
        check.charset = "iso-2022-jp";
        check.transferEncoding = "7bit";
        // The expected text is UTF-8 with bare \n line ends, while the mail itself travels as
        // ISO-2022-JP with CR LF. The time is the one found in the stored mail, already checked
        // against the window.
        check.content = u8"Server Stop(127.0.0.9)\nPING　|　127.0.0.9\n" + time + "\n";
        check.date = "now";
        check.host = LocalHostName();
        check.stored = true;
        // A fatal failure inside the helper would end only the helper. This wrapper ends the test
        // too, so a mail that could not be written is not added to the index.
        ASSERT_NO_FATAL_FAILURE(mailform::WriteMailForPython(folder, c.name, data, check));
        names.push_back(c.name);
    }
    mailform::WriteMailIndex(folder, names);
}

// Tovrel's option "ReadableMail" holds for what Kestping.exe mails and shows itself: the
// subject in Japanese, read by Python's email package (kestping_readable_mail_parse_test), the
// body's first line as always and the rest after it, and the box with the cause.
TEST_F(KestpingProgram, WithReadableMailTheMailAndTheBoxSayWhatHappened) {
    const std::string folder =
        mailform::FreshMessageFolder("TOVREL_READABLE_MAILS", "mail-messages/kestping-readable");
    ASSERT_TRUE(smtppeer::ConfigureAccount(2, L"ops@example.test", L"kestping@example.test"));
    ASSERT_TRUE(profile::SetDword(L"Options", L"ReadableMail", 1));
    const size_t before = smtppeer::SavedMail().size();
    CKestpingRun run;
    ASSERT_TRUE(run.Start(L" 0 PING 127.0.0.9 0"));
    HWND box = run.WaitBox(60000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(U(MessageBoxText(box)),
              U(std::wstring(kWorkerDown9) + L"\n原因：PINGの応答がありませんでした"));
    const std::vector<int> mail = smtppeer::SavedMail();
    ASSERT_EQ(mail.size(), before + 1) << "one mail, saved before the box";
    const std::string data = smtppeer::MailData(mail.back());
    EXPECT_EQ(data.rfind("From: <kestping@example.test>\r\nTo: <ops@example.test>\r\n", 0), 0u)
        << data;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    const auto code = run.WaitExit(20000);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 1u);
    ASSERT_NO_FATAL_FAILURE(mailform::WriteReadableMailForPython(
        folder, "worker", data, "kestping@example.test", "ops@example.test",
        U(L"【停止】PING 127.0.0.9"),
        {"Server Stop(127.0.0.9)", U(L"対象：PING　|　127.0.0.9"), mailform::kReadableTimeLine,
         U(L"原因：PINGの応答がありませんでした"),
         U(L"対処：機器の電源とネットワーク、PING（ICMP）が遮断されていないかを確かめてください"
           L"。")},
        true));
    mailform::WriteMailIndex(folder, {"worker"});
}

// ---- over TLS, with passwords as the mail dialog stores them: everything Kestping binds
// only when a mail goes out (SChannel, the certificate chain, the protected passwords)

TEST_F(KestpingProgram, ADownHostIsMailedOverImplicitTlsAndStartTls) {
    ASSERT_TRUE(tlspeer::TrustTestAuthority());
    CRegistryProfileStore profile("Quenfold", "Tovrel");
    // Port 465 speaks TLS from the first byte, port 587 starts in plain text and changes over with
    // STARTTLS. Account 2 is left out, so the accounts in use are not consecutive.
    const struct {
        int account;
        const char* port;
    } accounts[] = {{1, "465"}, {3, "587"}};
    for (const auto& a : accounts) {
        const std::string n = std::to_string(a.account);
        ASSERT_TRUE(profile.WriteProfileInt("Info", ("MailCheck" + n).c_str(), 1));
        ASSERT_TRUE(profile.WriteProfileString("Info", ("StmpMail" + n).c_str(), "localhost"));
        ASSERT_TRUE(profile.WriteProfileString("Info", ("SmtpPortNo" + n).c_str(), a.port));
        ASSERT_TRUE(profile.WriteProfileString("Info", ("SmtpAcaunt" + n).c_str(), tlspeer::kUser));
        ASSERT_TRUE(
            profile.WriteProfileSecret("Info", ("SmtpPassword" + n).c_str(), tlspeer::kPassword));
        ASSERT_TRUE(
            profile.WriteProfileString("Info", ("FromMail" + n).c_str(), "ping@tovrel.test"));
        ASSERT_TRUE(profile.WriteProfileString("Info", ("Mail" + n).c_str(), "admin@tovrel.test"));
    }
    // Confirms the setup before the run: the password must be stored as binary data, so that
    // Kestping has to unprotect it to log in.
    ASSERT_EQ(profile::Get(L"Info", L"SmtpPassword1").value_or(profile::RawValue{}).type,
              static_cast<DWORD>(REG_BINARY))
        << "the password is not stored protected";
    const size_t before = tlspeer::SavedMail().size();

    const std::string started = LocalTimeText();
    CKestpingRun run;
    ASSERT_TRUE(run.Start(L" 0 PING 127.0.0.9 0"));
    HWND box = run.WaitBox(90000);
    ASSERT_NE(box, nullptr) << "no box";
    const std::string boxSeen = LocalTimeText();
    EXPECT_EQ(U(MessageBoxText(box)), U(kWorkerDown9));
    const std::vector<int> saved = tlspeer::SavedMail();
    ASSERT_EQ(saved.size(), before + 2) << "one mail per account, both before the box";
    // The mails are expected in account order: saved[before] belongs to account 1 on port 465 and
    // saved[before + 1] to account 3 on port 587.
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(accounts[i].port);
        EXPECT_FALSE(
            FailureTime(mailform::WithVaryingHeadersMasked(tlspeer::MailData(saved[before + i])),
                        "ping@tovrel.test", "admin@tovrel.test", "127.0.0.9", started, boxSeen)
                .empty());
        const std::string envelope = tlspeer::MailEnvelope(saved[before + i]);
        EXPECT_NE(envelope.find(std::string("\"port\": ") + accounts[i].port), std::string::npos)
            << envelope;
        // For port 587 this shows that the change to TLS took place before the mail was handed
        // over, which the port number alone would not.
        EXPECT_NE(envelope.find("\"tls\": true"), std::string::npos) << envelope;
    }
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    const auto code = run.WaitExit(20000);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 1u);
}

// ---- IPv6: whatever the platform's ICMPv6 functions can do

TEST_F(KestpingProgram, Ipv6LoopbackFollowsThePlatformsIcmpv6) {
    // The test asks the platform itself, with the same API family, and takes its expectation from
    // the answer. A failed open returns INVALID_HANDLE_VALUE and not null, and only a handle that
    // was opened is closed.
    HANDLE probe = Icmp6CreateFile();
    const bool platformHasIcmpv6 = probe != INVALID_HANDLE_VALUE;
    if (platformHasIcmpv6) IcmpCloseHandle(probe);
    // Wine 8 has no ICMPv6 echo (Icmp6CreateFile fails): ::1 cannot be confirmed, so it is down.
    CKestpingRun run;
    ASSERT_TRUE(run.Start(L" 1 PING ::1 0"));
    HWND box = run.WaitBox(30000);
    ASSERT_NE(box, nullptr);
    // The two texts differ at both ends: the manual up box starts with the PING line, the manual
    // down box with the bare address.
    EXPECT_EQ(U(MessageBoxText(box)), U(platformHasIcmpv6 ? std::wstring(L"PING　|　::1") + kUp
                                                          : std::wstring(L"::1") + kDown));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    const auto code = run.WaitExit(20000);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, platformHasIcmpv6 ? 0u : 1u);
}

// ---- Microsoft 365 through Graph

// An account of login method 4 in Tovrel's profile: Kestping.exe mails a down host through
// Graph with the sign-in's stored token, as Tovrel.exe does. Last in the program: the sign-in
// issues a token that the XOAUTH2 case above counts.
TEST_F(KestpingProgram, AGraphAccountMailsADownHostThroughGraph) {
    ASSERT_TRUE(oauthpeer::TrustTestAuthority());
    ASSERT_TRUE(graphpeer::TrustTestAuthority());
    CRegistryProfileStore store("Quenfold", "Tovrel");
    ASSERT_EQ(graphpeer::SetUpGraphAccount(store, 2, "from3@example.test", "to3@example.test"),
              COAuthOutcome::kSignedIn);
    const size_t before = graphpeer::SavedMail().size();
    CKestpingRun run;
    ASSERT_TRUE(run.Start(L" 1 PING 127.0.0.9 0"));
    HWND box = run.WaitBox(60000);
    ASSERT_NE(box, nullptr) << "no box";
    const std::vector<int> saved = graphpeer::SavedMail();
    ASSERT_EQ(saved.size(), before + 1) << graphpeer::Requests();
    const std::string mime = graphpeer::MailData(saved.back());
    EXPECT_EQ(mime.compare(0, 26, "From:<from3@example.test>\r"), 0) << mime;
    EXPECT_NE(mime.find("\r\n\r\nServer Stop(127.0.0.9)\r\n"), std::string::npos) << mime;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitGone(box, 10000));
    const auto code = run.WaitExit(20000);
    ASSERT_TRUE(code.has_value()) << "did not end";
    EXPECT_EQ(*code, 1u);
}

}  // namespace
