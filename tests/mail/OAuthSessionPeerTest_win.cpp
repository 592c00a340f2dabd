// A session of an account that signs in, end to end: the sign-in against the OAuth peer
// (tests/peers/oauth_peer.py) with the browser stand-in, then the trial send and the failure
// mail over the TLS peer (tests/peers/tls_peer.py) in front of a scripted server, with the
// tokens taken from the registry profile as the programs take them (StoredSignInTokens).
#include "auth/OAuthSignIn_win.h"
#include "mail/SendMail_win.h"
#include "mail/TrialSend.h"
#include "settings/RegistryProfileStore_win.h"
#include "tests/mail/WinsockSessionSupport_win.h"
#include "tests/support/OAuthMailServer_win.h"
#include "tests/support/OAuthPeer_win.h"
#include "tests/support/ScriptedTcpServer_win.h"
#include "tests/support/TlsPeer_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Outcome = CTrialSendResult::Outcome;

const char kUser[] = "tovrel@tovrel.test";
const char kSender[] = "watch@tovrel.test";
const char kRecipient[] = "admin@tovrel.test";

std::string Xoauth2Line(const std::string& token) { return oauthpeer::Xoauth2Line(kUser, token); }

std::string EhloLine() { return "EHLO " + LocalHostName() + "\r\n"; }

// Each test's own profile, left in place after it: the prefix is the test program's own, and
// the search for tokens in clear that follows the run finds what every test stored there.
std::string ProfileOfThisTest() {
    return std::string("OAuthSessionTest-") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

class OAuthSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(oauthpeer::TrustTestAuthority());
        ASSERT_TRUE(tlspeer::TrustTestAuthority());
    }
    void SetUp() override {
        for (const char* name : {"mode-authorize", "mode-token", "expires-in", "revoke-all",
                                 "issued.jsonl", "requests.log"})
            oauthpeer::SetControl(name, "");
        ::RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\Quenfold\\" + ProfileOfThisTest()).c_str());
    }
    void TearDown() override {
        for (uint16_t port : {465, 587}) tlspeer::SetMode(port, "");
    }

    // Account `index` signed in with Microsoft at the peer, as the dialog leaves it.
    void SignIn(int index) {
        ASSERT_EQ(oauthpeer::SignInWithMicrosoftAtPeer(*profile, index), COAuthOutcome::kSignedIn);
    }
    CMailAccount Account(int index, const char* port) {
        CMailAccount account;
        account.index = index;
        account.mailCheck = 1;
        account.authMethod = CMailAccount::kAuthMicrosoft;
        account.server = "localhost";  // the name the certificates carry
        account.portText = port;
        account.user = kUser;
        account.sender = kSender;
        account.recipient = kRecipient;
        return account;
    }
    CFastSeams Seams() {
        CFastSeams fast;
        fast.seams.accessTokens = StoredSignInTokens(profile);
        return fast;
    }
    std::string Dialogue(const std::string& before, const std::string& token,
                         const std::string& text) {
        return DialogueWithBody(before, token, "Server Stop(" + text + ")\r\n");
    }
    std::string DialogueWithBody(const std::string& before, const std::string& token,
                                 const std::string& body) {
        return before + EhloLine() + Xoauth2Line(token) + "MAIL FROM:<" + kSender + ">\r\n" +
               "RCPT TO:<" + kRecipient + ">\r\nDATA\r\n" +
               mailform::FailureMail(kSender, kRecipient, "us-ascii", body) + ".\r\nQUIT\r\n";
    }

    std::shared_ptr<IProfileStore> profile =
        std::make_shared<CRegistryProfileStore>("Quenfold", ProfileOfThisTest());
    std::shared_ptr<oauthpeer::CWithdrawnTokens> withdrawn =
        std::make_shared<oauthpeer::CWithdrawnTokens>();
};

TEST_F(OAuthSession, TheTokenThePeerIssuedGoesInTheXoauth2LineOfBothSessions) {
    SignIn(0);
    const std::vector<std::string> issued = oauthpeer::Issued("access_token");
    ASSERT_EQ(issued.size(), 1u);
    const struct {
        uint16_t port;
        const char* mode;
        std::string before;
    } cases[] = {
        {465, "tls good", ""},
        {587, "starttls good", EhloLine() + "STARTTLS\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        CScriptedTcpServer server(oauthpeer::TakingLiveXoauth2(kUser, withdrawn));
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(tlspeer::SetMode(c.port, std::string(c.mode) + " " + server.PortText()));
        const std::string port = std::to_string(c.port);
        CFastSeams fast = Seams();
        const CTrialSendResult trial = TrialSendAccount(Account(0, port.c_str()), fast.seams);
        EXPECT_EQ(trial.outcome, Outcome::Accepted) << trial.lastReply;
        EXPECT_EQ(CSendMail(*profile, fast.seams).SendAccount(Account(0, port.c_str()), "oauth"),
                  0);
        ASSERT_TRUE(server.WaitForClientClose(1, 10s));
        EXPECT_NE(server.Received(0).find(Xoauth2Line(issued[0])), std::string::npos)
            << server.Received(0);
        EXPECT_EQ(MaskedReceived(server, 1), Dialogue(c.before, issued[0], "oauth"));
    }
    // The token still had its time: no refresh was asked for.
    EXPECT_EQ(oauthpeer::Issued("access_token").size(), 1u);
}

TEST_F(OAuthSession, ADueTokenIsRefreshedAndTheNewOneSent) {
    ASSERT_TRUE(oauthpeer::SetControl("expires-in", "60"));  // within the margin: due at once
    SignIn(1);
    CScriptedTcpServer server(oauthpeer::TakingLiveXoauth2(kUser, withdrawn));
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(tlspeer::SetMode(465, "tls good " + server.PortText()));
    CFastSeams fast = Seams();
    EXPECT_EQ(CSendMail(*profile, fast.seams).SendAccount(Account(1, "465"), "renewed"), 0);
    const std::vector<std::string> issued = oauthpeer::Issued("access_token");
    ASSERT_EQ(issued.size(), 2u);
    EXPECT_NE(issued[0], issued[1]);
    ASSERT_TRUE(server.WaitForClientClose(0, 10s));
    EXPECT_EQ(MaskedReceived(server, 0), Dialogue("", issued[1], "renewed"));
    COAuthTokenRecord record;
    ASSERT_TRUE(ReadTokenRecord(*profile, 1, record));
    EXPECT_EQ(record.accessToken, issued[1]);
}

TEST_F(OAuthSession, ARevokedSignInAsksToSignInAgainAndConnectsNowhere) {
    ASSERT_TRUE(oauthpeer::SetControl("expires-in", "60"));
    SignIn(0);
    ASSERT_TRUE(oauthpeer::SetControl("revoke-all", "1"));
    CScriptedTcpServer server(oauthpeer::TakingLiveXoauth2(kUser, withdrawn));
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(tlspeer::SetMode(465, "tls good " + server.PortText()));
    CFastSeams fast = Seams();
    const CTrialSendResult trial = TrialSendAccount(Account(0, "465"), fast.seams);
    EXPECT_EQ(trial.outcome, Outcome::SignInNeeded);
    EXPECT_NE(TrialSendReport({{0, trial}}).find("もう一度サインインしてください。"),
              std::string::npos)
        << TrialSendReport({{0, trial}});
    EXPECT_EQ(CSendMail(*profile, fast.seams).SendAccount(Account(0, "465"), "x"), -1);
    // Another account of the profile, never signed in, is not account 1's sign-in.
    EXPECT_EQ(TrialSendAccount(Account(2, "465"), fast.seams).outcome, Outcome::SignInNeeded);
    EXPECT_EQ(server.ConnectionCount(), 0u);  // no MAIL FROM, nor anything else
    std::string token = "left";
    // The refresh itself, as the dialog's box would tell it: refused, so sign in again.
    EXPECT_EQ(RefreshBeforeSession(*profile, 0, token), COAuthOutcome::kRefused);
    const std::string text = OAuthOutcomeText(COAuthOutcome::kRefused);
    const std::string again = SignInAgainText();
    ASSERT_GT(text.size(), again.size());
    EXPECT_EQ(text.substr(text.size() - again.size()), again);
    EXPECT_EQ(token, "");
}

// The certificate warning (like the back-up and the gap mails) goes to the same accounts as
// the failure mail, so a signed-in account takes its stored sign-in there too: the program's
// own entry with the real pauses, the account on 587 as the profile keeps it.
TEST_F(OAuthSession, TheCertificateMailOfASignedInAccountGoesThroughItsStoredSignIn) {
    ASSERT_EQ(oauthpeer::SetUpSignedInAccount(*profile, 0, kUser, kSender, kRecipient),
              COAuthOutcome::kSignedIn);
    ASSERT_TRUE(profile->WriteProfileString("Info", "SmtpPortNo1", "587"));
    const std::vector<std::string> issued = oauthpeer::Issued("access_token");
    ASSERT_EQ(issued.size(), 1u);
    CScriptedTcpServer server(oauthpeer::TakingLiveXoauth2(kUser, withdrawn));
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(tlspeer::SetMode(587, "starttls good " + server.PortText()));
    CFailureContext context;
    context.targetLine = "HTTPS | 443 | localhost";
    context.failedAt = LocalMailTimeNow();

    CStandardOutputCapture capture;
    const std::vector<CAccountDelivery> entries =
        NotifyByMailAs(*profile, kCertificateBodyPrefix, "localhost 2024/01/08", &context);
    capture.Finish();

    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].index, 0);
    EXPECT_TRUE(entries[0].delivered) << entries[0].reply;
    EXPECT_EQ(entries[0].outcome, SmtpOutcome::Accepted);
    ASSERT_EQ(server.ConnectionCount(), 1u);
    ASSERT_TRUE(server.WaitForClientClose(0, 10s));
    EXPECT_EQ(MaskedReceived(server, 0),
              DialogueWithBody(EhloLine() + "STARTTLS\r\n", issued[0],
                               "Server Cert(localhost 2024/01/08)\r\n"
                               "HTTPS | 443 | localhost\r\n" +
                                   FailureTimeText(context.failedAt) + "\r\n"));
}

// The failure mail of an account whose token the server withdrew, through the program's own
// entry with the profile's sign-ins: the login is refused, nothing is mailed, and the
// account's entry says so with the server's line.
TEST_F(OAuthSession, AFailureMailWithAWithdrawnTokenIsAnAccountNotDelivered) {
    ASSERT_EQ(oauthpeer::SetUpSignedInAccount(*profile, 0, kUser, kSender, kRecipient),
              COAuthOutcome::kSignedIn);
    const std::vector<std::string> issued = oauthpeer::Issued("access_token");
    ASSERT_EQ(issued.size(), 1u);
    withdrawn->Add(issued[0]);
    CScriptedTcpServer server(oauthpeer::TakingLiveXoauth2(kUser, withdrawn));
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(tlspeer::SetMode(465, "tls good " + server.PortText()));

    CStandardOutputCapture capture;
    const std::vector<CAccountDelivery> entries = NotifyByMail(*profile, "withdrawn");
    const std::string output = capture.Finish();

    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].index, 0);
    EXPECT_FALSE(entries[0].delivered);
    EXPECT_EQ(entries[0].outcome, SmtpOutcome::Refused);
    EXPECT_EQ(entries[0].reply, "535 5.7.3 Authentication unsuccessful");
    ASSERT_EQ(server.ConnectionCount(), 1u);
    ASSERT_TRUE(server.WaitForClientClose(0, 10s));
    EXPECT_NE(server.Received(0).find(Xoauth2Line(issued[0])), std::string::npos)
        << server.Received(0);
    EXPECT_EQ(server.Received(0).find("MAIL FROM"), std::string::npos) << server.Received(0);
    EXPECT_NE(output.find("535 5.7.3 Authentication unsuccessful\r\n"), std::string::npos)
        << output;
}

// A token the server no longer takes, though it has its time: the login is refused, nothing
// is sent, the trial send asks to sign in again, and a new sign-in's token is taken.
TEST_F(OAuthSession, ATokenTheServerWithdrewIsRefusedAtLoginAndANewSignInIsTaken) {
    SignIn(0);
    const std::vector<std::string> first = oauthpeer::Issued("access_token");
    ASSERT_EQ(first.size(), 1u);
    withdrawn->Add(first[0]);
    CScriptedTcpServer server(oauthpeer::TakingLiveXoauth2(kUser, withdrawn));
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(tlspeer::SetMode(465, "tls good " + server.PortText()));
    {
        CFastSeams fast = Seams();
        const CTrialSendResult trial = TrialSendAccount(Account(0, "465"), fast.seams);
        EXPECT_EQ(trial.outcome, Outcome::Refused);
        EXPECT_TRUE(trial.atLogin);
        const std::string report = TrialSendReport({{0, trial}});
        EXPECT_NE(report.find("535 5.7.3"), std::string::npos) << report;
        EXPECT_NE(report.find("もう一度サインインしてください。"), std::string::npos) << report;
        EXPECT_EQ(report.find("アプリパスワード"), std::string::npos) << report;
        // The failure mail takes its replies uninterpreted, but a refused token stops it too.
        CSendMail(*profile, fast.seams).SendAccount(Account(0, "465"), "x");
    }
    ASSERT_TRUE(server.WaitForClientClose(1, 10s));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(server.Received(i).find(Xoauth2Line(first[0])), std::string::npos)
            << server.Received(i);
        EXPECT_EQ(server.Received(i).find("MAIL FROM"), std::string::npos) << server.Received(i);
    }

    SignIn(0);
    const std::vector<std::string> issued = oauthpeer::Issued("access_token");
    ASSERT_EQ(issued.size(), 2u);
    CFastSeams fast = Seams();
    EXPECT_EQ(TrialSendAccount(Account(0, "465"), fast.seams).outcome, Outcome::Accepted);
    ASSERT_TRUE(server.WaitForClientClose(2, 10s));
    EXPECT_NE(server.Received(2).find(Xoauth2Line(issued[1])), std::string::npos);
}

}  // namespace
