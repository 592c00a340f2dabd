/*
 * Makes the one-time values of a sign-in as Base64url text: the verifier, its SHA-256 challenge
 * and the state.
 */
#include "auth/OAuthPkce.h"

#include "text/Base64Url.h"
#include "text/SecureWipe.h"

namespace {

std::string RandomText(const CRandomBytes& random, size_t bytes) {
    uint8_t buffer[32] = {};
    // Empty text is the only sign of failure, so callers must test for it before using a verifier
    // or state.
    if (bytes > sizeof buffer || !random || !random(buffer, bytes)) return std::string();
    std::string text = Base64Url(buffer, bytes);
    WipeBytes(buffer, sizeof buffer);
    return text;
}

}  // namespace

std::string MakeCodeVerifier(const CRandomBytes& random) { return RandomText(random, 32); }

std::string CodeChallenge(const std::string& verifier, const CSha256& sha256) {
    const std::array<uint8_t, 32> digest = sha256(verifier);
    return Base64Url(digest.data(), digest.size());
}

std::string MakeState(const CRandomBytes& random) { return RandomText(random, 16); }
