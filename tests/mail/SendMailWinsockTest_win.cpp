// The session over Winsock against the in-process scripted server on 127.0.0.1: the bytes the
// server receives, the replies on standard output, the bounded wait and the library's
// start and release on every way out.
#include "tests/mail/WinsockSessionSupport_win.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(WinsockSession, CompleteSessionSendsTheDialogueToTheByteAndItsRepliesToStandardOutput) {
    CScriptedTcpServer server;
    ASSERT_TRUE(server.Start());
    CMemoryProfileStore store;
    Configure(store, 0, CAccount(), server.PortText());

    // Exactly as the deliverables run it: real pauses, replies to standard output.
    CStandardOutputCapture capture;
    CSendMail mail(store, WinsockMailSeams());
    const int result = mail.SendByAccount(0, "127.0.0.1");
    std::string output = capture.Finish();

    EXPECT_EQ(result, 0);
    ASSERT_TRUE(server.WaitForClientClose(0, 10s));
    EXPECT_EQ(MaskedReceived(server, 0),
              CompleteDialogue("dG92cmVs", "c2VjcmV0", "watch@tovrel.test", "admin@tovrel.test",
                               "127.0.0.1"));
    // Ten reads (one per reply, the one to AUTH LOGIN too), each writing what it got and a
    // line feed; the replies end in CR LF, so taking out each "\n" after "\r\n" gives back
    // what the server sent.
    size_t reads = 0;
    for (size_t at; (at = output.find("\r\n\n")) != std::string::npos; ++reads)
        output.erase(at + 2, 1);
    EXPECT_EQ(reads, 10u);
    EXPECT_EQ(output, server.Sent(0));
    EXPECT_EQ(output.find("secret"), std::string::npos);
    EXPECT_EQ(output.find("c2VjcmV0"), std::string::npos);
}

TEST(WinsockSession, UserNamesAreSentAsStandardBase64) {
    const struct {
        const char* user;
        const char* line;
    } cases[] = {
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {"\x80\xFF", "gP8="},
        {"\x83\x65\x83\x58\x83\x67", "g2WDWINn"},  // "テスト" in code page 932
    };
    CScriptedTcpServer server;
    ASSERT_TRUE(server.Start());
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(cases[i].line);
        CMemoryProfileStore store;
        CAccount account;
        account.user = cases[i].user;
        Configure(store, 0, account, server.PortText());
        CFastSeams fast;
        EXPECT_EQ(CSendMail(store, fast.seams).SendByAccount(0, "x"), 0);
        ASSERT_TRUE(server.WaitForClientClose(i, 10s));
        const std::string received = server.Received(i);
        const std::string after = "AUTH LOGIN\r\n" + std::string(cases[i].line) + "\r\n";
        EXPECT_NE(received.find(after), std::string::npos) << received;
    }
}

struct CVariant {
    const char* name;
    void (*change)(CAccount&, CSmtpReplies&);
    int result;
    std::string (*expected)();
};

void PrintTo(const CVariant& variant, std::ostream* out) { *out << variant.name; }

class WinsockSessionVariant : public ::testing::TestWithParam<CVariant> {};

TEST_P(WinsockSessionVariant, ServerReceivesExactlyTheExpectedBytesThenTheClose) {
    CAccount account;
    CSmtpReplies replies;
    GetParam().change(account, replies);
    CServerScript script;
    script.reply = SmtpReplyScript(replies);
    CScriptedTcpServer server(script);
    ASSERT_TRUE(server.Start());
    CMemoryProfileStore store;
    Configure(store, 0, account, server.PortText());
    CFastSeams fast;
    EXPECT_EQ(CSendMail(store, fast.seams).SendByAccount(0, "127.0.0.1"), GetParam().result);
    ASSERT_TRUE(server.WaitForClientClose(0, 10s));
    EXPECT_EQ(server.ConnectionCount(), 1u);
    EXPECT_EQ(MaskedReceived(server, 0), GetParam().expected());
}

const CVariant kVariants[] = {
    {"EmptyUserName", [](CAccount& a, CSmtpReplies&) { a.user.clear(); }, 0,
     [] { return "EHLO " + LocalHostName() + "\r\nAUTH LOGIN\r\n"; }},
    {"EmptyPassword", [](CAccount& a, CSmtpReplies&) { a.password.clear(); }, 0,
     [] { return "EHLO " + LocalHostName() + "\r\nAUTH LOGIN\r\ndG92cmVs\r\n"; }},
    {"EmptySender", [](CAccount& a, CSmtpReplies&) { a.sender.clear(); }, 0,
     [] { return CompleteDialogue("dG92cmVs", "c2VjcmV0", "", "admin@tovrel.test", "127.0.0.1"); }},
    {"PasswordRejected",
     [](CAccount&, CSmtpReplies& r) {
         r.password = "535 5.7.8 Authentication credentials invalid\r\n";
         r.mailFrom = "530 5.7.0 Authentication required\r\n";
         r.rcptTo = r.data = r.endOfData = "503 5.5.1 Bad sequence\r\n";
     },
     0,
     [] {
         return CompleteDialogue("dG92cmVs", "c2VjcmV0", "watch@tovrel.test", "admin@tovrel.test",
                                 "127.0.0.1");
     }},
    {"ServerNamedLocalhost", [](CAccount& a, CSmtpReplies&) { a.server = "localhost"; }, 0,
     [] {
         return CompleteDialogue("dG92cmVs", "c2VjcmV0", "watch@tovrel.test", "admin@tovrel.test",
                                 "127.0.0.1");
     }},
};
INSTANTIATE_TEST_SUITE_P(All, WinsockSessionVariant, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

// A relay that takes no login in clear, as Postfix answers then: no AUTH in its EHLO reply,
// 503 to AUTH LOGIN, 500 to any line it does not know. It must see no credential at all: the
// session ends with QUIT, and the account's entry carries the 503.
CServerScript RelayWithoutLogin() {
    CSmtpReplies replies;
    replies.ehlo = "250-127.0.0.1 scripted\r\n250-PIPELINING\r\n250 8BITMIME\r\n";
    replies.unknown = "500 5.5.2 Error: command not recognized\r\n";
    CServerScript script;
    script.reply = [base = SmtpReplyScript(replies)](const std::string& line) mutable {
        if (line == "AUTH LOGIN")
            return std::string("503 5.5.1 Error: authentication not enabled\r\n");
        return base(line);
    };
    return script;
}

TEST(WinsockSession, ARelayThatRefusesAuthLoginNeverSeesTheUserNameOrPassword) {
    CScriptedTcpServer server(RelayWithoutLogin());
    ASSERT_TRUE(server.Start());
    CMemoryProfileStore store;
    Configure(store, 0, CAccount(), server.PortText());
    store.WriteProfileInt("Info", "MailCheck1", 1);
    CFastSeams fast;
    EXPECT_EQ(CSendMail(store, fast.seams).SendByAccount(0, "127.0.0.1"), -1);
    const std::vector<CAccountDelivery> entries =
        NotifyByMail(store, "127.0.0.1", nullptr, fast.seams);
    ASSERT_TRUE(server.WaitForClientClose(1, 10s));
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(server.Received(i), "EHLO " + LocalHostName() + "\r\nAUTH LOGIN\r\nQUIT\r\n");
    const std::string all = server.AllReceived();
    EXPECT_EQ(all.find("dG92cmVs"), std::string::npos);  // "tovrel"
    EXPECT_EQ(all.find("c2VjcmV0"), std::string::npos);  // "secret"
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].delivered);
    EXPECT_EQ(entries[0].outcome, SmtpOutcome::Refused);
    EXPECT_EQ(entries[0].reply, "503 5.5.1 Error: authentication not enabled");
}

// The machine's primary DNS suffix, the "Domain" of the registry's Tcpip\Parameters (which
// Wine's GetComputerNameEx reads as it is asked), set for as long as this lives and then put
// back as it was. The test's prefix is its own, but nothing is left changed all the same.
class CMachineDomain {
public:
    explicit CMachineDomain(const std::string& domain) {
        if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                              "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters", 0, nullptr,
                              0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &m_key,
                              nullptr) != ERROR_SUCCESS) {
            m_key = nullptr;
            return;
        }
        char old[256] = {};
        DWORD size = sizeof old - 1;
        DWORD type = 0;
        m_had = ::RegQueryValueExA(m_key, "Domain", nullptr, &type, reinterpret_cast<BYTE*>(old),
                                   &size) == ERROR_SUCCESS &&
                type == REG_SZ;
        if (m_had) m_old = old;
        m_set = Write(domain);
    }
    ~CMachineDomain() {
        if (!m_key) return;
        if (m_set) {
            if (m_had)
                Write(m_old);
            else
                ::RegDeleteValueA(m_key, "Domain");
        }
        ::RegCloseKey(m_key);
    }
    CMachineDomain(const CMachineDomain&) = delete;
    CMachineDomain& operator=(const CMachineDomain&) = delete;
    bool IsSet() const { return m_set; }

private:
    bool Write(const std::string& value) {
        return ::RegSetValueExA(m_key, "Domain", 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
    }
    HKEY m_key = nullptr;
    bool m_had = false;
    bool m_set = false;
    std::string m_old;
};

std::string BareHostName() {
    char name[256] = {};
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return std::string();
    ::gethostname(name, sizeof name - 1);
    ::WSACleanup();
    return name;
}

// The text between `start` and the next CR LF in `text`, empty when `start` is not there.
std::string After(const std::string& text, const std::string& start) {
    const size_t at = text.find(start);
    if (at == std::string::npos) return std::string();
    const size_t from = at + start.size();
    return text.substr(from, text.find("\r\n", from) - from);
}

// EHLO and the Message-ID name the computer alike: fully qualified when it has a domain
// (relays that check the EHLO name refuse a bare one), its host name when it has none.
TEST(WinsockSession, EhloAndMessageIdCarryOneNameFullyQualifiedWhenTheComputerHasADomain) {
    const std::string host = BareHostName();
    ASSERT_FALSE(host.empty());
    ASSERT_EQ(host.find('.'), std::string::npos) << "the machine's own name has a domain";
    const struct {
        const char* domain;
        std::string name;
    } cases[] = {
        {"tovrel.test", host + ".tovrel.test"}, {"", host}, {"example.jp", host + ".example.jp"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain);
        CMachineDomain domain(c.domain);
        ASSERT_TRUE(domain.IsSet());
        CScriptedTcpServer server;
        ASSERT_TRUE(server.Start());
        CMemoryProfileStore store;
        Configure(store, 0, CAccount(), server.PortText());
        CFastSeams fast;
        EXPECT_EQ(CSendMail(store, fast.seams).SendByAccount(0, "127.0.0.1"), 0);
        ASSERT_TRUE(server.WaitForClientClose(0, 10s));
        const std::string received = server.Received(0);
        EXPECT_EQ(received.rfind("EHLO ", 0), 0u) << received;
        EXPECT_EQ(After(received, "EHLO "), c.name);
        const std::string id = After(received, "\r\nMessage-ID: <");
        ASSERT_NE(id.find('@'), std::string::npos) << received;
        EXPECT_EQ(id.substr(id.find('@') + 1), c.name + ">");
        EXPECT_EQ(MailStampNow().localHost, c.name);
    }
}

TEST(WinsockSession, OnlyAccountThreeReachesOnlyAccountThreesServer) {
    CScriptedTcpServer decoy;
    CScriptedTcpServer server;
    ASSERT_TRUE(decoy.Start());
    ASSERT_TRUE(server.Start());
    CMemoryProfileStore store;
    CAccount other;
    other.user = "other";
    Configure(store, 0, other, decoy.PortText());
    Configure(store, 1, other, decoy.PortText());
    CAccount third;
    third.user = "third";
    third.password = "pass3";
    third.sender = "from3@tovrel.test";
    third.recipient = "to3@tovrel.test";
    Configure(store, 2, third, server.PortText());
    store.WriteProfileInt("Info", "MailCheck1", 0);
    store.WriteProfileInt("Info", "MailCheck3", 1);

    CFastSeams fast;
    NotifyByMail(store, "127.0.0.1", nullptr, fast.seams);
    ASSERT_TRUE(server.WaitForClientClose(0, 10s));
    EXPECT_EQ(server.ConnectionCount(), 1u);
    EXPECT_EQ(decoy.ConnectionCount(), 0u);
    EXPECT_EQ(MaskedReceived(server, 0),
              CompleteDialogue("dGhpcmQ=", "cGFzczM=", "from3@tovrel.test", "to3@tovrel.test",
                               "127.0.0.1"));
}

TEST(WinsockSession, ServerThatClosesAfterItsGreetingStillGetsTheWholeDialogue) {
    CServerScript script;
    script.mode = CServerScript::Mode::CloseAfterGreeting;
    CScriptedTcpServer server(script);
    ASSERT_TRUE(server.Start());
    CMemoryProfileStore store;
    Configure(store, 0, CAccount(), server.PortText());
    CFastSeams fast;
    EXPECT_EQ(CSendMail(store, fast.seams).SendByAccount(0, "127.0.0.1"), 0);
    ASSERT_TRUE(server.WaitForClientClose(0, 10s));
    EXPECT_EQ(MaskedReceived(server, 0),
              CompleteDialogue("dG92cmVs", "c2VjcmV0", "watch@tovrel.test", "admin@tovrel.test",
                               "127.0.0.1"));
    // The greeting, then nine reads that find the connection closed: successes, no bytes. A
    // closed connection is no refusal of the login, so it goes on as it always did.
    std::vector<std::string> expected(10, "\n");
    expected[0] = script.greeting + "\n";
    EXPECT_EQ(fast.output, expected);
    EXPECT_EQ(fast.pauses, 22);
}

TEST(WinsockSession, ServerThatNeverAnswersEndsTheSessionAtTheReplyBound) {
    CServerScript script;
    script.mode = CServerScript::Mode::NeverAnswer;
    CScriptedTcpServer server(script);
    ASSERT_TRUE(server.Start());
    CMemoryProfileStore store;
    Configure(store, 0, CAccount(), server.PortText());
    // A short bound through the seam; mail_hostile_test waits for the deliverables' own.
    const std::chrono::milliseconds bound(2000);
    CMailSeams seams = WinsockMailSeams(static_cast<unsigned>(bound.count()));
    seams.pause = [](unsigned) {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CSendMail(store, seams).SendByAccount(0, "127.0.0.1"), -1);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, bound - 500ms);  // the bound ended it, nothing sooner
    EXPECT_LT(took, bound + 10s);    // hang guard
    ASSERT_TRUE(server.WaitForClientClose(0, 10s));
    EXPECT_EQ(server.Received(0), "");
}

TEST(WinsockSession, UnusableServerSettingsSendNothing) {
    CScriptedTcpServer server;
    ASSERT_TRUE(server.Start());
    const struct {
        const char* server;
        const char* port;  // empty: the server's
    } cases[] = {
        {"127.0.0.1", "abc"},  // no number: port 0
        {"127.0.0.1", "0"},
        {"no-such-host.invalid", ""},  // cannot be resolved
        {"", ""},                      // no server name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.server) + ":" + c.port);
        CMemoryProfileStore store;
        CAccount account;
        account.server = c.server;
        account.port = c.port;
        Configure(store, 0, account, server.PortText());
        CFastSeams fast;
        EXPECT_EQ(CSendMail(store, fast.seams).SendByAccount(0, "127.0.0.1"), -1);
        EXPECT_TRUE(fast.output.empty());
    }
    EXPECT_EQ(server.ConnectionCount(), 0u);
}

// How many starts of the socket library this process holds; takes them all back.
int DrainSocketLibrary() {
    int held = 0;
    while (::WSACleanup() == 0) ++held;
    return held;
}

void HoldSocketLibrary(int times) {
    WSADATA data;
    for (int i = 0; i < times; ++i) ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
}

TEST(WinsockSession, EveryWayOutReleasesTheSocketLibraryExactlyOnce) {
    // The system's own libraries may hold starts from their load (Wine's secur32, which the
    // TLS connection links, holds one); they are counted once and kept in every count.
    const int systemHolds = DrainSocketLibrary();
    EXPECT_LE(systemHolds, 1);
    const struct {
        const char* name;
        CServerScript::Mode mode;
        const char* serverName;
        const char* port;
        const char* user;
    } cases[] = {
        {"complete", CServerScript::Mode::Answer, "127.0.0.1", "", "tovrel"},
        {"empty user name", CServerScript::Mode::Answer, "127.0.0.1", "", ""},
        {"closed after greeting", CServerScript::Mode::CloseAfterGreeting, "127.0.0.1", "", "u"},
        {"never answers", CServerScript::Mode::NeverAnswer, "127.0.0.1", "", "u"},
        {"port 0", CServerScript::Mode::Answer, "127.0.0.1", "abc", "u"},
        {"unresolvable", CServerScript::Mode::Answer, "no-such-host.invalid", "", "u"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HoldSocketLibrary(systemHolds);
        HoldSocketLibrary(1);  // the test's own hold
        {
            CServerScript script;
            script.mode = c.mode;
            CScriptedTcpServer server(script);
            ASSERT_TRUE(server.Start());
            CMemoryProfileStore store;
            CAccount account;
            account.server = c.serverName;
            account.port = c.port;
            account.user = c.user;
            Configure(store, 0, account, server.PortText());
            CFastSeams fast(1000);
            CSendMail(store, fast.seams).SendByAccount(0, "127.0.0.1");
        }
        // A leak would leave one more, a second release one less.
        EXPECT_EQ(DrainSocketLibrary(), systemHolds + 1);
    }
    HoldSocketLibrary(systemHolds);
}

}  // namespace
