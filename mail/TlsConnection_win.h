#pragma once
// TLS for a mail session: the system's own stack (platform/TlsChannel_win.h) laid over
// another connection that carries the bytes (the Winsock one). Until StartTls every call
// passes straight through, so a session that never asks for TLS sends exactly what the plain
// connection would. Where the connection stands is one state (State below); Send, Receive and
// Close each ask only that.
#include "mail/SmtpConnection.h"
#include "platform/TlsChannel_win.h"

#include <memory>
#include <string>

class CTlsConnection : public ISmtpConnection {
public:
    // `waitMilliseconds` bounds the handshake as a whole and each read of a reply.
    CTlsConnection(std::unique_ptr<ISmtpConnection> transport, unsigned waitMilliseconds);
    ~CTlsConnection() override;
    CTlsConnection(const CTlsConnection&) = delete;
    CTlsConnection& operator=(const CTlsConnection&) = delete;

    ConnectResult Connect(const std::string& host, uint16_t port) override;
    bool LocalHostName(std::string& name) override;
    void Send(const std::string& bytes) override;
    bool Receive(std::string& data, size_t maxBytes) override;
    TlsResult StartTls(const std::string& serverName) override;
    // Ends an established channel (its closing alert is sent) before the transport closes.
    void Close() override;

private:
    enum class State {
        Plain,   // no TLS asked for: every call passes straight to the transport
        Secure,  // StartTls was asked: every byte goes through the channel, whatever became
                 // of its handshake
        Closed,  // closed: nothing more goes through, and never plain again
    };

    // The session's connection as the channel's carrier; its sends' outcome is left for the
    // next read to find out, as the session expects.
    class CCarrier : public ITlsTransport {
    public:
        explicit CCarrier(ISmtpConnection& connection) : m_connection(connection) {}
        bool Send(const std::string& bytes) override {
            m_connection.Send(bytes);
            return true;
        }
        bool Receive(std::string& data, size_t maxBytes) override {
            return m_connection.Receive(data, maxBytes);
        }

    private:
        ISmtpConnection& m_connection;
    };

    std::unique_ptr<ISmtpConnection> m_transport;
    unsigned m_wait;
    State m_state = State::Plain;
    CCarrier m_carrier;
    std::unique_ptr<CTlsChannel> m_channel;
};
