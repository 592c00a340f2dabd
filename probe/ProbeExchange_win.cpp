#include "probe/ProbeExchange_win.h"

namespace {

void SetTimeouts(HINTERNET handle, DWORD timeoutMs) {
    ::InternetSetOptionW(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &timeoutMs, sizeof timeoutMs);
    ::InternetSetOptionW(handle, INTERNET_OPTION_SEND_TIMEOUT, &timeoutMs, sizeof timeoutMs);
    ::InternetSetOptionW(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeoutMs, sizeof timeoutMs);
    DWORD retries = 1;
    ::InternetSetOptionW(handle, INTERNET_OPTION_CONNECT_RETRIES, &retries, sizeof retries);
}

}  // namespace

CProbeExchange::Outcome CProbeExchange::Run(const std::wstring& server, const std::wstring& object,
                                            uint16_t port, bool secure, DWORD operationTimeoutMs) {
    Close();
    m_session.Attach(
        ::InternetOpenW(L"http Sample", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!m_session) return Outcome::kNoSession;
    SetTimeouts(m_session.Get(), operationTimeoutMs);

    m_connection.Attach(::InternetConnectW(m_session.Get(), server.c_str(), port, nullptr, nullptr,
                                           INTERNET_SERVICE_HTTP, secure ? INTERNET_FLAG_SECURE : 0,
                                           0));
    if (!m_connection) return Outcome::kNotAnswered;

    // Always from the server, never from WinINet's cache: a cached page is no answer. A
    // redirect is the server's answer too; following it would probe another server, and a
    // server that redirects to itself would hold the probe until its deadline.
    const DWORD flags = (secure ? INTERNET_FLAG_SECURE : INTERNET_FLAG_EXISTING_CONNECT) |
                        INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                        INTERNET_FLAG_NO_AUTO_REDIRECT;
    m_request.Attach(::HttpOpenRequestW(m_connection.Get(), L"GET", object.c_str(), L"HTTP/1.0",
                                        nullptr, nullptr, flags, 0));
    if (!m_request) return Outcome::kNotAnswered;
    SetTimeouts(m_request.Get(), operationTimeoutMs);

    if (!::HttpSendRequestW(m_request.Get(), nullptr, 0, nullptr, 0)) return Outcome::kNotAnswered;
    // Wine's WinINet takes a connection closed without a word for a response; only a status
    // is an answer.
    DWORD status = 0;
    DWORD size = sizeof status;
    DWORD index = 0;
    if (!::HttpQueryInfoW(m_request.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                          &size, &index))
        return Outcome::kNotAnswered;
    return status >= 100 && status <= 999 ? Outcome::kAnswered : Outcome::kNotAnswered;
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

void CProbeExchange::Close() {
    m_request.Close();
    m_connection.Close();
    m_session.Close();
}
