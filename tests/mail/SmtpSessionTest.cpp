// The session loop with a message of its own: each line's pause where the line asks for one,
// leading dots doubled, and message lines that would not stay one line of the dialogue
// refusing the session before it connects, under either reply policy.
#include "mail/SmtpSession.h"
#include "tests/mail/FakeSmtpConnection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using ::testing::ElementsAreArray;

namespace {

// Runs RunSmtpSession with a valid account, so that the outcome depends on the message alone.
// CFakeSmtpWorld stands in for the network: it hands out scripted replies and records each pause,
// send and read in its trace. The session also takes a reply policy, paced or checked, which works
// on the same seams. One test compares the trace of a message line by line; the other puts a
// single line into an ordinary failure mail and sees whether the session runs or is refused.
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
        // Stands before the test for DATA, so that the DATA entry itself is not collected.
        if (inMessage) part.push_back(trace[i]);
        if (trace[i] == "send DATA\r\n") {
            inMessage = true;
            // Together with the loop's own step this passes three entries: with DATA at 10, its
            // pause at 11 and its read at 12, collecting starts at 13.
            i += 2;  // its pause and its read
        }
        // Comes after the push, so the closing dot is the last entry returned. A doubled dot,
        // "send ..\r\n", does not match and does not end the part.
        if (inMessage && trace[i] == "send .\r\n") break;
    }
    return part;
}

TEST(SmtpSession, ALineHasItsPauseWhenItAsksForOneAndALeadingDotIsDoubled) {
    CFakeSmtpWorld world;
    const CMailSeams seams = world.Seams();
    // No replies are scripted here, and the session still ends as Accepted: the paced policy does
    // not depend on what the server says.
    CPacedReplies replies(seams);
    CSmtpMessage message;
    // The flag asks for a pause before the line. The empty line ends the headers, and "." and
    // "..x" must go out as ".." and "...x", because a dot alone on a line would end the mail. The
    // closing dot has a pause of its own.
    message.lines = {{"From:<a@x>", true}, {"X-One:1", false}, {"X-Two:2", true}, {"", true},
                     {"first", false},     {".", false},       {"..x", false}};
    const CSessionEnd end = RunSmtpSession(Account(), message, seams, replies);
    EXPECT_EQ(end.outcome, SmtpOutcome::Accepted);
    EXPECT_EQ(end.result, 0);
    EXPECT_THAT(
        MessagePart(world.trace),
        ElementsAreArray({"pause 300", "send From:<a@x>\r\n", "send X-One:1\r\n", "pause 300",
                          "send X-Two:2\r\n", "pause 300", "send \r\n", "send first\r\n",
                          "send ..\r\n", "send ...x\r\n", "pause 300", "send .\r\n"}));
}

TEST(SmtpSession, AMessageLineThatWouldNotStayOneLineRefusesTheSessionBeforeItConnects) {
    // The limit applies to the line as sent, without its CR LF. A dot and kMaxSmtpLine - 2 letters
    // grow to exactly kMaxSmtpLine once the dot is doubled and pass; one letter more makes
    // kMaxSmtpLine + 1 and is refused. A CR or LF inside the text is refused at any length, since
    // "text\n." would put a lone dot on a line.
    const struct {
        const char* name;
        bool header;  // else a body line
        std::string line;
        bool runs;
    } cases[] = {
        {"longest header", true, std::string(kMaxSmtpLine, 'h'), true},
        {"longest body line", false, std::string(kMaxSmtpLine, 'b'), true},
        {"longest line with its dot doubled", false, "." + std::string(kMaxSmtpLine - 2, 'b'),
         true},
        {"header too long", true, std::string(kMaxSmtpLine + 1, 'h'), false},
        {"body line too long", false, std::string(kMaxSmtpLine + 1, 'b'), false},
        {"too long once its dot is doubled", false, "." + std::string(kMaxSmtpLine - 1, 'b'),
         false},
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
            // The two policies are different types, so one branch is cast to the interface to give
            // the conditional a common type.
            ISmtpReplyPolicy& policy =
                checked ? static_cast<ISmtpReplyPolicy&>(checkedReplies) : paced;
            // The checked policy judges each answer, so it needs all ten, from the greeting to the
            // reply to QUIT.
            if (checked)
                world.replies = {"220 hi\r\n",           "250 hello\r\n", "334 VXNlcm5hbWU6\r\n",
                                 "334 UGFzc3dvcmQ6\r\n", "235 ok\r\n",    "250 ok\r\n",
                                 "250 ok\r\n",           "354 go\r\n",    "250 queued\r\n",
                                 "221 bye\r\n"};
            CSmtpMessage message = FailureMessage("a@x", "b@y", FailureBodyLines("host1", nullptr),
                                                  world.stamp, world.Seams().toUtf8);
            // Before the empty line, or after the body.
            const auto blank =
                std::find_if(message.lines.begin(), message.lines.end(),
                             [](const CMessageLine& line) { return line.text.empty(); });
            // A header goes in front of the first empty line, a body line at the very end. The
            // insertion invalidates blank, which is not used afterwards.
            message.lines.insert(c.header ? blank : message.lines.end(), {c.line, false});
            const CSessionEnd end = RunSmtpSession(Account(), message, seams, policy);
            if (c.runs) {
                EXPECT_EQ(end.outcome, SmtpOutcome::Accepted);
                EXPECT_EQ(end.result, 0);
                // QUIT as the last line shows that the long line did not cut the session short.
                EXPECT_EQ(world.sentLines.back(), "QUIT\r\n");
            } else {
                EXPECT_EQ(end.outcome, SmtpOutcome::NotSent);
                EXPECT_EQ(end.result, -1);
                EXPECT_EQ(world.connections, 0);
                // Not even a pause or a connection attempt is recorded, so the whole message is
                // examined before the first step.
                EXPECT_TRUE(world.trace.empty());
            }
        }
    }
}

}  // namespace
