#include "notify/ChatPost_win.h"

#include "net/WebRequest_win.h"
#include "text/SecureWipe.h"

namespace {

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
    return SendWebRequest(web);
}
