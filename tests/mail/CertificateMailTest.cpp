// The certificate warning's mail: the failure mail's session and message, with "Server Cert"
// in place of "Server Stop" on its first body line, through every enabled account.
#include "mail/SendMail.h"
#include "settings/MemoryProfileStore.h"
#include "tests/mail/FakeSmtpConnection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using ::testing::ElementsAre;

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

CFailureContext Context() {
    CFailureContext context;
    context.targetLine = "HTTPS | 443 | soon.test";
    context.failedAt.year = 2024;
    return context;
}

TEST(CertificateMail, BodyLineNamesTheCertificateAndTheRestIsTheFailureMails) {
    CMemoryProfileStore store;
    EnableAccount(store, 0);
    EnableAccount(store, 2);
    CFakeSmtpWorld stop;
    const CFailureContext context = Context();
    NotifyByMail(store, "soon.test 2024/01/08", &context, stop.Seams());
    CFakeSmtpWorld cert;
    NotifyByMailAs(store, kCertificateBodyPrefix, "soon.test 2024/01/08", &context, cert.Seams());

    EXPECT_EQ(BodyLines(stop),
              std::vector<std::string>(2, "Server Stop(soon.test 2024/01/08)\r\n"));
    EXPECT_EQ(BodyLines(cert),
              std::vector<std::string>(2, "Server Cert(soon.test 2024/01/08)\r\n"));
    EXPECT_EQ(cert.connections, 2) << "every enabled account";
    // Everything else is sent as for a failure: target line, time, headers, pace.
    auto others = [](std::vector<std::string> lines) {
        lines.erase(
            std::remove_if(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.rfind("Server ", 0) == 0; }),
            lines.end());
        return lines;
    };
    EXPECT_EQ(others(cert.sentLines), others(stop.sentLines));
    EXPECT_EQ(cert.pauses, stop.pauses);
}

TEST(CertificateMail, TheBodyLinesAndTheirLengthRuleAreTheFailureMails) {
    const CFailureContext context = Context();
    EXPECT_THAT(FailureBodyLines(kCertificateBodyPrefix, "a.test 2024/01/08", &context),
                ElementsAre("Server Cert(a.test 2024/01/08)", "HTTPS | 443 | soon.test",
                            "2024/01/01 00:00:00"));
    // Without a context (Pellquin.dll's callers) the mail is the failure mail as ever.
    EXPECT_THAT(FailureBodyLines("a.test", nullptr), ElementsAre("Server Stop(a.test)"));
    // A long text is cut to the same length: the line stays one SMTP line.
    const std::vector<std::string> cut =
        FailureBodyLines(kCertificateBodyPrefix, std::string(5000, 'a'), &context);
    EXPECT_EQ(cut[0], "Server Cert(" + std::string(kMaxFailureText, 'a') + ")");
    EXPECT_EQ(cut[0].size(), kMaxSmtpLine);
}

}  // namespace
