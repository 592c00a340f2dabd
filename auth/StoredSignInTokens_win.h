#pragma once
// The tokens of the sign-ins stored in a profile, as the programs' mail takes them: each
// session of an account that signs in takes its stored access token, refreshed before the
// session when it is due (and the renewal stored).
#include "auth/AccessTokenSource.h"
#include "settings/ProfileStore.h"

#include <memory>

// By the account's index. Every outcome of the refresh but a token asks the user to sign in
// again.
std::shared_ptr<IAccessTokenSource> StoredSignInTokens(std::shared_ptr<IProfileStore> profile);
