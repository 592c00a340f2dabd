// Notices other than the failure mail: the same headers and accounts, another body line.
#include "mail/SendMail.h"
#include "mail/SmtpMessage.h"
#include "settings/MemoryProfileStore.h"

#include "FakeSmtpConnection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

TEST(NoticeMail, TheBodyLineTakesThePrefixAndTheFailureMailKeepsItsBytes) {
    const CSmtpMessage failure = FailureMessage("a@x", "b@y", "web01");
    const CSmtpMessage back = NoticeMessage("a@x", "b@y", kRecoveryBodyPrefix, "web01");
    EXPECT_EQ(failure.body, std::vector<std::string>{"Server Stop(web01)"});
    EXPECT_EQ(back.body, std::vector<std::string>{"Server Start(web01)"});
    EXPECT_EQ(back.headers, failure.headers);
    EXPECT_EQ(NoticeMessage("a@x", "b@y", kFailureBodyPrefix, "web01").body, failure.body);
    // A long text is cut so that the longer prefix's line still fits.
    const std::string longText(2000, 'x');
    EXPECT_EQ(FailureMessage("a@x", "b@y", longText).body[0].size(), kMaxSmtpLine);
    EXPECT_EQ(NoticeMessage("a@x", "b@y", kRecoveryBodyPrefix, longText).body[0].size(),
              kMaxSmtpLine);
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
    store.WriteProfileInt("Info", "MailCheck1", 1);
    store.WriteProfileInt("Info", "MailCheck3", 1);
    CFakeSmtpWorld world;
    NotifyByMailAs(store, kRecoveryBodyPrefix, "web01", world.Seams());
    EXPECT_EQ(world.connections, 2);
    int bodies = 0;
    for (const std::string& line : world.sentLines) {
        if (line == "Server Start(web01)\r\n") ++bodies;
        EXPECT_EQ(line.find("Server Stop("), std::string::npos) << line;
    }
    EXPECT_EQ(bodies, 2);
}

}  // namespace
