#pragma once
// A request to a web service and its answer, as the program's one bounded web request
// (net/WebRequest_win.h) takes and gives them. Portable, so that what builds a request and
// judges an answer (a chat's post, a Graph mail) is tested natively against a fake exchange.
#include "text/SecureWipe.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct CWebRequest {
    std::string method = "POST";
    std::string url;         // https://host[:port]/path?query
    bool allowHttp = false;  // http:// too (the plain webhook kind)
    // Header lines beyond Host, User-Agent, the body's and Connection, e.g. {"Accept",
    // "application/json"} or {"Authorization", "Bearer ..."}; a name that is not a token or a
    // value with CR, LF or NUL makes the request kBadRequest, never sent.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string contentType;  // with a body: "application/json; charset=utf-8", a form, ...
    std::string body;
    unsigned connectMilliseconds = 10000;  // each connect attempt over the host's addresses
    unsigned wholeMilliseconds = 15000;    // the whole exchange, look-up to the last byte
    size_t maxAnswerBytes = 64 * 1024;     // of the answer's body; past it: kTooLarge, no more read
};

struct CWebAnswer {
    CWebAnswer() = default;
    CWebAnswer(const CWebAnswer&) = default;
    CWebAnswer& operator=(const CWebAnswer&) = default;
    ~CWebAnswer() { WipeText(body); }  // answers may carry tokens

    enum class Kind {
        kAnswered,     // status, headers of interest and the body
        kBadRequest,   // the URL is not https (or http where allowed), or a header is unsafe
        kNotResolved,  // the host name was not found
        kRefused,      // the connection was refused
        kNoAnswer,     // no connection within the connect bound, or the peer went silent
        kUntrusted,    // the certificate was refused (not trusted, expired, wrong name)
        kBrokenOff,    // the TLS handshake failed, or the answer broke off / was no HTTP
        kTimedOut,     // the whole bound passed
        kTooLarge,     // the answer's head or body passed its bound
    };
    Kind kind = Kind::kNoAnswer;
    int status = 0;
    std::string retryAfter;  // the Retry-After header's value, as sent
    std::string location;    // the Location header's value (not followed)
    std::string body;
    // Every byte taken from the connection for the answer, head and framing included: never
    // much more than the request's bounds.
    size_t bytesTaken = 0;
};
