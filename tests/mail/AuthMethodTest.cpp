// The login methods of an account: the password (AUTH LOGIN, STARTTLS taken on 25 and 587
// when offered), none (no AUTH line, STARTTLS taken the same way), and the sign-in methods (AUTH XOAUTH2 with a
// token from the account's sign-in, inside TLS only), against the fake connection.
#include "mail/SendMail.h"
#include "mail/TrialSend.h"
#include "settings/MemoryProfileStore.h"
#include "settings/ProfileKeys.h"
#include "tests/mail/FakeSmtpConnection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Outcome = SmtpOutcome;
using Tls = ISmtpConnection::TlsResult;

namespace {

// The blank after the last 250 ends the multi-line reply. This text and kEhloPlain differ only in
// the STARTTLS line, so a test that swaps them changes just that one offer.
const char kEhloWithStartTls[] = "250-localhost\r\n250-STARTTLS\r\n250 AUTH LOGIN XOAUTH2\r\n";
const char kEhloPlain[] = "250-localhost\r\n250 AUTH LOGIN XOAUTH2\r\n";
// kXoauth2Line is worked out from this user and from kToken. A change to either needs a new base64
// text there, or the exact comparisons fail.
const char kUser[] = "ops@tovrel.test";
const char kToken[] = "ya29.Tok-en_1";
// base64("user=ops@tovrel.test\x01auth=Bearer ya29.Tok-en_1\x01\x01"), worked out apart.
const char kXoauth2Line[] =
    "AUTH XOAUTH2 dXNlcj1vcHNAdG92cmVsLnRlc3QBYXV0aD1CZWFyZXIgeWEyOS5Ub2stZW5fMQEB\r\n";

// Answers the session's request for a token from two plain fields, so a test can change the answer
// between runs, and keeps a record of who asked. When not signed in it leaves the caller's token
// as it was.
class CFakeTokens : public IAccessTokenSource {
public:
    Result AccessToken(const CMailAccount& account, std::string& token) override {
        asked.push_back(std::to_string(account.authMethod) + " " + account.user);
        if (!signedIn) return Result::SignInNeeded;
        token = value;
        return Result::Ready;
    }
    bool signedIn = true;
    std::string value = kToken;
    std::vector<std::string> asked;
};

// A filled-in account in which only the method and the port vary. The port stays text because one
// test passes "none", which is no number.
CMailAccount Account(uint32_t method, const std::string& port) {
    CMailAccount account;
    account.mailCheck = 1;
    account.authMethod = method;
    account.server = "localhost";
    account.portText = port;
    account.user = kUser;
    account.password = "p";
    account.sender = "a@x";
    account.recipient = "b@y";
    return account;
}

class AuthMethod : public ::testing::Test {
protected:
    // Built anew for each run: it copies the tokens pointer as it is now, so a test that resets or
    // replaces tokens reaches the next Send or Trial.
    CMailSeams Seams() {
        CMailSeams seams = world.Seams();
        seams.accessTokens = tokens;
        return seams;
    }
    // The mail path, which reports less than Trial. The tests below expect 0 even when the server
    // refused the login, and -1 when the account was turned away before connecting. A 0 alone
    // therefore does not show that a mail was accepted, and the sent lines have to be checked as
    // well.
    int Send(const CMailAccount& account) {
        CSendMail mail(store, Seams());
        return mail.SendAccount(account, "host1");
    }
    CTrialSendResult Trial(const CMailAccount& account) {
        return TrialSendAccount(account, Seams());
    }
    // Counts events equal to the whole text, not ones that merely begin with it.
    int Count(const std::string& event) const {
        return static_cast<int>(std::count(world.trace.begin(), world.trace.end(), event));
    }
    // A line shorter than start is compared over the length it has and comes out unequal, so short
    // lines such as the bare "\r\n" need no check of their own.
    bool SentLineStartingWith(const std::string& start) const {
        for (const std::string& line : world.sentLines)
            if (line.compare(0, start.size(), start) == 0) return true;
        return false;
    }
    // The replies of a whole accepted session after the login.
    void QueueEnvelopeReplies() {
        // In the order the session reads them: MAIL FROM, RCPT TO, DATA, the end of the message,
        // QUIT. Call this after the greeting, EHLO and login replies are queued, since it appends
        // at the end.
        for (const char* reply : {"250 sender ok\r\n", "250 rcpt ok\r\n", "354 go\r\n",
                                  "250 queued\r\n", "221 bye\r\n"})
            world.replies.push_back(reply);
    }

    CMemoryProfileStore store;
    CFakeSmtpWorld world;
    // Shared with the seams, so the test can still set the answer and read the requests after
    // handing the source over.
    std::shared_ptr<CFakeTokens> tokens = std::make_shared<CFakeTokens>();
};

// Each row runs twice, once through the mail path and once as a trial, and both must send the same
// kind of session. Only the trial reports whether the connection was plain.
TEST_F(AuthMethod, NoneSendsNoAuthLineAndTakesStartTlsWhereOfferedOn25And587) {
    const struct {
        const char* port;
        const char* ehlo;
        bool startTls;  // taken: the EHLO is sent again inside it
        // Expected in CTrialSendResult::plain. It is not simply the opposite of startTls: port 465
        // has false in both, as it is encrypted without a STARTTLS command.
        bool plain;
    } cases[] = {
        {"25", kEhloPlain, false, true},          {"25", kEhloWithStartTls, true, false},
        {"587", kEhloPlain, false, true},         {"587", kEhloWithStartTls, true, false},
        {"465", kEhloPlain, false, false},         // TLS from the first byte
        {"2525", kEhloWithStartTls, false, true},  // other ports stay plain
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " " + c.ehlo);
        for (bool trial : {false, true}) {
            // A new world empties the replies, sent lines and trace. Left over from the round
            // before, they would add to the counts below.
            world = CFakeSmtpWorld();
            world.replies = {"220 hi\r\n", c.ehlo};
            // The upgrade takes two more replies, one for STARTTLS and one for the EHLO repeated
            // inside TLS. The queue is then 4 + 5 = 9 replies long instead of 2 + 5 = 7.
            if (c.startTls) {
                world.replies.push_back("220 go ahead\r\n");
                world.replies.push_back(kEhloWithStartTls);
            }
            QueueEnvelopeReplies();
            const CMailAccount account = Account(CMailAccount::kAuthNone, c.port);
            if (trial) {
                const CTrialSendResult result = Trial(account);
                EXPECT_EQ(result.outcome, Outcome::Accepted);
                EXPECT_EQ(result.plain, c.plain);
            } else {
                EXPECT_EQ(Send(account), 0);
            }
            EXPECT_FALSE(SentLineStartingWith("AUTH"));
            // The fake notes the handshake of port 465 under the same event as a STARTTLS one, so
            // 465 counts 1 as well. The bool on the right compares as 0 or 1.
            EXPECT_EQ(Count("starttls localhost"), c.startTls || std::string(c.port) == "465");
            // The envelope follows the last EHLO straight away.
            const auto ehlo =
                std::find_if(world.sentLines.rbegin(), world.sentLines.rend(),
                             [](const std::string& l) { return l.find("EHLO") == 0; });
            ASSERT_NE(ehlo, world.sentLines.rend());
            // ehlo is a reverse iterator, so ehlo - 1 is the line sent after it. With EHLO,
            // STARTTLS, EHLO, MAIL FROM it stands on the second EHLO and ehlo - 1 on MAIL FROM.
            // This check makes sure that such a line exists before it is read.
            ASSERT_NE(ehlo, world.sentLines.rbegin());
            EXPECT_EQ(*(ehlo - 1), "MAIL FROM:<a@x>\r\n");
            EXPECT_EQ(world.sentLines.back(), "QUIT\r\n");
            // An account without a login must not cause a request for a token.
            EXPECT_TRUE(tokens->asked.empty());
        }
    }
}

TEST_F(AuthMethod, NoneOnPort25WithAnUntrustedCertificateSendsNoMail) {
    // A certificate that is not trusted and a handshake that fails have different outcomes but
    // must leave the same traces: nothing after STARTTLS, and one release.
    for (Tls tls : {Tls::Untrusted, Tls::Failed}) {
        world = CFakeSmtpWorld();
        world.replies = {"220 hi\r\n", kEhloWithStartTls, "220 go ahead\r\n"};
        world.tlsResult = tls;
        const CTrialSendResult result = Trial(Account(CMailAccount::kAuthNone, "25"));
        EXPECT_EQ(result.outcome, tls == Tls::Untrusted ? Outcome::Untrusted : Outcome::TlsFailed);
        EXPECT_FALSE(SentLineStartingWith("MAIL FROM"));
        // No QUIT follows a handshake that did not succeed. The session goes straight to releasing
        // the connection.
        EXPECT_EQ(world.sentLines.back(), "STARTTLS\r\n");
        EXPECT_EQ(Count("release"), 1);
    }
}

// The password goes inside TLS on 25 too when the server offers STARTTLS, as on 587.
TEST_F(AuthMethod, PasswordOnPort25TakesStartTlsWhenOfferedAsOn587) {
    // The stored method 0 and an account that never had one run the same lines.
    world.replies = {"220 hi\r\n", kEhloWithStartTls, "220 go ahead\r\n"};
    // Only three replies are queued, so none is left for the EHLO inside TLS or for AUTH LOGIN.
    // That is enough here: the test looks at the order of the lines and not at an accepted mail,
    // and Send still gives 0.
    ASSERT_EQ(Send(Account(CMailAccount::kAuthPassword, "25")), 0);
    // Kept as the pattern for the second half, where the same account is read from the store and
    // has to cause the same events in the same order.
    const std::vector<std::string> trace = world.trace;
    EXPECT_EQ(Count("starttls localhost"), 1);
    // Fixes the pacing of the session: a pause added or dropped anywhere in it changes this
    // number.
    EXPECT_EQ(world.pauses, 26);
    EXPECT_THAT(
        std::vector<std::string>(world.sentLines.begin(), world.sentLines.begin() + 4),
        ElementsAre("EHLO testhost\r\n", "STARTTLS\r\n", "EHLO testhost\r\n", "AUTH LOGIN\r\n"));
    CMailAccount never = Account(CMailAccount::kAuthPassword, "25");
    // The keys count from 1 while SendByAccount counts from 0, so these belong to account 0.
    // Neither AuthMethod1 nor a port is written, and the equal trace shows that such an account
    // runs like a password account on port 25. The odd spellings are part of the stored keys.
    store.WriteProfileString(ProfileKeys::kMailSection, "StmpMail1", "localhost");
    store.WriteProfileString(ProfileKeys::kMailSection, "SmtpAcaunt1", kUser);
    store.WriteProfileSecret(ProfileKeys::kMailSection, "SmtpPassword1", "p");
    store.WriteProfileString(ProfileKeys::kMailSection, "FromMail1", "a@x");
    store.WriteProfileString(ProfileKeys::kMailSection, "Mail1", "b@y");
    world = CFakeSmtpWorld();
    world.replies = {"220 hi\r\n", kEhloWithStartTls, "220 go ahead\r\n"};
    CSendMail mail(store, Seams());
    ASSERT_EQ(mail.SendByAccount(0, "host1"), 0);
    EXPECT_THAT(world.trace, ElementsAreArray(trace));
}

TEST_F(AuthMethod, SignInSendsTheExactXoauth2LineInsideTls) {
    for (uint32_t method : {CMailAccount::kAuthMicrosoft, CMailAccount::kAuthGoogle})
        for (const char* port : {"465", "587"}) {
            SCOPED_TRACE(std::to_string(method) + " on " + port);
            world = CFakeSmtpWorld();
            // The token source outlives the new world, so its record has to be emptied by hand for
            // each round.
            tokens->asked.clear();
            world.replies = {"220 hi\r\n"};
            // Port 587 greets in plain text and needs an EHLO reply before and after the upgrade.
            // Port 465 is encrypted from the start and reads only the one queued after this block.
            if (std::string(port) == "587") {
                world.replies.push_back(kEhloWithStartTls);
                world.replies.push_back("220 go ahead\r\n");
            }
            world.replies.push_back(kEhloWithStartTls);
            world.replies.push_back("235 2.7.0 Accepted\r\n");
            QueueEnvelopeReplies();
            const CTrialSendResult result = Trial(Account(method, port));
            EXPECT_EQ(result.outcome, Outcome::Accepted);
            EXPECT_FALSE(result.plain);
            // One request for each session, with the account's own method and user. The line sent
            // is the same for both methods, so only this shows which one was asked for.
            EXPECT_THAT(tokens->asked,
                        ::testing::ElementsAre(std::to_string(method) + " " + kUser));
            const auto auth = std::find(world.sentLines.begin(), world.sentLines.end(),
                                        std::string(kXoauth2Line));
            ASSERT_NE(auth, world.sentLines.end());
            // After the 235 the envelope follows at once. A further login line in between would
            // fail here.
            EXPECT_EQ(*(auth + 1), "MAIL FROM:<a@x>\r\n");
            EXPECT_EQ(Count("starttls localhost"), 1);
            // The handshake came before the token.
            const auto handshake = std::find(world.trace.begin(), world.trace.end(),
                                             std::string("starttls localhost"));
            const auto sent = std::find(world.trace.begin(), world.trace.end(),
                                        "send " + std::string(kXoauth2Line));
            // Both iterators point into the trace, so the smaller one happened first. A handshake
            // that was not found would be end() and fail too.
            EXPECT_LT(handshake, sent);
            EXPECT_FALSE(SentLineStartingWith("AUTH LOGIN"));
        }
}

TEST_F(AuthMethod, SignInIsRefusedBeforeConnectingOnPlainPortsOrWithoutAToken) {
    const struct {
        const char* name;
        const char* port;
        bool signedIn;
        std::string token;
        // False takes the token source out of the seams altogether, unlike signedIn, where a
        // source is there but has no token to give.
        bool source;
        Outcome outcome;
    } cases[] = {
        {"port 25", "25", true, kToken, true, Outcome::NeedsTls},
        {"port 2525", "2525", true, kToken, true, Outcome::NeedsTls},
        {"port 0", "none", true, kToken, true, Outcome::NeedsTls},
        {"not signed in", "465", false, kToken, true, Outcome::SignInNeeded},
        {"no token source", "587", true, kToken, false, Outcome::SignInNeeded},
        {"empty token", "465", true, "", true, Outcome::SignInNeeded},
        {"token with a line break", "465", true, "a\r\nRCPT TO:<x@y>", true, Outcome::NotSent},
        {"token too long", "465", true, std::string(kMaxAccessToken + 1, 'a'), true,
         Outcome::NotSent},
    };
    // All of these are decided before a connection is opened. The last row is one character over
    // kMaxAccessToken, the shortest token that is too long.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world = CFakeSmtpWorld();
        tokens->signedIn = c.signedIn;
        tokens->value = c.token;
        // Done after the two assignments above, which go through the pointer. The end of the loop
        // makes a new source, since the next row would otherwise write through null.
        if (!c.source) tokens.reset();
        const CTrialSendResult result = Trial(Account(CMailAccount::kAuthGoogle, c.port));
        EXPECT_EQ(result.outcome, c.outcome);
        // The mail path has one value, -1, for all the reasons that the trial tells apart. It runs
        // with the other sign-in method, so both are covered.
        EXPECT_EQ(Send(Account(CMailAccount::kAuthMicrosoft, c.port)), -1);
        EXPECT_EQ(world.connections, 0);
        EXPECT_TRUE(world.trace.empty());
        if (!tokens) tokens = std::make_shared<CFakeTokens>();
    }
}

// A bearer token never goes over a plain connection: of all ports, only implicit TLS (465)
// and STARTTLS (587) connect at all.
TEST_F(AuthMethod, XOAuth2OnlyOverTheTlsPorts) {
    for (const char* port : {"465", "587", "25", "0", "2525", "443"}) {
        SCOPED_TRACE(port);
        world = CFakeSmtpWorld();
        const bool tls = std::string(port) == "465" || std::string(port) == "587";
        // The replies of a good session are queued for the refused ports too. That no connection
        // is made is then due to the port and not to an empty queue.
        world.replies = {"220 hi\r\n", kEhloWithStartTls};
        if (std::string(port) == "587") {
            world.replies.push_back("220 go ahead\r\n");
            world.replies.push_back(kEhloWithStartTls);
        }
        world.replies.push_back("235 2.7.0 Accepted\r\n");
        QueueEnvelopeReplies();
        const CTrialSendResult result = Trial(Account(CMailAccount::kAuthMicrosoft, port));
        EXPECT_EQ(result.outcome, tls ? Outcome::Accepted : Outcome::NeedsTls);
        EXPECT_EQ(world.connections, tls ? 1 : 0);
        EXPECT_EQ(SentLineStartingWith("AUTH XOAUTH2 "), tls);
    }
}

// The initial client response as Google documents it for XOAUTH2, and the shortest one, as
// the session sends them.
TEST_F(AuthMethod, TheXoauth2LineCarriesTheInitialResponseAsGoogleDocumentsIt) {
    // The second row can be checked by hand: "user=a", a 0x01 byte, "auth=Bearer b" and two more
    // 0x01 bytes make 6 + 1 + 13 + 2 = 22 bytes, which is 32 base64 characters ending in "==".
    const struct {
        const char* user;
        const char* token;
        const char* line;
    } cases[] = {
        {"someuser@example.com", "ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg",
         "AUTH XOAUTH2 "
         "dXNlcj1zb21ldXNlckBleGFtcGxlLmNvbQFhdXRoPUJlYXJlciB5YTI5LnZGOWRmdDRxbVRjMk52YjNSbGN"
         "rQmhkSFJoZG1semRHRXVZMjl0Q2cBAQ==\r\n"},
        {"a", "b", "AUTH XOAUTH2 dXNlcj1hAWF1dGg9QmVhcmVyIGIBAQ==\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        world = CFakeSmtpWorld();
        world.replies = {"220 hi\r\n", kEhloWithStartTls, "235 2.7.0 Accepted\r\n"};
        QueueEnvelopeReplies();
        tokens->value = c.token;
        CMailAccount account = Account(CMailAccount::kAuthGoogle, "465");
        account.user = c.user;
        EXPECT_EQ(Trial(account).outcome, Outcome::Accepted);
        EXPECT_THAT(world.sentLines, ::testing::Contains(std::string(c.line)));
    }
}

// Unlike port 25 or 2525, port 587 has to be connected to first, because only the EHLO reply shows
// that STARTTLS is absent. The session then takes its leave with QUIT before any token is sent.
TEST_F(AuthMethod, SignInOn587WithoutStartTlsLeavesBeforeAuth) {
    world.replies = {"220 hi\r\n", kEhloPlain};
    const CTrialSendResult result = Trial(Account(CMailAccount::kAuthMicrosoft, "587"));
    EXPECT_EQ(result.outcome, Outcome::NeedsTls);
    EXPECT_FALSE(SentLineStartingWith("AUTH"));
    EXPECT_EQ(world.sentLines.back(), "QUIT\r\n");
    EXPECT_EQ(Count("release"), 1);
}

TEST_F(AuthMethod, ARefusedTokenEndsBeforeMailFromInEitherWay) {
    // The two forms a refusal can take. After a 334 the client owes the server an empty line
    // before the final reply comes, while a direct 535 leaves only QUIT to send.
    const std::vector<std::vector<std::string>> refusals = {
        // RFC 7628: the details in a 334, an empty line, then the final reply.
        {"334 eyJzdGF0dXMiOiI0MDEifQ==\r\n", "535 5.7.8 Username and Password not accepted\r\n"},
        {"535 5.7.3 Authentication unsuccessful\r\n"},
    };
    for (const auto& refusal : refusals)
        for (bool trial : {false, true}) {
            SCOPED_TRACE(refusal.front() + (trial ? " trial" : " mail"));
            world = CFakeSmtpWorld();
            world.replies = {"220 hi\r\n", kEhloWithStartTls};
            world.replies.insert(world.replies.end(), refusal.begin(), refusal.end());
            if (trial) {
                const CTrialSendResult result = Trial(Account(CMailAccount::kAuthGoogle, "465"));
                EXPECT_EQ(result.outcome, Outcome::Refused);
                EXPECT_TRUE(result.atLogin);
                // The reply is reported without its line end, hence the 2 characters cut off. In
                // the form with a 334 it is the 535 after it that counts.
                EXPECT_EQ(result.lastReply, refusal.back().substr(0, refusal.back().size() - 2));
            } else {
                // The mail path gives 0 for a refused login too, so the check for MAIL FROM below
                // is what shows that no mail went out.
                EXPECT_EQ(Send(Account(CMailAccount::kAuthGoogle, "465")), 0);
            }
            EXPECT_FALSE(SentLineStartingWith("MAIL FROM"));
            std::vector<std::string> tail = {kXoauth2Line};
            // With the 334 the expected end is AUTH, empty line, QUIT, and without it AUTH, QUIT.
            if (refusal.size() == 2) tail.push_back("\r\n");
            tail.push_back("QUIT\r\n");
            // Going back tail.size() places from end() is only valid when that many lines were
            // sent.
            ASSERT_GE(world.sentLines.size(), tail.size());
            EXPECT_THAT(std::vector<std::string>(world.sentLines.end() - tail.size(),
                                                 world.sentLines.end()),
                        ElementsAreArray(tail));
        }
}

TEST_F(AuthMethod, AMethodOfNoKnownKindRefusesTheSession) {
    // 4 is the first value after kAuthGoogle and the last one is the highest a uint32_t holds. An
    // unknown number must not fall back to the password.
    for (uint32_t method : {4u, 99u, 0xFFFFFFFFu}) {
        world = CFakeSmtpWorld();
        EXPECT_EQ(Trial(Account(method, "465")).outcome, Outcome::NotSent);
        EXPECT_EQ(world.connections, 0);
    }
}

TEST_F(AuthMethod, TheMethodIsStoredPerAccountAndAMissingOneIsThePassword) {
    // Nothing has been written to the store yet, so each account reads the default.
    for (int index = 0; index < kMailAccountCount; ++index)
        EXPECT_EQ(ReadMailAccount(store, index).authMethod, CMailAccount::kAuthPassword);
    CMailAccount account = Account(CMailAccount::kAuthNone, "25");
    ASSERT_TRUE(WriteMailAccount(store, 2, account));
    // Index 2 is stored under the suffix 3. The default of 99 is no method, so it tells a stored
    // value from a missing key: AuthMethod1 still gives 99 because writing one account leaves the
    // others alone.
    EXPECT_EQ(store.GetProfileInt("Info", "AuthMethod3", 99), 1u);
    EXPECT_EQ(store.GetProfileInt("Info", "AuthMethod1", 99), 99u);
    EXPECT_EQ(ReadMailAccount(store, 2).authMethod, CMailAccount::kAuthNone);
    store.WriteProfileInt("Info", "AuthMethod1", 3);
    EXPECT_EQ(ReadMailAccount(store, 0).authMethod, CMailAccount::kAuthGoogle);
}

TEST(LoginCheck, LogsInAndQuitsWithoutSendingAnything) {
    CFakeSmtpWorld world;
    // One reply for each step: greeting, EHLO, AUTH LOGIN, user, password, QUIT. The EHLO reply
    // offers no STARTTLS, so port 25 stays plain, and "u" and "p" go out as "dQ==" and "cA==".
    world.replies = {"220 hi\r\n",           "250 hello\r\n", "334 VXNlcm5hbWU6\r\n",
                     "334 UGFzc3dvcmQ6\r\n", "235 ok\r\n",    "221 bye\r\n"};
    CMailAccount account;
    account.server = "localhost";
    account.portText = "25";
    account.user = "u";
    account.password = "p";
    account.sender = "a@x";
    account.recipient = "b@y";
    const CTrialSendResult passed = CheckAccountLogin(account, world.Seams());
    EXPECT_TRUE(AccountCheckPassed(passed));
    EXPECT_THAT(world.sentLines, ElementsAre("EHLO testhost\r\n", "AUTH LOGIN\r\n", "dQ==\r\n",
                                             "cA==\r\n", "QUIT\r\n"));

    world = CFakeSmtpWorld();
    world.replies = {"220 hi\r\n", "250 hello\r\n", "334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n",
                     "535 5.7.8 no\r\n"};
    const CTrialSendResult refused = CheckAccountLogin(account, world.Seams());
    EXPECT_FALSE(AccountCheckPassed(refused));
    // Tells a refused login from a failure at another step of the check.
    EXPECT_TRUE(refused.atLogin);

    world = CFakeSmtpWorld();
    // Without a login the check consists of the greeting and EHLO alone, and reaching QUIT counts
    // as passed.
    world.replies = {"220 hi\r\n", "250 hello\r\n", "221 bye\r\n"};
    account.authMethod = CMailAccount::kAuthNone;
    EXPECT_TRUE(AccountCheckPassed(CheckAccountLogin(account, world.Seams())));
    EXPECT_THAT(world.sentLines, ElementsAre("EHLO testhost\r\n", "QUIT\r\n"));
}

}  // namespace
