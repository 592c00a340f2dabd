/*
 * Carries a mail session over one transport, first plain and then, once asked, through TLS. While
 * the state is Plain, Send and Receive go straight to the transport; StartTls lays a channel over
 * the carrier, and from then on both go through that channel. Close ends the channel and then the
 * transport.
 */
#include "mail/TlsConnection_win.h"

#include "platform/Cp932Text_win.h"

#include <utility>

// The carrier binds to *m_transport, since the parameter is empty after the move; this relies on
// the header declaring m_transport before m_carrier.
CTlsConnection::CTlsConnection(std::unique_ptr<ISmtpConnection> transport,
                               unsigned waitMilliseconds)
    : m_transport(std::move(transport)), m_wait(waitMilliseconds), m_carrier(*m_transport) {}

CTlsConnection::~CTlsConnection() { Close(); }

// The destructor calls this again after an explicit Close; the channel is gone by then, so only
// the transport's Close is repeated.
void CTlsConnection::Close() {
    m_state = State::Closed;
    if (m_channel) m_channel->Close();
    m_channel.reset();
    m_transport->Close();
}

ISmtpConnection::ConnectResult CTlsConnection::Connect(const std::string& host, uint16_t port) {
    return m_transport->Connect(host, port);
}

bool CTlsConnection::LocalHostName(std::string& name) { return m_transport->LocalHostName(name); }

ISmtpConnection::TlsResult CTlsConnection::StartTls(const std::string& serverName) {
    if (m_state != State::Plain) return TlsResult::Failed;
    // Set before the handshake, so that after a failed one nothing goes out plain and a second
    // StartTls returns Failed.
    m_state = State::Secure;
    m_channel = std::make_unique<CTlsChannel>(m_carrier, m_wait);
    switch (m_channel->Open(WideFromCp932(serverName))) {
    case CTlsChannel::Result::kEstablished:
        return TlsResult::Established;
    case CTlsChannel::Result::kUntrusted:
        return TlsResult::Untrusted;
    case CTlsChannel::Result::kNoAnswer:
        return TlsResult::NoAnswer;
    case CTlsChannel::Result::kFailed:
        break;
    }
    return TlsResult::Failed;
}

void CTlsConnection::Send(const std::string& bytes) {
    if (m_state == State::Plain) {
        m_transport->Send(bytes);
        return;
    }
    if (m_channel) m_channel->Send(bytes);
}

bool CTlsConnection::Receive(std::string& data, size_t maxBytes) {
    if (m_state == State::Plain) return m_transport->Receive(data, maxBytes);
    // With no channel left after Close, the caller gets empty data and false, not the bytes of an
    // earlier read.
    data.clear();
    return m_channel && m_channel->Receive(data, maxBytes);
}
