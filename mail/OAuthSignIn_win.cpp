/*
 * Signs a mail account in through OAuth with a browser, and renews its access token before a mail
 * session. SignInAccount receives an authorization code on a loopback listener, trades it for
 * tokens and stores them; RefreshBeforeSession later reads that record and uses its refresh token
 * once the access token is due. Both send their request body through Exchange, which folds
 * transport and parse results into one outcome. Clock, randomness, hashing, browser and time
 * limits arrive through COAuthSeams.
 */
#include "mail/OAuthSignIn_win.h"

#include "mail/OAuthHttp_win.h"
#include "mail/OAuthRedirectListener_win.h"
#include "platform/SystemRandom_win.h"
#include "text/SecureWipe.h"

#include <bcrypt.h>
#include <shellapi.h>

namespace {

// Closes the provider on every return path of Sha256Bcrypt; the null test covers an open that
// failed and left nothing to close.
struct CAlgorithmHandle {
    BCRYPT_ALG_HANDLE handle = nullptr;
    ~CAlgorithmHandle() {
        if (handle != nullptr) ::BCryptCloseAlgorithmProvider(handle, 0);
    }
};

bool ClientUsable(const COAuthClient& client) {
    // Only a target for the parser: the second call reuses it, and the caller learns just whether
    // both addresses parse.
    CHttpsUrl url;
    return IsOAuthMethod(client.method) && !client.clientId.empty() &&
           ParseHttpsUrl(client.authorizeUrl, url) && ParseHttpsUrl(client.tokenUrl, url);
}

// The token endpoint's answer as an outcome; `answer` holds the tokens for kSignedIn.
COAuthOutcome Exchange(const COAuthClient& client, const std::string& body,
                       const COAuthSeams& seams, CTokenAnswer& answer) {
    CTokenHttpAnswer http = PostTokenRequest(client.tokenUrl, body, seams.exchangeMilliseconds);
    switch (http.kind) {
    case CTokenHttpAnswer::Kind::kAnswered:
        break;
    case CTokenHttpAnswer::Kind::kTooLarge:
        return COAuthOutcome::kMalformed;
    case CTokenHttpAnswer::Kind::kBadUrl:
        return COAuthOutcome::kNoClient;
    default:
        return COAuthOutcome::kNotAnswered;
    }
    answer = ParseTokenAnswer(http.status, http.body);
    switch (answer.kind) {
    case CTokenAnswer::Kind::kTokens:
        return COAuthOutcome::kSignedIn;
    case CTokenAnswer::Kind::kRefused:
        return COAuthOutcome::kRefused;
    default:
        // An answer that parses as neither tokens nor a refusal is judged by its status: 503 with
        // an HTML page counts as not answered, while 200 with the same page is malformed.
        return http.status >= 500 ? COAuthOutcome::kNotAnswered : COAuthOutcome::kMalformed;
    }
}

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
    // ShellExecuteW reports success as a value above 32, so 31 (no program associated) gives
    // false. True says only that the launch was accepted, not that anybody signed in.
    return reinterpret_cast<INT_PTR>(started) > 32;
}

COAuthOutcome SignInAccount(IProfileStore& profile, int index, const COAuthClient& client,
                            const COAuthSeams& seams) {
    if (!ClientUsable(client)) return COAuthOutcome::kNoClient;
    COAuthRedirectListener listener;
    // The listener has to be open before the address is built, because its port is part of the
    // redirect URI.
    if (!listener.Open()) return COAuthOutcome::kNoListener;
    std::string verifier = MakeCodeVerifier(seams.random);
    // Declared after the string it guards, so it is destroyed first, while the string still
    // exists.
    CWipeOnExit wipeVerifier(verifier);
    const std::string state = MakeState(seams.random);
    if (verifier.empty() || state.empty()) return COAuthOutcome::kNoListener;
    const std::string redirectUri = LoopbackRedirectUri(listener.Port());
    const std::string url =
        BuildAuthorizationUrl(client, redirectUri, state, CodeChallenge(verifier, seams.sha256));
    if (!seams.openBrowser(url)) return COAuthOutcome::kNoBrowser;

    CRedirectResult redirect;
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

    // The code is bound to the earlier request: the verifier must match the challenge sent in the
    // URL, and redirectUri must be the very string sent there.
    std::string body = BuildCodeExchangeBody(client, redirect.code, verifier, redirectUri);
    CWipeOnExit wipeBody(body);
    CTokenAnswer answer;
    const COAuthOutcome outcome = Exchange(client, body, seams, answer);
    if (outcome != COAuthOutcome::kSignedIn) return outcome;
    // Without a refresh token the sign-in would last an hour: the registration lacks offline
    // access (Microsoft) or consent was not asked again (Google).
    if (answer.refreshToken.empty()) return COAuthOutcome::kMalformed;
    const COAuthTokenRecord record = ApplyTokenAnswer(COAuthTokenRecord(), answer, seams.now());
    return WriteTokenRecord(profile, index, record) ? COAuthOutcome::kSignedIn
                                                    : COAuthOutcome::kNotStored;
}

COAuthOutcome RefreshBeforeSession(IProfileStore& profile, int index, std::string& accessToken,
                                   const COAuthSeams& seams) {
    // Comes before every check, so a failing return cannot leave the caller holding its previous
    // token.
    WipeText(accessToken);
    const COAuthClient client = ReadOAuthClient(profile, index);
    if (!ClientUsable(client)) return COAuthOutcome::kNoClient;
    COAuthTokenRecord record;
    if (!ReadTokenRecord(profile, index, record)) return COAuthOutcome::kNotSignedIn;
    // Read once, so the due test and the renewed record work from the same moment, taken before
    // the request goes out.
    const int64_t now = seams.now();
    if (!AccessTokenDue(record, now)) {
        accessToken = record.accessToken;
        return COAuthOutcome::kTokenReady;
    }
    std::string body = BuildRefreshBody(client, record.refreshToken);
    CWipeOnExit wipeBody(body);
    CTokenAnswer answer;
    const COAuthOutcome outcome = Exchange(client, body, seams, answer);
    if (outcome != COAuthOutcome::kSignedIn) return outcome;
    // Starts from the stored record, not an empty one as at sign-in, since a refresh answer may
    // leave out the refresh token.
    const COAuthTokenRecord renewed = ApplyTokenAnswer(record, answer, now);
    if (!WriteTokenRecord(profile, index, renewed)) return COAuthOutcome::kNotStored;
    accessToken = renewed.accessToken;
    return COAuthOutcome::kRefreshed;
}
