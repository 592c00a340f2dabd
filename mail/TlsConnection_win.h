#pragma once
// TLS through the system's own stack (SChannel over SSPI), laid over another connection that
// carries the bytes (the Winsock one). Until StartTls every call passes straight through, so
// a session that never asks for TLS sends exactly what the plain connection would. Where the
// channel stands is one state (State below); Send, Receive and Close each ask only that.
//
// The certificate is not left to SChannel: the handshake asks for manual validation and the
// chain is then checked here, against the system's trust store and the server's name, before
// a single byte of the session goes out. Every wait is bounded by the read bound, and every
// buffer by the largest TLS record.
#include "mail/SmtpConnection.h"
#include "platform/Handles_win.h"

#include <memory>
#include <string>
#include <vector>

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
        Plain,        // no TLS asked for: every call passes straight to the transport
        Handshaking,  // inside StartTls: nothing of the session goes through
        Established,  // handshake done and certificate accepted
        PeerClosed,   // the server ended the channel: what was decrypted is handed out, then
                      // no bytes, as a plain socket that the peer closed
        Broken,       // a failed handshake, certificate or record: nothing more goes through
        Closed,       // closed: nothing more goes through, and never plain again
    };

    // Whether the session's bytes go through the channel (sealed and opened).
    bool Carries() const { return m_state == State::Established || m_state == State::PeerClosed; }
    // The handshake and the certificate check; the state is the caller's to set.
    TlsResult Secure(const std::string& serverName);
    // Appends what one bounded read of the transport gives to m_incoming. False for an
    // error, an expired wait, a closed peer or a full buffer.
    bool ReadMore(bool& peerClosed);
    // One call of InitializeSecurityContext with m_incoming as input (when `withInput`), its
    // token sent; the bytes it took leave m_incoming. The first call makes the context.
    SECURITY_STATUS Step(const wchar_t* serverName, bool withInput);
    TlsResult Handshake(const std::wstring& serverName);
    TlsResult CheckCertificate(const std::wstring& serverName);
    // Decrypts the first whole record of m_incoming into m_plain; false if it needs more bytes.
    // Goes to PeerClosed when the server ended the channel, to Broken on any error.
    bool DecryptRecord();
    void SendShutdown();
    bool Expired(unsigned long long start) const;

    std::unique_ptr<ISmtpConnection> m_transport;
    unsigned m_wait;
    CCredentialsHandle m_credentials;
    CSecurityContext m_context;
    State m_state = State::Plain;
    SecPkgContext_StreamSizes m_sizes = {};
    std::vector<char> m_incoming;  // received and not yet decrypted
    std::string m_plain;           // decrypted and not yet handed out
};
