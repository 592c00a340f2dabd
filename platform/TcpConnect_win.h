#pragma once
// Whether a TCP port accepts a connection, within a bound: the name resolved to its IPv4 and
// IPv6 addresses, each tried in turn, nothing sent, the connection closed at once. The look-up
// and the connect are the network layer's (Net_win.h).
#include "platform/Net_win.h"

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

using CTcpAddress = CNetAddress;

// The whole attempt, look-up included, within `boundMs`. `host`: a name, an IPv4 address or
// an IPv6 address (without brackets).
TcpConnectOutcome TcpConnect(const std::wstring& host, uint16_t port, DWORD boundMs);

// The same for addresses already known, in their order (ConnectAny's shares of the bound).
// Winsock must be started.
TcpConnectOutcome TcpConnectAny(const std::vector<CTcpAddress>& addresses, DWORD boundMs);

// The addresses of `host` for `port` within `boundMs` (ResolveHost).
inline std::vector<CTcpAddress> ResolveTcpHost(const std::wstring& host, uint16_t port,
                                               DWORD boundMs) {
    return ResolveHost(host, port, boundMs);
}
