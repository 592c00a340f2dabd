#include "probe/ProbeExchange_win.h"

#include "platform/InternetSession_win.h"

namespace {

// Why a WinINet call failed, by its error alone. What Wine 8 gives, where it differs:
//  - a certificate from an authority nobody installed: ERROR_INTERNET_SEC_CERT_REV_FAILED,
//    where Windows says ERROR_INTERNET_INVALID_CA (a self-signed one is INVALID_CA on both);
//  - a connection that was accepted and then stayed silent: ERROR_INTERNET_CONNECTION_ABORTED
//    at the receive time-out, where Windows says ERROR_INTERNET_TIMEOUT (see CauseOfSendError);
//  - a connection closed or reset before any status: no error at all (see Run);
//  - a connection request that is never answered, or a TLS handshake that never ends: nothing
//    within the time-outs (Wine bounds neither), so the probe's deadline ends the exchange.
FailureCause CauseOfInternetError(DWORD error) {
    switch (error) {
    case ERROR_INTERNET_TIMEOUT:
        return FailureCause::kTimedOut;
    case ERROR_INTERNET_CANNOT_CONNECT:
        return FailureCause::kRefused;
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
        return FailureCause::kNameNotFound;
    // Whatever keeps the chain from being trusted: an unknown authority, a certificate that is
    // no valid one, a revoked one or one whose revocation could not be checked, or several of
    // these at once.
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_INVALID_CERT:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
    case ERROR_INTERNET_SEC_CERT_NO_REV:
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
        return FailureCause::kCertificateUntrusted;
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
        return FailureCause::kCertificateExpired;
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
        return FailureCause::kCertificateWrongName;
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_INTERNET_CONNECTION_ABORTED:
    // What Windows gives for a connection closed before any status line.
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
        return FailureCause::kConnectionReset;
    default:
        return FailureCause::kUnknown;
    }
}

// The same for the call that connects, sends and waits for the answer, which took elapsedMs.
// A connection that failed only once a whole time-out had gone by failed because the time ran
// out: Wine reports a receive time-out as an aborted connection, and a peer that drops
// connection requests gives "cannot connect" only when the system stops trying. A real
// refusal or reset comes as soon as the peer sends it.
FailureCause CauseOfSendError(DWORD error, ULONGLONG elapsedMs, DWORD operationTimeoutMs) {
    const FailureCause cause = CauseOfInternetError(error);
    if ((cause == FailureCause::kRefused || cause == FailureCause::kConnectionReset) &&
        elapsedMs >= operationTimeoutMs)
        return FailureCause::kTimedOut;
    return cause;
}

// WinINet's word on a request's way, on the thread of the call. Any of these comes only once
// the connection is made (a reused one skips CONNECTED_TO_SERVER and still sends the request).
void CALLBACK OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
    switch (status) {
    case INTERNET_STATUS_CONNECTED_TO_SERVER:
    case INTERNET_STATUS_SENDING_REQUEST:
    case INTERNET_STATUS_REQUEST_SENT:
    case INTERNET_STATUS_RECEIVING_RESPONSE:
    case INTERNET_STATUS_RESPONSE_RECEIVED:
        ::InterlockedExchange(reinterpret_cast<volatile LONG*>(context), 1);
        break;
    default:
        break;
    }
}

}  // namespace

CProbeExchange::Outcome CProbeExchange::Run(const std::wstring& server, const std::wstring& object,
                                            uint16_t port, bool secure, DWORD operationTimeoutMs,
                                            const wchar_t* agent, volatile LONG* connected) {
    Close();
    m_cause = FailureCause::kUnknown;
    const CInternetTimeouts timeouts{operationTimeoutMs, operationTimeoutMs, operationTimeoutMs};
    m_session = OpenInternetSession(agent, timeouts);
    if (!m_session) {
        m_cause = FailureCause::kHelperNotStarted;
        return Outcome::kNoSession;
    }
    // WinINet calls back only for handles made with a context, and the request's context is
    // where the callback marks the connection made. The handles below take the callback from
    // the session when they are made.
    if (connected) ::InternetSetStatusCallbackW(m_session.Get(), OnStatus);

    m_connection.Attach(::InternetConnectW(m_session.Get(), server.c_str(), port, nullptr, nullptr,
                                           INTERNET_SERVICE_HTTP, secure ? INTERNET_FLAG_SECURE : 0,
                                           0));
    if (!m_connection) return NotAnswered(CauseOfInternetError(::GetLastError()));

    // Always from the server, never from WinINet's cache: a cached page is no answer. A
    // redirect is the server's answer too; following it would probe another server, and a
    // server that redirects to itself would hold the probe until its deadline.
    const DWORD flags = (secure ? INTERNET_FLAG_SECURE : INTERNET_FLAG_EXISTING_CONNECT) |
                        INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                        INTERNET_FLAG_NO_AUTO_REDIRECT;
    m_request.Attach(::HttpOpenRequestW(m_connection.Get(), L"GET", object.c_str(), L"HTTP/1.0",
                                        nullptr, nullptr, flags,
                                        reinterpret_cast<DWORD_PTR>(connected)));
    if (!m_request) return NotAnswered(CauseOfInternetError(::GetLastError()));
    SetInternetTimeouts(m_request.Get(), timeouts);

    const ULONGLONG sentAt = ::GetTickCount64();
    if (!::HttpSendRequestW(m_request.Get(), nullptr, 0, nullptr, 0)) {
        const DWORD error = ::GetLastError();
        return NotAnswered(
            CauseOfSendError(error, ::GetTickCount64() - sentAt, operationTimeoutMs));
    }
    // Wine's WinINet takes a connection closed without a word for a response; only a status
    // is an answer.
    DWORD status = 0;
    DWORD size = sizeof status;
    DWORD index = 0;
    if (!::HttpQueryInfoW(m_request.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                          &size, &index))
        return NotAnswered(CauseOfInternetError(::GetLastError()));
    if (status >= 100 && status <= 999) return Outcome::kAnswered;
    // Status 0 is Wine's response to a connection that was closed or reset before it sent a
    // single byte of one; any other number is a status line that is no answer.
    return NotAnswered(status == 0 ? FailureCause::kConnectionReset : FailureCause::kUnknown);
}

std::string CProbeExchange::QueryHeader(DWORD query) const {
    wchar_t value[64] = {};
    DWORD size = sizeof value - sizeof value[0];
    DWORD index = 0;
    if (!::HttpQueryInfoW(m_request.Get(), query, value, &size, &index)) {
        // A value too long for the buffer is no small number and no known word.
        return ::GetLastError() == ERROR_INSUFFICIENT_BUFFER ? std::string(64, 'x') : std::string();
    }
    // Only digits and ASCII words matter here; anything else reads as a letter.
    std::string text;
    for (DWORD i = 0; i < size / sizeof value[0]; ++i)
        text += value[i] < 0x80 ? static_cast<char>(value[i]) : 'x';
    return text;
}

bool CProbeExchange::ClosingMayReadBody() const {
    return ::ClosingMayReadBody(QueryHeader(HTTP_QUERY_CONTENT_LENGTH),
                                QueryHeader(HTTP_QUERY_TRANSFER_ENCODING));
}

bool CProbeExchange::LeafCertificateExpiry(FILETIME& expiry) const {
    // The same structure for both character sets: its texts are ANSI whichever is asked.
    INTERNET_CERTIFICATE_INFO info = {};
    DWORD size = sizeof info;
    if (!::InternetQueryOptionW(m_request.Get(), INTERNET_OPTION_SECURITY_CERTIFICATE_STRUCT, &info,
                                &size))
        return false;
    // The texts are the caller's to free.
    for (void* text : {info.lpszSubjectInfo, info.lpszIssuerInfo, info.lpszProtocolName,
                       info.lpszSignatureAlgName, info.lpszEncryptionAlgName})
        if (text) ::LocalFree(text);
    if (info.ftExpiry.dwLowDateTime == 0 && info.ftExpiry.dwHighDateTime == 0) return false;
    expiry = info.ftExpiry;
    return true;
}

void CProbeExchange::Close() {
    m_request.Close();
    m_connection.Close();
    m_session.Close();
}
