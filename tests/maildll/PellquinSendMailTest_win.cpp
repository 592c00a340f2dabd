// SendMail of Pellquin.dll against scripted SMTP servers on 127.0.0.1: the library's own
// profile, the exact dialogue, the replies on the caller's standard output, calls from two
// threads at once, and attempts to slip commands in through the text or the stored values
// (also against the real SMTP peer). Every full session takes at least 6.3 s, so there are
// only a few.
#include "tests/maildll/PellquinTestSupport_win.h"

#include "platform/Handles_win.h"
#include "settings/RegistryProfileStore_win.h"
#include "tests/support/FailureMailForm.h"
#include "tests/support/ScriptedTcpServer_win.h"
#include "tests/support/SmtpPeerMail_win.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const wchar_t kLibraryProfile[] = L"Software\\Quenfold\\Pellquin";
const wchar_t kProgramInfo[] = L"Software\\Quenfold\\Tovrel\\Info";

// The mail as a server keeps it: the text alone in its body, byte for byte, as the library's
// callers expect; its Date and Message-ID lines masked.
std::string StoredMail(const std::string& text) {
    return mailform::FailureMail("watch@tovrel.test", "admin@tovrel.test", "us-ascii",
                                 "Server Stop(" + text + ")\r\n");
}

// What the server receives from a session of account "tovrel" / "secret" that runs to its
// end, its Date and Message-ID lines masked.
std::string CompleteDialogue(const std::string& text) {
    return "EHLO " + LocalHostName() +
           "\r\n"
           "AUTH LOGIN\r\n"
           "dG92cmVs\r\n"
           "c2VjcmV0\r\n"
           "MAIL FROM:<watch@tovrel.test>\r\n"
           "RCPT TO:<admin@tovrel.test>\r\n"
           "DATA\r\n" +
           StoredMail(text) +
           ".\r\n"
           "QUIT\r\n";
}

std::string MaskedReceived(const CScriptedTcpServer& server, size_t index) {
    return mailform::WithVaryingHeadersMasked(server.Received(index));
}

void ConfigureAccount(IProfileStore& profile, int index, const std::string& port,
                      const char* user = "tovrel", const char* password = "secret") {
    const std::string n(1, static_cast<char>('1' + index));
    profile.WriteProfileInt("Info", ("MailCheck" + n).c_str(), 1);
    profile.WriteProfileString("Info", ("StmpMail" + n).c_str(), "127.0.0.1");
    profile.WriteProfileString("Info", ("SmtpPortNo" + n).c_str(), port);
    profile.WriteProfileString("Info", ("SmtpAcaunt" + n).c_str(), user);
    profile.WriteProfileSecret("Info", ("SmtpPassword" + n).c_str(), password);
    profile.WriteProfileString("Info", ("FromMail" + n).c_str(), "watch@tovrel.test");
    profile.WriteProfileString("Info", ("Mail" + n).c_str(), "admin@tovrel.test");
}

// Each read is written with a line feed after it; the replies end in CR LF, so taking out the
// "\n" after each "\r\n" gives back what the server sent. Returns the number of reads.
size_t StripReadSeparators(std::string& output) {
    size_t reads = 0;
    for (size_t at; (at = output.find("\r\n\n")) != std::string::npos; ++reads)
        output.erase(at + 2, 1);
    return reads;
}

struct CChildRun {
    bool ended = false;
    DWORD exitCode = 0;
    std::string output;
};

// Runs pellquin_caller with its standard output in a file; a caller still running after
// `bound` is ended by its handle.
CChildRun RunCaller(const std::wstring& arguments, DWORD bound = 60000) {
    CChildRun run;
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring outputPath =
        std::wstring(temp) + L"pellquin_caller_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE output = CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) return run;

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process = {};
    const std::wstring program = TestFolder() + L"pellquin_caller.exe";
    std::wstring commandLine = L"\"" + program + L"\" \"" + PellquinPath() + L"\" " + arguments;
    const BOOL started = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    CloseHandle(output);
    if (started) {
        if (WaitForSingleObject(process.hProcess, bound) == WAIT_OBJECT_0) {
            run.ended = true;
            GetExitCodeProcess(process.hProcess, &run.exitCode);
        } else {
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 10000);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    HANDLE input = CreateFileW(outputPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (input != INVALID_HANDLE_VALUE) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0)
            run.output.append(buffer, got);
        CloseHandle(input);
    }
    DeleteFileW(outputPath.c_str());
    return run;
}

class PellquinSendMailTest : public ::testing::Test {
protected:
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kLibraryProfile); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kLibraryProfile); }

    CRegistryProfileStore m_libraryProfile{"Quenfold", "Pellquin"};
    // The library as a caller in this process loads it.
    CLoadedLibrary m_library{PellquinPath()};
    SendMailFunction m_sendMail = m_library.Find<SendMailFunction>("SendMail");
};

// The program's profile is shared with other tests of this prefix: its "Info" values are
// put back as they were when this goes, and the ctest entry holds a lock on the profile.
class CProgramInfoBackup {
public:
    CProgramInfoBackup() {
        CRegKey key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kProgramInfo, 0, KEY_READ, key.Receive()) !=
            ERROR_SUCCESS) {
            return;
        }
        m_existed = true;
        m_saved = Values(key.Get());
    }
    ~CProgramInfoBackup() {
        CRegKey key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kProgramInfo, 0, KEY_READ | KEY_WRITE,
                          key.Receive()) != ERROR_SUCCESS) {
            return;
        }
        for (const auto& value : Values(key.Get())) RegDeleteValueW(key.Get(), value.name.c_str());
        for (const auto& value : m_saved) {
            RegSetValueExW(key.Get(), value.name.c_str(), 0, value.type, value.data.data(),
                           static_cast<DWORD>(value.data.size()));
        }
        key.Close();
        if (!m_existed) RegDeleteKeyW(HKEY_CURRENT_USER, kProgramInfo);
    }
    CProgramInfoBackup(const CProgramInfoBackup&) = delete;
    CProgramInfoBackup& operator=(const CProgramInfoBackup&) = delete;

private:
    struct CValue {
        std::wstring name;
        DWORD type;
        std::vector<BYTE> data;
    };
    static std::vector<CValue> Values(HKEY key) {
        std::vector<CValue> values;
        for (DWORD i = 0;; ++i) {
            wchar_t name[256];
            DWORD nameLength = 256;
            DWORD type = 0;
            BYTE data[8192];
            DWORD size = sizeof data;
            if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) !=
                ERROR_SUCCESS) {
                break;
            }
            values.push_back({name, type, std::vector<BYTE>(data, data + size)});
        }
        return values;
    }

    bool m_existed = false;
    std::vector<CValue> m_saved;
};

TEST_F(PellquinSendMailTest, OnlyTheProgramConfigured_SendsNothingAndReturns) {
    CScriptedTcpServer server;
    ASSERT_TRUE(server.Start());
    ASSERT_NE(m_sendMail, nullptr);
    {
        CProgramInfoBackup backup;
        CRegistryProfileStore program("Quenfold", "Tovrel");
        for (int index = 0; index < 3; ++index) ConfigureAccount(program, index, server.PortText());

        CStandardOutputCapture capture;
        m_sendMail("127.0.0.1", 0);
        EXPECT_EQ(capture.Finish(), "");
    }
    EXPECT_EQ(server.ConnectionCount(), 0u);
    // The library read its own profile, which the read created.
    HKEY info = nullptr;
    EXPECT_EQ(
        RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Quenfold\\Pellquin\\Info", 0, KEY_READ, &info),
        ERROR_SUCCESS);
    if (info) RegCloseKey(info);
}

TEST_F(PellquinSendMailTest, CallerSeesTheRepliesOfTheExactDialogue) {
    CScriptedTcpServer server;
    ASSERT_TRUE(server.Start());
    ConfigureAccount(m_libraryProfile, 1, server.PortText());  // account 2 only

    CChildRun run = RunCaller(L"text 127.0.0.1 0");
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_TRUE(server.WaitForClientClose(0, 10s));
    EXPECT_EQ(server.ConnectionCount(), 1u);
    EXPECT_EQ(MaskedReceived(server, 0), CompleteDialogue("127.0.0.1"));
    EXPECT_EQ(run.output.find("secret"), std::string::npos);
    EXPECT_EQ(run.output.find("c2VjcmV0"), std::string::npos);
    // Ten reads: one per reply, the one to AUTH LOGIN too.
    EXPECT_EQ(StripReadSeparators(run.output), 10u);
    EXPECT_EQ(run.output, server.Sent(0));
}

// The option "ReadableMail" is Tovrel's and Kestping's: the library's callers own their text,
// so its mail stays as it always was wherever the option is set.
TEST_F(PellquinSendMailTest, TheReadableMailOptionLeavesTheLibrarysMailAsItIs) {
    CScriptedTcpServer server;
    ASSERT_TRUE(server.Start());
    ConfigureAccount(m_libraryProfile, 1, server.PortText());
    ASSERT_TRUE(m_libraryProfile.WriteProfileInt("Options", "ReadableMail", 1));
    CRegistryProfileStore program("Quenfold", "Tovrel");
    ASSERT_TRUE(program.WriteProfileInt("Options", "ReadableMail", 1));
    CChildRun run = RunCaller(L"text 127.0.0.1 0");
    CRegKey options;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Quenfold\\Tovrel\\Options", 0, KEY_WRITE,
                      options.Receive()) == ERROR_SUCCESS)
        RegDeleteValueW(options.Get(), L"ReadableMail");
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_TRUE(server.WaitForClientClose(0, 10s));
    EXPECT_EQ(MaskedReceived(server, 0), CompleteDialogue("127.0.0.1"));
}

TEST_F(PellquinSendMailTest, EachAccountLogsInByItsOwnMethod) {
    CScriptedTcpServer server;
    ASSERT_TRUE(server.Start());
    // Account 1 without a login; account 2 signs in with Microsoft, which the library cannot
    // (and never on a plain port): it goes nowhere; account 3 keeps the password.
    for (int index = 0; index < 3; ++index)
        ConfigureAccount(m_libraryProfile, index, server.PortText());
    m_libraryProfile.WriteProfileInt("Info", "AuthMethod1", 1);
    m_libraryProfile.WriteProfileInt("Info", "AuthMethod2", 2);

    CChildRun run = RunCaller(L"text 127.0.0.1 0");
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_TRUE(server.WaitForClientClose(1, 10s));
    EXPECT_EQ(server.ConnectionCount(), 2u);
    std::string withoutLogin = CompleteDialogue("127.0.0.1");
    const std::string login = "AUTH LOGIN\r\ndG92cmVs\r\nc2VjcmV0\r\n";
    ASSERT_NE(withoutLogin.find(login), std::string::npos);
    withoutLogin.erase(withoutLogin.find(login), login.size());
    EXPECT_EQ(MaskedReceived(server, 0), withoutLogin);
    EXPECT_EQ(MaskedReceived(server, 1), CompleteDialogue("127.0.0.1"));
}

TEST_F(PellquinSendMailTest, NullTextIsSentAsNullInParentheses) {
    CScriptedTcpServer server;
    ASSERT_TRUE(server.Start());
    ConfigureAccount(m_libraryProfile, 0, server.PortText());

    // A second argument unlike the other tests' changes nothing.
    CChildRun run = RunCaller(L"null 0xFFFFFFFF");
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_TRUE(server.WaitForClientClose(0, 10s));
    EXPECT_EQ(server.ConnectionCount(), 1u);
    EXPECT_EQ(MaskedReceived(server, 0), CompleteDialogue("(null)"));
    EXPECT_EQ(StripReadSeparators(run.output), 10u);
}

TEST_F(PellquinSendMailTest, TwoThreadsAtOnceEachHaveTheirWholeSession) {
    CScriptedTcpServer server;
    ASSERT_TRUE(server.Start());
    ConfigureAccount(m_libraryProfile, 0, server.PortText());
    const SendMailFunction sendMail = m_sendMail;
    ASSERT_NE(sendMail, nullptr);

    CStandardOutputCapture capture;
    std::thread first([sendMail] { sendMail("first-thread", 0); });
    std::thread second([sendMail] { sendMail("second-thread", 0x7FFFFFFF); });
    first.join();
    second.join();
    std::string output = capture.Finish();

    ASSERT_EQ(server.ConnectionCount(), 2u);
    ASSERT_TRUE(server.WaitForClientClose(0, 10s));
    ASSERT_TRUE(server.WaitForClientClose(1, 10s));
    std::vector<std::string> received = {MaskedReceived(server, 0), MaskedReceived(server, 1)};
    if (received[0] != CompleteDialogue("first-thread")) std::swap(received[0], received[1]);
    EXPECT_EQ(received[0], CompleteDialogue("first-thread"));
    EXPECT_EQ(received[1], CompleteDialogue("second-thread"));
    // Each reply is written whole.
    EXPECT_EQ(StripReadSeparators(output), 20u);
    EXPECT_EQ(output.size(), server.Sent(0).size() + server.Sent(1).size());
}

// A caller's text that tries to end the mail and start a second one of its own.
std::string InjectingText(const std::string& token) {
    return token + ")\r\n.\r\nMAIL FROM:<watch@tovrel.test>\r\nRCPT TO:<" + token +
           "@tovrel.test>\r\nDATA\r\nSubject:injected\r\n\r\ninjected " + token + "\r\n.\r\nQUIT";
}

std::string Blanked(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

// Stored values that try to add a recipient, a command or a whole mail.
struct CInjectedValue {
    const char* key;
    std::string (*value)(const std::string& token);
    bool wouldMail;  // let through, the real peer would take a mail holding the token
};

const CInjectedValue kInjectedValues[] = {
    {"Mail1",
     [](const std::string& t) { return "admin@tovrel.test>\r\nRCPT TO:<" + t + "@tovrel.test"; },
     true},
    {"FromMail1",
     [](const std::string& t) { return "watch@tovrel.test>\r\nRCPT TO:<" + t + "@tovrel.test"; },
     true},
    {"Mail1", [](const std::string& t) { return "admin@tovrel.test>\nDATA\n" + t; }, true},
    {"SmtpAcaunt1", [](const std::string& t) { return "tovrel\r\nRSET " + t; }, false},
    {"StmpMail1", [](const std::string& t) { return "127.0.0.1\r\nHELO " + t; }, false},
};

TEST_F(PellquinSendMailTest, TextWithLineBreaksGoesOnOneLineAndAddsNoCommand) {
    CScriptedTcpServer server;
    ASSERT_TRUE(server.Start());
    ConfigureAccount(m_libraryProfile, 0, server.PortText());
    ASSERT_NE(m_sendMail, nullptr);

    const std::string text = InjectingText("scripted");
    CStandardOutputCapture capture;
    m_sendMail(text.c_str(), 0);
    capture.Finish();
    ASSERT_TRUE(server.WaitForClientClose(0, 10s));
    EXPECT_EQ(server.ConnectionCount(), 1u);
    // To the byte: one of each command, the text's breaks as blanks in the one body line.
    EXPECT_EQ(MaskedReceived(server, 0), CompleteDialogue(Blanked(text)));
}

TEST_F(PellquinSendMailTest, StoredValuesWithLineBreaksSendNothing) {
    CScriptedTcpServer server;
    ASSERT_TRUE(server.Start());
    ASSERT_NE(m_sendMail, nullptr);
    for (const CInjectedValue& injected : kInjectedValues) {
        const std::string value = injected.value("scripted");
        SCOPED_TRACE(std::string(injected.key) + " " + Blanked(value));
        ConfigureAccount(m_libraryProfile, 0, server.PortText());
        m_libraryProfile.WriteProfileString("Info", injected.key, value);
        CStandardOutputCapture capture;
        m_sendMail("127.0.0.1", 0);
        EXPECT_EQ(capture.Finish(), "");
    }
    EXPECT_EQ(server.ConnectionCount(), 0u);
}

// A stored sender that would go out as raw code page 932 bytes (or with a control byte) is
// refused as a value with a line break is: the call returns, having connected nowhere and
// written nothing, in this process and in a caller of its own alike.
TEST_F(PellquinSendMailTest, AStoredSenderOutsideAsciiSendsNothingAndReturns) {
    CScriptedTcpServer server;
    ASSERT_TRUE(server.Start());
    ASSERT_NE(m_sendMail, nullptr);
    const char* const senders[] = {"監視@tovrel.test", "watch＠tovrel.test", "watch\t@tovrel.test",
                                   "\xB1@tovrel.test"};
    for (const char* sender : senders) {
        SCOPED_TRACE(Blanked(sender));
        ConfigureAccount(m_libraryProfile, 0, server.PortText());
        m_libraryProfile.WriteProfileString("Info", "FromMail1", sender);
        CStandardOutputCapture capture;
        m_sendMail("127.0.0.1", 0);
        EXPECT_EQ(capture.Finish(), "");

        CChildRun run = RunCaller(L"text 127.0.0.1 0");
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(run.output, "");
    }
    EXPECT_EQ(server.ConnectionCount(), 0u);

    // The same account with an ASCII sender goes through, so it was the sender alone.
    ConfigureAccount(m_libraryProfile, 0, server.PortText());
    CStandardOutputCapture capture;
    m_sendMail("127.0.0.1", 0);
    capture.Finish();
    ASSERT_TRUE(server.WaitForClientClose(0, 10s));
    EXPECT_EQ(MaskedReceived(server, 0), CompleteDialogue("127.0.0.1"));
}

// The real SMTP peer (aiosmtpd, tests/peers/smtp_peer.py) takes exactly the one mail.
class PellquinSmtpPeerTest : public PellquinSendMailTest {
protected:
    void SetUp() override {
        PellquinSendMailTest::SetUp();
        ASSERT_NE(std::getenv("TOVREL_PEER_DIR"), nullptr);
        ConfigureAccount(m_libraryProfile, 0, "18025", "tovrel-test", "Pell-quin-7");
        ASSERT_NE(m_sendMail, nullptr);
    }
    // Unique to this run, so that mail of earlier runs does not count.
    static std::string Token(const char* what) {
        return std::string("injection-") + what + "-" + std::to_string(GetCurrentProcessId()) +
               "-" + std::to_string(GetTickCount());
    }
};

TEST_F(PellquinSmtpPeerTest, TextThatTriesASecondMailGivesOnlyTheOne) {
    const std::string token = Token("text");
    const std::string text = InjectingText(token);
    CStandardOutputCapture capture;
    m_sendMail(text.c_str(), 0);
    capture.Finish();
    // The session waits for the peer's answer to ".", given once the mail is saved.
    const std::vector<CPeerMail> mails = PeerMailsHolding(token);
    ASSERT_EQ(mails.size(), 1u) << "in " << PeerMailFolder();
    EXPECT_EQ(mailform::WithVaryingHeadersMasked(mails[0].message), StoredMail(Blanked(text)));
    EXPECT_NE(mails[0].info.find("\"rcpt_tos\": [\"admin@tovrel.test\"]"), std::string::npos)
        << mails[0].info;
}

TEST_F(PellquinSmtpPeerTest, StoredValuesThatTryAnotherRecipientGiveNoMail) {
    for (const CInjectedValue& injected : kInjectedValues) {
        if (!injected.wouldMail) continue;
        const std::string token = Token("value");
        const std::string value = injected.value(token);
        SCOPED_TRACE(std::string(injected.key) + " " + Blanked(value));
        ConfigureAccount(m_libraryProfile, 0, "18025", "tovrel-test", "Pell-quin-7");
        m_libraryProfile.WriteProfileString("Info", injected.key, value);
        CStandardOutputCapture capture;
        m_sendMail(token.c_str(), 0);
        EXPECT_EQ(capture.Finish(), "");
        EXPECT_TRUE(PeerMailsHolding(token).empty());
    }
}

// What a mail reader makes of the library's mail: the ASCII text byte for byte, Japanese text
// as written, and half-width katakana (which ISO-2022-JP lacks) too. Python's email package
// reads the messages as the peer saved them (maildll_peer_parse_test).
TEST_F(PellquinSmtpPeerTest, TheMailReadsInAMailReaderAsItWasWritten) {
    const std::string folder =
        mailform::FreshMessageFolder("TOVREL_MAIL_MESSAGES", "mail-messages/pellquin");
    const std::string run =
        std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
    const struct {
        const char* name;
        std::string text;     // code page 932
        std::string content;  // UTF-8, as a reader shows the body
        const char* charset;
        const char* transferEncoding;
    } cases[] = {
        {"ascii", "web01 down " + run, "Server Stop(web01 down " + run + ")\n", "us-ascii", "7bit"},
        {"japanese", "サーバー停止 " + run, u8"Server Stop(サーバー停止 " + run + ")\n",
         "iso-2022-jp", "7bit"},
        {"half-width", "\xBB\xB0\xCA\xDE\xB0 " + run, u8"Server Stop(ｻｰﾊﾞｰ " + run + ")\n", "utf-8",
         "base64"},
    };
    std::vector<std::string> names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A recipient of its own finds the mail, whatever its body's encoding hides.
        const std::string recipient = std::string("admin-") + c.name + "-" + run + "@tovrel.test";
        m_libraryProfile.WriteProfileString("Info", "Mail1", recipient);
        CStandardOutputCapture capture;
        m_sendMail(c.text.c_str(), 0);
        capture.Finish();
        const std::vector<CPeerMail> mails = PeerMailsHolding(recipient);
        ASSERT_EQ(mails.size(), 1u) << "in " << PeerMailFolder();
        if (std::string(c.charset) == "us-ascii") {
            EXPECT_EQ(mailform::WithVaryingHeadersMasked(mails[0].message),
                      mailform::FailureMail("watch@tovrel.test", recipient, "us-ascii",
                                            "Server Stop(" + c.text + ")\r\n"));
        }
        mailform::CMailCheck check;
        check.sender = "watch@tovrel.test";
        check.recipient = recipient;
        check.charset = c.charset;
        check.transferEncoding = c.transferEncoding;
        check.content = c.content;
        check.date = "now";
        check.host = LocalHostName();
        check.stored = true;
        ASSERT_NO_FATAL_FAILURE(
            mailform::WriteMailForPython(folder, c.name, mails[0].message, check));
        names.push_back(c.name);
    }
    mailform::WriteMailIndex(folder, names);
}

}  // namespace
