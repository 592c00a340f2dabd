#pragma once
// An https address as the token exchange takes it: the token endpoint's, split into host, port and path.
#include <cstdint>
#include <string>

struct CHttpsUrl {
    std::string host;
    uint16_t port = 443;
    std::string path = "/";  // with its query, if any
};
// false for anything but https://host[:port][/path]: no user in it, a host of printable ASCII,
// a port 1 to 65535; a fragment is dropped.
bool ParseHttpsUrl(const std::string& url, CHttpsUrl& parsed);
