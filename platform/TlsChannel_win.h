#pragma once
// TLS through the system's own stack (SChannel over SSPI) over a connection that carries the
// bytes: the mail's connection (mail/TlsConnection_win.h) and the token exchange's
// (CNetConnection) alike.
//
// The certificate is not left to SChannel: the handshake asks for manual validation and the
// chain is then checked here, against the system's trust store and the server's name, before
// a single byte goes out. Every wait is bounded by the transport's own bounds and by
// `waitMilliseconds`, and every buffer by the largest TLS record.
#include "platform/Handles_win.h"

#include <string>
#include <vector>

// What carries the channel's records.
class ITlsTransport {
public:
    virtual ~ITlsTransport() = default;
    // All of `bytes`; false when they could not go.
    virtual bool Send(const std::string& bytes) = 0;
    // One bounded receive of at most `maxBytes`: false for an error or an expired wait, true
    // with empty `data` when the peer closed.
    virtual bool Receive(std::string& data, size_t maxBytes) = 0;
};

class CTlsChannel {
public:
    // How a handshake ended: a channel whose certificate was accepted, a handshake that
    // failed, a certificate that the system's trust store or the server name refused, or a
    // server that did not answer within the bound.
    enum class Result { kEstablished, kFailed, kUntrusted, kNoAnswer };

    // `waitMilliseconds` bounds the handshake as a whole and each receive.
    CTlsChannel(ITlsTransport& transport, unsigned waitMilliseconds);
    ~CTlsChannel();
    CTlsChannel(const CTlsChannel&) = delete;
    CTlsChannel& operator=(const CTlsChannel&) = delete;

    // The handshake with `serverName` (UTF-16; sent as the server name indication, and the name
    // the certificate must carry) and the certificate check. Once only.
    Result Open(const std::wstring& serverName);

    // Seals and sends all of `bytes`; false once the channel is not established.
    bool Send(const std::string& bytes);
    // Like a socket's receive: at most `maxBytes` of what the server sent, true with empty
    // `data` once the server ended the channel; false for an error or an expired wait.
    bool Receive(std::string& data, size_t maxBytes);

    // Sends the closing alert of an established channel and releases the context; the
    // transport is the caller's to close.
    void Close();

private:
    enum class State {
        kNew,          // before Open
        kEstablished,  // handshake done and certificate accepted
        kPeerClosed,   // the server ended the channel: what was decrypted is handed out, then
                       // no bytes, as a plain socket that the peer closed
        kBroken,       // a failed handshake, certificate or record: nothing more goes through
        kClosed,
    };

    Result Secure(const std::wstring& serverName);
    // Appends what one bounded read of the transport gives to m_incoming. False for an
    // error, an expired wait, a closed peer or a full buffer.
    bool ReadMore(bool& peerClosed);
    // One call of InitializeSecurityContext with m_incoming as input (when `withInput`), its
    // token sent; the bytes it took leave m_incoming. The first call makes the context.
    SECURITY_STATUS Step(const wchar_t* serverName, bool withInput);
    Result Handshake(const std::wstring& serverName);
    Result CheckCertificate(const std::wstring& serverName);
    // Decrypts the first whole record of m_incoming into m_plain; false if it needs more bytes.
    // Goes to kPeerClosed when the server ended the channel, to kBroken on any error.
    bool DecryptRecord();
    void SendShutdown();
    bool Expired(unsigned long long start) const;
    void Wipe();
    void AppendPlain(const char* bytes, size_t size);

    ITlsTransport& m_transport;
    unsigned m_wait;
    CCredentialsHandle m_credentials;
    CSecurityContext m_context;
    State m_state = State::kNew;
    SecPkgContext_StreamSizes m_sizes = {};
    std::vector<char> m_incoming;  // received and not yet decrypted
    std::string m_plain;           // decrypted and not yet handed out
};
