#pragma once
// Where one probe goes, and how much of an answer closing it may read. Portable: the WinINet
// calls and the helper process that bounds them live in probe/.
#include <cstdint>
#include <string>

struct ProbeTarget {
    bool reachable = false;  // false: nothing to connect to (no server name, no such port)
    bool secure = false;     // HTTPS
    std::string server;      // code page 932, as in the target line
    std::string object;      // the request target, always starting with "/"
    uint16_t port = 0;       // never 0: the scheme's default stands in for a port text of 0
    // The program itself asks (the heartbeat after a pass): it names itself Tovrel/<version>,
    // where a target's probe keeps the agent the probes have always sent.
    bool asProgram = false;
};

// address is a host name or IP address, optionally followed by "/" and a path; port is read
// like atoi; kind is "HTTP" or "HTTPS".
ProbeTarget MakeProbeTarget(const std::string& address, const std::string& port,
                            const std::string& kind);

// Where one TCP check connects: a host name or an IPv4 or IPv6 address, and a port.
struct TcpTarget {
    bool reachable = false;  // false: no host, a path after it, or no port from 1 to 65535
    std::string host;        // code page 932, as in the target line; an IPv6 address bare
    uint16_t port = 0;       // never 0: a TCP target has no default port
};

// address is the target line's address, port its port text (read like atoi).
TcpTarget MakeTcpTarget(const std::string& address, const std::string& port);

// Closing an answered request reads the rest of a body whose end it knows (WinINet does so to
// keep the connection). Up to this many bytes are let through; more is never read.
constexpr uint64_t kLargestBodyReadOnClose = 64 * 1024;

// From the answer's Content-Length and Transfer-Encoding values (empty when absent): true when
// closing could read more than kLargestBodyReadOnClose bytes. A body that ends with the
// connection (no length, no encoding) is never read on close.
bool ClosingMayReadBody(const std::string& contentLength, const std::string& transferEncoding);
