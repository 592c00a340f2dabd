#pragma once
// The session's connection over Windows Sockets (platform/Net_win.h): TCP to the server's
// IPv4 and IPv6 addresses, blocking sends, and a look-up, a connect and receives that wait at
// most fixed bounds, so a resolver that never answers, a server that never takes the
// connection (a full listen queue) or takes it and never answers (a TLS-only port, a hung
// server) cannot hold the calling thread.
#include "platform/Net_win.h"
#include "mail/SmtpConnection.h"

#include <memory>

class CWinsockConnection : public ISmtpConnection {
public:
    // A server that answers at all answers a connect within a round trip; one whose listen
    // queue is full drops it, and a blocking connect would retry for minutes. An expired wait
    // is a failed connect. The bound is that of all the server's addresses together.
    static constexpr unsigned kConnectWaitMilliseconds = 15000;
    // A name whose look-up takes longer is taken as one that does not resolve.
    static constexpr unsigned kLookUpWaitMilliseconds = 10000;

    explicit CWinsockConnection(unsigned replyWaitMilliseconds = kSmtpReplyWaitMilliseconds);
    // Closes whatever a session left open.
    ~CWinsockConnection() override;
    CWinsockConnection(const CWinsockConnection&) = delete;
    CWinsockConnection& operator=(const CWinsockConnection&) = delete;

    ConnectResult Connect(const std::string& host, uint16_t port) override;
    bool LocalHostName(std::string& name) override;
    void Send(const std::string& bytes) override;
    bool Receive(std::string& data, size_t maxBytes) override;
    void Close() override;

private:
    unsigned m_replyWait;
    std::unique_ptr<CWinsockUse> m_winsock;  // from Connect to Close
    CSocket m_socket;
};
