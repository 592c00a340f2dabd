#pragma once
// A web service's address as the program's own requests take it (a token endpoint, a chat's
// webhook, Microsoft Graph): the scheme, host, port and path. Portable.
#include <cstddef>
#include <cstdint>
#include <string>

struct CWebUrl {
    bool https = true;
    std::string host;        // as written; an IPv6 literal keeps its brackets
    uint16_t port = 443;     // 443 for https, 80 for http unless given
    std::string path = "/";  // with its query, if any
};

// The longest address the program keeps or sends: what browsers and services accept alike.
constexpr size_t kMaxWebUrlBytes = 2048;

// false for anything but https://host[:port][/path] (and http:// where `allowHttp`): no user in
// it, a host of printable ASCII, a port 1 to 65535, no space, control character or byte past
// ASCII anywhere (they could change what the request line says), at most kMaxWebUrlBytes. A
// fragment is dropped.
bool ParseWebUrl(const std::string& url, bool allowHttp, CWebUrl& parsed);
