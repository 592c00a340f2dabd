#pragma once
// OAuth 2.0 sign-in for the mail accounts of Microsoft and Google, as far as it is plain text:
// the login method of an account, the app registration the user entered, PKCE (RFC 7636,
// S256), the authorization address, the loopback redirect that comes back, the token
// requests and answers and the stored token record.
// Portable: hashing and random bytes come in as functions (BCrypt on Windows). The sign-in
// itself, over the system browser, a loopback listener and WinINet: OAuthSignIn_win.h.
#include "settings/MailAccount.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class IProfileStore;

// The login method is the account's (CMailAccount::AuthMethod, ReadMailAuthMethod,
// IsOAuthMethod in settings/MailAccount.h). The mail session decides the ports that may carry
// a token and forms the XOAUTH2 line itself (mail/SmtpSession.cpp).

// The user's own app registration and the provider's endpoints, for account `index`.
struct COAuthClient {
    COAuthClient() = default;
    COAuthClient(const COAuthClient&) = default;
    COAuthClient& operator=(const COAuthClient&) = default;
    ~COAuthClient();

    uint32_t method = CMailAccount::kAuthMicrosoft;  // as stored
    std::string clientId;
    std::string tenant;        // Microsoft only; "organizations" when empty
    std::string clientSecret;  // Google's desktop client only
    std::string authorizeUrl;  // https://...; the provider's default when empty
    std::string tokenUrl;
    std::string scope;
};
inline constexpr char kDefaultMicrosoftTenant[] = "organizations";
inline constexpr char kMicrosoftScope[] = "https://outlook.office.com/SMTP.Send offline_access";
inline constexpr char kGoogleScope[] = "https://mail.google.com/";
// The provider's defaults, with the tenant put into Microsoft's addresses; any method but
// Google's gets Microsoft's addresses (and keeps its own method).
COAuthClient DefaultOAuthClient(uint32_t method, const std::string& tenant = "");
// The account's registration: the defaults where the profile holds nothing.
COAuthClient ReadOAuthClient(const IProfileStore& profile, int index);
bool WriteOAuthClient(IProfileStore& profile, int index, const COAuthClient& client);
// An OAuth method, a client ID and both endpoints https.
bool OAuthClientUsable(const COAuthClient& client);

// RFC 3986: every byte but ALPHA / DIGIT / "-" / "." / "_" / "~" as %XX (capital hex).
std::string PercentEncode(const std::string& text);
// The reverse, with "+" as a blank (form encoding); false for a broken %XX.
bool PercentDecode(const std::string& text, std::string& decoded);
// RFC 4648 section 5 without padding.
std::string Base64Url(const uint8_t* bytes, size_t size);

using CSha256 = std::function<std::array<uint8_t, 32>(const std::string&)>;
// Fills `size` bytes from the system's random source; false when it cannot.
using CRandomBytes = std::function<bool(uint8_t*, size_t)>;

// A code verifier of 43 characters from 32 random bytes, or empty text when there are none.
std::string MakeCodeVerifier(const CRandomBytes& random);
// S256: BASE64URL(SHA256(ASCII(verifier))).
std::string CodeChallenge(const std::string& verifier, const CSha256& sha256);
// A state of 22 characters from 16 random bytes, or empty text.
std::string MakeState(const CRandomBytes& random);

// "http://127.0.0.1:<port>/".
std::string LoopbackRedirectUri(uint16_t port);
std::string BuildAuthorizationUrl(const COAuthClient& client, const std::string& redirectUri,
                                  const std::string& state, const std::string& challenge);

// What the browser brought to the loopback listener.
struct CRedirectResult {
    enum class Kind {
        kCode,     // the code, with the state this sign-in sent
        kDenied,   // the provider's error= (the user refused, consent missing...)
        kRefused,  // anything else: another path, another state, a broken request
    };
    Kind kind = Kind::kRefused;
    std::string code;   // kCode
    std::string error;  // kDenied: error and error_description, as sent
};
// `head` is the request up to its empty line. Only "GET /?..." (the path of the redirect
// address) counts; the state must be exactly `expectedState`, and a code must be there.
CRedirectResult ParseRedirectRequest(const std::string& head, const std::string& expectedState);

// application/x-www-form-urlencoded bodies for the token endpoint.
std::string BuildCodeExchangeBody(const COAuthClient& client, const std::string& code,
                                  const std::string& verifier, const std::string& redirectUri);
std::string BuildRefreshBody(const COAuthClient& client, const std::string& refreshToken);

// Token answers are small; anything larger is refused unread.
constexpr size_t kMaxTokenAnswerBytes = 64 * 1024;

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
    int64_t expiresIn = 0;     // seconds; 0 when not given
    std::string error;
    std::string errorDescription;
};
// `status` is the HTTP status; `body` what was read of the answer.
CTokenAnswer ParseTokenAnswer(int status, const std::string& body);

// What the profile keeps of a sign-in, protected like the password ("OAuthToken1" ...).
struct COAuthTokenRecord {
    COAuthTokenRecord() = default;
    COAuthTokenRecord(const COAuthTokenRecord&) = default;
    COAuthTokenRecord& operator=(const COAuthTokenRecord&) = default;
    ~COAuthTokenRecord();

    std::string refreshToken;
    std::string accessToken;
    int64_t expiresAt = 0;  // seconds since 1970 (UTC)
};
std::string SerializeTokenRecord(const COAuthTokenRecord& record);
// false for anything that is not a record with a refresh token.
bool ParseTokenRecord(const std::string& text, COAuthTokenRecord& record);
// An access token is used only while it has more than this left.
constexpr int64_t kAccessTokenMarginSeconds = 300;
bool AccessTokenDue(const COAuthTokenRecord& record, int64_t now);
// The record after a good answer: the new access token, its end, and the refresh token the
// answer brought (or the old one when it brought none).
COAuthTokenRecord ApplyTokenAnswer(const COAuthTokenRecord& old, const CTokenAnswer& answer,
                                   int64_t now);

bool ReadTokenRecord(const IProfileStore& profile, int index, COAuthTokenRecord& record);
bool WriteTokenRecord(IProfileStore& profile, int index, const COAuthTokenRecord& record);

// Texts for the user (code page 932).
// A refresh failed for good: the stored sign-in no longer works.
std::string SignInAgainText();
// The same for account `index`, as a line of the trial send's box or the daily check.
std::string SignInAgainLine(int index);

// An https address as WinINet takes it; false for anything but https://host[:port][/path].
struct CHttpsUrl {
    std::string host;
    uint16_t port = 443;
    std::string path = "/";  // with its query, if any
};
bool ParseHttpsUrl(const std::string& url, CHttpsUrl& parsed);

// How a sign-in or a refresh ended.
enum class COAuthOutcome {
    kSignedIn,     // sign-in: the tokens are stored
    kTokenReady,   // refresh: the stored access token still had time left
    kRefreshed,    // refresh: a new access token, stored
    kNoClient,     // no client ID, or an endpoint that is not https
    kNotSignedIn,  // refresh: no stored sign-in
    kNoListener,   // no loopback port could be opened
    kNoBrowser,    // the browser could not be started
    kNoRedirect,   // nothing came back in time (browser closed, sign-in abandoned)
    kDenied,       // the provider sent error= back (refused, no consent)
    kNotAnswered,  // the token endpoint: refused, unreachable, certificate, time bound
    kRefused,      // the token endpoint refused the code or the refresh token
    kMalformed,    // the answer was no token answer, or too large
    kNotStored,    // the profile refused the record
};
bool OAuthSucceeded(COAuthOutcome outcome);
// What the dialog or the check tells the user; every failure ends in SignInAgainText().
std::string OAuthOutcomeText(COAuthOutcome outcome);
