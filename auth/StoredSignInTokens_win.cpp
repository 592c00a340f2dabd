/*
 * Adapts the stored sign-ins of a profile to the token source interface, reducing the refresh's
 * many outcomes to a token or a request to sign in.
 */
#include "auth/StoredSignInTokens_win.h"

#include "auth/OAuthSignIn_win.h"

#include <utility>

namespace {

// The refresh before each session of an account that signs in.
class CStoredSignInTokens : public IAccessTokenSource {
public:
    explicit CStoredSignInTokens(std::shared_ptr<IProfileStore> profile)
        : m_profile(std::move(profile)) {}
    Result AccessToken(const CMailAccount& account, std::string& token) override {
        // Cleared before the checks, so a refused call leaves no earlier account's token with the
        // caller.
        token.clear();
        if (!m_profile || account.index < 0 || account.index >= kMailAccountCount)
            return Result::SignInNeeded;
        return OAuthSucceeded(RefreshBeforeSession(*m_profile, account.index, token))
                   ? Result::Ready
                   : Result::SignInNeeded;
    }

private:
    // Shared ownership keeps the store alive as long as this source.
    const std::shared_ptr<IProfileStore> m_profile;
};

}  // namespace

std::shared_ptr<IAccessTokenSource> StoredSignInTokens(std::shared_ptr<IProfileStore> profile) {
    return std::make_shared<CStoredSignInTokens>(std::move(profile));
}
