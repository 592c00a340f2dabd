#pragma once
// Sign-in and refresh for an account whose login method is Microsoft or Google: the
// authorization code with PKCE through the system browser and a loopback redirect, the token
// exchange (OAuthHttp_win.h, a bounded call of the network layer), and the tokens kept
// protected in the profile ("OAuthToken1"...).
//
// The mail settings dialog runs SignInAccount off its window's thread (it waits for the user
// up to COAuthSeams::signInMilliseconds); the session calls RefreshBeforeSession before it
// connects and ends, before MAIL FROM, on any outcome but kTokenReady or kRefreshed.
#include "auth/OAuth.h"

#include <windows.h>

#include <array>
#include <ctime>
#include <cstdint>
#include <functional>
#include <string>

class IProfileStore;

// SHA-256 and random bytes through BCrypt.
std::array<uint8_t, 32> Sha256Bcrypt(const std::string& bytes);
bool RandomBytesBcrypt(uint8_t* bytes, size_t size);
// "open" on the address through the shell: the user's own browser. True when it started.
bool OpenInSystemBrowser(const std::string& url);

// Empty functions stand for the system's own (OpenInSystemBrowser, Sha256Bcrypt,
// RandomBytesBcrypt): a refresh before a session then links none of them, so a program that
// only sends (Kestping.exe) imports neither the shell's call nor BCrypt's hashing.
struct COAuthSeams {
    // Opens the authorization address; the browser then comes back to the loopback listener.
    std::function<bool(const std::string& url)> openBrowser;
    // Seconds since 1970, UTC.
    std::function<int64_t()> now = [] { return static_cast<int64_t>(::time(nullptr)); };
    CSha256 sha256;
    CRandomBytes random;
    unsigned exchangeMilliseconds = 30000;        // each token exchange, whole
    unsigned signInMilliseconds = 5 * 60 * 1000;  // the user's time in the browser
};

// Signs account `index` in with `client` and stores the tokens. Nothing is stored unless
// the outcome is kSignedIn.
COAuthOutcome SignInAccount(IProfileStore& profile, int index, const COAuthClient& client,
                            const COAuthSeams& seams = COAuthSeams());

// Before a session of account `index`: the stored access token when it has time left
// (kTokenReady), else a refresh with the stored refresh token, stored (kRefreshed). Any
// other outcome: `accessToken` stays empty and the user must sign in again.
COAuthOutcome RefreshBeforeSession(IProfileStore& profile, int index, std::string& accessToken,
                                   const COAuthSeams& seams = COAuthSeams());
