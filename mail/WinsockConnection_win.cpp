#include "mail/WinsockConnection_win.h"

#include "mail/MailHostName_win.h"

#include <ws2tcpip.h>

#include <vector>

namespace {

// Connects without blocking and waits at most `wait` for the outcome; the socket is blocking
// again afterwards, as the sends and reads expect.
bool ConnectWithin(SOCKET socket, const sockaddr_in& address, unsigned wait) {
    u_long nonBlocking = 1;
    if (::ioctlsocket(socket, FIONBIO, &nonBlocking) == SOCKET_ERROR) return false;
    bool connected =
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!connected && ::WSAGetLastError() == WSAEWOULDBLOCK) {
        // Winsock tells a failed connect in the exception set, a made one in the write set.
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(socket, &writable);
        FD_SET(socket, &failed);
        timeval time;
        time.tv_sec = static_cast<long>(wait / 1000);
        time.tv_usec = static_cast<long>(wait % 1000 * 1000);
        if (::select(0, nullptr, &writable, &failed, &time) > 0 && FD_ISSET(socket, &writable) &&
            !FD_ISSET(socket, &failed)) {
            int error = 0;
            int length = sizeof error;
            connected = ::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                                     &length) == 0 &&
                        error == 0;
        }
    }
    u_long blocking = 0;
    if (::ioctlsocket(socket, FIONBIO, &blocking) == SOCKET_ERROR) return false;
    return connected;
}

}  // namespace

CWinsockConnection::CWinsockConnection(unsigned replyWaitMilliseconds)
    : m_replyWait(replyWaitMilliseconds) {}

CWinsockConnection::~CWinsockConnection() { Close(); }

ISmtpConnection::ConnectResult CWinsockConnection::Connect(const std::string& host, uint16_t port) {
    if (m_libraryStarted) return ConnectResult::Failed;  // one connection per object
    WSADATA data;
    if (::WSAStartup(MAKEWORD(1, 1), &data) != 0) return ConnectResult::Failed;
    m_libraryStarted = true;
    m_socket.Attach(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!m_socket) return ConnectResult::Failed;
    // A peer that stops reading must not block a send for ever either.
    const DWORD wait = m_replyWait;
    ::setsockopt(m_socket.Get(), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&wait),
                 sizeof wait);
    if (host.empty()) return ConnectResult::Unresolved;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return ConnectResult::Unresolved;
    sockaddr_in address = {};
    bool haveAddress = false;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof address) {
            address = *reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            haveAddress = true;
            break;
        }
    }
    ::freeaddrinfo(found);
    if (!haveAddress) return ConnectResult::Unresolved;
    address.sin_port = ::htons(port);
    return ConnectWithin(m_socket.Get(), address, kConnectWaitMilliseconds)
               ? ConnectResult::Connected
               : ConnectResult::Failed;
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
    // Only a start that succeeded is undone: WSACleanup counts, and an unmatched one would
    // take the library from another session running at the same time.
    if (!m_libraryStarted) return;
    m_libraryStarted = false;
    ::WSACleanup();
}
