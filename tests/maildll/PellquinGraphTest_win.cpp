// SendMail of Pellquin.dll with an account of the library's own profile that sends through
// Graph (login method 4): signed in at the OAuth peer for Graph, its caller's text reaches the
// Graph peer (tests/peers/graph_peer.py) in the usual message, and a Graph that refuses is
// given up within its bound, as the library's other failures are, unseen by the caller.
#include "tests/maildll/PellquinTestSupport_win.h"

#include "settings/RegistryProfileStore_win.h"
#include "tests/support/GraphPeer_win.h"
#include "tests/support/OAuthPeer_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const wchar_t kLibraryProfile[] = L"Software\\Quenfold\\Pellquin";

TEST(PellquinGraph, ACallersTextGoesToGraphThroughTheLibrarysSignedInAccount) {
    ASSERT_TRUE(oauthpeer::TrustTestAuthority());
    ASSERT_TRUE(graphpeer::TrustTestAuthority());
    RegDeleteTreeW(HKEY_CURRENT_USER, kLibraryProfile);
    CRegistryProfileStore profile("Quenfold", "Pellquin");
    // Both sign-ins before the library runs: under Wine, once the library has run TLS to
    // localhost and been freed, WinINet's HTTPS to localhost (the browser stand-in's) fails
    // in this process.
    ASSERT_EQ(graphpeer::SetUpGraphAccount(profile, 0, "dll@tovrel.test", "admin@tovrel.test"),
              COAuthOutcome::kSignedIn);
    ASSERT_EQ(graphpeer::SetUpGraphAccount(profile, 2, "dll@tovrel.test", "admin@tovrel.test",
                                           graphpeer::HostileUrl("garbage")),
              COAuthOutcome::kSignedIn);
    const size_t before = graphpeer::SavedMail().size();
    const std::string requestsBefore = graphpeer::Requests();
    {
        CLoadedLibrary library(PellquinPath());
        const auto sendMail = library.Find<SendMailFunction>("SendMail");
        ASSERT_NE(sendMail, nullptr);
        sendMail("pellquin-graph", 0);
    }
    const std::vector<int> saved = graphpeer::SavedMail();
    ASSERT_EQ(saved.size(), before + 1) << graphpeer::Requests();
    const std::string mime = graphpeer::MailData(saved.back());
    EXPECT_EQ(mime.compare(0, 24, "From:<dll@tovrel.test>\r\n"), 0) << mime;
    // The caller's text alone in the body: no target line, no time.
    const std::string body = "\r\n\r\nServer Stop(pellquin-graph)\r\n";
    ASSERT_GE(mime.size(), body.size());
    EXPECT_EQ(mime.substr(mime.size() - body.size()), body) << mime;
    EXPECT_EQ(graphpeer::Requests().substr(requestsBefore.size()),
              "POST /v1.0/me/sendMail 202 token=live\n"
              "POST /garbage/v1.0/me/sendMail garbage token=-\n");
    // The profile stays: the search for tokens in clear after the run looks at what it holds.
}

}  // namespace
