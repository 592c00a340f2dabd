#pragma once
// One POST to a token endpoint through WinINet over TLS, with the certificate checked as
// WinINet checks it (no flag that ignores an error), bounded in time and in size.
//
// Under Wine a WinINet call cannot be stopped from outside, and closing a request reads the
// rest of a long body. The exchange therefore runs on a thread of its own that owns every
// handle; the caller waits for its result at most the bound and goes on. A thread left behind
// ends with its exchange (WinINet's own timeouts, the same bound) or with the process.
#include "auth/OAuth.h"

#include <windows.h>

#include <string>

struct CTokenHttpAnswer {
    CTokenHttpAnswer() = default;
    CTokenHttpAnswer(const CTokenHttpAnswer&) = default;
    CTokenHttpAnswer& operator=(const CTokenHttpAnswer&) = default;
    ~CTokenHttpAnswer();

    enum class Kind {
        kAnswered,     // status and body
        kNotAnswered,  // refused, unreachable, certificate refused, WinINet's timeout
        kTimedOut,     // the whole bound passed
        kTooLarge,     // more than kMaxTokenAnswerBytes announced or sent
        kBadUrl,       // not https://host[:port]/path
    };
    Kind kind = Kind::kNotAnswered;
    int status = 0;
    std::string body;
};

// The whole exchange for a token endpoint: 30 s, as every other exchange of the program.
constexpr DWORD kTokenExchangeMilliseconds = 30000;

// POSTs `body` as application/x-www-form-urlencoded to `url`. `body` is wiped from the
// exchange's own copy when it ends; the caller wipes its own.
CTokenHttpAnswer PostTokenRequest(const std::string& url, const std::string& body,
                                  DWORD boundMilliseconds = kTokenExchangeMilliseconds);

// One token request as the sign-in's outcome: kSignedIn with the tokens in `answer`, or why
// not (kNotAnswered, kRefused, kMalformed for a garbled or too large answer, kNoClient).
COAuthOutcome ExchangeForTokens(const COAuthClient& client, const std::string& body,
                                DWORD boundMilliseconds, CTokenAnswer& answer);
