/*
 * Sends one form body to a token endpoint and turns what comes back into a sign-in outcome.
 * PostTokenRequest checks the address, runs the bounded web request and translates its result
 * kind; ExchangeForTokens then parses an answered body and folds transport and protocol failures
 * into COAuthOutcome. Bodies can carry codes and tokens, so the copies held here are wiped when
 * they go out of scope.
 */
#include "auth/OAuthHttp_win.h"

#include "net/WebRequest_win.h"
#include "text/SecureWipe.h"

CTokenHttpAnswer::~CTokenHttpAnswer() { WipeText(body); }

CTokenHttpAnswer PostTokenRequest(const std::string& url, const std::string& body,
                                  DWORD boundMilliseconds) {
    CTokenHttpAnswer answer;
    CHttpsUrl parsed;
    if (!ParseHttpsUrl(url, parsed)) {
        answer.kind = CTokenHttpAnswer::Kind::kBadUrl;
        return answer;
    }
    CWebRequest request;
    request.url = url;
    request.headers = {{"Accept", "application/json"}, {"Pragma", "no-cache"}};
    request.contentType = "application/x-www-form-urlencoded";
    request.body = body;  // a code or a refresh token: wiped below
    CWipeOnExit wipeBody(request.body);
    request.connectMilliseconds = kTokenConnectMilliseconds;
    request.wholeMilliseconds = boundMilliseconds;
    request.maxAnswerBytes = kMaxTokenAnswerBytes;
    CWebAnswer web = SendWebRequest(request);
    answer.bytesTaken = web.bytesTaken;
    switch (web.kind) {
    case CWebAnswer::Kind::kAnswered:
        answer.kind = CTokenHttpAnswer::Kind::kAnswered;
        answer.status = web.status;
        // Swapping moves the tokens without leaving a second copy in web; the destructor of
        // CTokenHttpAnswer wipes them later.
        answer.body.swap(web.body);
        break;
    case CWebAnswer::Kind::kTooLarge:
        answer.kind = CTokenHttpAnswer::Kind::kTooLarge;
        break;
    case CWebAnswer::Kind::kTimedOut:
        answer.kind = CTokenHttpAnswer::Kind::kTimedOut;
        break;
    case CWebAnswer::Kind::kBadRequest:
        answer.kind = CTokenHttpAnswer::Kind::kBadUrl;
        break;
    default:
        answer.kind = CTokenHttpAnswer::Kind::kNotAnswered;
        break;
    }
    return answer;
}

// On success kSignedIn means only that tokens arrived: storing them is left to the caller. When
// the exchange itself fails, answer is not touched.
COAuthOutcome ExchangeForTokens(const COAuthClient& client, const std::string& body,
                                DWORD boundMilliseconds, CTokenAnswer& answer) {
    CTokenHttpAnswer http = PostTokenRequest(client.tokenUrl, body, boundMilliseconds);
    switch (http.kind) {
    case CTokenHttpAnswer::Kind::kAnswered:
        break;
    case CTokenHttpAnswer::Kind::kTooLarge:
        return COAuthOutcome::kMalformed;
    case CTokenHttpAnswer::Kind::kBadUrl:
        return COAuthOutcome::kNoClient;
    // A timeout ends up here too, so the caller cannot tell it from an unreachable server.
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
        // With neither tokens nor a refusal in the answer, the status decides: 503 counts as a
        // server that did not answer, 200 as a malformed answer.
        return http.status >= 500 ? COAuthOutcome::kNotAnswered : COAuthOutcome::kMalformed;
    }
}
