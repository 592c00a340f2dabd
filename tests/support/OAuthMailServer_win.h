#pragma once
// A signed-in account end to end in a test program: its sign-in at the OAuth peer with the
// browser stand-in, as the sign-in window leaves it, and the provider's mail server behind the
// TLS peer, which takes only a token the peer issued.
#include "auth/OAuth.h"
#include "tests/support/ScriptedTcpServer_win.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class IProfileStore;

namespace oauthpeer {

// Account `index` of `profile` signed in with Microsoft at the OAuth peer (client
// "ms-client", the peer's endpoints): kSignedIn, or how the sign-in ended.
COAuthOutcome SignInWithMicrosoftAtPeer(IProfileStore& profile, int index);
// The same for a Microsoft sign-in of another method (Graph: its scope), which it stores.
COAuthOutcome SignInAtPeer(IProfileStore& profile, int index, uint32_t method);

// Account `index` of `profile` as a program's failure mail takes it: enabled, Microsoft as
// its login method, localhost (the test certificates' name) on 465, `user` from `sender` to
// `recipient`; then signed in as SignInWithMicrosoftAtPeer does.
COAuthOutcome SetUpSignedInAccount(IProfileStore& profile, int index, const std::string& user,
                                   const std::string& sender, const std::string& recipient);

// The AUTH XOAUTH2 line, CR LF included, that RFC 7628 wants for `user` and `token`, put
// together here from its parts.
std::string Xoauth2Line(const std::string& user, const std::string& token);

// What the provider's mail server has withdrawn since it was issued (a password change, an
// administrator's revocation): the OAuth peer's refresh knows nothing of it.
struct CWithdrawnTokens {
    std::mutex lock;
    std::set<std::string> tokens;
    void Add(const std::string& token);
    bool Has(const std::string& token);
};

// The provider's mail server: AUTH XOAUTH2 is taken only in its exact form, for `user` and an
// access token that the OAuth peer issued and that is not withdrawn; anything else is refused
// as Microsoft refuses it. The rest of the dialogue is SmtpReplyScript's.
CServerScript TakingLiveXoauth2(
    const std::string& user,
    std::shared_ptr<CWithdrawnTokens> withdrawn = std::make_shared<CWithdrawnTokens>());

}  // namespace oauthpeer
