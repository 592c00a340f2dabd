#pragma once
// TLS through the system's own stack (SChannel over SSPI), laid over another connection that
// carries the bytes (the Winsock one). Until StartTls every call passes straight through, so
// a session that never asks for TLS sends exactly what the plain connection would.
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

    bool StartLibrary() override;
    void ReleaseLibrary() override;
    bool OpenSocket() override;
    // Ends the TLS channel (its closing alert is sent) before the socket closes.
    void CloseSocket() override;
    ConnectResult Connect(const std::string& host, uint16_t port) override;
    bool LocalHostName(std::string& name) override;
    void Send(const std::string& bytes) override;
    bool Receive(std::string& data, size_t maxBytes) override;
    TlsResult StartTls(const std::string& serverName) override;

private:
    // Appends what one bounded read of the transport gives to m_incoming. False for an
    // error, an expired wait, a closed peer or a full buffer.
    bool ReadMore(bool& peerClosed);
    // One call of InitializeSecurityContext with m_incoming as input (when `withInput`), its
    // token sent; the bytes it took leave m_incoming. The first call makes the context.
    SECURITY_STATUS Step(const wchar_t* serverName, bool withInput);
    TlsResult Handshake(const std::wstring& serverName);
    TlsResult CheckCertificate(const std::wstring& serverName);
    // Decrypts the first whole record of m_incoming into m_plain; false if it needs more bytes.
    // Sets m_peerClosed when the server ended the channel; sets m_broken on any error.
    bool DecryptRecord();
    void SendShutdown();
    bool Expired(unsigned long long start) const;

    std::unique_ptr<ISmtpConnection> m_transport;
    unsigned m_wait;
    CCredentialsHandle m_credentials;
    CSecurityContext m_context;
    bool m_tried = false;        // StartTls was called: from now on never plain again
    bool m_established = false;  // handshake done and certificate accepted
    bool m_broken = false;       // a failed handshake or record: nothing more goes through
    bool m_peerClosed = false;
    SecPkgContext_StreamSizes m_sizes = {};
    std::vector<char> m_incoming;  // received and not yet decrypted
    std::string m_plain;           // decrypted and not yet handed out
};
