/*
 * Splits a web address into scheme, host, port and path, refusing whatever does not fit. Bytes and
 * length are checked first, then the authority is cut out and divided at its port colon. The parts
 * gather in a local result, so `parsed` changes only on success.
 */
#include "text/WebUrl.h"

#include "text/PlainText.h"

namespace {

bool StartsWithScheme(const std::string& url, const char* scheme, size_t length) {
    return url.size() > length && EqualsIgnoringAsciiCase(url.substr(0, length), scheme);
}

}  // namespace

bool ParseWebUrl(const std::string& url, bool allowHttp, CWebUrl& parsed) {
    if (url.size() > kMaxWebUrlBytes) return false;
    for (unsigned char c : url)
        if (c <= ' ' || c >= 0x7F) return false;
    CWebUrl result;
    size_t hostStart = 0;
    if (StartsWithScheme(url, "https://", 8)) {
        hostStart = 8;
    } else if (allowHttp && StartsWithScheme(url, "http://", 7)) {
        hostStart = 7;
        result.https = false;
        result.port = 80;
    } else {
        return false;
    }
    const size_t hostEnd = url.find_first_of("/?#", hostStart);
    const std::string authority = url.substr(hostStart, hostEnd - hostStart);
    if (authority.empty() || authority.find('@') != std::string::npos) return false;
    // The port's colon is the last one past an IPv6 literal's closing bracket.
    const size_t bracket = authority.rfind(']');
    size_t colon = authority.rfind(':');
    // In "[::1]" the last colon (2) lies before the bracket (4), so there is no port; in
    // "[::1]:8080" colon 5 starts one.
    if (bracket != std::string::npos && colon != std::string::npos && colon < bracket)
        colon = std::string::npos;
    result.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string digits = authority.substr(colon + 1);
        // Five digits reach 99999 at most, so the sum cannot overflow before the range check.
        if (digits.empty() || digits.size() > 5) return false;
        uint32_t port = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            port = port * 10 + static_cast<uint32_t>(c - '0');
        }
        if (port == 0 || port > 65535) return false;
        result.port = static_cast<uint16_t>(port);
    }
    if (result.host.empty() || result.host == "[]") return false;
    if (hostEnd != std::string::npos) {
        result.path = url.substr(hostEnd);
        // The slash goes in before the fragment is cut: "?x=1" becomes "/?x=1", and "#top" becomes
        // "/#top", then "/", never an empty path.
        if (result.path[0] != '/') result.path = "/" + result.path;
        const size_t fragment = result.path.find('#');
        if (fragment != std::string::npos) result.path.erase(fragment);
    }
    parsed = result;
    return true;
}
