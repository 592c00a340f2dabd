// Where a probe goes, and when closing it could read a body out.
#include "monitor/ProbeTarget.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The address is cut at its first slash, so "web01/status/check" gives the server "web01" and the
// object "/status/check", and an address without a slash gets "/". A port that reads as 0 takes
// the scheme's default, 80 or 443, while 65536 and -1 lie outside the range and make the target
// unreachable.
TEST(ProbeTargetTest, AddressAndPortTextGiveServerRequestTargetAndPort) {
    struct Case {
        const char* address;
        const char* port;
        const char* kind;
        bool reachable;
        const char* server;
        const char* object;
        // Expected to be 0 in every unreachable row, even where the port text is a valid "80" and
        // only the server name is lacking.
        int portNumber;
    } cases[] = {
        {"web01", "80", "HTTP", true, "web01", "/", 80},
        {"web01/status/check", "8080", "HTTP", true, "web01", "/status/check", 8080},
        {"web01/", "443", "HTTPS", true, "web01", "/", 443},
        {"web01", " 81ポート", "HTTP", true, "web01", "/", 81},  // read like atoi
        {"web01", "0", "HTTP", true, "web01", "/", 80},          // the scheme's default
        {"web01", "", "HTTPS", true, "web01", "/", 443},
        {"web01", "65535", "HTTP", true, "web01", "/", 65535},
        {"web01", "65536", "HTTP", false, "web01", "/", 0},
        {"web01", "-1", "HTTP", false, "web01", "/", 0},
        {"/status", "80", "HTTP", false, "", "/status", 0},  // no server name
        {"", "80", "HTTP", false, "", "/", 0},
    };
    for (const Case& c : cases) {
        const ProbeTarget target = MakeProbeTarget(c.address, c.port, c.kind);
        SCOPED_TRACE(std::string(c.kind) + " " + c.address + " port " + c.port);
        EXPECT_EQ(target.reachable, c.reachable);
        // The std::string makes this compare characters; two plain char pointers would be compared
        // by address.
        EXPECT_EQ(target.secure, std::string(c.kind) == "HTTPS");
        EXPECT_EQ(target.server, c.server);
        EXPECT_EQ(target.object, c.object);
        EXPECT_EQ(target.port, c.portNumber);
    }
}

// The expected result is false for an empty length or a plain decimal one up to the limit, blanks
// around it allowed. A larger or malformed length gives true.
TEST(ProbeTargetTest, ClosingReadsABodyOnlyWhenItsDeclaredLengthIsSmall) {
    const std::string limit = std::to_string(kLargestBodyReadOnClose);
    // One past the limit is the smallest length that gives true. Both texts come from the
    // constant, so these two rows follow it when it changes.
    const std::string overLimit = std::to_string(kLargestBodyReadOnClose + 1);
    struct Case {
        std::string contentLength;
        // Any coding but identity decides by itself, whatever its case: "2" with "chunked" is
        // true, while "2" with "identity" is judged by the length and is false.
        std::string transferEncoding;
        bool mayRead;
    } cases[] = {
        {"", "", false},  // ends with the connection: never read on close
        {"0", "", false},
        {"2", "", false},
        {" 2 ", "", false},
        {limit, "", false},
        {overLimit, "", true},
        {"1073741824", "", true},
        {"99999999999999999999999999", "", true},
        {"-1", "", true},  // could be taken for a huge length
        {"0x10", "", true},
        {"12abc", "", true},
        {"", "chunked", true},
        {"2", "chunked", true},
        {"", "Chunked", true},
        {"2", "identity", false},
        {"2", "IDENTITY", false},
        {"", "gzip, chunked", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClosingMayReadBody(c.contentLength, c.transferEncoding), c.mayRead)
            << "Content-Length \"" << c.contentLength << "\", Transfer-Encoding \""
            << c.transferEncoding << "\"";
    }
}

}  // namespace
