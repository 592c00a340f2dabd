#include "auth/HttpsUrl.h"

#include "text/PlainText.h"

bool ParseHttpsUrl(const std::string& url, CHttpsUrl& parsed) {
    const std::string scheme = "https://";
    if (url.size() <= scheme.size() || !EqualsIgnoringAsciiCase(url.substr(0, 8), "https://"))
        return false;
    const size_t hostStart = scheme.size();
    size_t hostEnd = url.find_first_of("/?#", hostStart);
    const std::string authority = url.substr(hostStart, hostEnd - hostStart);
    if (authority.empty() || authority.find('@') != std::string::npos) return false;
    CHttpsUrl result;
    const size_t colon = authority.rfind(':');
    result.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string digits = authority.substr(colon + 1);
        if (digits.empty() || digits.size() > 5) return false;
        uint32_t port = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            port = port * 10 + static_cast<uint32_t>(c - '0');
        }
        if (port == 0 || port > 65535) return false;
        result.port = static_cast<uint16_t>(port);
    }
    if (result.host.empty()) return false;
    for (unsigned char c : result.host)
        if (c <= ' ' || c >= 0x7F) return false;
    if (hostEnd != std::string::npos) {
        result.path = url.substr(hostEnd);
        if (result.path[0] != '/') result.path = "/" + result.path;
        const size_t fragment = result.path.find('#');
        if (fragment != std::string::npos) result.path.erase(fragment);
    }
    parsed = result;
    return true;
}
