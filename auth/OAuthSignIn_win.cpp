/*
 * Takes a user through the whole interactive sign-in: listener, browser, redirect, code exchange,
 * stored record. The loopback listener opens first because its port is part of the redirect
 * address, and that address then goes into both the authorization URL and the exchange. The PKCE
 * verifier stays here until the exchange; the browser sees just its challenge. A failing step
 * returns at once, ahead of the single write to the profile.
 */
#include "auth/OAuthSignIn_win.h"

#include "auth/OAuthHttp_win.h"
#include "auth/OAuthRedirectListener_win.h"
#include "platform/SystemRandom_win.h"
#include "text/SecureWipe.h"

#include <bcrypt.h>
#include <shellapi.h>

namespace {

// Closes the provider on every return path of the hash function; the handle stays null when
// opening failed, and is then left alone.
struct CAlgorithmHandle {
    BCRYPT_ALG_HANDLE handle = nullptr;
    ~CAlgorithmHandle() {
        if (handle != nullptr) ::BCryptCloseAlgorithmProvider(handle, 0);
    }
};

}  // namespace

std::array<uint8_t, 32> Sha256Bcrypt(const std::string& bytes) {
    std::array<uint8_t, 32> digest = {};
    CAlgorithmHandle algorithm;
    if (::BCryptOpenAlgorithmProvider(&algorithm.handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        return digest;
    // The one-call hash is newer than Windows 7; a hash object works everywhere.
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (::BCryptCreateHash(algorithm.handle, &hash, nullptr, 0, nullptr, 0, 0) != 0) return digest;
    ::BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                     static_cast<ULONG>(bytes.size()), 0);
    ::BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    ::BCryptDestroyHash(hash);
    return digest;
}

bool RandomBytesBcrypt(uint8_t* bytes, size_t size) { return SystemRandomBytes(bytes, size); }

bool OpenInSystemBrowser(const std::string& url) {
    std::wstring wide;
    for (unsigned char c : url) wide += static_cast<wchar_t>(c);  // built of ASCII alone
    const HINSTANCE started =
        ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW returns no real instance handle: a value above 32 means success, and 32 or
    // less is an error code.
    return reinterpret_cast<INT_PTR>(started) > 32;
}

COAuthOutcome SignInAccount(IProfileStore& profile, int index, const COAuthClient& client,
                            const COAuthSeams& given) {
    // The caller's seams are const, so gaps are filled in a copy; a function that was given stays
    // in place.
    COAuthSeams seams = given;
    if (!seams.openBrowser) seams.openBrowser = OpenInSystemBrowser;
    if (!seams.sha256) seams.sha256 = Sha256Bcrypt;
    if (!seams.random) seams.random = RandomBytesBcrypt;
    if (!OAuthClientUsable(client)) return COAuthOutcome::kNoClient;
    COAuthRedirectListener listener;
    if (!listener.Open()) return COAuthOutcome::kNoListener;
    std::string verifier = MakeCodeVerifier(seams.random);
    // Declared after the string it guards, so it is destroyed first, while the string still
    // exists, on each return below.
    CWipeOnExit wipeVerifier(verifier);
    const std::string state = MakeState(seams.random);
    if (verifier.empty() || state.empty()) return COAuthOutcome::kNoListener;
    const std::string redirectUri = LoopbackRedirectUri(listener.Port());
    const std::string url =
        BuildAuthorizationUrl(client, redirectUri, state, CodeChallenge(verifier, seams.sha256));
    if (!seams.openBrowser(url)) return COAuthOutcome::kNoBrowser;

    CRedirectResult redirect;
    // Blocks the calling thread, by default for up to five minutes (5 * 60 * 1000 ms).
    switch (listener.WaitForRedirect(state, seams.signInMilliseconds, redirect)) {
    case COAuthRedirectListener::Wait::kRedirect:
        break;
    case COAuthRedirectListener::Wait::kTimedOut:
        return COAuthOutcome::kNoRedirect;
    default:
        return COAuthOutcome::kNoListener;
    }
    CWipeOnExit wipeCode(redirect.code);
    if (redirect.kind != CRedirectResult::Kind::kCode) return COAuthOutcome::kDenied;

    // OAuth requires the redirect address here to equal the one in the authorization request, so
    // the same string serves both.
    std::string body = BuildCodeExchangeBody(client, redirect.code, verifier, redirectUri);
    CWipeOnExit wipeBody(body);
    CTokenAnswer answer;
    const COAuthOutcome outcome =
        ExchangeForTokens(client, body, seams.exchangeMilliseconds, answer);
    if (outcome != COAuthOutcome::kSignedIn) return outcome;
    // Without a refresh token the sign-in would last an hour: the registration lacks offline
    // access (Microsoft) or consent was not asked again (Google).
    if (answer.refreshToken.empty()) return COAuthOutcome::kMalformed;
    // Starts from an empty record, so no older refresh token can fill in for a missing one. The
    // clock is read after the exchange: an answer with a life of 3600 taken at 1000 ends at 4600.
    const COAuthTokenRecord record = ApplyTokenAnswer(COAuthTokenRecord(), answer, seams.now());
    return WriteTokenRecord(profile, index, record) ? COAuthOutcome::kSignedIn
                                                    : COAuthOutcome::kNotStored;
}
