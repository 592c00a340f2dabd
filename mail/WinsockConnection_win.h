#pragma once
// The session's connection over Windows Sockets: IPv4 TCP, blocking sends, and a connect and
// receives that wait at most fixed bounds, so a server that never takes the connection (a
// full listen queue) or takes it and never answers (a TLS-only port, a hung server) cannot
// hold the calling thread.
#include "platform/Handles_win.h"
#include "mail/SmtpConnection.h"

class CWinsockConnection : public ISmtpConnection {
public:
    // A server that answers at all answers a connect within a round trip; one whose listen
    // queue is full drops it, and a blocking connect would retry for minutes. An expired wait
    // is a failed connect.
    static constexpr unsigned kConnectWaitMilliseconds = 15000;

    explicit CWinsockConnection(unsigned replyWaitMilliseconds = kSmtpReplyWaitMilliseconds);
    // Closes whatever a session left open.
    ~CWinsockConnection() override;
    CWinsockConnection(const CWinsockConnection&) = delete;
    CWinsockConnection& operator=(const CWinsockConnection&) = delete;

    ConnectResult Connect(const std::string& host, uint16_t port) override;  // Winsock 1.1
    bool LocalHostName(std::string& name) override;
    void Send(const std::string& bytes) override;
    bool Receive(std::string& data, size_t maxBytes) override;
    void Close() override;

private:
    unsigned m_replyWait;
    bool m_libraryStarted = false;  // one WSAStartup of this connection, to be matched
    CSocket m_socket;
};
