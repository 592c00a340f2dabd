#pragma once
// Whether a TCP port accepts a connection, within a bound: the name resolved to its IPv4 and
// IPv6 addresses, each tried in turn, nothing sent, the connection closed at once.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

enum class TcpConnectOutcome {
    kAccepted,     // one of the addresses accepted the connection
    kRefused,      // every address refused it, or could not be reached at all
    kNoAnswer,     // the bound ran out before an address answered
    kNotResolved,  // the name gave no address, or its look-up outran the bound
    kNoSockets,    // Winsock could not be started: nothing could be tried
};

struct CTcpAddress {
    sockaddr_storage address = {};
    int length = 0;
};

// The whole attempt, look-up included, within `boundMs`. `host`: a name, an IPv4 address or
// an IPv6 address (without brackets).
TcpConnectOutcome TcpConnect(const std::wstring& host, uint16_t port, DWORD boundMs);

// The same for addresses already known, in their order. Each address gets an equal share of
// what is left of the bound, so one that never answers leaves time for those after it, and one
// that refuses at once leaves them more. Winsock must be started.
TcpConnectOutcome TcpConnectAny(const std::vector<CTcpAddress>& addresses, DWORD boundMs);

// The addresses of `host` for `port`, IPv4 and IPv6 in the resolver's order, within
// `boundMs`: a look-up that takes longer is left to finish on its own thread and gives none.
// An address given as such needs no look-up. Winsock must be started.
std::vector<CTcpAddress> ResolveTcpHost(const std::wstring& host, uint16_t port, DWORD boundMs);

// Winsock for as long as it lives.
class CWinsockUse {
public:
    CWinsockUse();
    ~CWinsockUse();
    CWinsockUse(const CWinsockUse&) = delete;
    CWinsockUse& operator=(const CWinsockUse&) = delete;
    bool Started() const { return m_started; }

private:
    bool m_started = false;
};
