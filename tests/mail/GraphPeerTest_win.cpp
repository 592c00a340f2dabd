// An account that sends through Graph, end to end in a test program: signed in at the OAuth
// peer with Graph's scope, its mail over the program's bounded web request to the Graph peer
// (tests/peers/graph_peer.py), which takes it only as Graph would; and hostile Graph services,
// each ended within its bound and told as an account that could not deliver.
#include "mail/GraphMail.h"
#include "mail/SendMail_win.h"
#include "mail/TrialSend.h"
#include "settings/RegistryProfileStore_win.h"
#include "tests/support/GraphPeer_win.h"
#include "tests/support/OAuthMailServer_win.h"
#include "tests/support/OAuthPeer_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string ProfileOfThisTest() {
    return std::string("GraphPeerTest-") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class GraphPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(oauthpeer::TrustTestAuthority());
        ASSERT_TRUE(graphpeer::TrustTestAuthority());
    }
    void SetUp() override {
        ::RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\Quenfold\\" + ProfileOfThisTest()).c_str());
        graphpeer::SetControl("mode-me", "");
    }
    void SetUpAccount(int index, const std::string& url = graphpeer::kSendUrl) {
        ASSERT_EQ(graphpeer::SetUpGraphAccount(*profile, index, "watch@tovrel.test",
                                               "ops@tovrel.test", url),
                  COAuthOutcome::kSignedIn);
    }

    std::shared_ptr<IProfileStore> profile =
        std::make_shared<CRegistryProfileStore>("Quenfold", ProfileOfThisTest());
};

TEST_F(GraphPeer, TheFailureMailTheTrialSendAndTheDailyCheckReachGraph) {
    SetUpAccount(0);
    const size_t before = graphpeer::SavedMail().size();
    CFailureContext context;
    context.targetLine = "HTTP | 80 | down.test";
    context.failedAt = LocalMailTimeNow();
    const std::vector<CAccountDelivery> entries = NotifyByMail(*profile, "down.test", &context);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].delivered) << entries[0].reply;
    std::vector<int> saved = graphpeer::SavedMail();
    ASSERT_EQ(saved.size(), before + 1) << graphpeer::Requests();
    const std::string mime = graphpeer::MailData(saved.back());
    EXPECT_EQ(mime.compare(0, 26, "From:<watch@tovrel.test>\r\n"), 0) << mime;
    EXPECT_NE(mime.find("\r\n\r\nServer Stop(down.test)\r\nHTTP | 80 | down.test\r\n"),
              std::string::npos)
        << mime;
    const std::string record = graphpeer::MailRecord(saved.back());
    EXPECT_NE(record.find("\"content_type\": \"text/plain\""), std::string::npos) << record;
    EXPECT_NE(record.find("https://graph.microsoft.com/Mail.Send"), std::string::npos) << record;

    const CMailAccount account = ReadMailAccount(*profile, 0);
    const CTrialSendResult trial = TrialSendAccount(account, WinsockMailSeams(profile));
    EXPECT_EQ(trial.outcome, SmtpOutcome::Accepted) << trial.lastReply;
    EXPECT_EQ(graphpeer::SavedMail().size(), before + 2);

    const std::string requestsBefore = graphpeer::Requests();
    EXPECT_TRUE(AccountCheckPassed(CheckAccountLogin(account, WinsockMailSeams(profile))));
    EXPECT_EQ(graphpeer::SavedMail().size(), before + 2) << "the check sent mail";
    EXPECT_EQ(graphpeer::Requests().substr(requestsBefore.size()), "GET /v1.0/me 200 token=live\n");
}

// A token the OAuth peer never issued for Graph (the SMTP scope) is refused as Graph refuses
// it: the account could not deliver, and says why.
TEST_F(GraphPeer, ATokenOfTheSmtpSignInIsRefusedByGraph) {
    SetUpAccount(1);
    ASSERT_EQ(oauthpeer::SignInWithMicrosoftAtPeer(*profile, 1), COAuthOutcome::kSignedIn);
    ASSERT_TRUE(profile->WriteProfileInt("Info", "AuthMethod2", CMailAccount::kAuthGraph));
    const std::vector<CAccountDelivery> entries = NotifyByMail(*profile, "x");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].delivered);
    EXPECT_EQ(entries[0].outcome, SmtpOutcome::Refused);
    EXPECT_EQ(entries[0].reply,
              "HTTP 403 ErrorAccessDenied: Access is denied. Check credentials "
              "and try again.");
}

TEST_F(GraphPeer, HostileServicesAreEndedWithinTheirBoundsAndToldAsNotDelivered) {
    using namespace std::chrono;
    const struct {
        std::string url;
        SmtpOutcome outcome;
        const char* reply;
    } cases[] = {
        {graphpeer::HostileUrl("silent"), SmtpOutcome::NoAnswer, ""},
        {graphpeer::HostileUrl("trickle"), SmtpOutcome::NoAnswer, ""},
        {graphpeer::HostileUrl("huge"), SmtpOutcome::Refused, "answer too large, not read"},
        {graphpeer::HostileUrl("redirect"), SmtpOutcome::Refused,
         "HTTP 302 redirect, not followed"},
        {graphpeer::HostileUrl("error500"), SmtpOutcome::Refused, "answer too large, not read"},
        {graphpeer::HostileUrl("garbage"), SmtpOutcome::Refused, "HTTP 400"},
        {graphpeer::kUntrustedUrl, SmtpOutcome::Untrusted, ""},
        {graphpeer::kWrongNameUrl, SmtpOutcome::Untrusted, ""},
    };
    SetUpAccount(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ASSERT_TRUE(profile->WriteProfileString("Info", "GraphSendUrl3", c.url));
        const auto start = steady_clock::now();
        const std::vector<CAccountDelivery> entries = NotifyByMail(*profile, "hostile");
        const auto took = duration_cast<milliseconds>(steady_clock::now() - start).count();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_FALSE(entries[0].delivered);
        EXPECT_EQ(entries[0].outcome, c.outcome);
        EXPECT_EQ(entries[0].reply, c.reply);
        // The whole bound, a little more for the start of the exchange.
        EXPECT_LT(took, kGraphWholeMilliseconds + 3000) << took;
    }
    // One request to the redirecting service: its Location was not followed.
    EXPECT_EQ(CountOf(graphpeer::Requests(), "/redirect/v1.0/me/sendMail redirect"), 1u)
        << graphpeer::Requests();
    // Each connection was let go: the peer saw it end, long before its own two minutes, and
    // the floods read no further than their bound (the peer's socket buffers hold the rest).
    const auto openFor = [](const std::string& mode) -> double {
        const std::string streams = graphpeer::Streams();
        const size_t at = streams.find(mode + " sent=");
        if (at == std::string::npos) return -1;
        const size_t open = streams.find(" open=", at);
        return open == std::string::npos ? -1 : std::atof(streams.c_str() + open + 6);
    };
    for (const char* mode : {"silent", "trickle", "huge", "error500"}) {
        for (int i = 0; i < 100 && openFor(mode) < 0; ++i) ::Sleep(100);
        const double open = openFor(mode);
        EXPECT_GE(open, 0) << mode << " still open: " << graphpeer::Streams();
        EXPECT_LT(open, (kGraphWholeMilliseconds + 5000) / 1000.0) << mode;
    }
}

}  // namespace
