// Notices other than the failure mail: the same headers and accounts, another body line.
#include "mail/SendMail.h"
#include "mail/SmtpMessage.h"
#include "settings/MemoryProfileStore.h"

#include "FakeSmtpConnection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;

// Compares notices built with another prefix against the failure mail and counts what is sent for
// a profile with several accounts. The first test works on body lines and whole messages in
// memory, using this helper to reduce a message to its line texts, in order, so that two messages
// can be compared as vectors. The second fills a memory profile, sends through a fake SMTP world
// and then reads the connections, sent lines and stamps which that world recorded.
std::vector<std::string> Texts(const CSmtpMessage& message) {
    std::vector<std::string> texts;
    for (const CMessageLine& line : message.lines) texts.push_back(line.text);
    return texts;
}

TEST(NoticeMail, TheBodyLineTakesThePrefixAndTheFailureMailKeepsItsBytes) {
    const CFailureContext context{"HTTP　|　80ポート　|　web01", CMailTime{}};
    EXPECT_EQ(FailureBodyLines(kFailureBodyPrefix, "web01", &context),
              FailureBodyLines("web01", &context));
    const std::vector<std::string> back = FailureBodyLines(kRecoveryBodyPrefix, "web01", &context);
    // Stops the test here on a wrong count, since back[0] and begin() + 1 below need a filled
    // vector.
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], "Server Start(web01)");
    // The context's lines follow as in the failure mail.
    const std::vector<std::string> failureLines = FailureBodyLines("web01", &context);
    EXPECT_EQ(std::vector<std::string>(back.begin() + 1, back.end()),
              std::vector<std::string>(failureLines.begin() + 1, failureLines.end()));
    // CR and LF each turn into one space, hence the two spaces, so a text cannot start a line of
    // its own. Without a context there is just this one line.
    EXPECT_THAT(FailureBodyLines("Tovrel Stop(", "a\r\nb", nullptr),
                ElementsAre("Tovrel Stop(a  b)"));
    // A long text is cut so that the line fits with either prefix: the failure's as before.
    const std::string longText(2000, 'x');
    EXPECT_EQ(FailureBodyLines(longText, nullptr)[0],
              "Server Stop(" + longText.substr(0, kMaxFailureText) + ")");
    // The line is filled exactly to the limit: 13 characters of "Server Start(" and the closing
    // bracket leave kMaxSmtpLine - 14 for the text.
    EXPECT_EQ(FailureBodyLines(kRecoveryBodyPrefix, longText, nullptr)[0].size(), kMaxSmtpLine);
    // The same standard headers as the failure mail.
    const CSmtpMessage failure = FailureMessage("a@x", "b@y", FailureBodyLines("web01", nullptr),
                                                CFakeSmtpWorld::FixedStamp(), nullptr);
    // Both messages get the same fixed stamp, so no header can differ because of time or
    // identifier.
    const CSmtpMessage notice =
        FailureMessage("a@x", "b@y", FailureBodyLines(kRecoveryBodyPrefix, "web01", nullptr),
                       CFakeSmtpWorld::FixedStamp(), nullptr);
    std::vector<std::string> failureTexts = Texts(failure);
    std::vector<std::string> noticeTexts = Texts(notice);
    ASSERT_EQ(failureTexts.size(), noticeTexts.size());
    EXPECT_EQ(failureTexts.back(), "Server Stop(web01)");
    EXPECT_EQ(noticeTexts.back(), "Server Start(web01)");
    // The body line is the last one of either message. Once it is checked and dropped, what
    // remains must be equal line by line.
    failureTexts.pop_back();
    noticeTexts.pop_back();
    EXPECT_EQ(noticeTexts, failureTexts);
}

TEST(NoticeMail, GoesThroughEveryEnabledAccount) {
    CMemoryProfileStore store;
    for (int index = 0; index < 3; ++index) {
        const std::string n = std::to_string(index + 1);
        store.WriteProfileString("Info", ("StmpMail" + n).c_str(), "server" + n);
        store.WriteProfileString("Info", ("FromMail" + n).c_str(), "from" + n);
        store.WriteProfileString("Info", ("Mail" + n).c_str(), "to" + n);
        store.WriteProfileString("Info", ("SmtpAcaunt" + n).c_str(), "user" + n);
        store.WriteProfileSecret("Info", ("SmtpPassword" + n).c_str(), "pass" + n);
    }
    // Account 2 is filled in like the others but never switched on. The gap sits in the middle, so
    // the sending has to pass over it and still reach account 3.
    store.WriteProfileInt("Info", "MailCheck1", 1);
    store.WriteProfileInt("Info", "MailCheck3", 1);
    CFakeSmtpWorld world;
    const CFailureContext context{"HTTP　|　80ポート　|　web01", CMailTime{}};
    NotifyByMailAs(store, kRecoveryBodyPrefix, "web01", &context, world.Seams());
    EXPECT_EQ(world.connections, 2);
    int bodies = 0;
    for (const std::string& line : world.sentLines) {
        // Sent lines are recorded with their CRLF, so the comparison needs it too.
        if (line == "Server Start(web01)\r\n") ++bodies;
        EXPECT_EQ(line.find("Server Stop("), std::string::npos) << line;
    }
    EXPECT_EQ(bodies, 2);
    EXPECT_EQ(world.stamps, 2);  // each a mail of its own, dated and identified
}

}  // namespace
