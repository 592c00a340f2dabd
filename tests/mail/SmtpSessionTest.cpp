// The session loop with a message of its own: the pauses around header and body lines, and
// message lines that would not stay one line of the dialogue refusing the session before it
// connects, under either reply policy.
#include "mail/SmtpSession.h"
#include "tests/mail/FakeSmtpConnection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::ElementsAreArray;

namespace {

CMailAccount Account() {
    CMailAccount account;
    account.server = "127.0.0.1";
    account.portText = "25";
    account.user = "u";
    account.password = "p";
    account.sender = "a@x";
    account.recipient = "b@y";
    return account;
}

// The trace from DATA's reply up to the read of the reply to ".".
std::vector<std::string> MessagePart(const std::vector<std::string>& trace) {
    std::vector<std::string> part;
    bool inMessage = false;
    for (size_t i = 0; i < trace.size(); ++i) {
        if (inMessage) part.push_back(trace[i]);
        if (trace[i] == "send DATA\r\n") {
            inMessage = true;
            i += 2;  // its pause and its read
        }
        if (inMessage && trace[i] == "send .\r\n") break;
    }
    return part;
}

TEST(SmtpSession, EveryHeaderLineAndTheBlankLineHaveTheirPauseAndTheBodyLinesNone) {
    CFakeSmtpWorld world;
    const CMailSeams seams = world.Seams();
    CPacedReplies replies(seams);
    CSmtpMessage message;
    message.headers = {"From:<a@x>", "X-One:1", "X-Two:2"};
    message.body = {"first", "second"};
    const CSessionEnd end = RunSmtpSession(Account(), message, seams, replies);
    EXPECT_EQ(end.outcome, SmtpOutcome::Accepted);
    EXPECT_EQ(end.result, 0);
    EXPECT_THAT(
        MessagePart(world.trace),
        ElementsAreArray({"pause 300", "send From:<a@x>\r\n", "pause 300", "send X-One:1\r\n",
                          "pause 300", "send X-Two:2\r\n", "pause 300", "send \r\n",
                          "send first\r\n", "send second\r\n", "pause 300", "send .\r\n"}));
}

TEST(SmtpSession, AMessageLineThatWouldNotStayOneLineRefusesTheSessionBeforeItConnects) {
    const struct {
        const char* name;
        bool header;  // else a body line
        std::string line;
        bool runs;
    } cases[] = {
        {"longest header", true, std::string(kMaxSmtpLine, 'h'), true},
        {"longest body line", false, std::string(kMaxSmtpLine, 'b'), true},
        {"header too long", true, std::string(kMaxSmtpLine + 1, 'h'), false},
        {"body line too long", false, std::string(kMaxSmtpLine + 1, 'b'), false},
        {"header with CR LF", true, "X-A:1\r\nRCPT TO:<c@evil>", false},
        {"body line with LF", false, "text\n.", false},
        {"body line with CR", false, "text\r", false},
    };
    for (const auto& c : cases) {
        for (bool checked : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (checked ? ", checked" : ", paced"));
            CFakeSmtpWorld world;
            const CMailSeams seams = world.Seams();
            CPacedReplies paced(seams);
            CCheckedReplies checkedReplies(seams);
            ISmtpReplyPolicy& policy =
                checked ? static_cast<ISmtpReplyPolicy&>(checkedReplies) : paced;
            if (checked)
                world.replies = {"220 hi\r\n",           "250 hello\r\n", "334 VXNlcm5hbWU6\r\n",
                                 "334 UGFzc3dvcmQ6\r\n", "235 ok\r\n",    "250 ok\r\n",
                                 "250 ok\r\n",           "354 go\r\n",    "250 queued\r\n",
                                 "221 bye\r\n"};
            CSmtpMessage message = FailureMessage("a@x", "b@y", "host1");
            (c.header ? message.headers : message.body).push_back(c.line);
            const CSessionEnd end = RunSmtpSession(Account(), message, seams, policy);
            if (c.runs) {
                EXPECT_EQ(end.outcome, SmtpOutcome::Accepted);
                EXPECT_EQ(end.result, 0);
                EXPECT_EQ(world.sentLines.back(), "QUIT\r\n");
            } else {
                EXPECT_EQ(end.outcome, SmtpOutcome::NotSent);
                EXPECT_EQ(end.result, -1);
                EXPECT_EQ(world.connections, 0);
                EXPECT_TRUE(world.trace.empty());
            }
        }
    }
}

}  // namespace
