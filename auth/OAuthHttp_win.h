#pragma once
// One POST to a token endpoint over TLS, with the certificate checked against the system's
// trust store and the endpoint's name, bounded in time and in size.
//
// The exchange is one bounded request of the network layer (SendWebRequest in
// net/WebRequest_win.h, a CallWithin): its worker owns the connection, and at the bound
// the connection is shut down, the worker joined and the caller back, with nothing left
// reading. WinINet is no use here: under Wine none of its
// calls can be stopped from outside, and closing a request reads the rest of a long body.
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
        kNotAnswered,  // not resolved, refused, unreachable, certificate refused, broken off
        kTimedOut,     // the whole bound passed (the connection was closed then)
        kTooLarge,     // more than kMaxTokenAnswerBytes announced or sent
        kBadUrl,       // not https://host[:port]/path
    };
    Kind kind = Kind::kNotAnswered;
    int status = 0;
    std::string body;
    // What the exchange took from the connection of the answer, its head included: never more
    // than kMaxTokenAnswerHeadBytes and kMaxTokenAnswerBytes with a little framing.
    size_t bytesTaken = 0;
};

// The head of a token answer: a status line and a handful of headers.
constexpr size_t kMaxTokenAnswerHeadBytes = 16 * 1024;

// The whole exchange for a token endpoint: 30 s, as every other exchange of the program.
constexpr DWORD kTokenExchangeMilliseconds = 30000;
// Of which the connect may take this long (each attempt over all the endpoint's addresses).
constexpr DWORD kTokenConnectMilliseconds = 10000;

// POSTs `body` as application/x-www-form-urlencoded to `url`. `body` is wiped from the
// exchange's own copy when it ends; the caller wipes its own.
CTokenHttpAnswer PostTokenRequest(const std::string& url, const std::string& body,
                                  DWORD boundMilliseconds = kTokenExchangeMilliseconds);

// One token request as the sign-in's outcome: kSignedIn with the tokens in `answer`, or why
// not (kNotAnswered, kRefused, kMalformed for a garbled or too large answer, kNoClient).
COAuthOutcome ExchangeForTokens(const COAuthClient& client, const std::string& body,
                                DWORD boundMilliseconds, CTokenAnswer& answer);
