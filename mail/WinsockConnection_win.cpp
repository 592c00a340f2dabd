#include "mail/WinsockConnection_win.h"

#include "mail/MailHostName_win.h"
#include "platform/Cp932Text_win.h"

#include <ws2tcpip.h>

#include <vector>

CWinsockConnection::CWinsockConnection(unsigned replyWaitMilliseconds)
    : m_replyWait(replyWaitMilliseconds) {}

CWinsockConnection::~CWinsockConnection() { Close(); }

ISmtpConnection::ConnectResult CWinsockConnection::Connect(const std::string& host, uint16_t port) {
    if (m_winsock) return ConnectResult::Failed;  // one connection per object
    m_winsock = std::make_unique<CWinsockUse>();
    if (!m_winsock->Started()) return ConnectResult::Failed;
    if (host.empty()) return ConnectResult::Unresolved;
    const std::vector<CNetAddress> addresses =
        ResolveHost(WideFromCp932(host), port, kLookUpWaitMilliseconds);
    if (addresses.empty()) return ConnectResult::Unresolved;
    if (ConnectAny(addresses, kConnectWaitMilliseconds, m_socket) != NetConnectOutcome::kConnected)
        return ConnectResult::Failed;
    // A peer that stops reading must not block a send for ever either.
    const DWORD wait = m_replyWait;
    ::setsockopt(m_socket.Get(), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&wait),
                 sizeof wait);
    return ConnectResult::Connected;
}

// The fully qualified name when the computer has one, as the Message-ID carries it too
// (SendMail_win.cpp); the bare host name otherwise.
bool CWinsockConnection::LocalHostName(std::string& name) {
    const std::string full = FullyQualifiedHostName();
    if (!full.empty()) {
        name = full;
        return true;
    }
    char buffer[1024] = {};
    if (::gethostname(buffer, sizeof buffer - 1) == SOCKET_ERROR) return false;
    name = buffer;
    return true;
}

void CWinsockConnection::Send(const std::string& bytes) {
    if (!m_socket || bytes.empty()) return;
    ::send(m_socket.Get(), bytes.data(), static_cast<int>(bytes.size()), 0);
}

bool CWinsockConnection::Receive(std::string& data, size_t maxBytes) {
    data.clear();
    if (!m_socket) return false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(m_socket.Get(), &readable);
    timeval wait;
    wait.tv_sec = static_cast<long>(m_replyWait / 1000);
    wait.tv_usec = static_cast<long>(m_replyWait % 1000 * 1000);
    if (::select(0, &readable, nullptr, nullptr, &wait) != 1) return false;  // error or expired
    std::vector<char> buffer(maxBytes > 0 ? maxBytes : 1);
    const int got = ::recv(m_socket.Get(), buffer.data(), static_cast<int>(maxBytes), 0);
    if (got == SOCKET_ERROR) return false;
    data.assign(buffer.data(), static_cast<size_t>(got));
    return true;
}

void CWinsockConnection::Close() {
    m_socket.Close();
    // Only this connection's own use of the library is given back, never another session's.
    m_winsock.reset();
}
