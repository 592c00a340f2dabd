// A failure mail through a real SMTP server (tests/peers/smtp_peer.py on 127.0.0.1:18025),
// sent the way the program sends it: NotifyByMail with real pauses and Winsock, the mail with
// the text alone and the mail with a target line and a time. Both are written for Python's
// email package (mail_smtp_peer_parse_test), which reads them as a mail client would. And a
// login the server refuses, which the account's entry tells of.
#include "mail/SendMail_win.h"
#include "settings/MemoryProfileStore.h"
#include "tests/support/FailureMailForm.h"
#include "tests/support/ScriptedTcpServer_win.h"
#include "tests/support/SmtpPeerMail_win.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The one mail the peer saved with `token` in it, waiting up to 10 s for it.
CPeerMail SavedMailHolding(const std::string& token) {
    std::vector<CPeerMail> mails;
    for (int wait = 0; wait < 100 && mails.empty(); ++wait) {
        mails = PeerMailsHolding(token);
        if (mails.empty()) ::Sleep(100);
    }
    EXPECT_EQ(mails.size(), 1u) << "in " << PeerMailFolder();
    return mails.empty() ? CPeerMail() : mails[0];
}

TEST(SmtpPeer, FailureMailArrivesWithItsHeadersAndBodyAndReadsRightInPython) {
    ASSERT_NE(std::getenv("TOVREL_PEER_DIR"), nullptr);
    const std::string folder =
        mailform::FreshMessageFolder("TOVREL_MAIL_MESSAGES", "mail-messages/smtp-peer");
    CMemoryProfileStore store;
    store.WriteProfileInt("Info", "MailCheck2", 1);
    store.WriteProfileString("Info", "StmpMail2", "127.0.0.1");
    store.WriteProfileString("Info", "SmtpPortNo2", "18025");
    store.WriteProfileString("Info", "SmtpAcaunt2", "tovrel-test");
    store.WriteProfileSecret("Info", "SmtpPassword2", "Pell-quin-7");
    store.WriteProfileString("Info", "FromMail2", "watch@tovrel.test");
    store.WriteProfileString("Info", "Mail2", "admin@tovrel.test");
    const std::string run =
        std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount());

    // The text alone, as Pellquin.dll's callers send it: ASCII, byte for byte.
    const std::string address = "127.0.0.1/peer-" + run;
    NotifyByMail(store, address);
    const CPeerMail plain = SavedMailHolding(address);
    EXPECT_EQ(mailform::WithVaryingHeadersMasked(plain.message),
              mailform::FailureMail("watch@tovrel.test", "admin@tovrel.test", "us-ascii",
                                    "Server Stop(" + address + ")\r\n"));
    EXPECT_NE(plain.info.find("\"mail_from\": \"watch@tovrel.test\""), std::string::npos)
        << plain.info;
    EXPECT_NE(plain.info.find("\"rcpt_tos\": [\"admin@tovrel.test\"]"), std::string::npos)
        << plain.info;
    EXPECT_NE(plain.info.find("\"login\": \"tovrel-test\""), std::string::npos) << plain.info;

    // The worker's kind of mail: the target line as listed and the failure's time, in
    // ISO-2022-JP for the target line's full-width bars and "ポート".
    const std::string host = "web-" + run;
    const CFailureContext context{"HTTP　|　80ポート　|　" + host, LocalMailTimeNow()};
    const std::string failedAt = FailureTimeText(context.failedAt);
    NotifyByMail(store, host, &context);
    const CPeerMail worker = SavedMailHolding("Server Stop(" + host + ")");
    EXPECT_EQ(mailform::WithVaryingHeadersMasked(worker.message),
              mailform::FailureMail("watch@tovrel.test", "admin@tovrel.test", "ISO-2022-JP",
                                    "Server Stop(" + host +
                                        ")\r\n"
                                        "HTTP\x1B$B!!\x1B(B|\x1B$B!!\x1B(B80\x1B$B%]!<%H!!\x1B(B|"
                                        "\x1B$B!!\x1B(B" +
                                        host + "\r\n" + failedAt + "\r\n"));

    mailform::CMailCheck check;
    check.sender = "watch@tovrel.test";
    check.recipient = "admin@tovrel.test";
    check.transferEncoding = "7bit";
    check.date = "now";
    check.host = LocalHostName();
    check.stored = true;
    check.charset = "us-ascii";
    check.content = "Server Stop(" + address + ")\n";
    ASSERT_NO_FATAL_FAILURE(mailform::WriteMailForPython(folder, "plain", plain.message, check));
    check.charset = "iso-2022-jp";
    check.content =
        u8"Server Stop(" + host + u8")\nHTTP　|　80ポート　|　" + host + "\n" + failedAt + "\n";
    ASSERT_NO_FATAL_FAILURE(mailform::WriteMailForPython(folder, "worker", worker.message, check));
    mailform::WriteMailIndex(folder, {"plain", "worker"});
}

// A password the server refuses: nothing is mailed through that account, and its entry says
// so with the server's own line, while the next account of the same mail delivers.
TEST(SmtpPeer, ARefusedLoginIsAnAccountNotDeliveredWithTheServersLine) {
    ASSERT_NE(std::getenv("TOVREL_PEER_DIR"), nullptr);
    CMemoryProfileStore store;
    const char* const passwords[] = {"Pell-quin-8", "Pell-quin-7"};  // refused, taken
    for (int index = 0; index < 2; ++index) {
        const auto key = [index](const char* name) { return MailAccountKey(name, index); };
        store.WriteProfileInt("Info", key("MailCheck").c_str(), 1);
        store.WriteProfileString("Info", key("StmpMail").c_str(), "127.0.0.1");
        store.WriteProfileString("Info", key("SmtpPortNo").c_str(), "18025");
        store.WriteProfileString("Info", key("SmtpAcaunt").c_str(), "tovrel-test");
        store.WriteProfileSecret("Info", key("SmtpPassword").c_str(), passwords[index]);
        store.WriteProfileString("Info", key("FromMail").c_str(), "watch@tovrel.test");
        store.WriteProfileString("Info", key("Mail").c_str(), "admin@tovrel.test");
    }
    const std::string token = "127.0.0.1/refused-" + std::to_string(::GetCurrentProcessId()) + "-" +
                              std::to_string(::GetTickCount());

    CStandardOutputCapture capture;
    const std::vector<CAccountDelivery> entries = NotifyByMail(store, token);
    const std::string output = capture.Finish();

    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].index, 0);
    EXPECT_FALSE(entries[0].delivered);
    EXPECT_EQ(entries[0].outcome, SmtpOutcome::Refused) << output;
    EXPECT_EQ(entries[0].reply.compare(0, 4, "535 "), 0) << entries[0].reply;
    // The line as the server sent it, less its line end.
    EXPECT_NE(output.find(entries[0].reply + "\r\n"), std::string::npos) << output;
    EXPECT_EQ(entries[1].index, 1);
    EXPECT_TRUE(entries[1].delivered) << entries[1].reply;
    EXPECT_EQ(entries[1].outcome, SmtpOutcome::Accepted);
    EXPECT_EQ(entries[1].reply, "");
    // One mail arrived, the one of the login the server took.
    const CPeerMail mail = SavedMailHolding(token);
    EXPECT_NE(mail.info.find("\"login\": \"tovrel-test\""), std::string::npos) << mail.info;
    for (const char* password : passwords) {
        EXPECT_EQ(output.find(password), std::string::npos);
        EXPECT_EQ(output.find(CSendMail::EncodeBase64(password)), std::string::npos);
    }
}

}  // namespace
