#pragma once
// PKCE (RFC 7636, S256) and the state of a sign-in: random values that only this sign-in knows,
// so that a code taken elsewhere cannot be exchanged and a redirect of another sign-in is not
// taken. Portable: hashing and random bytes come in as functions (BCrypt on Windows).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

using CSha256 = std::function<std::array<uint8_t, 32>(const std::string&)>;
// Fills `size` bytes from the system's random source; false when it cannot.
using CRandomBytes = std::function<bool(uint8_t*, size_t)>;

// A code verifier of 43 characters from 32 random bytes, or empty text when there are none.
std::string MakeCodeVerifier(const CRandomBytes& random);
// S256: BASE64URL(SHA256(ASCII(verifier))).
std::string CodeChallenge(const std::string& verifier, const CSha256& sha256);
// A state of 22 characters from 16 random bytes, or empty text.
std::string MakeState(const CRandomBytes& random);
