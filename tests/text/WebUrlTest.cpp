// A web service's address as the program's requests take it: what is refused must never reach
// a request line (a space, CR LF or a byte past ASCII could change what it says).
#include "text/WebUrl.h"

#include <gtest/gtest.h>

#include <string>

TEST(WebUrl, WhatIsTakenAndWhatIsRefused) {
    const struct {
        std::string url;
        bool allowHttp;
        bool ok;
        bool https;
        const char* host;
        uint16_t port;
        const char* path;
    } cases[] = {
        {"https://hooks.slack.com/services/T0/B0/x", false, true, true, "hooks.slack.com", 443,
         "/services/T0/B0/x"},
        {"HTTPS://127.0.0.1:8443", false, true, true, "127.0.0.1", 8443, "/"},
        {"https://[::1]:8443/a?b=c#d", false, true, true, "[::1]", 8443, "/a?b=c"},
        {"https://[::1]/a", false, true, true, "[::1]", 443, "/a"},
        {"https://host?q=1", false, true, true, "host", 443, "/?q=1"},
        {"http://127.0.0.1/hook", true, true, false, "127.0.0.1", 80, "/hook"},
        {"http://127.0.0.1:8080/hook", true, true, false, "127.0.0.1", 8080, "/hook"},
        {"http://127.0.0.1/hook", false, false, false, "", 0, ""},
        {"ftp://127.0.0.1/", true, false, false, "", 0, ""},
        {"https://", false, false, false, "", 0, ""},
        {"https://[]/", false, false, false, "", 0, ""},
        {"https://:443/", false, false, false, "", 0, ""},
        {"https://host:0/", false, false, false, "", 0, ""},
        {"https://host:65536/", false, false, false, "", 0, ""},
        {"https://user@host/", false, false, false, "", 0, ""},
        {"https://host/a b", false, false, false, "", 0, ""},
        {"https://host/a\r\nX-Injected: 1", false, false, false, "", 0, ""},
        {"https://host/\x82\xa0", false, false, false, "", 0, ""},
        {"https://host/" + std::string(kMaxWebUrlBytes, 'a'), false, false, false, "", 0, ""},
        {"https://host/" + std::string(kMaxWebUrlBytes - 13, 'a'), false, true, true, "host", 443,
         nullptr},
    };
    for (const auto& c : cases) {
        CWebUrl url;
        // Plain http depends on allowHttp: the same address passes with it and fails without it.
        EXPECT_EQ(ParseWebUrl(c.url, c.allowHttp, url), c.ok) << c.url;
        if (!c.ok) continue;
        EXPECT_EQ(url.https, c.https) << c.url;
        // An IPv6 host keeps its square brackets.
        EXPECT_EQ(url.host, c.host) << c.url;
        // Without a port in the address, https gives 443 and http gives 80; 0 and 65536, one past
        // what uint16_t holds, are refused.
        EXPECT_EQ(url.port, c.port) << c.url;
        // The path keeps the query but loses the fragment, and gets a "/" when the address has
        // none, so "?q=1" becomes "/?q=1". The row at the limit gives nullptr to skip this
        // comparison.
        if (c.path) EXPECT_EQ(url.path, c.path) << c.url;
    }
}
