// SendMail of Pellquin.dll over TLS: the library's accounts on ports 465 and 587 reach the
// TLS peer's aiosmtpd (tests/peers/tls_peer.py), each with the usual message and its
// standard headers.
#include "tests/maildll/PellquinTestSupport_win.h"

#include "settings/RegistryProfileStore_win.h"
#include "tests/support/FailureMailForm.h"
#include "tests/support/TlsPeer_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const wchar_t kLibraryProfile[] = L"Software\\Quenfold\\Pellquin";

TEST(PellquinTls, SendMailGoesOutThroughImplicitTlsAndStartTls) {
    ASSERT_TRUE(tlspeer::TrustTestAuthority());
    RegDeleteTreeW(HKEY_CURRENT_USER, kLibraryProfile);
    CRegistryProfileStore profile("Quenfold", "Pellquin");
    const char* ports[] = {"465", "587"};
    for (int index = 0; index < 2; ++index) {
        const std::string n(1, static_cast<char>('1' + index));
        profile.WriteProfileInt("Info", ("MailCheck" + n).c_str(), 1);
        profile.WriteProfileString("Info", ("StmpMail" + n).c_str(), "localhost");
        profile.WriteProfileString("Info", ("SmtpPortNo" + n).c_str(), ports[index]);
        profile.WriteProfileString("Info", ("SmtpAcaunt" + n).c_str(), tlspeer::kUser);
        profile.WriteProfileSecret("Info", ("SmtpPassword" + n).c_str(), tlspeer::kPassword);
        profile.WriteProfileString("Info", ("FromMail" + n).c_str(), "dll@tovrel.test");
        profile.WriteProfileString("Info", ("Mail" + n).c_str(), "admin@tovrel.test");
    }
    const size_t before = tlspeer::SavedMail().size();
    const std::string token = "pellquin-tls-" + std::to_string(GetTickCount());
    {
        CLoadedLibrary library(PellquinPath());
        const auto sendMail = library.Find<SendMailFunction>("SendMail");
        ASSERT_NE(sendMail, nullptr);
        sendMail(token.c_str(), 0);
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, kLibraryProfile);

    const std::vector<int> saved = tlspeer::SavedMail();
    ASSERT_EQ(saved.size(), before + 2);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(ports[i]);
        EXPECT_EQ(mailform::WithVaryingHeadersMasked(tlspeer::MailData(saved[before + i])),
                  mailform::FailureMail("dll@tovrel.test", "admin@tovrel.test", "us-ascii",
                                        "Server Stop(" + token + ")\r\n"));
        const std::string envelope = tlspeer::MailEnvelope(saved[before + i]);
        EXPECT_NE(envelope.find(std::string("\"port\": ") + ports[i]), std::string::npos);
        EXPECT_NE(envelope.find("\"tls\": true"), std::string::npos);
    }
}

}  // namespace
