/*
 * Provides a valid access token before a mail session, from the stored record if it still has time
 * left, otherwise through a refresh request. The renewed record is written to the profile before
 * the token is handed out.
 */
#include "auth/OAuthHttp_win.h"
#include "auth/OAuthSignIn_win.h"
#include "text/SecureWipe.h"

// Apart from the sign-in: a session's refresh needs the network layer and SChannel alone, not
// the shell or BCrypt.
COAuthOutcome RefreshBeforeSession(IProfileStore& profile, int index, std::string& accessToken,
                                   const COAuthSeams& seams) {
    // Cleared first, so that each failure return leaves the caller with no old token.
    WipeText(accessToken);
    const COAuthClient client = ReadOAuthClient(profile, index);
    if (!OAuthClientUsable(client)) return COAuthOutcome::kNoClient;
    COAuthTokenRecord record;
    if (!ReadTokenRecord(profile, index, record)) return COAuthOutcome::kNotSignedIn;
    const int64_t now = seams.now();
    if (!AccessTokenDue(record, now)) {
        accessToken = record.accessToken;
        return COAuthOutcome::kTokenReady;
    }
    std::string body = BuildRefreshBody(client, record.refreshToken);
    CWipeOnExit wipeBody(body);
    CTokenAnswer answer;
    const COAuthOutcome outcome =
        ExchangeForTokens(client, body, seams.exchangeMilliseconds, answer);
    // kSignedIn only says that the exchange brought tokens; the caller gets kRefreshed once they
    // are stored.
    if (outcome != COAuthOutcome::kSignedIn) return outcome;
    const COAuthTokenRecord renewed = ApplyTokenAnswer(record, answer, now);
    // If the record cannot be stored, the new token is not handed out either.
    if (!WriteTokenRecord(profile, index, renewed)) return COAuthOutcome::kNotStored;
    accessToken = renewed.accessToken;
    return COAuthOutcome::kRefreshed;
}
