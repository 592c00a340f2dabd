// A failure mail through a real SMTP server (tests/peers/smtp_peer.py on 127.0.0.1:18025),
// sent the way the program sends it: NotifyByMail with real pauses and Winsock.
#include "mail/SendMail_win.h"
#include "settings/MemoryProfileStore.h"
#include "tests/support/SmtpPeerMail_win.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(SmtpPeer, FailureMailArrivesWithItsSubjectAndBody) {
    // Asserted before any setup, so a run without the variable ends here and sends no mail.
    ASSERT_NE(std::getenv("TOVREL_PEER_DIR"), nullptr);
    CMemoryProfileStore store;
    // The keys' number is the account index plus one, so these lines fill index 1 of a store that
    // starts fresh.
    store.WriteProfileInt("Info", "MailCheck2", 1);
    store.WriteProfileString("Info", "StmpMail2", "127.0.0.1");
    store.WriteProfileString("Info", "SmtpPortNo2", "18025");
    store.WriteProfileString("Info", "SmtpAcaunt2", "tovrel-test");
    store.WriteProfileSecret("Info", "SmtpPassword2", "Pell-quin-7");
    store.WriteProfileString("Info", "FromMail2", "watch@tovrel.test");
    store.WriteProfileString("Info", "Mail2", "admin@tovrel.test");

    const std::string address = "127.0.0.1/peer-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                std::to_string(::GetTickCount());
    NotifyByMail(store, address);

    std::vector<CPeerMail> mails;
    // Polling ends at the first find; if nothing turns up, the list stays empty and the next
    // assertion fails.
    for (int wait = 0; wait < 100 && mails.empty(); ++wait) {  // up to 10 s
        mails = PeerMailsHolding(address);
        if (mails.empty()) ::Sleep(100);
    }
    // Fatal, because mails[0] is read next.
    ASSERT_EQ(mails.size(), 1u) << "in " << PeerMailFolder();
    const std::string& message = mails[0].message;
    const std::string& info = mails[0].info;
    EXPECT_EQ(message,
              "From:<watch@tovrel.test>\r\n"
              "To:<admin@tovrel.test>\r\n"
              "Subject:ServerService\r\n"
              "\r\n"
              "Server Stop(" +
                  address + ")\r\n");
    EXPECT_NE(info.find("\"mail_from\": \"watch@tovrel.test\""), std::string::npos) << info;
    // The closing bracket right after the address shows that no second recipient follows it.
    EXPECT_NE(info.find("\"rcpt_tos\": [\"admin@tovrel.test\"]"), std::string::npos) << info;
    EXPECT_NE(info.find("\"login\": \"tovrel-test\""), std::string::npos) << info;
}

}  // namespace
