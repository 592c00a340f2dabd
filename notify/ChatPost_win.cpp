#include "notify/ChatPost_win.h"

#include "net/WebRequest_win.h"
#include "text/SecureWipe.h"

namespace {

CChatAnswer::Kind KindOf(CWebAnswer::Kind kind) {
    switch (kind) {
    case CWebAnswer::Kind::kAnswered:
        return CChatAnswer::Kind::kAnswered;
    case CWebAnswer::Kind::kBadRequest:
        return CChatAnswer::Kind::kBadRequest;
    case CWebAnswer::Kind::kNotResolved:
        return CChatAnswer::Kind::kNotResolved;
    case CWebAnswer::Kind::kRefused:
        return CChatAnswer::Kind::kRefused;
    case CWebAnswer::Kind::kNoAnswer:
        return CChatAnswer::Kind::kNoAnswer;
    case CWebAnswer::Kind::kUntrusted:
        return CChatAnswer::Kind::kUntrusted;
    case CWebAnswer::Kind::kBrokenOff:
        return CChatAnswer::Kind::kBrokenOff;
    case CWebAnswer::Kind::kTimedOut:
        return CChatAnswer::Kind::kTimedOut;
    case CWebAnswer::Kind::kTooLarge:
        return CChatAnswer::Kind::kTooLarge;
    }
    return CChatAnswer::Kind::kNoAnswer;
}

// Wipes the request's copies of the address, the token and the body when it goes.
struct CWipedWebRequest : CWebRequest {
    ~CWipedWebRequest() {
        WipeText(url);
        for (auto& header : headers) WipeText(header.second);
        WipeText(body);
    }
};

}  // namespace

CChatAnswer PostChatRequest(const CChatRequest& request) {
    CWipedWebRequest web;
    web.method = "POST";
    web.url = request.url;
    web.allowHttp = request.allowHttp;
    web.headers = request.headers;
    web.contentType = request.contentType;
    web.body = request.body;
    // The bounds are the request's own defaults: 10 s, 15 s, 64 KiB.
    const CWebAnswer answer = SendWebRequest(web);
    CChatAnswer chat;
    chat.kind = KindOf(answer.kind);
    chat.status = answer.status;
    chat.retryAfter = answer.retryAfter;
    return chat;
}
