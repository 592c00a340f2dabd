#pragma once
// What the mail session needs of a sign-in, and all it sees of one: an account that signs in
// (Microsoft, Google) logs in with an access token of its sign-in, not with a password. The
// source gives a token valid now, refreshed if it must be, or says that the user has to sign
// in again; the session then ends before it connects.
#include "settings/MailAccount.h"

#include <string>

class IAccessTokenSource {
public:
    enum class Result { Ready, SignInNeeded };
    virtual ~IAccessTokenSource() = default;
    // A token for `account` (its authMethod and user name) into `token`.
    virtual Result AccessToken(const CMailAccount& account, std::string& token) = 0;
};
