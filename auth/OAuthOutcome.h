#pragma once
// How a sign-in or a refresh ended, and what the user is told of it (code page 932).
#include <string>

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

// A refresh failed for good: the stored sign-in no longer works.
std::string SignInAgainText();
// The same for account `index`, as a line of the trial send's box or the daily check.
std::string SignInAgainLine(int index);
