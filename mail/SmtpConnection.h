#pragma once
// The connection one mail session talks through: connect, send, receive, close (and, on the
// mail ports that want it, TLS over the connected socket). The session logic is portable and
// drives it step by step; the Windows build implements it with Winsock
// (WinsockConnection_win.h) and SChannel over that (TlsConnection_win.h), tests with a
// scripted fake. One object serves one session and is not shared.
#include <cstddef>
#include <cstdint>
#include <string>

// The deliverables' bound on the wait for a reply: long enough for servers that delay their
// greeting on purpose; an expired wait is a failed read and ends the session.
constexpr unsigned kSmtpReplyWaitMilliseconds = 30000;

class ISmtpConnection {
public:
    enum class ConnectResult { Connected, Unresolved, Failed };
    // How a TLS handshake ended: a channel whose certificate was accepted, a handshake that
    // failed, a certificate that the system's trust store or the server name refused, or a
    // server that did not answer within the read bound.
    enum class TlsResult { Established, Failed, Untrusted, NoAnswer };

    virtual ~ISmtpConnection() = default;

    // Starts what a connection stands on (the socket library), resolves `host` (its IPv4 and
    // IPv6 addresses, within a bound) and connects to one of them. Failed also when the library or the
    // socket could not be had. Whatever the outcome, Close undoes what was started.
    virtual ConnectResult Connect(const std::string& host, uint16_t port) = 0;

    // The name the local computer gives itself in EHLO: fully qualified when it has a domain
    // (MailHostName_win.h), its host name otherwise.
    virtual bool LocalHostName(std::string& name) = 0;

    // One send of all of `bytes`; its outcome is left for the next read to find out.
    virtual void Send(const std::string& bytes) = 0;

    // One receive of at most `maxBytes`, waiting no longer than the connection's bound.
    // False for an error or an expired wait; true with empty `data` when the peer closed.
    virtual bool Receive(std::string& data, size_t maxBytes) = 0;

    // Turns the connected socket into a TLS channel to `serverName` (sent as the server name
    // indication, and the name the certificate must carry); from then on Send and Receive
    // carry their bytes inside it. Bounded like a read. Anything but Established leaves the
    // connection unusable for the session. A connection with no TLS of its own refuses.
    virtual TlsResult StartTls(const std::string& serverName) {
        (void)serverName;
        return TlsResult::Failed;
    }

    // Closes the socket and releases the socket library, each only if Connect had it: a
    // release never undoes another session's start. A second call does nothing.
    virtual void Close() = 0;
};
