#pragma once
// The token endpoint's answer to a code exchange or a refresh: the tokens, the server's
// refusal, or no answer this client can take.
#include <cstddef>
#include <cstdint>
#include <string>

// Token answers are small; anything larger is refused unread.
constexpr size_t kMaxTokenAnswerBytes = 64 * 1024;

// The life of an access token as this client takes it, whatever the answer says: at least a
// second, at most a day (both providers' tokens last an hour or so; a longer life named is no
// reason to keep using a token that the server may have dropped long before).
constexpr int64_t kMinAccessTokenLifeSeconds = 1;
constexpr int64_t kMaxAccessTokenLifeSeconds = 24 * 60 * 60;

struct CTokenAnswer {
    CTokenAnswer() = default;
    CTokenAnswer(const CTokenAnswer&) = default;
    CTokenAnswer& operator=(const CTokenAnswer&) = default;
    ~CTokenAnswer();

    enum class Kind {
        kTokens,     // access_token (and maybe refresh_token, expires_in)
        kRefused,    // the server's error, e.g. invalid_grant: sign in again
        kMalformed,  // not JSON, no token, too large, wrong types
    };
    Kind kind = Kind::kMalformed;
    std::string accessToken;
    std::string refreshToken;  // empty when the server kept the old one
    int64_t expiresIn = 0;     // seconds, clamped to the life taken; 0 when not given
    std::string error;
    std::string errorDescription;
};
// `status` is the HTTP status; `body` what was read of the answer.
CTokenAnswer ParseTokenAnswer(int status, const std::string& body);
