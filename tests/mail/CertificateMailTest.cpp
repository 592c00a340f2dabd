// The certificate warning's mail: the same session as the failure mail, with "Server Cert"
// in place of "Server Stop" on its body line, through every enabled account.
#include "mail/SendMail.h"
#include "settings/MemoryProfileStore.h"
#include "tests/mail/FakeSmtpConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> BodyLines(const CFakeSmtpWorld& world) {
    std::vector<std::string> lines;
    for (const std::string& line : world.sentLines)
        if (line.rfind("Server ", 0) == 0) lines.push_back(line);
    return lines;
}

void EnableAccount(CMemoryProfileStore& store, int index) {
    store.WriteProfileInt("Info", MailAccountKey("MailCheck", index).c_str(), 1);
    store.WriteProfileString("Info", MailAccountKey("StmpMail", index).c_str(), "127.0.0.1");
    store.WriteProfileString("Info", MailAccountKey("SmtpAcaunt", index).c_str(), "u");
    store.WriteProfileSecret("Info", MailAccountKey("SmtpPassword", index).c_str(), "p");
    store.WriteProfileString("Info", MailAccountKey("FromMail", index).c_str(), "a@x");
    store.WriteProfileString("Info", MailAccountKey("Mail", index).c_str(), "b@y");
}

TEST(CertificateMail, BodyLineNamesTheCertificateAndTheRestOfTheSessionIsTheSame) {
    CMemoryProfileStore store;
    EnableAccount(store, 0);
    EnableAccount(store, 2);
    CFakeSmtpWorld stop;
    NotifyByMail(store, "soon.test", stop.Seams());
    CFakeSmtpWorld cert;
    NotifyByMail(store, "soon.test 2024/01/08", cert.Seams(), MailTopic::kServerCert);

    EXPECT_EQ(BodyLines(stop), std::vector<std::string>(2, "Server Stop(soon.test)\r\n"));
    EXPECT_EQ(BodyLines(cert),
              std::vector<std::string>(2, "Server Cert(soon.test 2024/01/08)\r\n"));
    EXPECT_EQ(cert.connections, 2) << "every enabled account";
    // Everything else is sent as for a failure.
    std::vector<std::string> others = cert.sentLines;
    others.erase(
        std::remove_if(others.begin(), others.end(),
                       [](const std::string& line) { return line.rfind("Server ", 0) == 0; }),
        others.end());
    std::vector<std::string> stopOthers = stop.sentLines;
    stopOthers.erase(
        std::remove_if(stopOthers.begin(), stopOthers.end(),
                       [](const std::string& line) { return line.rfind("Server ", 0) == 0; }),
        stopOthers.end());
    EXPECT_EQ(others, stopOthers);
    EXPECT_EQ(cert.pauses, stop.pauses);
}

// The same length rule: the line stays within one SMTP line.
TEST(CertificateMail, ALongTextIsCutAsTheFailureTextIs) {
    CMemoryProfileStore store;
    EnableAccount(store, 0);
    CFakeSmtpWorld cert;
    NotifyByMail(store, std::string(5000, 'a'), cert.Seams(), MailTopic::kServerCert);
    ASSERT_EQ(BodyLines(cert).size(), 1u);
    EXPECT_EQ(BodyLines(cert)[0], "Server Cert(" + std::string(kMaxFailureText, 'a') + ")\r\n");
    EXPECT_EQ(BodyLines(cert)[0].size(), kMaxSmtpLine + 2);
}

}  // namespace
