/*
 * Times the name look-up and hands the connect only what is left of one shared bound, then turns
 * the connect's outcome into the caller's.
 */
#include "platform/TcpConnect_win.h"

TcpConnectOutcome TcpConnectAny(const std::vector<CTcpAddress>& addresses, DWORD boundMs) {
    CSocket connected;  // closed at once: nothing is sent
    switch (ConnectAny(addresses, boundMs, connected, false)) {
    case NetConnectOutcome::kConnected:
        return TcpConnectOutcome::kAccepted;
    case NetConnectOutcome::kNoAnswer:
        return TcpConnectOutcome::kNoAnswer;
    case NetConnectOutcome::kRefused:
        break;
    }
    return TcpConnectOutcome::kRefused;
}

TcpConnectOutcome TcpConnect(const std::wstring& host, uint16_t port, DWORD boundMs) {
    // Held until the return, because TcpConnectAny needs Winsock started.
    const CWinsockUse winsock;
    if (!winsock.Started()) return TcpConnectOutcome::kNoSockets;
    const ULONGLONG start = ::GetTickCount64();
    const std::vector<CTcpAddress> addresses = ResolveHost(host, port, boundMs);
    if (addresses.empty()) return TcpConnectOutcome::kNotResolved;
    const ULONGLONG spent = ::GetTickCount64() - start;
    // Keeps the unsigned subtraction below from wrapping: of a bound of 3000, a look-up of 1200
    // leaves 1800, and one of 3000 ends here.
    if (spent >= boundMs) return TcpConnectOutcome::kNoAnswer;
    return TcpConnectAny(addresses, static_cast<DWORD>(boundMs - spent));
}
