#pragma once
// The one HTTPS exchange of the Graph method (GraphMail.h) as the mail's seam carries it:
// the request it builds and the answer it reads, in the kinds of the program's bounded web
// request (platform/WebRequest_win.h), which the Windows seam sends it through.
#include "net/WebExchange.h"

#include <cstddef>
#include <functional>
#include <string>

// The bounds of one Graph exchange: the connect (over all the host's addresses), the whole
// exchange, and the answer's body read (Graph answers a send with nothing, an error with a
// few hundred bytes of JSON, GET /me with one or two KiB).
constexpr unsigned kGraphConnectMilliseconds = 10000;
constexpr unsigned kGraphWholeMilliseconds = 15000;
constexpr size_t kGraphMaxAnswerBytes = 64 * 1024;

// One HTTPS request as the Graph method builds it. The bearer value is a secret: it is wiped
// when the request goes, and never logged.
struct CGraphRequest {
    CGraphRequest() = default;
    CGraphRequest(const CGraphRequest&) = default;
    CGraphRequest& operator=(const CGraphRequest&) = default;
    ~CGraphRequest();

    std::string method;         // "POST" or "GET"
    std::string url;            // https://...
    std::string authorization;  // "Bearer <token>"
    std::string contentType;    // "text/plain" for a send; empty for GET
    std::string body;           // the base64 MIME text; empty for GET
    unsigned connectMilliseconds = kGraphConnectMilliseconds;
    unsigned wholeMilliseconds = kGraphWholeMilliseconds;
    size_t maxAnswerBytes = kGraphMaxAnswerBytes;
};

// What came back: the program's bounded web request's own answer.
using CGraphAnswer = CWebAnswer;

using CGraphExchange = std::function<CGraphAnswer(const CGraphRequest& request)>;
