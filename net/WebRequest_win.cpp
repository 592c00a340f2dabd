#include "net/WebRequest_win.h"

#include "platform/Net_win.h"
#include "platform/TlsChannel_win.h"
#include "platform/UserAgent.h"
#include "text/HttpAnswer.h"
#include "text/SecureWipe.h"
#include "text/WebUrl.h"

#include <algorithm>
#include <optional>

namespace {

// The head of an answer: a status line and a handful of headers.
constexpr size_t kMaxAnswerHeadBytes = 16 * 1024;

std::wstring Widen(const std::string& ascii) {
    // Hosts of a web address are ASCII (ParseWebUrl refuses anything else).
    std::wstring wide;
    for (unsigned char c : ascii) wide += static_cast<wchar_t>(c);
    return wide;
}

bool IsTokenText(const std::string& text) {
    if (text.empty()) return false;
    for (unsigned char c : text) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '_' && c != '.') return false;
    }
    return true;
}

// A header value may hold anything but the bytes that would end its line (or the head).
bool IsSafeValue(const std::string& value) {
    return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

bool IsSafe(const CWebRequest& request) {
    for (char c : request.method)
        if (c < 'A' || c > 'Z') return false;
    if (request.method.empty() || !IsSafeValue(request.contentType)) return false;
    for (const auto& header : request.headers)
        if (!IsTokenText(header.first) || !IsSafeValue(header.second)) return false;
    return true;
}

// The request as it goes on the wire: never from a cache or to one, no cookies, and the
// connection ends with the answer. It may carry a token: the caller wipes it when it has gone.
std::string RequestText(const CWebRequest& request, const CWebUrl& url) {
    std::string host = url.host;
    if (url.port != (url.https ? 443 : 80)) host += ":" + std::to_string(url.port);
    std::string text = request.method + " " + url.path + " HTTP/1.1\r\nHost: " + host +
                       "\r\nUser-Agent: " + kProgramUserAgentAscii + "\r\n";
    if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
        if (!request.contentType.empty()) text += "Content-Type: " + request.contentType + "\r\n";
        text += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
    }
    for (const auto& header : request.headers) text += header.first + ": " + header.second + "\r\n";
    text += "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
    text += request.body;
    return text;
}

// The plain connection or TLS over it, the same to the exchange.
class CWire {
public:
    CWire(CNetConnection& connection, CTlsChannel* tls) : m_connection(connection), m_tls(tls) {}
    bool Send(const std::string& bytes) {
        return m_tls ? m_tls->Send(bytes) : m_connection.Send(bytes);
    }
    bool Receive(std::string& data, size_t maxBytes) {
        return m_tls ? m_tls->Receive(data, maxBytes) : m_connection.Receive(data, maxBytes);
    }

private:
    CNetConnection& m_connection;
    CTlsChannel* m_tls;
};

void ReadAnswer(CWire& wire, size_t maxBodyBytes, CWebAnswer& answer) {
    CHttpAnswerReader reader(kMaxAnswerHeadBytes, maxBodyBytes);
    while (reader.Current() == CHttpAnswerReader::State::kMore) {
        std::string data;
        CWipeOnExit wipeData(data);
        // Never more than the answer may still have: what is not read is not taken.
        if (!wire.Receive(data, std::min<size_t>(reader.Wanted(), 16 * 1024))) break;
        if (data.empty())
            reader.Ended();
        else
            reader.Take(data.data(), data.size());
    }
    answer.bytesTaken = reader.BytesTaken();
    switch (reader.Current()) {
    case CHttpAnswerReader::State::kDone:
        answer.kind = CWebAnswer::Kind::kAnswered;
        answer.status = reader.Status();
        answer.retryAfter = reader.RetryAfter();
        answer.location = reader.Location();
        answer.body = reader.TakeBody();
        break;
    case CHttpAnswerReader::State::kTooLarge:
        answer.kind = CWebAnswer::Kind::kTooLarge;
        break;
    case CHttpAnswerReader::State::kMalformed:
    case CHttpAnswerReader::State::kMore:
        answer.kind = CWebAnswer::Kind::kBrokenOff;
        break;
    }
}

// The exchange itself, on the bounded call's worker, which owns `connection`. `text` is wiped
// once sent.
void Exchange(CNetConnection& connection, const CWebRequest& request, const CWebUrl& url,
              std::string& text, CWebAnswer& answer) {
    CWipeOnExit wipeText(text);
    std::string host = url.host;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    switch (connection.Connect(Widen(host), url.port, request.connectMilliseconds)) {
    case CNetConnection::Opened::kConnected:
        break;
    case CNetConnection::Opened::kNotResolved:
        answer.kind = CWebAnswer::Kind::kNotResolved;
        return;
    case CNetConnection::Opened::kRefused:
        answer.kind = CWebAnswer::Kind::kRefused;
        return;
    case CNetConnection::Opened::kNoAnswer:
    case CNetConnection::Opened::kNoSockets:
        answer.kind = CWebAnswer::Kind::kNoAnswer;
        return;
    }
    // Plain http only where the caller allowed it (ParseWebUrl); otherwise TLS over the
    // connection, its certificate checked before a byte of the request goes.
    std::optional<CTlsChannel> channel;
    if (url.https) {
        channel.emplace(connection, connection.MillisecondsLeft());
        switch (channel->Open(Widen(host))) {
        case CTlsChannel::Result::kEstablished:
            break;
        case CTlsChannel::Result::kUntrusted:
            answer.kind = CWebAnswer::Kind::kUntrusted;
            return;
        case CTlsChannel::Result::kNoAnswer:
            answer.kind = CWebAnswer::Kind::kNoAnswer;
            return;
        case CTlsChannel::Result::kFailed:
            answer.kind = CWebAnswer::Kind::kBrokenOff;
            return;
        }
    }
    CWire wire(connection, channel ? &*channel : nullptr);
    const bool sent = wire.Send(text);
    WipeText(text);
    if (!sent) {
        answer.kind = CWebAnswer::Kind::kBrokenOff;
        return;
    }
    ReadAnswer(wire, request.maxAnswerBytes, answer);
    if (channel) channel->Close();
}

}  // namespace

CWebAnswer SendWebRequest(const CWebRequest& request) {
    CWebAnswer answer;
    CWebUrl url;
    if (!ParseWebUrl(request.url, request.allowHttp, url) || !IsSafe(request)) {
        answer.kind = CWebAnswer::Kind::kBadRequest;
        return answer;
    }
    std::string text = RequestText(request, url);
    CWipeOnExit wipeText(text);
    const bool inTime = CallWithin(request.wholeMilliseconds, [&](CNetConnection& connection) {
        Exchange(connection, request, url, text, answer);
    });
    if (!inTime) {
        // At the bound (or with no thread to be had): whatever the worker had is no answer.
        WipeText(answer.body);
        answer.status = 0;
        answer.kind = CWebAnswer::Kind::kTimedOut;
    }
    return answer;
}

const char* WebAnswerKindName(CWebAnswer::Kind kind) {
    switch (kind) {
    case CWebAnswer::Kind::kAnswered:
        return "answered";
    case CWebAnswer::Kind::kBadRequest:
        return "bad request";
    case CWebAnswer::Kind::kNotResolved:
        return "name not found";
    case CWebAnswer::Kind::kRefused:
        return "refused";
    case CWebAnswer::Kind::kNoAnswer:
        return "no answer";
    case CWebAnswer::Kind::kUntrusted:
        return "certificate refused";
    case CWebAnswer::Kind::kBrokenOff:
        return "broken off";
    case CWebAnswer::Kind::kTimedOut:
        return "timed out";
    case CWebAnswer::Kind::kTooLarge:
        return "answer too large";
    }
    return "unknown";
}
