// SendMail of Pellquin.dll over TLS: the library's accounts on ports 465 and 587 reach the
// TLS peer's aiosmtpd (tests/peers/tls_peer.py), each with the usual message and its
// standard headers; an account signed in at the OAuth peer sends with its stored token.
#include "tests/maildll/PellquinTestSupport_win.h"

#include "settings/RegistryProfileStore_win.h"
#include "tests/support/FailureMailForm.h"
#include "tests/support/OAuthMailServer_win.h"
#include "tests/support/OAuthPeer_win.h"
#include "tests/support/TlsPeer_win.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

const wchar_t kLibraryProfile[] = L"Software\\Quenfold\\Pellquin";

// The library honours an account's login method: signed in with Microsoft, its session takes
// the token the sign-in stored, in the exact XOAUTH2 line, inside TLS, and the mail goes.
// First in the program: under Wine, once the library has run a TLS session to localhost and
// been freed, WinINet's HTTPS to localhost fails in that process, and the sign-in (which only
// Tovrel.exe runs, never a caller of the library) goes over it.
TEST(PellquinTls, ASignedInAccountSendsWithTheTokenItsSignInStored) {
    ASSERT_TRUE(tlspeer::TrustTestAuthority());
    ASSERT_TRUE(oauthpeer::TrustTestAuthority());
    RegDeleteTreeW(HKEY_CURRENT_USER, kLibraryProfile);
    CRegistryProfileStore profile("Quenfold", "Pellquin");
    const char user[] = "dll@tovrel.test";
    const COAuthOutcome signIn =
        oauthpeer::SetUpSignedInAccount(profile, 0, user, "dll@tovrel.test", "admin@tovrel.test");
    ASSERT_EQ(signIn, COAuthOutcome::kSignedIn) << OAuthOutcomeText(signIn);
    const std::vector<std::string> issued = oauthpeer::Issued("access_token");
    ASSERT_EQ(issued.size(), 1u);

    CScriptedTcpServer server(oauthpeer::TakingLiveXoauth2(user));
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(tlspeer::SetMode(465, "tls good " + server.PortText()));
    {
        CLoadedLibrary library(PellquinPath());
        const auto sendMail = library.Find<SendMailFunction>("SendMail");
        ASSERT_NE(sendMail, nullptr);
        sendMail("pellquin-oauth", 0);
    }
    tlspeer::SetMode(465, "");
    ASSERT_TRUE(server.WaitForClientClose(0, std::chrono::seconds(10)));
    const std::string received = server.Received(0);
    EXPECT_NE(received.find(oauthpeer::Xoauth2Line(user, issued[0])), std::string::npos)
        << received;
    EXPECT_EQ(received.find("AUTH LOGIN"), std::string::npos) << received;
    EXPECT_NE(received.find("MAIL FROM:<dll@tovrel.test>\r\n"), std::string::npos) << received;
    EXPECT_NE(received.find("Server Stop(pellquin-oauth)\r\n"), std::string::npos) << received;
    EXPECT_EQ(server.ConnectionCount(), 1u);
    // The profile stays: the search for tokens in clear after the run looks at what it holds.
}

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
