#include "auth/HttpsUrl.h"

#include "text/WebUrl.h"

bool ParseHttpsUrl(const std::string& url, CHttpsUrl& parsed) {
    CWebUrl web;
    if (!ParseWebUrl(url, false, web)) return false;
    parsed.host = web.host;
    parsed.port = web.port;
    parsed.path = web.path;
    return true;
}
