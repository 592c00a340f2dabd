// The plain-text side of the OAuth sign-in: PKCE against RFC 7636's own example, the
// addresses and bodies byte for byte, the redirect that comes back, token answers good and
// hostile, the stored record and when it is due, and the account's keys.
#include "auth/OAuth.h"
#include "settings/MemoryProfileStore.h"
#include "tests/auth/Sha256ForTests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Renders a digest as 64 lower-case hex digits, high half of a byte first, so that it compares
// directly with the published vectors: 0xba becomes "ba". Masking with 15 keeps the second index
// within the 16 digits.
std::string Hex(const std::array<uint8_t, 32>& digest) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

// Hands out the given bytes, then refuses.
CRandomBytes FixedRandom(std::vector<uint8_t> bytes) {
    // The lambda holds its own copy of the bytes, because the parameter is gone once FixedRandom
    // returns. Nothing is used up: a later call starts at the first byte again, and only a request
    // longer than the list is refused, with the output left untouched.
    return [bytes](uint8_t* out, size_t size) {
        if (size > bytes.size()) return false;
        std::memcpy(out, bytes.data(), size);
        return true;
    };
}

// RFC 7636 appendix B: the verifier's 32 octets.
const std::vector<uint8_t> kRfcOctets = {116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                                         125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                                         191, 240, 91,  88,  5,   88,  83,  132, 141, 121};

// Checks the test's own hash first, since the challenge test below passes it to CodeChallenge and
// would otherwise blame the wrong side. The 56-byte message matters: with the padding byte and the
// 8-byte length it needs 65 bytes, one more than a 64-byte block, so it exercises the second
// block.
TEST(OAuthPkce, TestHashMatchesTheStandardVectors) {
    EXPECT_EQ(Hex(Sha256ForTests("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Hex(Sha256ForTests("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Hex(Sha256ForTests("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(OAuthPkce, VerifierAndChallengeOfRfc7636AppendixB) {
    // With the random source fixed to the RFC's octets the verifier is predictable. 32 bytes are
    // 256 bits, at 6 bits a character 43 characters, in the base64 alphabet with "-" and "_" and
    // without "=" padding.
    const std::string verifier = MakeCodeVerifier(FixedRandom(kRfcOctets));
    EXPECT_EQ(verifier, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    EXPECT_EQ(verifier.size(), 43u);
    // The challenge is the hash of the verifier's 43 ASCII characters, not of the 32 octets behind
    // them, and is encoded the same way.
    EXPECT_EQ(CodeChallenge(verifier, Sha256ForTests),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

// An empty list refuses a request of one byte or more. A failed random source has to show as an
// empty string, so that a caller can stop instead of signing in with a predictable value.
TEST(OAuthPkce, NoRandomBytesGiveNoVerifierAndNoState) {
    EXPECT_EQ(MakeCodeVerifier(FixedRandom({})), "");
    EXPECT_EQ(MakeState(FixedRandom({})), "");
    // 22 characters are what 16 bytes give in the same unpadded encoding: 128 bits at 6 bits each,
    // rounded up.
    EXPECT_EQ(MakeState(FixedRandom(kRfcOctets)).size(), 22u);
}

TEST(OAuthClient, DefaultsOfBothProviders) {
    const COAuthClient microsoft = DefaultOAuthClient(CMailAccount::kAuthMicrosoft);
    EXPECT_EQ(microsoft.tenant, "organizations");
    EXPECT_EQ(microsoft.authorizeUrl,
              "https://login.microsoftonline.com/organizations/oauth2/v2.0/authorize");
    EXPECT_EQ(microsoft.tokenUrl,
              "https://login.microsoftonline.com/organizations/oauth2/v2.0/token");
    EXPECT_EQ(microsoft.scope, "https://outlook.office.com/SMTP.Send offline_access");
    // The second argument takes the place of "organizations" in the address path, which ties the
    // sign-in to a single tenant.
    EXPECT_EQ(DefaultOAuthClient(CMailAccount::kAuthMicrosoft, "contoso.onmicrosoft.com").tokenUrl,
              "https://login.microsoftonline.com/contoso.onmicrosoft.com/oauth2/v2.0/token");
    const COAuthClient google = DefaultOAuthClient(CMailAccount::kAuthGoogle);
    EXPECT_EQ(google.authorizeUrl, "https://accounts.google.com/o/oauth2/v2/auth");
    EXPECT_EQ(google.tokenUrl, "https://oauth2.googleapis.com/token");
    // Google's scope carries no offline_access; the wish for a refresh token goes into the
    // authorization address instead, as the request test below shows.
    EXPECT_EQ(google.scope, "https://mail.google.com/");
}

TEST(OAuthClient, ProfileKeysOfTheAccountAndTheirDefaults) {
    CMemoryProfileStore profile;
    // Accounts are counted from 0 in the calls but from 1 in the key names: index 1 reads
    // "AuthMethod2". Nothing has been written yet, so this is the answer for a missing key.
    EXPECT_EQ(ReadMailAuthMethod(profile, 1), CMailAccount::kAuthPassword);  // missing = 0
    // A client ID left in the profile does not by itself turn OAuth on. Account 0 has no
    // AuthMethod1 yet, so it stays with the password.
    profile.WriteProfileString("Info", "OAuthClientId1", "left-over");
    EXPECT_EQ(ReadOAuthClient(profile, 0).method, CMailAccount::kAuthPassword);
    // 3 is the stored number of kAuthGoogle. These numbers live in users' profiles, so renumbering
    // the constants would change the meaning of stored accounts.
    profile.WriteProfileInt("Info", "AuthMethod2", 3);
    profile.WriteProfileString("Info", "OAuthClientId2", "g-client");
    // The client secret goes through the profile's secret call, not the plain string call used for
    // the ID; ReadOAuthClient has to look for it there.
    profile.WriteProfileSecret("Info", "OAuthClientSecret2", "g-secret");
    COAuthClient google = ReadOAuthClient(profile, 1);
    EXPECT_EQ(google.method, CMailAccount::kAuthGoogle);
    EXPECT_EQ(google.clientId, "g-client");
    EXPECT_EQ(google.clientSecret, "g-secret");
    EXPECT_EQ(google.tokenUrl, "https://oauth2.googleapis.com/token");
    // Stored addresses win over the provider's defaults. The client is a copy made at reading
    // time, so it is read again after the writes.
    profile.WriteProfileString("Info", "OAuthTokenUrl2", "https://localhost:18600/token");
    profile.WriteProfileString("Info", "OAuthAuthorizeUrl2", "https://localhost:18600/authorize");
    google = ReadOAuthClient(profile, 1);
    EXPECT_EQ(google.tokenUrl, "https://localhost:18600/token");
    EXPECT_EQ(google.authorizeUrl, "https://localhost:18600/authorize");
    // Another account's values are not this one's.
    EXPECT_EQ(ReadMailAuthMethod(profile, 0), CMailAccount::kAuthPassword);
    // Index 2 looks at the keys ending in 3, and so far only those ending in 1 and 2 have been
    // written.
    EXPECT_EQ(ReadOAuthClient(profile, 2).clientId, "");
    EXPECT_EQ(ReadOAuthClient(profile, 2).method, CMailAccount::kAuthPassword);

    // 2 stands for kAuthMicrosoft. The stored tenant "common" must reach the address built by
    // default, as no OAuthAuthorizeUrl1 is stored to override it.
    profile.WriteProfileInt("Info", "AuthMethod1", 2);
    profile.WriteProfileString("Info", "OAuthTenant1", "common");
    EXPECT_EQ(ReadOAuthClient(profile, 0).authorizeUrl,
              "https://login.microsoftonline.com/common/oauth2/v2.0/authorize");
    // A value of no method stays as stored, and gives no usable registration.
    profile.WriteProfileInt("Info", "AuthMethod1", 7);
    // The reader passes the 7 through instead of mapping it to a known method, and ReadMailAccount
    // has to agree with it. Falling back to the password here would quietly change how the account
    // signs in.
    EXPECT_EQ(ReadMailAuthMethod(profile, 0), 7u);
    EXPECT_EQ(ReadMailAccount(profile, 0).authMethod, 7u);
    COAuthClient unknown = ReadOAuthClient(profile, 0);
    // An ID is filled in so that a missing one cannot be the reason for the refusal below.
    unknown.clientId = "ms-client";
    EXPECT_FALSE(OAuthClientUsable(unknown));

    COAuthClient written = DefaultOAuthClient(CMailAccount::kAuthMicrosoft, "t1");
    written.clientId = "ms-client";
    // A failed write ends the test here, since the reads below would only repeat the failure.
    // Index 2 had no values before, so what is read back comes from this write.
    ASSERT_TRUE(WriteOAuthClient(profile, 2, written));
    EXPECT_EQ(profile.GetProfileInt("Info", "AuthMethod3", 0), 2u);
    EXPECT_EQ(ReadOAuthClient(profile, 2).clientId, "ms-client");
    EXPECT_EQ(ReadOAuthClient(profile, 2).tenant, "t1");
}

TEST(OAuthClient, UsableOnlyWithAnIdAnOAuthMethodAndHttpsEndpoints) {
    COAuthClient client = DefaultOAuthClient(CMailAccount::kAuthGoogle);
    EXPECT_FALSE(OAuthClientUsable(client));  // no client ID
    client.clientId = "g";
    EXPECT_TRUE(OAuthClientUsable(client));
    // One thing is changed at a time from a client just shown to be usable, so a refusal can be
    // put down to that change: here plain http, over which codes and tokens would travel
    // unencrypted.
    client.tokenUrl = "http://oauth2.googleapis.com/token";
    EXPECT_FALSE(OAuthClientUsable(client));
    // Starts over from the defaults, because the previous client still has its http token address.
    client = DefaultOAuthClient(CMailAccount::kAuthMicrosoft);
    client.clientId = "m";
    EXPECT_TRUE(OAuthClientUsable(client));
    // The token address is still https here, so this shows that the authorization address is
    // checked on its own as well.
    client.authorizeUrl = "ftp://x/";
    EXPECT_FALSE(OAuthClientUsable(client));
    for (uint32_t method : {CMailAccount::kAuthPassword, CMailAccount::kAuthNone}) {
        client = DefaultOAuthClient(method);
        // Even with an ID, a method that has no sign-in gives no usable client. The method asked
        // for is kept in the result and not replaced by an OAuth one.
        client.clientId = "m";
        EXPECT_EQ(client.method, method);
        EXPECT_FALSE(OAuthClientUsable(client));
    }
}

TEST(OAuthClient, MicrosoftGoogleAndGraphAreTheSignInMethods) {
    EXPECT_TRUE(IsOAuthMethod(CMailAccount::kAuthMicrosoft));
    EXPECT_TRUE(IsOAuthMethod(CMailAccount::kAuthGoogle));
    EXPECT_TRUE(IsOAuthMethod(CMailAccount::kAuthGraph));
    EXPECT_FALSE(IsOAuthMethod(CMailAccount::kAuthPassword));
    EXPECT_FALSE(IsOAuthMethod(CMailAccount::kAuthNone));
    // 5 is one above kAuthGraph, which is stored as 4. A new sign-in method given that number
    // would have to change this line.
    EXPECT_FALSE(IsOAuthMethod(5));
    // Graph counts as a sign-in method and as a Microsoft one, while Google is only the former.
    // Code that asks just one of the two questions treats them differently.
    EXPECT_TRUE(IsMicrosoftMethod(CMailAccount::kAuthGraph));
    EXPECT_FALSE(IsMicrosoftMethod(CMailAccount::kAuthGoogle));
}

// Graph signs in at Microsoft, as the SMTP sign-in does, but for Graph's own rights: the
// SMTP scope would give a token that Graph refuses.
TEST(OAuthClient, GraphSignsInAtMicrosoftWithGraphsScope) {
    COAuthClient graph = DefaultOAuthClient(CMailAccount::kAuthGraph, "contoso.onmicrosoft.com");
    EXPECT_EQ(graph.method, CMailAccount::kAuthGraph);
    EXPECT_EQ(graph.tokenUrl,
              "https://login.microsoftonline.com/contoso.onmicrosoft.com/oauth2/v2.0/token");
    EXPECT_EQ(graph.scope,
              "https://graph.microsoft.com/Mail.Send https://graph.microsoft.com/User.Read "
              "offline_access");
    // The space is there on purpose: it has to come out as %20 in the address and in both bodies,
    // not as "+".
    graph.clientId = "ms id";
    EXPECT_TRUE(OAuthClientUsable(graph));
    // The one expected text serves the address and both bodies. The spaces between the rights are
    // escaped too, so the three rights stay one parameter.
    const std::string scope =
        "scope=https%3A%2F%2Fgraph.microsoft.com%2FMail.Send%20https%3A%2F%2Fgraph.microsoft.com"
        "%2FUser.Read%20offline_access";
    // The "&" on both sides makes sure that the scope is a whole parameter and ends where
    // expected; a longer scope that merely starts this way would not match.
    EXPECT_NE(BuildAuthorizationUrl(graph, "http://127.0.0.1:9/", "s", "c").find("&" + scope + "&"),
              std::string::npos);
    EXPECT_EQ(BuildRefreshBody(graph, "rt"),
              "grant_type=refresh_token&refresh_token=rt&client_id=ms%20id&" + scope);
    // The code verifier goes out only with the code exchange; the refresh body above has none, as
    // PKCE ties a code, not a refresh token, to the sign-in that asked for it.
    EXPECT_EQ(BuildCodeExchangeBody(graph, "c", "v", "http://127.0.0.1:7/"),
              "grant_type=authorization_code&code=c&redirect_uri=http%3A%2F%2F127.0.0.1%3A7%2F"
              "&client_id=ms%20id&code_verifier=v&" +
                  scope);
    CMemoryProfileStore profile;
    // 4 is the stored number of kAuthGraph. No tenant is stored, so the client read back falls to
    // "organizations", while its scope does not depend on the tenant and equals that of the
    // contoso client.
    profile.WriteProfileInt("Info", "AuthMethod2", 4);
    profile.WriteProfileString("Info", "OAuthClientId2", "ms-client");
    EXPECT_EQ(ReadOAuthClient(profile, 1).scope, graph.scope);
    EXPECT_EQ(ReadOAuthClient(profile, 1).tenant, "organizations");
}

TEST(OAuthRequests, AuthorizationAddressOfEachProvider) {
    COAuthClient microsoft = DefaultOAuthClient(CMailAccount::kAuthMicrosoft);
    microsoft.clientId = "11111111-2222-3333-4444-555555555555";
    // Compared as a whole, so the order of the parameters is fixed too. The address carries the
    // challenge and its method, never the verifier, which goes out later in the code exchange.
    EXPECT_EQ(BuildAuthorizationUrl(microsoft, "http://127.0.0.1:50123/", "st-1", "ch_1"),
              "https://login.microsoftonline.com/organizations/oauth2/v2.0/authorize"
              "?client_id=11111111-2222-3333-4444-555555555555&response_type=code"
              "&redirect_uri=http%3A%2F%2F127.0.0.1%3A50123%2F"
              "&scope=https%3A%2F%2Foutlook.office.com%2FSMTP.Send%20offline_access"
              "&state=st-1&code_challenge=ch_1&code_challenge_method=S256");
    COAuthClient google = DefaultOAuthClient(CMailAccount::kAuthGoogle);
    google.clientId = "123-abc.apps.googleusercontent.com";
    // An address that already has a query must be continued with "&". A second "?" would become
    // part of the value of x, and client_id would be lost.
    google.authorizeUrl = "https://localhost:18600/authorize?x=1";
    // Google issues a refresh token only for access_type=offline, and on a repeated sign-in only
    // when prompt=consent asks the user again. Without the pair the stored record could lack the
    // token that renewals need.
    EXPECT_EQ(BuildAuthorizationUrl(google, "http://127.0.0.1:9/", "s", "c"),
              "https://localhost:18600/authorize?x=1"
              "&client_id=123-abc.apps.googleusercontent.com&response_type=code"
              "&redirect_uri=http%3A%2F%2F127.0.0.1%3A9%2F&scope=https%3A%2F%2Fmail.google.com%2F"
              "&state=s&code_challenge=c&code_challenge_method=S256"
              "&access_type=offline&prompt=consent");
    // The address ends in "/", and that is the path ParseRedirectRequest expects in the browser's
    // request; the two have to change together.
    EXPECT_EQ(LoopbackRedirectUri(50123), "http://127.0.0.1:50123/");
}

TEST(OAuthRequests, TokenBodiesOfEachProvider) {
    COAuthClient microsoft = DefaultOAuthClient(CMailAccount::kAuthMicrosoft);
    microsoft.clientId = "ms id";
    // The "/" and "+" of the code must be escaped, because a bare "+" in a form body is read as a
    // space and the code would no longer match. "~" is an unreserved character and stays as it is.
    EXPECT_EQ(BuildCodeExchangeBody(microsoft, "c/1+", "v~1", "http://127.0.0.1:7/"),
              "grant_type=authorization_code&code=c%2F1%2B"
              "&redirect_uri=http%3A%2F%2F127.0.0.1%3A7%2F&client_id=ms%20id&code_verifier=v~1"
              "&scope=https%3A%2F%2Foutlook.office.com%2FSMTP.Send%20offline_access");
    // Unescaped, the "&" would end the refresh token after "r" and start a parameter named "t".
    EXPECT_EQ(BuildRefreshBody(microsoft, "r&t"),
              "grant_type=refresh_token&refresh_token=r%26t&client_id=ms%20id"
              "&scope=https%3A%2F%2Foutlook.office.com%2FSMTP.Send%20offline_access");
    COAuthClient google = DefaultOAuthClient(CMailAccount::kAuthGoogle);
    google.clientId = "g";
    // Google's bodies carry the client secret and no scope, Microsoft's the reverse. The "="
    // checks that the secret is escaped like the other values.
    google.clientSecret = "s=1";
    EXPECT_EQ(BuildCodeExchangeBody(google, "c", "v", "http://127.0.0.1:7/"),
              "grant_type=authorization_code&code=c&redirect_uri=http%3A%2F%2F127.0.0.1%3A7%2F"
              "&client_id=g&code_verifier=v&client_secret=s%3D1");
    EXPECT_EQ(BuildRefreshBody(google, "rt"),
              "grant_type=refresh_token&refresh_token=rt&client_id=g&client_secret=s%3D1");
}

TEST(OAuthRedirect, WhatTheListenerTakesAndRefuses) {
    using Kind = CRedirectResult::Kind;
    // Each row is a raw request head as the loopback listener gets it, read with "S1" as the
    // expected state. In the second row the parameters come in the other order and the code is
    // decoded: %2F gives "/" and "+" a space, so "a%2Fb+c" becomes "a/b c". A denial counts only
    // with the right state, just like a code, so a stray request can neither finish nor cancel a
    // sign-in.
    const struct {
        const char* head;
        Kind kind;
        const char* value;  // code or error
    } cases[] = {
        {"GET /?code=abc&state=S1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", Kind::kCode, "abc"},
        {"GET /?state=S1&code=a%2Fb+c HTTP/1.0\r\n\r\n", Kind::kCode, "a/b c"},
        {"GET /?code=abc&state=S1&session_state=x&iss=y HTTP/1.1\r\n\r\n", Kind::kCode, "abc"},
        {"GET /?error=access_denied&error_description=user+said+no&state=S1 HTTP/1.1\r\n\r\n",
         Kind::kDenied, "access_denied: user said no"},
        {"GET /?error=consent_required&state=S1 HTTP/1.1\r\n\r\n", Kind::kDenied,
         "consent_required"},
        // another state, none, or one that only begins alike
        {"GET /?code=abc&state=S2 HTTP/1.1\r\n\r\n", Kind::kRefused, ""},
        {"GET /?code=abc HTTP/1.1\r\n\r\n", Kind::kRefused, ""},
        {"GET /?code=abc&state=S1x HTTP/1.1\r\n\r\n", Kind::kRefused, ""},
        {"GET /?code=abc&state=S HTTP/1.1\r\n\r\n", Kind::kRefused, ""},
        {"GET /?error=access_denied&state=S2 HTTP/1.1\r\n\r\n", Kind::kRefused, ""},
        // the state twice, no code, an empty code, a broken escape
        {"GET /?code=abc&state=S1&state=S1 HTTP/1.1\r\n\r\n", Kind::kRefused, ""},
        {"GET /?state=S1 HTTP/1.1\r\n\r\n", Kind::kRefused, ""},
        {"GET /?code=&state=S1 HTTP/1.1\r\n\r\n", Kind::kRefused, ""},
        {"GET /?code=%zz&state=S1 HTTP/1.1\r\n\r\n", Kind::kRefused, ""},
        // another method, path or version; the browser's icon request
        {"POST /?code=abc&state=S1 HTTP/1.1\r\n\r\n", Kind::kRefused, ""},
        {"GET /x?code=abc&state=S1 HTTP/1.1\r\n\r\n", Kind::kRefused, ""},
        {"GET /favicon.ico HTTP/1.1\r\n\r\n", Kind::kRefused, ""},
        {"GET /?code=abc&state=S1 HTTP/2\r\n\r\n", Kind::kRefused, ""},
        {"GET /?code=abc&state=S1\r\n\r\n", Kind::kRefused, ""},
        {"", Kind::kRefused, ""},
        {"\x16\x03\x01\x02", Kind::kRefused, ""},  // a TLS hello on the plain port
    };
    for (const auto& c : cases) {
        const CRedirectResult result = ParseRedirectRequest(c.head, "S1");
        EXPECT_EQ(result.kind, c.kind) << c.head;
        // A row has one expected text: for kCode it is compared with the code, otherwise with the
        // error. A refused request must therefore leave the error empty, and does not pass as a
        // denial by the user.
        EXPECT_EQ(c.kind == Kind::kCode ? result.code : result.error, c.value) << c.head;
    }
    // A sign-in without a state of its own takes nothing.
    EXPECT_EQ(ParseRedirectRequest("GET /?code=abc&state= HTTP/1.1\r\n\r\n", "").kind,
              Kind::kRefused);
}

TEST(OAuthAnswer, TokenAnswersGoodAndHostile) {
    using Kind = CTokenAnswer::Kind;
    // A missing expires_in gives 0, which ApplyTokenAnswer later takes as an hour. A missing
    // token_type is accepted and "bearer" may be in any case, but another type is not. Only 400
    // and 401 appear here as refusals: a 500 is malformed even with an error word, so trouble at
    // the server is not reported as the server's refusal.
    const struct {
        int status;
        std::string body;
        Kind kind;
        const char* access;
        const char* refresh;
        int64_t expiresIn;
        const char* error;
    } cases[] = {
        {200,
         R"({"token_type":"Bearer","scope":"x","expires_in":3599,"access_token":"AT1",)"
         R"("refresh_token":"RT1"})",
         Kind::kTokens, "AT1", "RT1", 3599, ""},
        {200, R"({"access_token":"AT2","expires_in":"3600","token_type":"bearer"})", Kind::kTokens,
         "AT2", "", 3600, ""},
        {200, R"({"access_token":"AT3"})", Kind::kTokens, "AT3", "", 0, ""},
        {400, R"({"error":"invalid_grant","error_description":"AADSTS70008: expired"})",
         Kind::kRefused, "", "", 0, "invalid_grant"},
        {401, R"({"error":"invalid_client"})", Kind::kRefused, "", "", 0, "invalid_client"},
        // garbage, wrong types, no token, errors without a word, a token type not Bearer
        {200, "<html>not json</html>", Kind::kMalformed, "", "", 0, ""},
        {200, R"({"access_token":"AT)", Kind::kMalformed, "", "", 0, ""},
        {200, "", Kind::kMalformed, "", "", 0, ""},
        {200, R"(["access_token","AT"])", Kind::kMalformed, "", "", 0, ""},
        {200, R"({"access_token":42})", Kind::kMalformed, "", "", 0, ""},
        {200, R"({"access_token":""})", Kind::kMalformed, "", "", 0, ""},
        {200, R"({"refresh_token":"RT"})", Kind::kMalformed, "", "", 0, ""},
        {200, R"({"access_token":"AT","expires_in":"soon"})", Kind::kMalformed, "", "", 0, ""},
        {200, R"({"access_token":"AT","token_type":"MAC"})", Kind::kMalformed, "", "", 0, ""},
        {400, R"({"message":"no"})", Kind::kMalformed, "", "", 0, ""},
        {500, R"({"error":"server_error"})", Kind::kMalformed, "", "", 0, ""},
        {302, R"({"access_token":"AT"})", Kind::kMalformed, "", "", 0, ""},
    };
    for (const auto& c : cases) {
        const CTokenAnswer answer = ParseTokenAnswer(c.status, c.body);
        EXPECT_EQ(answer.kind, c.kind) << c.body;
        // For malformed answers this expects an empty token even where the body held one, as in
        // the "MAC" and 302 rows, so a caller cannot pick up a token from a rejected answer.
        EXPECT_EQ(answer.accessToken, c.access) << c.body;
        EXPECT_EQ(answer.refreshToken, c.refresh) << c.body;
        EXPECT_EQ(answer.expiresIn, c.expiresIn) << c.body;
        EXPECT_EQ(answer.error, c.error) << c.body;
    }
}

TEST(OAuthAnswer, AnAnswerBeyondTheBoundIsRefusedWhateverItHolds) {
    const std::string head = R"({"access_token":"AT","pad":")";
    // The 2 leaves room for the closing quote and brace, so the body comes to exactly the bound
    // and is still valid JSON.
    std::string body = head + std::string(kMaxTokenAnswerBytes - head.size() - 2, 'x') + "\"}";
    ASSERT_EQ(body.size(), kMaxTokenAnswerBytes);
    EXPECT_EQ(ParseTokenAnswer(200, body).kind, CTokenAnswer::Kind::kTokens);
    // The extra byte goes inside the padding string. The JSON stays valid, so one byte over the
    // bound is the only reason left for the refusal.
    body.insert(head.size(), "y");
    EXPECT_EQ(ParseTokenAnswer(200, body).kind, CTokenAnswer::Kind::kMalformed);
    // Deep nesting is no stack overflow, just no answer.
    EXPECT_EQ(ParseTokenAnswer(200, std::string(20000, '[')).kind, CTokenAnswer::Kind::kMalformed);
}

// Nesting is bounded before anything is built of it: an answer nested deeper than 64 levels
// (the token answer itself is one) is a bad answer, however small; one at the bound is read.
TEST(OAuthAnswer, AnAnswerNestedDeeperThanTheBoundIsABadAnswer) {
    const std::string head = R"({"access_token":"A","x":)";
    // Builds an object whose "x" holds `levels` arrays inside one another. The object is a level
    // itself, so the depth is levels + 1.
    const auto nested = [&head](size_t levels) {
        return head + std::string(levels, '[') + std::string(levels, ']') + "}";
    };
    // What the token endpoint of a hostile probe sent: 64,025 bytes, within the size read.
    const std::string deep = nested(32000);
    // 24 bytes of head, 32,000 opening and 32,000 closing brackets and the last brace make 64,025.
    ASSERT_EQ(deep.size(), 64025u);
    // Makes sure that the nesting, not the size, causes the refusal below.
    ASSERT_LE(deep.size(), kMaxTokenAnswerBytes);
    // Depths of 32,001, 16,001 and 65. The last is the nearest one over the bound and would catch
    // a count that forgets the outer object.
    for (const std::string& body : {deep, nested(16000), nested(64)}) {
        const CTokenAnswer answer = ParseTokenAnswer(200, body);
        EXPECT_EQ(answer.kind, CTokenAnswer::Kind::kMalformed) << body.size();
        EXPECT_EQ(answer.accessToken, "") << body.size();
    }
    std::string objects = R"({"access_token":"A","x":)";
    for (int level = 0; level < 10000; ++level) objects += R"({"y":)";
    // One outer object and 10,000 inner ones need 10,001 closing braces. The text is well formed,
    // so it shows that objects count towards the depth as arrays do.
    objects += "1" + std::string(10001, '}');
    EXPECT_EQ(ParseTokenAnswer(200, objects).kind, CTokenAnswer::Kind::kMalformed);
    // A refusal nested as deep is no refusal either.
    EXPECT_EQ(ParseTokenAnswer(400, R"({"error":"invalid_grant","x":)" + std::string(32000, '[') +
                                        std::string(32000, ']') + "}")
                  .kind,
              CTokenAnswer::Kind::kMalformed);
    // Brackets inside strings are text, not nesting.
    const std::string quoted =
        R"({"access_token":"A","x":")" + std::string(32000, '[') + R"(\"[{"})";
    // The string also holds an escaped quote followed by "[{". A count that took that quote for
    // the end of the string would see brackets where there is only text.
    EXPECT_EQ(ParseTokenAnswer(200, quoted).kind, CTokenAnswer::Kind::kTokens);
    // 63 arrays and the object around them are exactly 64 levels, the deepest that is read.
    const CTokenAnswer atTheBound = ParseTokenAnswer(200, nested(63));
    EXPECT_EQ(atTheBound.kind, CTokenAnswer::Kind::kTokens);
    EXPECT_EQ(atTheBound.accessToken, "A");

    // The stored record is read by the same rule.
    COAuthTokenRecord record;
    EXPECT_FALSE(ParseTokenRecord(
        R"({"refresh_token":"R","x":)" + std::string(32000, '[') + std::string(32000, ']') + "}",
        record));
    // An unknown key with shallow nesting does no harm, so the refusal above comes from the depth
    // and not from "x" being there.
    EXPECT_TRUE(ParseTokenRecord(R"({"refresh_token":"R","x":[[]]})", record));
    EXPECT_EQ(record.refreshToken, "R");
}

// expires_in is the server's word on the token's life, in whatever form it comes: a number of
// any size or sign, with a fraction or an exponent, or digits in a string. The life taken is
// within a second and a day, and the stored end follows from it without overflow, so that a
// huge life is no end in the past that has every session refresh.
TEST(OAuthRecord, TheLifeTheServerGivesIsClampedBetweenASecondAndADay) {
    // The first two rows are the largest signed and unsigned 64-bit numbers, the third fits
    // neither. Fractions are cut off, not rounded: 3599.9 gives 3599. By that 0.5 would be 0, and
    // the lower bound lifts it to 1. 86400 and 86401 stand on either side of the upper bound.
    const struct {
        const char* expiresIn;
        int64_t life;
    } cases[] = {
        {"9223372036854775807", kMaxAccessTokenLifeSeconds},
        {"18446744073709551615", kMaxAccessTokenLifeSeconds},
        {"99999999999999999999999", kMaxAccessTokenLifeSeconds},
        {"1e300", kMaxAccessTokenLifeSeconds},
        {"86401", kMaxAccessTokenLifeSeconds},
        {"86400", 86400},
        {"3599", 3599},
        {"3599.9", 3599},
        {"3.6e3", 3600},
        {"0.5", 1},
        {"0", 1},
        {"-0", 1},
        {"-5", 1},
        {"-9223372036854775808", 1},
        {"-1e300", 1},
        {R"("3600")", 3600},
        {R"("9223372036854775807")", kMaxAccessTokenLifeSeconds},
        {R"("99999999999999999999999")", kMaxAccessTokenLifeSeconds},
        {R"("3599.9")", 3599},
        {R"("0")", 1},
    };
    COAuthTokenRecord old;
    old.refreshToken = "RT";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expiresIn);
        // The value is pasted in as raw JSON, so the rows that test strings bring their own
        // quotes.
        const CTokenAnswer answer = ParseTokenAnswer(
            200, std::string(R"({"access_token":"AT","expires_in":)") + c.expiresIn + "}");
        ASSERT_EQ(answer.kind, CTokenAnswer::Kind::kTokens);
        EXPECT_EQ(answer.expiresIn, c.life);
        const COAuthTokenRecord renewed = ApplyTokenAnswer(old, answer, 1800000000);
        EXPECT_EQ(renewed.expiresAt, 1800000000 + c.life);
        // Due again at once only when the server gave it no more than the margin.
        EXPECT_EQ(AccessTokenDue(renewed, 1800000000), c.life <= kAccessTokenMarginSeconds);
    }
    // What is no number at all is still no answer.
    for (const char* word :
         {R"("soon")", R"("")", R"("-5")", R"("1e3")", "true", "null", "[]", "{}", R"("3600s")"}) {
        // In a string only digits with an optional fraction are taken: "-5" and "1e3" are refused
        // in quotes, though the bare numbers -5 and 3.6e3 are read above.
        EXPECT_EQ(
            ParseTokenAnswer(200, std::string(R"({"access_token":"AT","expires_in":)") + word + "}")
                .kind,
            CTokenAnswer::Kind::kMalformed)
            << word;
    }

    // However the answer was made, and whatever the clock says, the end does not overflow.
    CTokenAnswer made;
    // Filled in by hand, so the clamping in ParseTokenAnswer has not happened and ApplyTokenAnswer
    // has to bound the life itself.
    made.kind = CTokenAnswer::Kind::kTokens;
    made.accessToken = "AT";
    for (int64_t life : {INT64_MAX, INT64_MIN, int64_t{-1}}) {
        made.expiresIn = life;
        // A positive life is cut to the maximum, while one of zero or less counts as not given and
        // becomes an hour. This differs from the parser, which turns a stated -5 into 1.
        const int64_t taken = life > 0 ? kMaxAccessTokenLifeSeconds : 3600;
        EXPECT_EQ(ApplyTokenAnswer(old, made, 1000).expiresAt, 1000 + taken) << life;
        // Only 5 seconds are left before the clock's largest value, so the sum has to stop at
        // INT64_MAX; wrapped, it would lie far in the past.
        EXPECT_EQ(ApplyTokenAnswer(old, made, INT64_MAX - 5).expiresAt, INT64_MAX) << life;
        EXPECT_EQ(ApplyTokenAnswer(old, made, INT64_MIN).expiresAt, INT64_MIN + taken) << life;
    }
    // A stored end at either edge of the clock: due, or not yet, and no overflow either way.
    COAuthTokenRecord stored;
    // The access token must be set, because a record without one is due whatever its end says, and
    // the checks below would prove nothing.
    stored.accessToken = "AT";
    stored.expiresAt = INT64_MIN;
    // Subtracting the margin from this end would overflow, and adding it to the INT64_MAX clock in
    // the last check would as well, so neither simple form of the rule holds for both.
    EXPECT_TRUE(AccessTokenDue(stored, INT64_MIN));
    EXPECT_TRUE(AccessTokenDue(stored, 1800000000));
    stored.expiresAt = INT64_MAX;
    EXPECT_FALSE(AccessTokenDue(stored, 1800000000));
    EXPECT_TRUE(AccessTokenDue(stored, INT64_MAX));
}

TEST(OAuthRecord, RoundTripDueRuleAndRenewal) {
    COAuthTokenRecord record;
    // The quote and the backslash have to be escaped when the record is written as JSON, or the
    // token would come back changed or not at all.
    record.refreshToken = "RT\"1\\";
    record.accessToken = "AT1";
    record.expiresAt = 1800000000;
    COAuthTokenRecord back;
    ASSERT_TRUE(ParseTokenRecord(SerializeTokenRecord(record), back));
    EXPECT_EQ(back.refreshToken, record.refreshToken);
    EXPECT_EQ(back.accessToken, "AT1");
    EXPECT_EQ(back.expiresAt, 1800000000);

    // A record with an access token alone is refused too: without a refresh token it could not be
    // renewed once that token ends.
    for (const char* broken : {"", "RT1", "{}", R"({"access_token":"AT"})", "[1]", "{\"refresh_"})
        EXPECT_FALSE(ParseTokenRecord(broken, back)) << broken;

    // The end is 1800000000 and the margin 300 seconds: with 301 left the token is still used,
    // with exactly 300 it is due. Renewing early keeps a token from running out in the middle of a
    // session.
    const struct {
        int64_t now;
        bool due;
    } times[] = {{1800000000 - 301, false},
                 {1800000000 - 300, true},
                 {1800000000, true},
                 {1800000000 + 99999, true},
                 {0, false}};
    for (const auto& t : times) EXPECT_EQ(AccessTokenDue(record, t.now), t.due) << t.now;
    // At time 0 the record was not due a moment ago, so the missing token alone makes it due now.
    record.accessToken.clear();
    EXPECT_TRUE(AccessTokenDue(record, 0));

    CTokenAnswer answer;
    answer.kind = CTokenAnswer::Kind::kTokens;
    answer.accessToken = "AT2";
    answer.expiresIn = 600;
    // The new end is the time given plus the life, 1000 + 600 = 1600. The old refresh token has to
    // be carried over, or the next renewal would have nothing to send.
    COAuthTokenRecord renewed = ApplyTokenAnswer(back, answer, 1000);
    EXPECT_EQ(renewed.refreshToken, back.refreshToken);  // the answer brought none
    EXPECT_EQ(renewed.accessToken, "AT2");
    EXPECT_EQ(renewed.expiresAt, 1600);
    answer.refreshToken = "RT2";
    // 0 means that the server gave no life, and an hour is assumed: 1000 + 3600 = 4600. The
    // refresh token that came along replaces the old one, as a server may stop honouring the old
    // one.
    answer.expiresIn = 0;
    renewed = ApplyTokenAnswer(back, answer, 1000);
    EXPECT_EQ(renewed.refreshToken, "RT2");
    EXPECT_EQ(renewed.expiresAt, 4600);

    CMemoryProfileStore profile;
    EXPECT_FALSE(ReadTokenRecord(profile, 0, back));
    // Written for index 1 and so under "OAuthToken2". Account 0 must still have no record
    // afterwards, or one account would send with another's tokens.
    ASSERT_TRUE(WriteTokenRecord(profile, 1, renewed));
    EXPECT_FALSE(ReadTokenRecord(profile, 0, back));
    ASSERT_TRUE(ReadTokenRecord(profile, 1, back));
    EXPECT_EQ(back.refreshToken, "RT2");
    // Read through the secret call, which shows where the record is kept: it holds the tokens
    // themselves.
    EXPECT_NE(profile.GetProfileSecret("Info", "OAuthToken2"), "");
}

TEST(OAuthUrl, HttpsAddressesOnly) {
    // Without a port 443 is taken, and the scheme may be in capitals. The path keeps its query but
    // loses the fragment, which is not sent to a server, and a missing path becomes "/", so "?a=1"
    // gives "/?a=1". Port 65536 does not fit in 16 bits, and a user name before the host is
    // refused.
    const struct {
        const char* url;
        bool ok;
        const char* host;
        uint16_t port;
        const char* path;
    } cases[] = {
        {"https://login.microsoftonline.com/organizations/oauth2/v2.0/token", true,
         "login.microsoftonline.com", 443, "/organizations/oauth2/v2.0/token"},
        {"https://localhost:18600/token", true, "localhost", 18600, "/token"},
        {"HTTPS://localhost:18600", true, "localhost", 18600, "/"},
        {"https://localhost/t?a=1#frag", true, "localhost", 443, "/t?a=1"},
        {"https://localhost?a=1", true, "localhost", 443, "/?a=1"},
        {"http://localhost/token", false, "", 0, ""},
        {"https://", false, "", 0, ""},
        {"https://:443/", false, "", 0, ""},
        {"https://localhost:0/", false, "", 0, ""},
        {"https://localhost:65536/", false, "", 0, ""},
        {"https://localhost:4x3/", false, "", 0, ""},
        {"https://user@localhost/", false, "", 0, ""},
        {"https://local host/", false, "", 0, ""},
        {"ftp://localhost/", false, "", 0, ""},
        {"", false, "", 0, ""},
    };
    for (const auto& c : cases) {
        // A new object for each row, so that a host or path from the row before cannot make a
        // check pass.
        CHttpsUrl url;
        EXPECT_EQ(ParseHttpsUrl(c.url, url), c.ok) << c.url;
        if (!c.ok) continue;
        EXPECT_EQ(url.host, c.host) << c.url;
        EXPECT_EQ(url.port, c.port) << c.url;
        EXPECT_EQ(url.path, c.path) << c.url;
    }
}

TEST(OAuthTexts, EveryFailureAsksToSignInAgain) {
    EXPECT_EQ(SignInAgainText(), "もう一度サインインしてください。");
    // The index counts from 0 and the text from 1, so 1 is shown as account 2, in step with the
    // profile keys.
    EXPECT_EQ(SignInAgainLine(1),
              "アカウント2：サインインが無効になりました（期限切れか取り消し）。"
              "もう一度サインインしてください。");
    // The list is kept by hand, so a new failure outcome has to be added here to be covered.
    for (COAuthOutcome outcome :
         {COAuthOutcome::kNotSignedIn, COAuthOutcome::kNoListener, COAuthOutcome::kNoBrowser,
          COAuthOutcome::kNoRedirect, COAuthOutcome::kDenied, COAuthOutcome::kNotAnswered,
          COAuthOutcome::kRefused, COAuthOutcome::kMalformed, COAuthOutcome::kNotStored}) {
        EXPECT_FALSE(OAuthSucceeded(outcome));
        const std::string text = OAuthOutcomeText(outcome);
        // Compares the end of the text with the request to sign in again. For a text shorter than
        // that, the unsigned subtraction wraps and substr throws, which also fails the test.
        EXPECT_EQ(text.substr(text.size() - SignInAgainText().size()), SignInAgainText());
    }
    for (COAuthOutcome outcome :
         {COAuthOutcome::kSignedIn, COAuthOutcome::kTokenReady, COAuthOutcome::kRefreshed})
        EXPECT_TRUE(OAuthSucceeded(outcome));
}

}  // namespace
