#include "auth/OAuthHttp_win.h"

#include "platform/Net_win.h"
#include "platform/TlsChannel_win.h"
#include "platform/UserAgent.h"
#include "text/HttpAnswer.h"
#include "text/SecureWipe.h"

#include <algorithm>

namespace {

std::wstring Widen(const std::string& ascii) {
    // Hosts of an https address are ASCII (ParseHttpsUrl refuses anything else).
    std::wstring wide;
    for (unsigned char c : ascii) wide += static_cast<wchar_t>(c);
    return wide;
}

// The request as it goes on the wire. Never from a cache or to one, no cookies, and the
// connection ends with the answer. `form` holds a code or a refresh token: the caller wipes the
// request when it has gone.
std::string TokenRequest(const CHttpsUrl& url, const std::string& form) {
    std::string host = url.host;
    if (url.port != 443) host += ":" + std::to_string(url.port);
    return "POST " + url.path + " HTTP/1.1\r\nHost: " + host +
           "\r\nUser-Agent: " + kProgramUserAgentAscii +
           "\r\nAccept: application/json\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(form.size()) +
           "\r\nCache-Control: no-cache\r\nPragma: no-cache\r\nConnection: close\r\n\r\n" + form;
}

// The exchange itself, on the bounded call's worker, which owns `connection`. `request` is
// wiped once sent.
void Exchange(CNetConnection& connection, const CHttpsUrl& url, std::string& request,
              CTokenHttpAnswer& answer) {
    CWipeOnExit wipeRequest(request);
    answer.kind = CTokenHttpAnswer::Kind::kNotAnswered;
    std::string host = url.host;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (connection.Connect(Widen(host), url.port, kTokenConnectMilliseconds) !=
        CNetConnection::Opened::kConnected)
        return;
    CTlsChannel channel(connection, connection.MillisecondsLeft());
    if (channel.Open(Widen(host)) != CTlsChannel::Result::kEstablished) return;
    const bool sent = channel.Send(request);
    WipeText(request);
    if (!sent) return;

    CHttpAnswerReader reader(kMaxTokenAnswerHeadBytes, kMaxTokenAnswerBytes);
    while (reader.Current() == CHttpAnswerReader::State::kMore) {
        std::string data;
        CWipeOnExit wipeData(data);
        // Never more than the answer may still have: what is not read is not taken.
        if (!channel.Receive(data, std::min<size_t>(reader.Wanted(), 16 * 1024))) break;
        if (data.empty())
            reader.Ended();
        else
            reader.Take(data.data(), data.size());
    }
    answer.bytesTaken = reader.BytesTaken();
    switch (reader.Current()) {
    case CHttpAnswerReader::State::kDone:
        answer.kind = CTokenHttpAnswer::Kind::kAnswered;
        answer.status = reader.Status();
        answer.body = reader.TakeBody();
        break;
    case CHttpAnswerReader::State::kTooLarge:
        answer.kind = CTokenHttpAnswer::Kind::kTooLarge;
        break;
    case CHttpAnswerReader::State::kMalformed:
    case CHttpAnswerReader::State::kMore:
        break;  // broken off, or no HTTP at all: no answer
    }
    channel.Close();
}

}  // namespace

CTokenHttpAnswer::~CTokenHttpAnswer() { WipeText(body); }

CTokenHttpAnswer PostTokenRequest(const std::string& url, const std::string& body,
                                  DWORD boundMilliseconds) {
    CTokenHttpAnswer answer;
    CHttpsUrl parsed;
    if (!ParseHttpsUrl(url, parsed)) {
        answer.kind = CTokenHttpAnswer::Kind::kBadUrl;
        return answer;
    }
    std::string request = TokenRequest(parsed, body);
    CWipeOnExit wipeRequest(request);
    const bool inTime = CallWithin(boundMilliseconds, [&](CNetConnection& connection) {
        Exchange(connection, parsed, request, answer);
    });
    if (!inTime) {
        // At the bound (or with no thread to be had): whatever the worker had is no answer.
        WipeText(answer.body);
        answer.status = 0;
        answer.kind = CTokenHttpAnswer::Kind::kTimedOut;
    }
    return answer;
}

COAuthOutcome ExchangeForTokens(const COAuthClient& client, const std::string& body,
                                DWORD boundMilliseconds, CTokenAnswer& answer) {
    CTokenHttpAnswer http = PostTokenRequest(client.tokenUrl, body, boundMilliseconds);
    switch (http.kind) {
    case CTokenHttpAnswer::Kind::kAnswered:
        break;
    case CTokenHttpAnswer::Kind::kTooLarge:
        return COAuthOutcome::kMalformed;
    case CTokenHttpAnswer::Kind::kBadUrl:
        return COAuthOutcome::kNoClient;
    default:
        return COAuthOutcome::kNotAnswered;
    }
    answer = ParseTokenAnswer(http.status, http.body);
    switch (answer.kind) {
    case CTokenAnswer::Kind::kTokens:
        return COAuthOutcome::kSignedIn;
    case CTokenAnswer::Kind::kRefused:
        return COAuthOutcome::kRefused;
    default:
        return http.status >= 500 ? COAuthOutcome::kNotAnswered : COAuthOutcome::kMalformed;
    }
}
