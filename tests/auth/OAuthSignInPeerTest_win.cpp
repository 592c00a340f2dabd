// The sign-in and the refresh against a real authorization server (tests/peers/oauth_peer.py)
// over HTTPS with a trusted test authority, a browser stand-in that follows the redirect, and
// the registry profile: what is stored and how, every bound, and every hostile answer.
#include "auth/OAuthHttp_win.h"
#include "auth/OAuthSignIn_win.h"
#include "settings/RegistryProfileStore_win.h"
#include "tests/auth/Sha256ForTests.h"
#include "tests/support/OAuthPeer_win.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using oauthpeer::CBrowserStandIn;
using Mode = CBrowserStandIn::Mode;

// Each test's own profile, left in place after it: the prefix is the test program's own, and
// the search for tokens in clear that follows the run finds what every test stored there.
std::string ProfileOfThisTest() {
    // GoogleTest sets the current test before it builds the fixture, so this also works in a
    // member initializer; in SetUpTestSuite there is no current test and the pointer is null. The
    // suite's name is not part of the result, so two tests with one name would share a profile.
    return std::string("OAuthTest-") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// The steady clock does not jump when the system time is set, so the time bounds checked with this
// hold on a busy or resynchronized machine.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Every value of the profile's "Info" key as raw bytes, with its type.
struct CRawValue {
    std::string name;
    DWORD type;
    std::string bytes;
};
// Reads the registry directly instead of through the profile store, so the test sees what lies on
// disk and not what the store makes of it. A missing key gives an empty list, which a caller has
// to tell apart from a list without tokens.
std::vector<CRawValue> RawInfoValues() {
    std::vector<CRawValue> values;
    HKEY key = nullptr;
    const std::string path = "Software\\Quenfold\\" + ProfileOfThisTest() + "\\Info";
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // Both sizes go in as the room available and come back as the length used, so they are set
        // anew in each round; otherwise a short value would shrink the room for the next one.
        DWORD nameSize = sizeof name;
        BYTE data[16384];
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        if (::RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) !=
            ERROR_SUCCESS)
            break;
        // The explicit length keeps zero bytes inside the data, which a protected blob or UTF-16
        // text can hold.
        values.push_back({name, type, std::string(reinterpret_cast<char*>(data), dataSize)});
    }
    ::RegCloseKey(key);
    return values;
}

// A token in clear, as bytes or as UTF-16 (which the registry's text values hold).
bool HoldsInClear(const std::string& bytes, const std::string& token) {
    // Builds the token's UTF-16 little-endian form, low byte first: "ab" becomes 61 00 62 00. That
    // is right for ASCII tokens. An empty token would count as found in anything, so callers first
    // make sure that one was issued.
    std::string wide;
    for (char c : token) {
        wide += c;
        wide += '\0';
    }
    return bytes.find(token) != std::string::npos || bytes.find(wide) != std::string::npos;
}

// GoogleTest builds a new fixture for each test, so changes to the seams end with the test. The
// peer's control files and the registry outlive it, which is why SetUp resets them.
class OAuthPeerTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. Without the trusted authority the HTTPS calls
    // to the peer would fail on its certificate, and the tests would report unanswered exchanges
    // for the wrong reason.
    static void SetUpTestSuite() { ASSERT_TRUE(oauthpeer::TrustTestAuthority()); }

    void SetUp() override {
        // Modes set by an earlier test would otherwise still steer the peer. The two logs are
        // emptied as well, because tests count the issued tokens and search the requests as if
        // they were the sole user.
        for (const char* name : {"mode-authorize", "mode-token", "expires-in", "revoke-all",
                                 "issued.jsonl", "requests.log"})
            oauthpeer::SetControl(name, "");
        ::RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\Quenfold\\" + ProfileOfThisTest()).c_str());
        // Short bounds keep the failing cases quick: 4 s for the token exchange and 8 s for the
        // wait for the redirect. The upper time limits in the tests are chosen to fit these, so
        // change them together.
        seams.exchangeMilliseconds = 4000;
        seams.signInMilliseconds = 8000;
    }

    // Starts from the program's defaults for the method and points both endpoints at the peer. A
    // test passes its own token URL to reach an endpoint with another certificate or without TLS.
    COAuthClient Client(uint32_t method, const std::string& id,
                        const std::string& tokenUrl = oauthpeer::kTokenUrl) {
        COAuthClient client = DefaultOAuthClient(method);
        client.clientId = id;
        if (method == CMailAccount::kAuthGoogle) client.clientSecret = "g-secret";
        client.authorizeUrl = oauthpeer::kAuthorizeUrl;
        client.tokenUrl = tokenUrl;
        return client;
    }
    // The account as the dialog would store it, endpoints at the peer.
    void StoreAccount(int index, const COAuthClient& client) {
        // A fatal assertion leaves just this helper, not the test that called it; the test goes on
        // with the account not fully stored.
        ASSERT_TRUE(WriteOAuthClient(profile, index, client));
        // Accounts count from 0 in the code and from 1 in the value names, so index 2 writes
        // "OAuthTokenUrl3". The single character limits this to indexes 0 to 8.
        const std::string n(1, static_cast<char>('1' + index));
        // RefreshBeforeSession is given no client, only the profile and the index, so the peer's
        // addresses have to be stored for a refresh to reach it.
        profile.WriteProfileString("Info", ("OAuthAuthorizeUrl" + n).c_str(), client.authorizeUrl);
        profile.WriteProfileString("Info", ("OAuthTokenUrl" + n).c_str(), client.tokenUrl);
    }
    COAuthOutcome SignIn(CBrowserStandIn& browser, const COAuthClient& client, int index = 0) {
        seams.openBrowser = [&browser](const std::string& url) { return browser.Open(url); };
        const COAuthOutcome outcome = SignInAccount(profile, index, client, seams);
        browser.Join();
        return outcome;
    }
    bool Stored(int index = 0) {
        COAuthTokenRecord record;
        return ReadTokenRecord(profile, index, record);
    }
    // Signs account 0 in for real; the record it stored.
    COAuthTokenRecord SignedIn(const COAuthClient& client) {
        // The checks here are EXPECT because a fatal assertion cannot be used in a function that
        // returns a value. After a failed sign-in the caller gets the record as the failed read
        // left it.
        StoreAccount(0, client);
        CBrowserStandIn browser(Mode::kFollow);
        EXPECT_EQ(SignIn(browser, client), COAuthOutcome::kSignedIn);
        COAuthTokenRecord record;
        EXPECT_TRUE(ReadTokenRecord(profile, 0, record));
        return record;
    }

    // Must use the same name that SetUp deletes and RawInfoValues opens, or the tests would look
    // at different keys.
    CRegistryProfileStore profile{"Quenfold", ProfileOfThisTest()};
    // Holds the replaceable parts: the two time bounds, the opening of the browser and the clock.
    // Tests set a clock that captures a local record by reference, so it is good only within the
    // test's body.
    COAuthSeams seams;
};

TEST(OAuthBcrypt, Sha256AndRandomBytesOfTheSystem) {
    EXPECT_EQ(Sha256Bcrypt("abc"), Sha256ForTests("abc"));
    // "abc" fits into one 64-byte SHA-256 block; 1000 bytes run over many, so the chaining of
    // blocks is compared too.
    EXPECT_EQ(Sha256Bcrypt(std::string(1000, 'q')), Sha256ForTests(std::string(1000, 'q')));
    // Verifier and challenge are the example pair of RFC 7636, which also fixes the encoding:
    // base64url without padding.
    EXPECT_EQ(CodeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk", Sha256Bcrypt),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const std::string a = MakeCodeVerifier(RandomBytesBcrypt);
    const std::string b = MakeCodeVerifier(RandomBytesBcrypt);
    // 32 random bytes are 256 bits, and at 6 bits a character that takes 43 characters without
    // padding, the shortest verifier PKCE allows.
    EXPECT_EQ(a.size(), 43u);
    EXPECT_NE(a, b);
}

TEST_F(OAuthPeerTest, FullSignInStoresTheRefreshTokenProtectedAndNowhereInClear) {
    const COAuthClient client = Client(CMailAccount::kAuthMicrosoft, "ms-client");
    StoreAccount(0, client);
    CBrowserStandIn browser(Mode::kFollow);
    ASSERT_EQ(SignIn(browser, client), COAuthOutcome::kSignedIn);
    EXPECT_EQ(browser.authorizeStatus, 302);
    // The 17 characters end with the colon, so the redirect must go to the loopback address while
    // the port that follows is left open.
    EXPECT_EQ(browser.location.compare(0, 17, "http://127.0.0.1:"), 0) << browser.location;
    ASSERT_EQ(browser.redirectStatus, std::vector<int>({200}));
    EXPECT_NE(browser.firstPage.find("charset=Shift_JIS"), std::string::npos);
    // The search compares raw bytes, so this literal has to be compiled into the same encoding
    // that the page is sent in.
    EXPECT_NE(browser.firstPage.find("サインインを受け付けました。"), std::string::npos);

    // The peer's own list of what it handed out is the yardstick, so the stored record is not
    // merely compared with itself.
    const std::vector<std::string> refresh = oauthpeer::Issued("refresh_token");
    const std::vector<std::string> access = oauthpeer::Issued("access_token");
    ASSERT_EQ(refresh.size(), 1u);
    ASSERT_EQ(access.size(), 1u);
    COAuthTokenRecord record;
    ASSERT_TRUE(ReadTokenRecord(profile, 0, record));
    EXPECT_EQ(record.refreshToken, refresh[0]);
    EXPECT_EQ(record.accessToken, access[0]);
    // The peer's tokens last 3600 s, as the refresh test also expects; asking for more than 3000
    // leaves 600 s of slack for a slow run.
    EXPECT_GT(record.expiresAt, static_cast<int64_t>(::time(nullptr)) + 3000);

    // Without this flag an empty list of values would pass the loop below with nothing checked.
    bool sawToken = false;
    for (const CRawValue& value : RawInfoValues()) {
        EXPECT_FALSE(HoldsInClear(value.bytes, refresh[0])) << value.name;
        EXPECT_FALSE(HoldsInClear(value.bytes, access[0])) << value.name;
        if (value.name == "OAuthToken1") {
            sawToken = true;
            EXPECT_EQ(value.type, static_cast<DWORD>(REG_BINARY));
        }
    }
    EXPECT_TRUE(sawToken);
    // The peer checked the verifier against the challenge (it refuses otherwise) once.
    EXPECT_NE(oauthpeer::Requests().find("authorization_code ok"), std::string::npos);
}

TEST_F(OAuthPeerTest, GoogleClientSendsItsSecretAndAWrongOneStoresNothing) {
    COAuthClient client = Client(CMailAccount::kAuthGoogle, "g-client");
    CBrowserStandIn browser(Mode::kFollow);
    EXPECT_EQ(SignIn(browser, client), COAuthOutcome::kSignedIn);
    EXPECT_TRUE(Stored());

    client.clientSecret = "not-the-secret";
    CBrowserStandIn again(Mode::kFollow);
    // Uses account 1, because account 0 already holds a record from the good sign-in and would
    // make the check for nothing stored meaningless.
    EXPECT_EQ(SignIn(again, client, 1), COAuthOutcome::kRefused);
    EXPECT_FALSE(Stored(1));
}

TEST_F(OAuthPeerTest, RefreshOnlyWhenDueAndTheNewTokensAreStored) {
    const COAuthTokenRecord first = SignedIn(Client(CMailAccount::kAuthMicrosoft, "ms-client"));
    std::string token;
    // The token just issued is far from its end, so it comes straight from the record; the empty
    // search in the peer's log shows that no request went out.
    EXPECT_EQ(RefreshBeforeSession(profile, 0, token, seams), COAuthOutcome::kTokenReady);
    EXPECT_EQ(token, first.accessToken);
    EXPECT_EQ(oauthpeer::Requests().find("refresh_token"), std::string::npos);

    // Five minutes before the end it is due.
    seams.now = [&first] { return first.expiresAt - kAccessTokenMarginSeconds; };
    EXPECT_EQ(RefreshBeforeSession(profile, 0, token, seams), COAuthOutcome::kRefreshed);
    const std::vector<std::string> access = oauthpeer::Issued("access_token");
    // One access token from the sign-in and one from the refresh. A third would mean that the
    // first call had refreshed as well.
    ASSERT_EQ(access.size(), 2u);
    EXPECT_EQ(token, access[1]);
    COAuthTokenRecord second;
    ASSERT_TRUE(ReadTokenRecord(profile, 0, second));
    EXPECT_EQ(second.accessToken, access[1]);
    // Microsoft's refresh hands out a new refresh token; it replaces the old one.
    EXPECT_EQ(second.refreshToken, oauthpeer::Issued("refresh_token").back());
    EXPECT_NE(second.refreshToken, first.refreshToken);
    // The new end is counted from the replaced clock, not from the real time. With a first end at
    // 10000 and the margin of 300, now is 9700 and the new end 13300.
    EXPECT_EQ(second.expiresAt, first.expiresAt - kAccessTokenMarginSeconds + 3600);

    // A Google refresh keeps the refresh token that it had.
    const COAuthClient google = Client(CMailAccount::kAuthGoogle, "g-client");
    StoreAccount(2, google);
    CBrowserStandIn browser(Mode::kFollow);
    ASSERT_EQ(SignIn(browser, google, 2), COAuthOutcome::kSignedIn);
    COAuthTokenRecord kept;
    ASSERT_TRUE(ReadTokenRecord(profile, 2, kept));
    // The end itself lies past the point where a refresh falls due, so the call has to go to the
    // peer.
    seams.now = [&kept] { return kept.expiresAt; };
    EXPECT_EQ(RefreshBeforeSession(profile, 2, token, seams), COAuthOutcome::kRefreshed);
    COAuthTokenRecord after;
    ASSERT_TRUE(ReadTokenRecord(profile, 2, after));
    EXPECT_EQ(after.refreshToken, kept.refreshToken);
    EXPECT_NE(after.accessToken, kept.accessToken);
}

TEST_F(OAuthPeerTest, RevokedRefreshTokenAsksToSignInAgain) {
    const COAuthTokenRecord first = SignedIn(Client(CMailAccount::kAuthMicrosoft, "ms-client"));
    ASSERT_TRUE(oauthpeer::SetControl("revoke-all", "1"));
    // Makes the refresh due. Otherwise the stored access token would be returned and the
    // revocation would go unnoticed.
    seams.now = [&first] { return first.expiresAt; };
    // Starts with text in it, to prove that a failure clears the caller's token instead of leaving
    // an old one to be used.
    std::string token = "left over";
    const COAuthOutcome outcome = RefreshBeforeSession(profile, 0, token, seams);
    EXPECT_EQ(outcome, COAuthOutcome::kRefused);
    EXPECT_EQ(token, "");
    EXPECT_NE(OAuthOutcomeText(outcome).find(SignInAgainText()), std::string::npos);
    EXPECT_NE(oauthpeer::Requests().find("refresh_token invalid_grant"), std::string::npos);
    // The token endpoint down is no token either.
    oauthpeer::SetControl("revoke-all", "");
    oauthpeer::SetControl("mode-token", "down");
    // This outcome also shows that the refusal before it left the record in place: without one the
    // call would give kNotSignedIn.
    EXPECT_EQ(RefreshBeforeSession(profile, 0, token, seams), COAuthOutcome::kNotAnswered);
    EXPECT_EQ(token, "");
}

TEST_F(OAuthPeerTest, AFailedRefreshLeavesTheStoredSignInAsItWas) {
    const COAuthTokenRecord first = SignedIn(Client(CMailAccount::kAuthMicrosoft, "ms-client"));
    seams.now = [&first] { return first.expiresAt; };
    const struct {
        const char* mode;
        COAuthOutcome outcome;
    } cases[] = {
        {"silent", COAuthOutcome::kNotAnswered},
        {"garbage", COAuthOutcome::kMalformed},
        {"huge", COAuthOutcome::kMalformed},
        {"down", COAuthOutcome::kNotAnswered},
    };
    // The cases share one stored sign-in, so each round also relies on the rounds before it having
    // left the record alone.
    for (const auto& c : cases) {
        ASSERT_TRUE(oauthpeer::SetControl("mode-token", c.mode));
        std::string token = "left over";
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(RefreshBeforeSession(profile, 0, token, seams), c.outcome) << c.mode;
        // The exchange bound of 4 s plus 2 s of slack; the silent endpoint is the case that uses
        // the bound up.
        EXPECT_LT(SecondsSince(start), 6.0) << c.mode;
        EXPECT_EQ(token, "") << c.mode;
        COAuthTokenRecord kept;
        ASSERT_TRUE(ReadTokenRecord(profile, 0, kept)) << c.mode;
        EXPECT_EQ(kept.refreshToken, first.refreshToken) << c.mode;
        EXPECT_EQ(kept.accessToken, first.accessToken) << c.mode;
    }
    // Once the endpoint is back, the same stored sign-in refreshes.
    oauthpeer::SetControl("mode-token", "");
    std::string token;
    // The replaced clock still stands at the end of the first token, so the refresh is still due
    // here.
    EXPECT_EQ(RefreshBeforeSession(profile, 0, token, seams), COAuthOutcome::kRefreshed);
    EXPECT_EQ(token, oauthpeer::Issued("access_token").back());
}

// An answer nested far deeper than any token answer, yet within the size that is read (the
// peer's "deep": 64,025 bytes, 32,000 levels): a bad answer on the refresh and on the
// sign-in's code exchange alike, the stored sign-in left as it was and nothing new stored.
TEST_F(OAuthPeerTest, ADeeplyNestedAnswerIsRefusedOnTheRefreshAndOnTheSignIn) {
    const COAuthTokenRecord first = SignedIn(Client(CMailAccount::kAuthMicrosoft, "ms-client"));
    seams.now = [&first] { return first.expiresAt; };
    ASSERT_TRUE(oauthpeer::SetControl("mode-token", "deep"));
    std::string token = "left over";
    EXPECT_EQ(RefreshBeforeSession(profile, 0, token, seams), COAuthOutcome::kMalformed);
    EXPECT_EQ(token, "");
    COAuthTokenRecord kept;
    ASSERT_TRUE(ReadTokenRecord(profile, 0, kept));
    EXPECT_EQ(kept.refreshToken, first.refreshToken);
    EXPECT_EQ(kept.accessToken, first.accessToken);

    const COAuthClient client = Client(CMailAccount::kAuthMicrosoft, "ms-client");
    StoreAccount(1, client);
    CBrowserStandIn browser(Mode::kFollow);
    // Account 1 has no record yet, so the check after this cannot be misled by the sign-in that
    // account 0 keeps.
    EXPECT_EQ(SignIn(browser, client, 1), COAuthOutcome::kMalformed);
    EXPECT_FALSE(Stored(1));
    // Both answers were the deep one.
    const std::string requests = oauthpeer::Requests();
    // Other bad answers give kMalformed too, so the log has to confirm that the deep one was sent
    // for both kinds of request.
    EXPECT_NE(requests.find("refresh_token mode-deep"), std::string::npos) << requests;
    EXPECT_NE(requests.find("authorization_code mode-deep"), std::string::npos) << requests;
}

TEST_F(OAuthPeerTest, NoSignInOrNoAccountGivesNoToken) {
    std::string token;
    // The order matters: with no account there is no client, and once the account is stored the
    // missing piece is the sign-in, so the same call gives two different outcomes.
    EXPECT_EQ(RefreshBeforeSession(profile, 0, token, seams), COAuthOutcome::kNoClient);
    StoreAccount(0, Client(CMailAccount::kAuthMicrosoft, "ms-client"));
    EXPECT_EQ(RefreshBeforeSession(profile, 0, token, seams), COAuthOutcome::kNotSignedIn);
    // A stored sign-in is not used once the account went back to its password.
    CBrowserStandIn first(Mode::kFollow);
    ASSERT_EQ(SignIn(first, Client(CMailAccount::kAuthMicrosoft, "ms-client")),
              COAuthOutcome::kSignedIn);
    // Switches only the method; the token record stays in the profile, and the refresh has to turn
    // it down by the method alone.
    profile.WriteProfileInt("Info", "AuthMethod1", 0);
    EXPECT_EQ(RefreshBeforeSession(profile, 0, token, seams), COAuthOutcome::kNoClient);
    EXPECT_EQ(token, "");

    CBrowserStandIn browser(Mode::kFollow);
    EXPECT_EQ(SignIn(browser, Client(CMailAccount::kAuthMicrosoft, "")), COAuthOutcome::kNoClient);
    EXPECT_EQ(SignIn(browser, Client(CMailAccount::kAuthPassword, "ms-client")),
              COAuthOutcome::kNoClient);
    EXPECT_EQ(browser.openCount, 0);
    // A token address without TLS ends like a missing client id, as the code and the tokens would
    // otherwise travel in clear.
    EXPECT_EQ(SignIn(browser, Client(CMailAccount::kAuthMicrosoft, "ms-client",
                                     "http://localhost:18600/token")),
              COAuthOutcome::kNoClient);
}

TEST_F(OAuthPeerTest, HostileTokenEndpointsStoreNothing) {
    const struct {
        const char* mode;
        COAuthOutcome outcome;
    } cases[] = {
        {"silent", COAuthOutcome::kNotAnswered}, {"garbage", COAuthOutcome::kMalformed},
        {"huge", COAuthOutcome::kMalformed},     {"endless", COAuthOutcome::kMalformed},
        {"down", COAuthOutcome::kNotAnswered},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(oauthpeer::SetControl("mode-token", c.mode));
        CBrowserStandIn browser(Mode::kFollow);
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(SignIn(browser, Client(CMailAccount::kAuthMicrosoft, "ms-client")), c.outcome)
            << c.mode;
        // The exchange's bound is 4 s here; the redirect and the handshake take well under 4.
        EXPECT_LT(SecondsSince(start), 8.0) << c.mode;
        EXPECT_FALSE(Stored()) << c.mode;
    }
}

TEST_F(OAuthPeerTest, CertificatesThatAreNotTrustedOrNamedOtherwiseAreRefused) {
    for (const char* url : {"https://localhost:18601/token", "https://localhost:18602/token"}) {
        CBrowserStandIn browser(Mode::kFollow);
        EXPECT_EQ(SignIn(browser, Client(CMailAccount::kAuthMicrosoft, "ms-client", url)),
                  COAuthOutcome::kNotAnswered)
            << url;
        EXPECT_FALSE(Stored()) << url;
    }
    // The handshake fails before a request is sent, so the authorization code does not reach an
    // endpoint whose certificate was turned down.
    EXPECT_EQ(oauthpeer::Requests().find("authorization_code"), std::string::npos);
}

TEST_F(OAuthPeerTest, WrongStateIsRefusedAndTheWaitEndsAtItsBound) {
    oauthpeer::SetControl("mode-authorize", "wrongstate");
    seams.signInMilliseconds = 3000;
    CBrowserStandIn browser(Mode::kFollow);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(SignIn(browser, Client(CMailAccount::kAuthMicrosoft, "ms-client")),
              COAuthOutcome::kNoRedirect);
    // The lower limit is the point: a redirect with a foreign state gets a 400 but does not end
    // the wait, or a stray request could cancel a sign-in. The 0.1 s below the bound allows for
    // timer rounding.
    EXPECT_GE(SecondsSince(start), 2.9);
    EXPECT_LT(SecondsSince(start), 8.0);
    EXPECT_EQ(browser.redirectStatus, std::vector<int>({400}));
    EXPECT_FALSE(Stored());
    EXPECT_EQ(oauthpeer::Requests().find("authorization_code"), std::string::npos);
}

TEST_F(OAuthPeerTest, DeniedConsentEndsTheSignIn) {
    oauthpeer::SetControl("mode-authorize", "deny");
    CBrowserStandIn browser(Mode::kFollow);
    EXPECT_EQ(SignIn(browser, Client(CMailAccount::kAuthMicrosoft, "ms-client")),
              COAuthOutcome::kDenied);
    // Unlike a wrong state, a denial is accepted as the answer to this sign-in, so the browser
    // gets a normal page and the call ends with its own outcome.
    EXPECT_EQ(browser.redirectStatus, std::vector<int>({200}));
    EXPECT_FALSE(Stored());
}

TEST_F(OAuthPeerTest, SecondRedirectAfterSuccessFindsNobody) {
    CBrowserStandIn browser(Mode::kFollowTwice);
    EXPECT_EQ(SignIn(browser, Client(CMailAccount::kAuthMicrosoft, "ms-client")),
              COAuthOutcome::kSignedIn);
    // The -1 stands for the second try that got no answer: the listener is gone once the first
    // redirect has been taken.
    EXPECT_EQ(browser.redirectStatus, std::vector<int>({200, -1}));
    EXPECT_EQ(oauthpeer::Issued("refresh_token").size(), 1u);
}

TEST_F(OAuthPeerTest, AConnectionThatSendsNothingDoesNotHoldTheRedirectUp) {
    // The idle connection comes before the real redirect, so a listener that served one connection
    // at a time to its end would be stuck on it.
    CBrowserStandIn browser(Mode::kIdleFirst);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(SignIn(browser, Client(CMailAccount::kAuthMicrosoft, "ms-client")),
              COAuthOutcome::kSignedIn);
    // Well inside the 5 s that an idle connection is given.
    EXPECT_LT(SecondsSince(start), 3.0);
    EXPECT_EQ(browser.redirectStatus, std::vector<int>({200}));
    EXPECT_TRUE(Stored());
}

TEST_F(OAuthPeerTest, ClosedBrowserEndsAtTheBoundWithNothingStored) {
    seams.signInMilliseconds = 2000;
    CBrowserStandIn browser(Mode::kClosed);
    const Clock::time_point start = Clock::now();
    const COAuthOutcome outcome =
        SignIn(browser, Client(CMailAccount::kAuthMicrosoft, "ms-client"));
    EXPECT_EQ(outcome, COAuthOutcome::kNoRedirect);
    // The browser was opened once, so the outcome comes from the missing redirect and not from a
    // failure to open it.
    EXPECT_EQ(browser.openCount, 1);
    EXPECT_GE(SecondsSince(start), 1.9);
    EXPECT_LT(SecondsSince(start), 6.0);
    EXPECT_FALSE(Stored());
    EXPECT_NE(OAuthOutcomeText(outcome).find(SignInAgainText()), std::string::npos);
}

// The one case with the real bound: a token endpoint that never answers holds the exchange
// 30 s and no more.
TEST_F(OAuthPeerTest, SilentTokenEndpointIsGivenUpAfterThirtySeconds) {
    oauthpeer::SetControl("mode-token", "silent");
    // Puts back the real bound that SetUp had shortened to 4 s.
    seams.exchangeMilliseconds = kTokenExchangeMilliseconds;
    CBrowserStandIn browser(Mode::kFollow);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(SignIn(browser, Client(CMailAccount::kAuthMicrosoft, "ms-client")),
              COAuthOutcome::kNotAnswered);
    // The call lasts about 30 s although the sign-in bound is still 8 s: that one limits the wait
    // for the redirect, not the exchange that follows it.
    EXPECT_GE(SecondsSince(start), 29.0);
    EXPECT_LT(SecondsSince(start), 40.0);
    EXPECT_FALSE(Stored());
}

}  // namespace
