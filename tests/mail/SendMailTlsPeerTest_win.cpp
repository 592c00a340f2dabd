// The session over SChannel against the TLS peer (tests/peers/tls_peer.py) on ports 25, 465
// and 587 of 127.0.0.1: aiosmtpd with implicit TLS, with STARTTLS required, and on 25 with a
// login inside STARTTLS only; the exact clear-text dialogue that the scripted server receives
// behind the peer's TLS front, the refusals before any credential, the bounded handshake, and
// the checked session.
#include "mail/SendMail_win.h"
#include "mail/TrialSend.h"
#include "settings/MemoryProfileStore.h"
#include "tests/mail/WinsockSessionSupport_win.h"
#include "tests/support/ScriptedTcpServer_win.h"
#include "tests/support/TlsPeer_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Outcome = CTrialSendResult::Outcome;

// The login for the sessions with the scripted server. kPassword is also what ExpectNoSecret
// searches for, so a session meant for that check has to log in with it; the tests against
// aiosmtpd log in with tlspeer::kUser and tlspeer::kPassword and search for that password
// themselves.
const char kUser[] = "tovrel";
const char kPassword[] = "secret-T1s";
const char kSender[] = "watch@tovrel.test";
const char kRecipient[] = "admin@tovrel.test";

// Builds the account directly, without a profile store. The method of login keeps its default
// here; WithMethod sets another one on top. The port is text, as the account holds it, so tests
// that loop over numeric ports convert them first.
CMailAccount Account(const char* port, const std::string& user = kUser,
                     const std::string& password = kPassword) {
    CMailAccount account;
    account.mailCheck = 1;
    account.server = "localhost";  // the name the certificates carry
    account.portText = port;
    account.user = user;
    account.password = password;
    account.sender = kSender;
    account.recipient = kRecipient;
    return account;
}

// The expected bytes of one whole logged-in session, from its own EHLO to the end. A test with
// STARTTLS therefore puts the clear EHLO and the STARTTLS line in front of it. The result is
// compared with MaskedReceived, not with the raw bytes, because some mail headers vary from run to
// run.
std::string ScriptedDialogue(const std::string& text) {
    return CompleteDialogue(CSendMail::EncodeBase64(kUser), CSendMail::EncodeBase64(kPassword),
                            kSender, kRecipient, text);
}

// The name is that of the machine running the test, so the line is worked out at run time and
// cannot be a constant.
std::string EhloLine() { return "EHLO " + LocalHostName() + "\r\n"; }

// The scripted server does no TLS of its own; the peer in front does it and hands on clear text.
// The script gives this same EHLO reply before and after the handshake, so STARTTLS is still
// offered inside TLS, and the exact dialogues show that the client does not ask for it twice.
CServerScript OfferingStartTls() {
    CSmtpReplies replies;
    // In a multi-line SMTP reply "250-" means that more lines follow and "250 " marks the last
    // one, so a line added at the end has to take over the space.
    replies.ehlo = "250-127.0.0.1 scripted\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n";
    CServerScript script;
    script.reply = SmtpReplyScript(replies);
    return script;
}

class TlsPeerSession : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The sessions expected to succeed need the
    // test authority to be trusted; without it they would end like the untrusted ones.
    static void SetUpTestSuite() { ASSERT_TRUE(tlspeer::TrustTestAuthority()); }
    // A mode stays set in the peer until it is replaced, and some tests use a port without setting
    // one, so each test has to leave all three ports at their default. This also runs after a
    // failed ASSERT has ended a test early.
    void TearDown() override {
        for (uint16_t port : {25, 465, 587}) tlspeer::SetMode(port, "");
    }

    // Returns what SendAccount returns: 0 when the mail was taken, -1 when the session failed or
    // was refused. The store is empty, so the settings come from the account alone. The caller
    // keeps the seams and can read the pauses and the output afterwards.
    int Send(const CMailAccount& account, CFastSeams& fast, const std::string& text) {
        CMemoryProfileStore empty;
        return CSendMail(empty, fast.seams).SendAccount(account, text);
    }
    // AUTH LOGIN carries the password in base64, which anyone can decode, so both forms count as a
    // leak. EXPECT lets the test go on and report its other checks too.
    void ExpectNoSecret(const std::string& text) {
        EXPECT_EQ(text.find(kPassword), std::string::npos);
        EXPECT_EQ(text.find(CSendMail::EncodeBase64(kPassword)), std::string::npos);
    }
};

TEST_F(TlsPeerSession, Port465CarriesTodaysDialogueToTheByteInsideTls) {
    CScriptedTcpServer server;
    ASSERT_TRUE(server.Start());
    // The scripted server has to be started first, since the mode string ends with its port: the
    // peer's front ends TLS on 465 and passes the clear text on to that port.
    ASSERT_TRUE(tlspeer::SetMode(465, "tls good " + server.PortText()));
    // Forgets the name recorded by an earlier session, which would otherwise satisfy the check
    // below even if this session sent none.
    tlspeer::ClearServerName();
    CFastSeams fast;
    EXPECT_EQ(Send(Account("465"), fast, "host465"), 0);
    EXPECT_EQ(tlspeer::LastServerName(), "localhost");  // the account's name went as SNI
    // The client may return before the server has read its last bytes. Waiting for the close of
    // connection 0 makes the record complete before it is compared.
    ASSERT_TRUE(server.WaitForClientClose(0, 10s));
    EXPECT_EQ(MaskedReceived(server, 0), ScriptedDialogue("host465"));
    // Pins how many pauses the session asks for. The fast seams count them, so a step or pause
    // added to or taken from the session shows here even when the bytes stay the same.
    EXPECT_EQ(fast.pauses, 22);
    // The server's greeting is in the output, which proves that replies are being captured; the
    // search for the password in that output would mean little if it were empty.
    EXPECT_NE(fast.AllOutput().find("220 127.0.0.1 ESMTP scripted"), std::string::npos);
    ExpectNoSecret(fast.AllOutput());
}

TEST_F(TlsPeerSession, Port587SendsStartTlsThenEhloAgainInsideTlsAndTheRest) {
    CScriptedTcpServer server(OfferingStartTls());
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(tlspeer::SetMode(587, "starttls good " + server.PortText()));
    tlspeer::ClearServerName();
    CFastSeams fast;
    EXPECT_EQ(Send(Account("587"), fast, "host587"), 0);
    EXPECT_EQ(tlspeer::LastServerName(), "localhost");
    ASSERT_TRUE(server.WaitForClientClose(0, 10s));
    // The first EHLO and STARTTLS are in clear. The full dialogue that follows begins with a
    // second EHLO, because what a server announced before the handshake no longer counts once TLS
    // is up.
    EXPECT_EQ(MaskedReceived(server, 0), EhloLine() + "STARTTLS\r\n" + ScriptedDialogue("host587"));
    ExpectNoSecret(fast.AllOutput());
}

TEST_F(TlsPeerSession, Port587WithoutStartTlsAndPort25SendTodaysBytes) {
    // Each pass has a server of its own, so connection 0 is always the session of the port under
    // test.
    for (uint16_t port : {587, 25}) {
        SCOPED_TRACE(port);
        CScriptedTcpServer server;  // its EHLO reply offers no STARTTLS
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(tlspeer::SetMode(port, "plain " + server.PortText()));
        CFastSeams fast;
        const std::string portText = std::to_string(port);
        EXPECT_EQ(Send(Account(portText.c_str()), fast, "plain"), 0);
        ASSERT_TRUE(server.WaitForClientClose(0, 10s));
        EXPECT_EQ(MaskedReceived(server, 0), ScriptedDialogue("plain"));
        // Checks the premise from the server's side: STARTTLS was not in anything it sent, so the
        // clear dialogue was the client's answer to a server without it.
        EXPECT_EQ(server.Sent(0).find("STARTTLS"), std::string::npos);
    }
}

// A password on 25 goes inside TLS when the server offers STARTTLS, as on 587.
TEST_F(TlsPeerSession, Port25WithAPasswordSendsStartTlsThenEhloAgainInsideTlsAndTheRest) {
    CScriptedTcpServer server(OfferingStartTls());
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(tlspeer::SetMode(25, "starttls good " + server.PortText()));
    tlspeer::ClearServerName();
    CFastSeams fast;
    EXPECT_EQ(Send(Account("25"), fast, "host25"), 0);
    EXPECT_EQ(tlspeer::LastServerName(), "localhost");
    ASSERT_TRUE(server.WaitForClientClose(0, 10s));
    EXPECT_EQ(MaskedReceived(server, 0), EhloLine() + "STARTTLS\r\n" + ScriptedDialogue("host25"));
    ExpectNoSecret(fast.AllOutput());
}

// A relay on 25 that offers STARTTLS and no AUTH, and answers AUTH LOGIN with 503 and lines
// it does not know with 500: in clear or inside TLS, it sees no credential line at all.
CServerScript RelayWithoutLogin(bool offerStartTls) {
    CSmtpReplies replies;
    replies.ehlo = offerStartTls ? "250-127.0.0.1 scripted\r\n250-STARTTLS\r\n250 8BITMIME\r\n"
                                 : "250-127.0.0.1 scripted\r\n250 8BITMIME\r\n";
    replies.unknown = "500 5.5.2 Error: command not recognized\r\n";
    CServerScript script;
    // Overrides one line and leaves the others to the ordinary script. Lines arrive without their
    // CRLF, so the comparison is with the bare command; it has to match whole, and an AUTH LOGIN
    // with a user name on the same line would go to the base script instead.
    script.reply = [base = SmtpReplyScript(replies)](const std::string& line) mutable {
        if (line == "AUTH LOGIN")
            return std::string("503 5.5.1 Error: authentication not enabled\r\n");
        return base(line);
    };
    return script;
}

TEST_F(TlsPeerSession, APort25RelayWithStartTlsAndNoAuthSeesNoCredentialLine) {
    for (bool offerStartTls : {true, false}) {
        SCOPED_TRACE(offerStartTls ? "STARTTLS offered" : "nothing offered");
        CScriptedTcpServer server(RelayWithoutLogin(offerStartTls));
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(tlspeer::SetMode(
            25, (offerStartTls ? "starttls good " : "plain ") + server.PortText()));
        // Goes through the stored settings and NotifyByMail instead of Send, so that the delivery
        // entry with its outcome and reply can be checked as well as the bytes.
        CMemoryProfileStore store;
        store.WriteProfileInt("Info", "MailCheck1", 1);
        store.WriteProfileString("Info", "StmpMail1", "localhost");
        store.WriteProfileString("Info", "SmtpPortNo1", "25");
        store.WriteProfileString("Info", "SmtpAcaunt1", kUser);
        store.WriteProfileSecret("Info", "SmtpPassword1", kPassword);
        store.WriteProfileString("Info", "FromMail1", kSender);
        store.WriteProfileString("Info", "Mail1", kRecipient);
        CFastSeams fast;
        const std::vector<CAccountDelivery> entries =
            NotifyByMail(store, "relay", nullptr, fast.seams);
        ASSERT_TRUE(server.WaitForClientClose(0, 10s));
        // With STARTTLS offered the server gets EHLO, STARTTLS, EHLO, AUTH LOGIN, QUIT; without it
        // EHLO, AUTH LOGIN, QUIT. The client tries the login although AUTH was not announced, and
        // the 503 ends the session before the user name and before MAIL FROM. No mail headers are
        // sent, so nothing needs masking.
        EXPECT_EQ(server.Received(0),
                  (offerStartTls ? EhloLine() + "STARTTLS\r\n" : std::string()) + EhloLine() +
                      "AUTH LOGIN\r\nQUIT\r\n");
        // Covers every connection, not just the first, so a credential sent on a further attempt
        // would be found too.
        const std::string all = server.AllReceived();
        EXPECT_EQ(all.find(CSendMail::EncodeBase64(kUser)), std::string::npos);
        EXPECT_EQ(all.find(CSendMail::EncodeBase64(kPassword)), std::string::npos);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_FALSE(entries[0].delivered);
        EXPECT_EQ(entries[0].outcome, SmtpOutcome::Refused);
        // The reply is kept as the server worded it, without the line ending.
        EXPECT_EQ(entries[0].reply, "503 5.5.1 Error: authentication not enabled");
        ExpectNoSecret(fast.AllOutput());
    }
}

// As Postfix with its login inside TLS only: STARTTLS and no AUTH in clear, AUTH inside. The
// user name and password come only after STARTTLS, and the mail goes.
TEST_F(TlsPeerSession, APort25RelayThatTakesTheLoginInsideTlsOnlyGetsItThere) {
    CSmtpReplies clear;
    clear.ehlo = "250-127.0.0.1 scripted\r\n250-STARTTLS\r\n250 8BITMIME\r\n";
    CServerScript script;
    // One script with two phases. The server sees clear text on both sides of the handshake, so
    // the STARTTLS line is its only sign that TLS begins; from then on all lines go to the second
    // script, which takes the login. Before it, AUTH LOGIN gets 503.
    script.reply = [before = SmtpReplyScript(clear), inside = SmtpReplyScript(),
                    secured = false](const std::string& line) mutable -> std::string {
        if (secured) return inside(line);
        if (line == "STARTTLS") {
            secured = true;
            return "220 2.0.0 Ready to start TLS\r\n";
        }
        if (line == "AUTH LOGIN") return "503 5.5.1 Error: authentication not enabled\r\n";
        return before(line);
    };
    CScriptedTcpServer server(script);
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(tlspeer::SetMode(25, "starttls good " + server.PortText()));
    CFastSeams fast;
    EXPECT_EQ(Send(Account("25"), fast, "inside"), 0);
    ASSERT_TRUE(server.WaitForClientClose(0, 10s));
    const std::string received = MaskedReceived(server, 0);
    EXPECT_EQ(received, EhloLine() + "STARTTLS\r\n" + ScriptedDialogue("inside"));
    // The part received before the handshake. If STARTTLS had never come, find would give npos and
    // this would be the whole dialogue, so the comparison with the lone EHLO would fail as it
    // should.
    const std::string inClear = received.substr(0, received.find("STARTTLS\r\n"));
    EXPECT_EQ(inClear, EhloLine());
    ExpectNoSecret(fast.AllOutput());
}

// The same with aiosmtpd itself behind 25: STARTTLS offered, AUTH only inside it (538 in
// clear), no mail without a login. The failure mail and the trial send both get through,
// inside TLS, logged in.
TEST_F(TlsPeerSession, TheMailArrivesThroughARealServerOnPort25ThatWantsTlsForTheLogin) {
    // No port follows this mode: the peer answers with its own server and saves the mail, so the
    // checks below read the saved mail instead of a scripted dialogue.
    ASSERT_TRUE(tlspeer::SetMode(25, "tlsauth"));
    CMemoryProfileStore store;
    store.WriteProfileInt("Info", "MailCheck1", 1);
    store.WriteProfileString("Info", "StmpMail1", "localhost");
    store.WriteProfileString("Info", "SmtpPortNo1", "25");
    store.WriteProfileString("Info", "SmtpAcaunt1", tlspeer::kUser);
    store.WriteProfileSecret("Info", "SmtpPassword1", tlspeer::kPassword);
    store.WriteProfileString("Info", "FromMail1", kSender);
    store.WriteProfileString("Info", "Mail1", kRecipient);
    // Mail saved by earlier tests stays in the list. Counting first lets the checks look only at
    // what this test adds, from index before onwards.
    const size_t before = tlspeer::SavedMail().size();
    // Differs between runs, so a matching body shows that the mail belongs to this run.
    const std::string token = "tls25-" + std::to_string(::GetTickCount());

    CFastSeams fast;
    const std::vector<CAccountDelivery> entries = NotifyByMail(store, token, nullptr, fast.seams);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].delivered) << entries[0].reply;
    const CTrialSendResult trial =
        TrialSendAccount(Account("25", tlspeer::kUser, tlspeer::kPassword), fast.seams);
    EXPECT_EQ(trial.outcome, Outcome::Accepted) << trial.lastReply;
    // A trial send reports whether it went in clear; false here agrees with the envelope's "tls":
    // true.
    EXPECT_FALSE(trial.plain);

    const std::vector<int> saved = tlspeer::SavedMail();
    // Two mails, in the order sent: the failure mail at index before, then the trial send. It is
    // an ASSERT because the indexing below relies on it.
    ASSERT_EQ(saved.size(), before + 2);
    EXPECT_EQ(
        mailform::WithVaryingHeadersMasked(tlspeer::MailData(saved[before])),
        mailform::FailureMail(kSender, kRecipient, "us-ascii", "Server Stop(" + token + ")\r\n"));
    for (size_t i = before; i < saved.size(); ++i) {
        const std::string envelope = tlspeer::MailEnvelope(saved[i]);
        EXPECT_NE(envelope.find("\"port\": 25"), std::string::npos) << envelope;
        EXPECT_NE(envelope.find("\"tls\": true"), std::string::npos) << envelope;
        EXPECT_NE(envelope.find("\"login\": \"tovrel-test\""), std::string::npos) << envelope;
    }
    // Searches both the program's output and what the peer wrote, for the password in clear and in
    // base64.
    for (const std::string& text : {fast.AllOutput(), tlspeer::EverythingWritten()}) {
        EXPECT_EQ(text.find(tlspeer::kPassword), std::string::npos);
        EXPECT_EQ(text.find(CSendMail::EncodeBase64(tlspeer::kPassword)), std::string::npos);
    }
}

TEST_F(TlsPeerSession, BadCertificatesAndRefusedStartTlsEndBeforeAnyCredential) {
    const struct {
        const char* name;
        uint16_t port;
        const char* mode;  // followed by the scripted server's port
        // When null, the script keeps its ordinary answer to STARTTLS and the certificate is what
        // ends the session. When set, the certificate is a good one, so the reply alone is the
        // cause.
        const char* startTlsReply;
        bool ehloSeen;  // the scripted server got the clear EHLO and STARTTLS
    } cases[] = {
        {"465, untrusted authority", 465, "tls untrusted", nullptr, false},
        {"465, another name", 465, "tls wrongname", nullptr, false},
        {"465, expired", 465, "tls expired", nullptr, false},
        {"587, untrusted authority", 587, "starttls untrusted", nullptr, true},
        {"587, another name", 587, "starttls wrongname", nullptr, true},
        {"587, expired", 587, "starttls expired", nullptr, true},
        {"587, STARTTLS answered 454", 587, "starttls good",
         "454 4.7.0 TLS not available due to local problem\r\n", true},
        // A password on 25 takes the offered STARTTLS as on 587, and stops the same way.
        {"25, untrusted authority", 25, "starttls untrusted", nullptr, true},
        {"25, STARTTLS answered 454", 25, "starttls good",
         "454 4.7.0 TLS not available due to local problem\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CServerScript script = OfferingStartTls();
        if (c.startTlsReply != nullptr) {
            CSmtpReplies replies;
            replies.ehlo = "250-127.0.0.1 scripted\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n";
            replies.startTls = c.startTlsReply;
            script.reply = SmtpReplyScript(replies);
        }
        CScriptedTcpServer server(script);
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(tlspeer::SetMode(c.port, std::string(c.mode) + " " + server.PortText()));
        CFastSeams fast;
        const std::string portText = std::to_string(c.port);
        // All the cases end the same way for the caller; they differ only in how much the server
        // got to see.
        EXPECT_EQ(Send(Account(portText.c_str()), fast, "refused"), -1);
        if (c.ehloSeen) {
            ASSERT_TRUE(server.WaitForClientClose(0, 10s));
            // Nothing follows STARTTLS, not even a second EHLO or a QUIT: the client drops the
            // connection both after a bad certificate and after a 454, and does not go on in
            // clear.
            EXPECT_EQ(server.Received(0), EhloLine() + "STARTTLS\r\n");
        } else if (server.ConnectionCount() > 0) {
            // The front's side of the handshake may end before the client refuses it.
            ASSERT_TRUE(server.WaitForClientClose(0, 10s));
            EXPECT_EQ(server.Received(0), "");
        }
        EXPECT_EQ(server.AllReceived().find("AUTH"), std::string::npos);
        ExpectNoSecret(fast.AllOutput());
    }
}

TEST_F(TlsPeerSession, AServerThatNeverAnswersTheHandshakeIsGivenUpWithinTheReadBound) {
    ASSERT_TRUE(tlspeer::SetMode(465, "silent"));
    // The bound on a read in milliseconds, kept short so that the silent server costs the test
    // about two seconds.
    CFastSeams fast(2000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Send(Account("465"), fast, "silent"), -1);
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower limit proves that the client really waited and did not fail at once, with 100 ms
    // left for timer granularity. The upper one, 5 seconds in all, leaves room for a slow machine
    // while still catching a wait without end.
    EXPECT_GE(took, 1900ms);
    EXPECT_LT(took, 2000ms + 3s);
    // The server sent no SMTP reply, so there was nothing to print.
    EXPECT_TRUE(fast.output.empty());
}

// A failure mail through aiosmtpd itself, as the program sends it: real pauses, replies on
// standard output, one account on 465 and one on 587.
TEST_F(TlsPeerSession, TheMailArrivesThroughARealServerOnBothPorts) {
    // Sets no mode: it relies on the default that TearDown restores, in which aiosmtpd itself
    // answers on 465 and 587.
    CMemoryProfileStore store;
    const char* ports[] = {"465", "587"};
    for (int index = 0; index < 2; ++index) {
        const auto key = [index](const char* name) { return MailAccountKey(name, index); };
        store.WriteProfileInt("Info", key("MailCheck").c_str(), 1);
        store.WriteProfileString("Info", key("StmpMail").c_str(), "localhost");
        store.WriteProfileString("Info", key("SmtpPortNo").c_str(), ports[index]);
        store.WriteProfileString("Info", key("SmtpAcaunt").c_str(), tlspeer::kUser);
        store.WriteProfileSecret("Info", key("SmtpPassword").c_str(), tlspeer::kPassword);
        store.WriteProfileString("Info", key("FromMail").c_str(), kSender);
        store.WriteProfileString("Info", key("Mail").c_str(), kRecipient);
    }
    const size_t before = tlspeer::SavedMail().size();
    const std::string token = "tls-" + std::to_string(::GetTickCount());

    // Has to start before the mail is sent, and is finished before the checks so that their
    // messages do not land in the captured text.
    CStandardOutputCapture capture;
    NotifyByMail(store, token);
    const std::string output = capture.Finish();

    const std::vector<int> saved = tlspeer::SavedMail();
    ASSERT_EQ(saved.size(), before + 2);
    // The accounts are served in order, so the first new mail came by 465 and the second by 587.
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(ports[i]);
        const int number = saved[before + i];
        EXPECT_EQ(mailform::WithVaryingHeadersMasked(tlspeer::MailData(number)),
                  mailform::FailureMail(kSender, kRecipient, "us-ascii",
                                        "Server Stop(" + token + ")\r\n"));
        const std::string envelope = tlspeer::MailEnvelope(number);
        EXPECT_NE(envelope.find(std::string("\"port\": ") + ports[i]), std::string::npos)
            << envelope;
        EXPECT_NE(envelope.find("\"tls\": true"), std::string::npos) << envelope;
        EXPECT_NE(envelope.find("\"login\": \"tovrel-test\""), std::string::npos) << envelope;
    }
    // Part of the greeting aiosmtpd sends by default; it shows that the replies reached standard
    // output and that the capture worked.
    EXPECT_NE(output.find("Python SMTP"), std::string::npos);
    for (const std::string& text : {output, tlspeer::EverythingWritten()}) {
        EXPECT_EQ(text.find(tlspeer::kPassword), std::string::npos);
        EXPECT_EQ(text.find(CSendMail::EncodeBase64(tlspeer::kPassword)), std::string::npos);
    }
}

TEST_F(TlsPeerSession, CheckedSessionsTellTakenFromRefusedUntrustedAndSilent) {
    CMemoryProfileStore empty;
    CFastSeams fast(2000);
    // One object runs all the sessions below, so the test also shows that a refused or failed
    // session does not colour the result of the next. The bound of 2000 ms is there for the silent
    // server at the end.
    CSendMail mail(empty, fast.seams);

    CTrialSendResult result =
        mail.TrialSend(Account("465", tlspeer::kUser, tlspeer::kPassword), "テスト送信");
    EXPECT_EQ(result.outcome, Outcome::Accepted) << result.lastReply;
    result = mail.TrialSend(Account("587", tlspeer::kUser, tlspeer::kPassword), "テスト送信");
    EXPECT_EQ(result.outcome, Outcome::Accepted) << result.lastReply;

    result = mail.TrialSend(Account("587", tlspeer::kUser, "wrong"), "テスト送信");
    EXPECT_EQ(result.outcome, Outcome::Refused);
    // Compares the first four characters, code and space, so the check does not depend on the
    // server's wording.
    EXPECT_EQ(result.lastReply.compare(0, 4, "535 "), 0) << result.lastReply;

    CScriptedTcpServer server;
    ASSERT_TRUE(server.Start());
    // Replaces the default mode of 465, which the first session above needed; the order of these
    // steps matters.
    ASSERT_TRUE(tlspeer::SetMode(465, "tls untrusted " + server.PortText()));
    EXPECT_EQ(mail.TrialSend(Account("465"), "x").outcome, Outcome::Untrusted);
    ASSERT_TRUE(tlspeer::SetMode(465, "silent"));
    EXPECT_EQ(mail.TrialSend(Account("465"), "x").outcome, Outcome::NoAnswer);
    // The scripted server stood behind the untrusted front, and not one byte reached it.
    EXPECT_EQ(server.AllReceived(), "");
}

// --- the login methods ---

CMailAccount WithMethod(const char* port, uint32_t method) {
    // Keeps the user name and password that Account fills in. With kAuthNone this is what makes
    // the test telling: the credentials are there and still must not be sent.
    CMailAccount account = Account(port);
    account.authMethod = method;
    return account;
}

// Stands in for the real sign-in: it is ready at once with the same token for whichever account
// asks, so the login line is known in advance.
class CFixedToken : public IAccessTokenSource {
public:
    Result AccessToken(const CMailAccount&, std::string& token) override {
        // kXoauth2Line holds this token and kUser in encoded form. It is not computed from them,
        // so changing either means working that line out again.
        token = "ya29.Tok-en_1";
        return Result::Ready;
    }
};

// base64("user=tovrel\x01auth=Bearer ya29.Tok-en_1\x01\x01"), worked out apart.
const char kXoauth2Line[] = "AUTH XOAUTH2 dXNlcj10b3ZyZWwBYXV0aD1CZWFyZXIgeWEyOS5Ub2stZW5fMQEB\r\n";

CServerScript TakingXoauth2(bool offerStartTls) {
    CSmtpReplies replies;
    replies.ehlo = offerStartTls ? "250-127.0.0.1 scripted\r\n250-STARTTLS\r\n250 AUTH XOAUTH2\r\n"
                                 : "250-127.0.0.1 scripted\r\n250 AUTH XOAUTH2\r\n";
    ScriptedReply base = SmtpReplyScript(replies);
    CServerScript script;
    script.reply = [base](const std::string& line) mutable -> std::string {
        // Tests for the prefix only and accepts whatever follows, without decoding it. Whether the
        // line is the right one is decided by the test, which compares the received bytes.
        if (line.rfind("AUTH XOAUTH2 ", 0) == 0) return "235 2.7.0 Accepted\r\n";
        return base(line);
    };
    return script;
}

TEST_F(TlsPeerSession, MethodNoneSendsNoLoginAndTakesStartTlsWhereTheRelayOffersIt) {
    const struct {
        uint16_t port;
        const char* mode;
        bool tls;
    } cases[] = {
        {25, "open none", false},
        {25, "open good", true},
        {587, "open good", true},
        {587, "open none", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.port) + " " + c.mode);
        ASSERT_TRUE(tlspeer::SetMode(c.port, c.mode));
        const std::string portText = std::to_string(c.port);
        const CMailAccount account = WithMethod(portText.c_str(), CMailAccount::kAuthNone);
        const size_t before = tlspeer::SavedMail().size();
        CFastSeams fast;
        // The checked session (the trial send) and the failure mail, one mail each.
        const CTrialSendResult result = TrialSendAccount(account, fast.seams);
        EXPECT_EQ(result.outcome, Outcome::Accepted) << result.lastReply;
        // plain is the reverse of the expected TLS: with "open good" the relay offers STARTTLS and
        // the client takes it, with "open none" the mail goes in clear.
        EXPECT_EQ(result.plain, !c.tls);
        EXPECT_EQ(Send(account, fast, "relay"), 0);
        const std::vector<int> saved = tlspeer::SavedMail();
        ASSERT_EQ(saved.size(), before + 2);
        for (size_t i = before; i < saved.size(); ++i) {
            const std::string envelope = tlspeer::MailEnvelope(saved[i]);
            EXPECT_NE(envelope.find(c.tls ? "\"tls\": true" : "\"tls\": false"), std::string::npos)
                << envelope;
            // A null login means the relay took the mail without one, although the account carries
            // a user name and password.
            EXPECT_NE(envelope.find("\"login\": null"), std::string::npos) << envelope;
        }
        // The failure mail was sent after the trial, so it is the last one saved.
        EXPECT_EQ(mailform::WithVaryingHeadersMasked(tlspeer::MailData(saved.back())),
                  mailform::FailureMail(kSender, kRecipient, "us-ascii", "Server Stop(relay)\r\n"));
    }
}

TEST_F(TlsPeerSession, MethodNoneToARelayWhoseCertificateIsNotTrustedSendsNoMail) {
    for (uint16_t port : {25, 587}) {
        SCOPED_TRACE(port);
        ASSERT_TRUE(tlspeer::SetMode(port, "open untrusted"));
        const std::string portText = std::to_string(port);
        const size_t before = tlspeer::SavedMail().size();
        CFastSeams fast;
        const CTrialSendResult result =
            TrialSendAccount(WithMethod(portText.c_str(), CMailAccount::kAuthNone), fast.seams);
        EXPECT_EQ(result.outcome, Outcome::Untrusted);
        EXPECT_EQ(Send(WithMethod(portText.c_str(), CMailAccount::kAuthNone), fast, "x"), -1);
        // The count has not moved after both attempts: with no login at stake, the client still
        // does not fall back to sending in clear.
        EXPECT_EQ(tlspeer::SavedMail().size(), before);
        // The report numbers accounts from 1, so index 0 reads as アカウント1. It names the method and
        // adds the hint about the Windows root store.
        EXPECT_EQ(TrialSendReport({{0, result}}),
                  "テスト送信の結果\nアカウント1（認証なし）：サーバーの証明書を信頼できません。\n"
                  "　※社内の認証局の証明書は、Windows の「信頼されたルート証明機関」に入れて"
                  "ください。");
    }
}

TEST_F(TlsPeerSession, SignInSendsTheExactXoauth2LineInsideTlsOnly) {
    const struct {
        uint16_t port;
        const char* mode;    // followed by the scripted server's port
        std::string before;  // what the server gets in clear before the secured EHLO
    } cases[] = {
        {465, "tls good", ""},
        {587, "starttls good", EhloLine() + "STARTTLS\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        CScriptedTcpServer server(TakingXoauth2(true));
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(tlspeer::SetMode(c.port, std::string(c.mode) + " " + server.PortText()));
        CFastSeams fast;
        fast.seams.accessTokens = std::make_shared<CFixedToken>();
        const std::string portText = std::to_string(c.port);
        EXPECT_EQ(Send(WithMethod(portText.c_str(), CMailAccount::kAuthGoogle), fast, "oauth"), 0);
        ASSERT_TRUE(server.WaitForClientClose(0, 10s));
        // The token goes in the same line as the AUTH command, and MAIL FROM follows directly
        // after the 235. On 465 nothing precedes the EHLO; on 587 the clear EHLO and STARTTLS do.
        EXPECT_EQ(
            MaskedReceived(server, 0),
            c.before + EhloLine() + kXoauth2Line + "MAIL FROM:<" + kSender + ">\r\n" + "RCPT TO:<" +
                kRecipient + ">\r\nDATA\r\n" +
                mailform::FailureMail(kSender, kRecipient, "us-ascii", "Server Stop(oauth)\r\n") +
                ".\r\nQUIT\r\n");
    }

    // In plain never: on 25 not even a connection; on 587 without STARTTLS no AUTH line.
    CScriptedTcpServer plain(TakingXoauth2(false));
    // One server stands behind both ports. Its EHLO reply does offer XOAUTH2, so the refusals
    // below come from the lack of TLS and not from a missing method.
    ASSERT_TRUE(plain.Start());
    ASSERT_TRUE(tlspeer::SetMode(25, "plain " + plain.PortText()));
    ASSERT_TRUE(tlspeer::SetMode(587, "plain " + plain.PortText()));
    CFastSeams fast;
    fast.seams.accessTokens = std::make_shared<CFixedToken>();
    EXPECT_EQ(TrialSendAccount(WithMethod("25", CMailAccount::kAuthMicrosoft), fast.seams).outcome,
              Outcome::NeedsTls);
    // Has to be checked before the attempt on 587, which opens the first connection to this same
    // server.
    EXPECT_EQ(plain.ConnectionCount(), 0u);
    EXPECT_EQ(TrialSendAccount(WithMethod("587", CMailAccount::kAuthMicrosoft), fast.seams).outcome,
              Outcome::NeedsTls);
    ASSERT_TRUE(plain.WaitForClientClose(0, 10s));
    // On 587 the client must connect and read the EHLO reply to learn that STARTTLS is not
    // offered; it then leaves with QUIT, and the token is never sent.
    EXPECT_EQ(plain.Received(0), EhloLine() + "QUIT\r\n");
}

}  // namespace
