// The port rule (TLS from the first byte on 465, STARTTLS on 587, plain elsewhere), the EHLO
// reply read whole on 587, and the trial send's checked session, against the fake
// connection.
#include "mail/SendMail.h"
#include "mail/TrialSend.h"
#include "settings/MemoryProfileStore.h"
#include "tests/mail/FakeSmtpConnection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using ::testing::ElementsAreArray;
using Outcome = CTrialSendResult::Outcome;
using Tls = ISmtpConnection::TlsResult;

namespace {

// The literals expected below rest on these values: u and p go over the wire in base64 as dQ== and
// cA==, and the addresses show up as MAIL FROM:<a@x> and RCPT TO:<b@y>. Change one here and the
// tables further down must follow.
CMailAccount Account(const std::string& port) {
    CMailAccount account;
    account.mailCheck = 1;
    account.server = "localhost";
    account.portText = port;
    account.user = "u";
    account.password = "p";
    account.sender = "a@x";
    account.recipient = "b@y";
    return account;
}

// One read hands over the whole three-line reply. STARTTLS stands on a continuation line (250-),
// so it is only found by code that looks at each line and not just the last.
const char kEhloWithStartTls[] = "250-localhost\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n";
// "Server Stop(テスト送信)" as the mail carries it, in ISO-2022-JP.
const char kTrialBodyLine[] = "send Server Stop(\x1B$B%F%9%HAw?.\x1B(B)\r\n";

// Runs the mail code against a scripted world and reads back what it did. The world outlives each
// CSendMail, so a test that runs a second session first assigns a fresh CFakeSmtpWorld; otherwise
// trace, sentLines, pauses and receives would add up over both runs.
class TlsRule : public ::testing::Test {
protected:
    // The ordinary send, which pauses between steps and tells only 0 for a session that went
    // through and -1 for one that did not. The reason for a failure can only be seen through
    // Trial().
    int Send(const std::string& port, const std::string& text = "host1") {
        CSendMail mail(store, world.Seams());
        return mail.SendAccount(Account(port), text);
    }
    // The checked send, which makes no pauses and returns a result with the outcome and the last
    // reply line. Its text is fixed, so a test comparing its lines with those of Send() has to
    // give Send() the same text.
    CTrialSendResult Trial(CMailAccount account) {
        CSendMail mail(store, world.Seams());
        return mail.TrialSend(std::move(account), "テスト送信");
    }
    // Matches whole trace entries, so a sent line needs its "send " prefix and its CRLF to be
    // counted. A mistyped event gives 0, which would make an expectation of 0 pass for the wrong
    // reason.
    int Count(const std::string& event) const {
        return static_cast<int>(std::count(world.trace.begin(), world.trace.end(), event));
    }
    // Stricter than a search for credentials: the bare AUTH LOGIN command counts too, so a false
    // result means the session ended before the login was even begun.
    bool SentAnyAuthLine() const {
        for (const std::string& line : world.sentLines)
            if (line == "AUTH LOGIN\r\n" || line == CSendMail::EncodeBase64("u") + "\r\n" ||
                line == CSendMail::EncodeBase64("p") + "\r\n")
                return true;
        return false;
    }
    // Holds for a session that got as far as a connection, whether it then succeeded or failed.
    // The trace must not be empty, since its last entry is read: release has to be the very last
    // thing done, after close.
    void ExpectClosedOnce() const {
        EXPECT_EQ(Count("close"), 1);
        EXPECT_EQ(Count("release"), 1);
        EXPECT_EQ(world.trace.back(), "release");
    }

    CMemoryProfileStore store;  // empty: the values come with the call
    CFakeSmtpWorld world;
};

// Takes the trace by value, so the caller's copy stays as it was for further comparisons. Only
// entries equal to from as a whole are changed, and a trace without one comes back unaltered.
std::vector<std::string> Replace(std::vector<std::string> trace, const std::string& from,
                                 const std::string& to) {
    std::replace(trace.begin(), trace.end(), from, to);
    return trace;
}

// Takes the session on 25, where the fake's default reply offers no STARTTLS, as the pattern, then
// wants the same trace from other ports with nothing but the connect entry changed.
TEST_F(TlsRule, EveryPortButTheTwoIsPlainToTheByte) {
    ASSERT_EQ(Send("25"), 0);
    const std::vector<std::string> plain = world.trace;
    EXPECT_EQ(Count("starttls localhost"), 0);
    EXPECT_EQ(world.pauses, 22);
    // 464, 466, 586 and 588 are the neighbours of the two TLS ports, 1465 ends in the digits 465,
    // and 65536 is one more than a 16-bit port can hold. They would catch a range check or a
    // partial text match in place of an exact comparison.
    for (const char* port : {"2525", "464", "466", "586", "588", "1465", "65536"}) {
        SCOPED_TRACE(port);
        world = CFakeSmtpWorld();
        world.replies = {"220 hi\r\n", kEhloWithStartTls};  // offered, and not taken
        ASSERT_EQ(Send(port), 0);
        // The number comes from SmtpPortFromText and not from the text itself, so the expectation
        // follows whatever port the code makes of 65536.
        const std::string connect = "connect localhost:" + std::to_string(SmtpPortFromText(port));
        EXPECT_THAT(world.trace, ElementsAreArray(Replace(plain, "connect localhost:25", connect)));
    }
}

TEST_F(TlsRule, Port465RunsTodaysDialogueInsideTlsBegunBeforeTheGreeting) {
    ASSERT_EQ(Send("25"), 0);
    std::vector<std::string> expected =
        Replace(world.trace, "connect localhost:25", "connect localhost:465");
    // Entries 0 to 2 are start, socket and connect, so index 3 puts the handshake right after the
    // connect and ahead of the first pause and the read of the greeting. Everything after it must
    // be the same as on 25.
    expected.insert(expected.begin() + 3, "starttls localhost");
    world = CFakeSmtpWorld();
    EXPECT_EQ(Send("465"), 0);
    EXPECT_THAT(world.trace, ElementsAreArray(expected));
    // The same 22 as on 25: the handshake brings no pause of its own.
    EXPECT_EQ(world.pauses, 22);
}

TEST_F(TlsRule, Port587WithStartTlsOfferedSecuresTheSessionBeforeTheLogin) {
    // One reply per read: the greeting, the EHLO reply and the answer to STARTTLS. The reads after
    // the handshake get what the fake gives once this list is used up.
    world.replies = {"220 hi\r\n", kEhloWithStartTls, "220 2.0.0 Ready to start TLS\r\n"};
    EXPECT_EQ(Send("587"), 0);
    // The order is the point here. STARTTLS is answered before the handshake starts, EHLO is sent
    // again inside TLS, and AUTH LOGIN comes only after that second EHLO has been answered.
    const std::vector<std::string> head = {
        "start",
        "socket",
        "connect localhost:587",
        "pause 300",
        "receive",
        "hostname",
        "pause 300",
        "send EHLO testhost\r\n",
        "pause 300",
        "receive",
        "pause 300",
        "send STARTTLS\r\n",
        "pause 300",
        "receive",
        "starttls localhost",
        "pause 300",
        "send EHLO testhost\r\n",
        "pause 300",
        "receive",
        "pause 300",
        "send AUTH LOGIN\r\n",
        "pause 300",
        "receive",
        "send dQ==\r\n",
        "pause 300",
        "receive",
    };
    // Has to be an ASSERT: with a shorter trace, begin() + head.size() on the next line would
    // point past the end.
    ASSERT_GE(world.trace.size(), head.size());
    EXPECT_THAT(std::vector<std::string>(world.trace.begin(), world.trace.begin() + head.size()),
                ElementsAreArray(head));
    EXPECT_EQ(world.sentLines.back(), "QUIT\r\n");
    EXPECT_EQ(Count("send Server Stop(host1)\r\n"), 1);
    ExpectClosedOnce();
}

// A password on 25 goes inside TLS as on 587 when the server offers STARTTLS: the same reads,
// the same lines, the same pauses, on the other port.
TEST_F(TlsRule, Port25WithStartTlsOfferedSecuresThePasswordsSessionAsOn587) {
    world.replies = {"220 hi\r\n", kEhloWithStartTls, "220 2.0.0 Ready to start TLS\r\n"};
    EXPECT_EQ(Send("587"), 0);
    const std::vector<std::string> on587 = world.trace;
    ASSERT_EQ(Count("starttls localhost"), 1);
    // A fresh world drops the trace of the 587 run, which is why that trace was copied into on587
    // first.
    world = CFakeSmtpWorld();
    world.replies = {"220 hi\r\n", kEhloWithStartTls, "220 2.0.0 Ready to start TLS\r\n"};
    EXPECT_EQ(Send("25"), 0);
    EXPECT_THAT(world.trace,
                ElementsAreArray(Replace(on587, "connect localhost:587", "connect localhost:25")));
    // 22 pauses of the plain session and 4 more: before and after sending STARTTLS, after the
    // handshake, and after the second EHLO.
    EXPECT_EQ(world.pauses, 26);
}

// A server on 25 that offers no STARTTLS gets the plain session it always got, to the byte.
TEST_F(TlsRule, Port25WithoutStartTlsKeepsThePlainSessionToTheByte) {
    // None of the three offers STARTTLS: a single-line reply, a list without it, and a keyword
    // that merely begins with it. 2525 serves as the pattern because no STARTTLS is taken there
    // whatever the server says.
    for (const char* ehlo : {"250 Ok\r\n", "250-localhost\r\n250 AUTH LOGIN\r\n",
                             "250-localhost\r\n250-STARTTLSX\r\n250 AUTH LOGIN\r\n"}) {
        SCOPED_TRACE(ehlo);
        world = CFakeSmtpWorld();
        world.replies = {"220 hi\r\n", ehlo};
        EXPECT_EQ(Send("2525"), 0);
        const std::vector<std::string> plain = world.trace;
        world = CFakeSmtpWorld();
        world.replies = {"220 hi\r\n", ehlo};
        EXPECT_EQ(Send("25"), 0);
        EXPECT_EQ(Count("starttls localhost"), 0);
        EXPECT_THAT(world.trace, ElementsAreArray(Replace(plain, "connect localhost:2525",
                                                          "connect localhost:25")));
        EXPECT_EQ(world.pauses, 22);
    }
    // An EHLO reply in parts is read whole on 25, to look for STARTTLS in it: one receive
    // more, the same lines.
    world = CFakeSmtpWorld();
    world.replies = {"220 hi\r\n", "250-localhost\r\n", "250 AUTH LOGIN\r\n"};
    EXPECT_EQ(Send("2525"), 0);
    // Only the lines are compared, for the traces differ by the additional receive on 25.
    const std::vector<std::string> lines = world.sentLines;
    world = CFakeSmtpWorld();
    world.replies = {"220 hi\r\n", "250-localhost\r\n", "250 AUTH LOGIN\r\n"};
    EXPECT_EQ(Send("25"), 0);
    EXPECT_THAT(world.sentLines, ElementsAreArray(lines));
}

// A relay on 25 that offers STARTTLS and takes no login in clear (nor, here, inside TLS): the
// session secures itself first, and the refused AUTH LOGIN is the end of it.
TEST_F(TlsRule, Port25RelayWithStartTlsAndNoAuthGetsNoCredentialAtAll) {
    // In order the answers to the connect, EHLO, STARTTLS, the second EHLO and AUTH LOGIN. The 503
    // comes at the fifth read, when the session is already inside TLS.
    world.replies = {"220 mx ESMTP\r\n", "250-mx\r\n250-STARTTLS\r\n250 8BITMIME\r\n",
                     "220 2.0.0 Ready to start TLS\r\n", "250-mx\r\n250 8BITMIME\r\n",
                     "503 5.5.1 Error: authentication not enabled\r\n"};
    EXPECT_EQ(Send("25"), -1);
    // QUIT follows the refused AUTH LOGIN directly, with neither the user name nor the password
    // between them.
    EXPECT_THAT(world.sentLines,
                ElementsAreArray({"EHLO testhost\r\n", "STARTTLS\r\n", "EHLO testhost\r\n",
                                  "AUTH LOGIN\r\n", "QUIT\r\n"}));
    ExpectClosedOnce();
}

// STARTTLS offered on 25 but refused, or a handshake that fails: no credential in clear.
TEST_F(TlsRule, Port25RefusedStartTlsOrFailedHandshakeEndsBeforeAnyCredential) {
    // The first case has a handshake that would succeed, so only the 454 can be what ends the
    // session. The other two get a good 220 and fail in the handshake itself.
    const struct {
        const char* startTlsReply;
        Tls handshake;
        Outcome outcome;
    } cases[] = {
        {"454 4.7.0 TLS not available due to local problem\r\n", Tls::Established,
         Outcome::Refused},
        {"220 go\r\n", Tls::Failed, Outcome::TlsFailed},
        {"220 go\r\n", Tls::Untrusted, Outcome::Untrusted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startTlsReply);
        // Both ways of sending must stop at the same place. The ordinary send gives -1 for all
        // three cases, while the trial tells them apart by outcome.
        for (bool trial : {false, true}) {
            world = CFakeSmtpWorld();
            world.replies = {"220 hi\r\n", kEhloWithStartTls, c.startTlsReply};
            world.tlsResult = c.handshake;
            if (trial) {
                EXPECT_EQ(Trial(Account("25")).outcome, c.outcome);
            } else {
                EXPECT_EQ(Send("25"), -1);
            }
            // Not even QUIT is sent after this: STARTTLS is the last line to leave on a session
            // that could not be secured.
            EXPECT_EQ(world.sentLines.back(), "STARTTLS\r\n");
            EXPECT_FALSE(SentAnyAuthLine());
            ExpectClosedOnce();
        }
    }
}

TEST_F(TlsRule, Port587ReadsTheWholeEhloReplyHoweverItIsSplit) {
    // The first split cuts the keyword in two (250-STAR, then TTLS), so the parts must be joined
    // before lines are looked at. The others show that case does not matter and that the keyword
    // may also stand on the last line, the one with a space after 250.
    const std::vector<std::vector<std::string>> splits = {
        {"250-localhost\r\n", "250-STAR", "TTLS\r\n250 AUTH LOGIN\r\n"},
        {"250-localhost\r\n250-SIZE 1000\r\n", "250-8BITMIME\r\n", "250-starttls\r\n",
         "250 HELP\r\n"},
        {"250-localhost\r\n250 StartTLS\r\n"},
    };
    for (const auto& parts : splits) {
        SCOPED_TRACE(parts.front() + "...");
        world = CFakeSmtpWorld();
        world.replies = {"220 hi\r\n"};
        world.replies.insert(world.replies.end(), parts.begin(), parts.end());
        world.replies.push_back("220 go ahead\r\n");
        EXPECT_EQ(Send("587"), 0);
        EXPECT_EQ(Count("starttls localhost"), 1);
        // The parts of the EHLO reply, one read for the greeting, one for the answer to STARTTLS,
        // and nine from the second EHLO on. The first split has 3 parts, so 3 + 1 + 1 + 9 = 14.
        EXPECT_EQ(world.receives, static_cast<int>(parts.size()) + 1 + 1 + 9);
    }
}

TEST_F(TlsRule, Port587WithoutStartTlsGoesOnInPlainWithTodaysLines) {
    ASSERT_EQ(Send("25"), 0);
    const std::vector<std::string> plainLines = world.sentLines;
    // An offer counts only if STARTTLS is the whole first word of a line and the reply's closing
    // line carries 250. The last entry has the keyword on its first line but ends with 251, so it
    // is no offer.
    const char* ehloReplies[] = {
        "250-localhost\r\n250 AUTH LOGIN\r\n",
        "250-localhost\r\n250-AUTH LOGIN STARTTLS\r\n250 SIZE 10\r\n",  // a word, no keyword
        "250-localhost\r\n250-STARTTLSX\r\n250 OK\r\n",
        "502 5.5.2 EHLO not understood\r\n",  // and no STARTTLS either
        "250-STARTTLS\r\n251 STARTTLS but not the EHLO code\r\n",
    };
    for (const char* reply : ehloReplies) {
        SCOPED_TRACE(reply);
        world = CFakeSmtpWorld();
        world.replies = {"220 hi\r\n", reply};
        EXPECT_EQ(Send("587"), 0);
        EXPECT_EQ(Count("starttls localhost"), 0);
        EXPECT_THAT(world.sentLines, ElementsAreArray(plainLines));
        EXPECT_EQ(world.pauses, 22);
    }
}

TEST_F(TlsRule, RefusedStartTlsOrFailedHandshakeEndsBeforeAnyCredential) {
    // handshakeTried separates the two ways to fail: a refused STARTTLS must not lead to a
    // handshake at all, and an accepted one must lead to exactly one. "2200 what" begins with the
    // digits 220 but is another code, so it counts as a refusal.
    const struct {
        const char* name;
        const char* startTlsReply;
        Tls handshake;
        bool handshakeTried;
    } cases[] = {
        {"454 refusal", "454 4.7.0 TLS not available due to local problem\r\n", Tls::Established,
         false},
        {"502 refusal", "502 5.5.1 Unrecognized command\r\n", Tls::Established, false},
        {"reply 2200", "2200 what\r\n", Tls::Established, false},
        {"failed handshake", "220 go\r\n", Tls::Failed, true},
        {"untrusted certificate", "220 go\r\n", Tls::Untrusted, true},
        {"no answer to the handshake", "220 go\r\n", Tls::NoAnswer, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world = CFakeSmtpWorld();
        world.replies = {"220 hi\r\n", kEhloWithStartTls, c.startTlsReply};
        world.tlsResult = c.handshake;
        EXPECT_EQ(Send("587"), -1);
        EXPECT_EQ(world.sentLines.back(), "STARTTLS\r\n");
        EXPECT_FALSE(SentAnyAuthLine());
        EXPECT_EQ(Count("starttls localhost"), c.handshakeTried ? 1 : 0);
        ExpectClosedOnce();
    }
}

// On 465 the handshake comes before the greeting, so a failure leaves nothing read and nothing
// written, QUIT included. The connection is still closed and released.
TEST_F(TlsRule, Port465SendsNothingWhenTheHandshakeFails) {
    for (Tls result : {Tls::Failed, Tls::Untrusted, Tls::NoAnswer}) {
        SCOPED_TRACE(static_cast<int>(result));
        world = CFakeSmtpWorld();
        world.tlsResult = result;
        EXPECT_EQ(Send("465"), -1);
        EXPECT_TRUE(world.sentLines.empty());
        EXPECT_EQ(world.receives, 0);
        ExpectClosedOnce();
    }
}

TEST_F(TlsRule, AnEhloReplyThatNeverEndsIsBoundedInTimeAndSize) {
    // In time: every part takes a second; the read bound is 30 s.
    world.replies = {"220 hi\r\n"};
    // 100 parts at one second each are far more than 30 s allow, so it is the time bound that ends
    // the read and not the end of the list.
    for (int i = 0; i < 100; ++i) world.replies.push_back("250-more\r\n");
    world.millisecondsPerReceive = 1000;
    EXPECT_EQ(Send("587"), -1);
    // One read is the greeting's. Between 29 and 31 parts are accepted, which leaves open whether
    // the read that lands right on the bound still counts.
    EXPECT_LE(world.receives, 1 + 31);
    EXPECT_GE(world.receives, 1 + 29);
    EXPECT_FALSE(SentAnyAuthLine());
    ExpectClosedOnce();

    // In size: parts of 1024 bytes come at once and never end the reply.
    world = CFakeSmtpWorld();
    world.replies = {"220 hi\r\n"};
    // 4 characters of "250-", 1018 of filler and 2 of CRLF make 1024 bytes.
    const std::string part = "250-" + std::string(1018, 'x') + "\r\n";
    for (int i = 0; i < 100; ++i) world.replies.push_back(part);
    EXPECT_EQ(Send("587"), -1);
    // The greeting and as many full parts as fit into the limit. The loop above has to supply at
    // least that many, so a kMaxSmtpWholeReply above 100 parts of 1024 bytes would need more of
    // them.
    EXPECT_EQ(world.receives, 1 + static_cast<int>(kMaxSmtpWholeReply / part.size()));
    ExpectClosedOnce();

    // A server that closes in the middle of it.
    world = CFakeSmtpWorld();
    world.replies = {"220 hi\r\n", "250-localhost\r\n", ""};
    EXPECT_EQ(Send("587"), -1);
    EXPECT_FALSE(SentAnyAuthLine());
    ExpectClosedOnce();
}

TEST_F(TlsRule, TheValuesGivenAreTheOnesUsed) {
    CMailAccount account = Account("2525");
    account.server = "mail.tovrel.test";
    account.user = "given-user";
    EXPECT_EQ(CSendMail(store, world.Seams()).SendAccount(account, "x"), 0);
    // Index 2 is the connect entry, after start and socket. The profile store is empty, so the
    // server and user name seen here can only come from the account passed in.
    EXPECT_EQ(world.trace[2], "connect mail.tovrel.test:2525");
    EXPECT_EQ(Count("send " + CSendMail::EncodeBase64("given-user") + "\r\n"), 1);
}

// --- the checked session of the trial send ----------------------------------------------

// Replies of a server that takes the mail, one per read of a checked session.
std::deque<std::string> GoodReplies() {
    // The index is the step: 0 greeting, 1 EHLO, 2 AUTH LOGIN, 3 user name, 4 password, 5 MAIL
    // FROM, 6 RCPT TO, 7 DATA, 8 message, 9 QUIT. The tests below replace replies by these
    // numbers, so a reply added here shifts them all.
    return {"220 hi\r\n",
            "250-localhost\r\n250 AUTH LOGIN\r\n",
            "334 VXNlcm5hbWU6\r\n",
            "334 UGFzc3dvcmQ6\r\n",
            "235 2.7.0 Authentication successful\r\n",
            "250 2.1.0 Ok\r\n",
            "250 2.1.5 Ok\r\n",
            "354 End data with <CR><LF>.<CR><LF>\r\n",
            "250 2.0.0 Ok: queued\r\n",
            "221 2.0.0 Bye\r\n"};
}

TEST_F(TlsRule, CheckedSessionSendsTheSameLinesWithoutPausesAndReportsTheMailTaken) {
    // The ordinary send with the trial's own text supplies the lines to compare with, so the two
    // sessions are held together without a second list of literals.
    ASSERT_EQ(Send("25", "テスト送信"), 0);
    const std::vector<std::string> lines = world.sentLines;
    world = CFakeSmtpWorld();
    world.replies = GoodReplies();
    const CTrialSendResult result = Trial(Account("25"));
    EXPECT_EQ(result.outcome, Outcome::Accepted);
    EXPECT_EQ(result.lastReply, "221 2.0.0 Bye");
    EXPECT_THAT(world.sentLines, ElementsAreArray(lines));
    EXPECT_EQ(Count(kTrialBodyLine), 1);
    EXPECT_EQ(world.pauses, 0);
    EXPECT_EQ(world.receives, 10);  // every reply, the one to AUTH LOGIN too
    ExpectClosedOnce();
}

TEST_F(TlsRule, CheckedSessionStopsAtTheFirstUnexpectedReplyAndKeepsItsLastLine) {
    // Each case spoils one step and leaves the others good. lastSentBeforeQuit is the line that
    // drew the bad reply, which proves nothing further was sent; it is null for the greeting,
    // where QUIT is the only line sent.
    const struct {
        const char* name;
        size_t replyIndex;  // which reply of GoodReplies() is replaced
        const char* reply;
        const char* lastSentBeforeQuit;
    } cases[] = {
        {"greeting", 0, "554 5.3.2 busy\r\n", nullptr},
        {"EHLO", 1, "500-no\r\n500 5.5.1 Command unrecognized\r\n", "EHLO testhost\r\n"},
        {"AUTH LOGIN", 2, "504 5.5.4 Unrecognized authentication type\r\n", "AUTH LOGIN\r\n"},
        {"user name", 3, "535 5.7.8 Authentication credentials invalid\r\n", "dQ==\r\n"},
        {"password", 4, "535 5.7.8 Authentication credentials invalid\r\n", "cA==\r\n"},
        {"sender", 5, "553 5.7.1 Sender address rejected: not owned by user\r\n",
         "MAIL FROM:<a@x>\r\n"},
        {"recipient", 6, "550 5.1.1 Recipient address rejected\r\n", "RCPT TO:<b@y>\r\n"},
        {"DATA", 7, "554 5.5.1 No valid recipients\r\n", "DATA\r\n"},
        {"message", 8, "552 5.3.4 Message too big\r\n", ".\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world = CFakeSmtpWorld();
        world.replies = GoodReplies();
        world.replies[c.replyIndex] = c.reply;
        const CTrialSendResult result = Trial(Account("25"));
        EXPECT_EQ(result.outcome, Outcome::Refused);
        std::string last = c.reply;
        // The final CRLF has to go first, or the search for the last newline would find that one
        // and leave an empty string. From "500-no\r\n500 5.5.1 Command unrecognized\r\n" this
        // leaves "500 5.5.1 Command unrecognized".
        last = last.substr(0, last.size() - 2);
        last = last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1);
        EXPECT_EQ(result.lastReply, last);
        ASSERT_FALSE(world.sentLines.empty());
        EXPECT_EQ(world.sentLines.back(), "QUIT\r\n");
        if (c.lastSentBeforeQuit != nullptr) {
            ASSERT_GE(world.sentLines.size(), 2u);
            EXPECT_EQ(world.sentLines[world.sentLines.size() - 2], c.lastSentBeforeQuit);
        }
        // Replies 0 up to the bad one are read and no more: after a refusal QUIT is sent, but its
        // answer is not waited for.
        EXPECT_EQ(world.receives, static_cast<int>(c.replyIndex) + 1);
        ExpectClosedOnce();
    }
}

// The login's steps want the 334 itself, not any reply of the 3 class: a 354 (or any other)
// to AUTH LOGIN or to the user name keeps back what would follow.
TEST_F(TlsRule, CheckedSessionLogsInOnlyOnA334) {
    // 3340 begins with 334 yet is a different code, so the whole code has to match.
    const struct {
        size_t replyIndex;
        const char* reply;
        const char* lastSentBeforeQuit;
    } cases[] = {
        {2, "354 go ahead\r\n", "AUTH LOGIN\r\n"},
        {2, "3340 not the code\r\n", "AUTH LOGIN\r\n"},
        {3, "354 go ahead\r\n", "dQ==\r\n"},
        {3, "300 something\r\n", "dQ==\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        world = CFakeSmtpWorld();
        world.replies = GoodReplies();
        world.replies[c.replyIndex] = c.reply;
        const CTrialSendResult result = Trial(Account("25"));
        EXPECT_EQ(result.outcome, Outcome::Refused);
        ASSERT_GE(world.sentLines.size(), 2u);
        EXPECT_EQ(world.sentLines.back(), "QUIT\r\n");
        EXPECT_EQ(world.sentLines[world.sentLines.size() - 2], c.lastSentBeforeQuit);
        EXPECT_EQ(Count("send cA==\r\n"), 0);
    }
}

// A server that takes no login in clear refuses AUTH LOGIN before any credential went: the
// box names the refusal and does not say that the password went without TLS.
TEST_F(TlsRule, CheckedSessionRefusedAtAuthLoginSaysNoPasswordWentInClear) {
    world.replies = {"220 hi\r\n", "250-localhost\r\n250 8BITMIME\r\n",
                     "503 5.5.1 Error: authentication not enabled\r\n"};
    const CTrialSendResult result = Trial(Account("2525"));
    EXPECT_EQ(result.outcome, Outcome::Refused);
    EXPECT_EQ(result.lastReply, "503 5.5.1 Error: authentication not enabled");
    // No credential had been sent when the 503 came, so neither flag is set although the session
    // ran without TLS.
    EXPECT_FALSE(result.plain);
    EXPECT_FALSE(result.atLogin);
    EXPECT_THAT(world.sentLines,
                ElementsAreArray({"EHLO testhost\r\n", "AUTH LOGIN\r\n", "QUIT\r\n"}));
    // The accounts are numbered from 0 in the code and from 1 in the text, so index 0 reads
    // アカウント1.
    EXPECT_EQ(TrialSendReport({{0, result}}),
              "テスト送信の結果\nアカウント1：サーバーが受け付けませんでした。（503 5.5.1 Error: "
              "authentication not enabled）");

    // Once the user name went, the warning stands: it went in clear.
    world = CFakeSmtpWorld();
    world.replies = GoodReplies();
    // Reply 3 answers the user name, which by then has been sent without TLS on 2525. That alone
    // sets plain; the password need not have gone.
    world.replies[3] = "535 5.7.8 Authentication credentials invalid\r\n";
    EXPECT_TRUE(Trial(Account("2525")).plain);
}

TEST_F(TlsRule, CheckedSessionReadsRepliesWholeWhenTheyComeInParts) {
    // The EHLO reply is split before the greeting because the insertion at index 1 moves
    // everything behind it. Done the other way round, index 1 would be the greeting's second part.
    world.replies = GoodReplies();
    world.replies[1] = "250-localhost\r\n";
    world.replies.insert(world.replies.begin() + 2, "250 AUTH LOGIN\r\n");
    world.replies[0] = "220-first\r\n";
    world.replies.insert(world.replies.begin() + 1, "220 second\r\n");
    EXPECT_EQ(Trial(Account("25")).outcome, Outcome::Accepted);
    // The ten replies of a full session and one more read for each of the two that were split.
    EXPECT_EQ(world.receives, 12);
}

TEST_F(TlsRule, CheckedSessionNamesWhyNoMailWent) {
    using Result = ISmtpConnection::ConnectResult;
    // arrange runs after the world has been given GoodReplies(), so a case changes only what it
    // needs. failingReceive counts from 1: 5 is the read after the password, so the last reply
    // kept is the fourth, the 334 to the user name.
    const struct {
        const char* name;
        const char* port;
        void (*arrange)(CFakeSmtpWorld&, CMailAccount&);
        Outcome outcome;
        const char* lastReply;
    } cases[] = {
        {"unresolved", "25",
         [](CFakeSmtpWorld& w, CMailAccount&) { w.connectResult = Result::Unresolved; },
         Outcome::NoConnection, ""},
        {"refused connection", "25",
         [](CFakeSmtpWorld& w, CMailAccount&) { w.connectResult = Result::Failed; },
         Outcome::NoConnection, ""},
        {"no socket library", "25", [](CFakeSmtpWorld& w, CMailAccount&) { w.startFails = true; },
         Outcome::NoConnection, ""},
        {"silent server", "25", [](CFakeSmtpWorld& w, CMailAccount&) { w.failingReceive = 1; },
         Outcome::NoAnswer, ""},
        {"silent after the password", "25",
         [](CFakeSmtpWorld& w, CMailAccount&) { w.failingReceive = 5; }, Outcome::NoAnswer,
         "334 UGFzc3dvcmQ6"},
        {"closed after the greeting", "25",
         [](CFakeSmtpWorld& w, CMailAccount&) {
             w.replies = {"220 hi\r\n", ""};
         },
         Outcome::NoAnswer, "220 hi"},
        {"untrusted certificate", "465",
         [](CFakeSmtpWorld& w, CMailAccount&) { w.tlsResult = Tls::Untrusted; }, Outcome::Untrusted,
         ""},
        {"failed handshake", "465",
         [](CFakeSmtpWorld& w, CMailAccount&) { w.tlsResult = Tls::Failed; }, Outcome::TlsFailed,
         ""},
        {"handshake never answered", "465",
         [](CFakeSmtpWorld& w, CMailAccount&) { w.tlsResult = Tls::NoAnswer; }, Outcome::NoAnswer,
         ""},
        {"STARTTLS refused", "587",
         [](CFakeSmtpWorld& w, CMailAccount&) {
             w.replies = {"220 hi\r\n", kEhloWithStartTls, "454 4.7.0 TLS not available\r\n"};
         },
         Outcome::Refused, "454 4.7.0 TLS not available"},
        {"untrusted after STARTTLS", "587",
         [](CFakeSmtpWorld& w, CMailAccount&) {
             w.replies = {"220 hi\r\n", kEhloWithStartTls, "220 go\r\n"};
             w.tlsResult = Tls::Untrusted;
         },
         Outcome::Untrusted, "220 go"},
        {"empty user name", "25", [](CFakeSmtpWorld&, CMailAccount& a) { a.user.clear(); },
         Outcome::NoLogin, "334 VXNlcm5hbWU6"},
        {"empty password", "25", [](CFakeSmtpWorld&, CMailAccount& a) { a.password.clear(); },
         Outcome::NoLogin, "334 UGFzc3dvcmQ6"},
        {"user name too long", "25",
         [](CFakeSmtpWorld&, CMailAccount& a) { a.user.assign(kMaxSmtpCredential + 1, 'u'); },
         Outcome::NotSent, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world = CFakeSmtpWorld();
        world.replies = GoodReplies();
        CMailAccount account = Account(c.port);
        c.arrange(world, account);
        const CTrialSendResult result = Trial(account);
        // An empty user name is noticed only after the 334 to AUTH LOGIN, an empty password after
        // the 334 to the user name, hence their lastReply. A user name one over kMaxSmtpCredential
        // ends with no reply kept at all.
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.lastReply, c.lastReply);
        EXPECT_EQ(Count(kTrialBodyLine), 0);
        // At most one and not exactly one, because a case such as the failed start need not get as
        // far as a connection to release.
        EXPECT_LE(Count("release"), 1);
    }
}

TEST_F(TlsRule, CheckedSessionCountsTheMailTakenWhateverQuitGets) {
    // The 250 to the message itself, reply 8, settles the outcome; what happens afterwards cannot
    // turn a mail already taken into a failure.
    world.replies = GoodReplies();
    world.failingReceive = 10;  // the reply to QUIT
    EXPECT_EQ(Trial(Account("25")).outcome, Outcome::Accepted);
}

TEST_F(TlsRule, CheckedSessionOn25TakesStartTlsWhenOffered) {
    world.replies = GoodReplies();
    world.replies[1] = kEhloWithStartTls;
    // Adds the answer to STARTTLS and the reply to the second EHLO, so the later replies move up
    // by two. The second EHLO reply offers STARTTLS again, and the counts below show that it is
    // not taken twice.
    world.replies.insert(world.replies.begin() + 2, {"220 go\r\n", kEhloWithStartTls});
    const CTrialSendResult result = Trial(Account("25"));
    EXPECT_EQ(result.outcome, Outcome::Accepted);
    EXPECT_FALSE(result.plain);
    EXPECT_EQ(Count("starttls localhost"), 1);
    EXPECT_EQ(Count("send EHLO testhost\r\n"), 2);
}

TEST_F(TlsRule, CheckedSessionOverTlsOnBothPorts) {
    world.replies = GoodReplies();
    EXPECT_EQ(Trial(Account("465")).outcome, Outcome::Accepted);
    // Index 3 is right after the connect. The ten replies need no addition here, since on 465 the
    // handshake uses up no SMTP reply.
    EXPECT_EQ(world.trace[3], "starttls localhost");

    world = CFakeSmtpWorld();
    world.replies = GoodReplies();
    world.replies[1] = kEhloWithStartTls;
    world.replies.insert(world.replies.begin() + 2, {"220 go\r\n", kEhloWithStartTls});
    EXPECT_EQ(Trial(Account("587")).outcome, Outcome::Accepted);
    EXPECT_EQ(Count("starttls localhost"), 1);
    EXPECT_EQ(Count("send EHLO testhost\r\n"), 2);
    EXPECT_EQ(world.pauses, 0);
}

}  // namespace
