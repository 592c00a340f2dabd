#include "auth/OAuthHttp_win.h"

#include "platform/Handles_win.h"
#include "text/SecureWipe.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// What the caller and the exchange's thread share; the last of them to let go frees it.
struct CSharedExchange {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    CTokenHttpAnswer answer;
    std::string request;  // the form, which holds a code or a refresh token
    ~CSharedExchange() {
        WipeText(answer.body);
        WipeText(request);
    }
};

std::wstring Widen(const std::string& ascii) {
    // Hosts and paths of an https address are ASCII (ParseHttpsUrl refuses anything else in
    // the host; a path is percent-encoded by whoever wrote it).
    std::wstring wide;
    for (unsigned char c : ascii) wide += static_cast<wchar_t>(c);
    return wide;
}

void SetTimeouts(HINTERNET handle, DWORD timeoutMs) {
    ::InternetSetOptionW(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &timeoutMs, sizeof timeoutMs);
    ::InternetSetOptionW(handle, INTERNET_OPTION_SEND_TIMEOUT, &timeoutMs, sizeof timeoutMs);
    ::InternetSetOptionW(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeoutMs, sizeof timeoutMs);
    DWORD retries = 1;
    ::InternetSetOptionW(handle, INTERNET_OPTION_CONNECT_RETRIES, &retries, sizeof retries);
}

// The exchange itself, on its own thread; `publish` hands the result to the caller as soon
// as it is known, before the handles close (closing may read a long body to its end).
template <typename Publish>
void Exchange(const CHttpsUrl& url, std::string& body, DWORD timeoutMs, Publish publish) {
    CWipeOnExit wipeBody(body);
    CTokenHttpAnswer answer;
    answer.kind = CTokenHttpAnswer::Kind::kNotAnswered;

    CInternetHandle session(
        ::InternetOpenW(L"Tovrel", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session) return publish(answer);
    SetTimeouts(session.Get(), timeoutMs);
    CInternetHandle connection(::InternetConnectW(session.Get(), Widen(url.host).c_str(), url.port,
                                                  nullptr, nullptr, INTERNET_SERVICE_HTTP,
                                                  INTERNET_FLAG_SECURE, 0));
    if (!connection) return publish(answer);
    // Never from a cache, never to one, no cookies, no redirect (a token answer is no page to
    // follow), no dialog: the certificate is checked and a bad one fails the request.
    const DWORD flags = INTERNET_FLAG_SECURE | INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                        INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_AUTO_REDIRECT |
                        INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTH;
    const wchar_t* kAccept[] = {L"application/json", nullptr};
    CInternetHandle request(::HttpOpenRequestW(connection.Get(), L"POST", Widen(url.path).c_str(),
                                               L"HTTP/1.1", nullptr, kAccept, flags, 0));
    if (!request) return publish(answer);
    SetTimeouts(request.Get(), timeoutMs);
    static const wchar_t kHeaders[] = L"Content-Type: application/x-www-form-urlencoded\r\n";
    if (!::HttpSendRequestW(request.Get(), kHeaders, static_cast<DWORD>(-1), &body[0],
                            static_cast<DWORD>(body.size())))
        return publish(answer);
    WipeText(body);

    DWORD status = 0;
    DWORD size = sizeof status;
    if (!::HttpQueryInfoW(request.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                          &size, nullptr))
        return publish(answer);
    answer.status = static_cast<int>(status);
    // A length announced beyond the bound is refused before a byte of the body is read.
    wchar_t length[32] = {};
    DWORD lengthSize = sizeof length - sizeof length[0];
    if (::HttpQueryInfoW(request.Get(), HTTP_QUERY_CONTENT_LENGTH, length, &lengthSize, nullptr)) {
        if (lengthSize / sizeof(wchar_t) > 9 ||
            _wtoi(length) > static_cast<int>(kMaxTokenAnswerBytes)) {
            answer.kind = CTokenHttpAnswer::Kind::kTooLarge;
            return publish(answer);
        }
    } else if (::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        answer.kind = CTokenHttpAnswer::Kind::kTooLarge;
        return publish(answer);
    }
    char chunk[4096];
    for (;;) {
        DWORD read = 0;
        if (!::InternetReadFile(request.Get(), chunk, sizeof chunk, &read)) {
            WipeBytes(chunk, sizeof chunk);
            return publish(answer);
        }
        if (read == 0) break;
        if (answer.body.size() + read > kMaxTokenAnswerBytes) {
            WipeBytes(chunk, sizeof chunk);
            answer.kind = CTokenHttpAnswer::Kind::kTooLarge;
            WipeText(answer.body);
            return publish(answer);
        }
        AppendToSecret(answer.body, chunk, read);  // the tokens: no growing copy left behind
    }
    WipeBytes(chunk, sizeof chunk);
    answer.kind = CTokenHttpAnswer::Kind::kAnswered;
    publish(answer);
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
    auto shared = std::make_shared<CSharedExchange>();
    shared->request = body;
    try {
        std::thread([shared, parsed, boundMilliseconds]() {
            Exchange(parsed, shared->request, boundMilliseconds,
                     [&shared](CTokenHttpAnswer& result) {
                         std::lock_guard<std::mutex> hold(shared->lock);
                         shared->answer = result;
                         WipeText(result.body);
                         shared->finished = true;
                         shared->done.notify_all();
                     });
        }).detach();
    } catch (const std::system_error&) {
        return answer;  // no thread: not answered
    }
    std::unique_lock<std::mutex> hold(shared->lock);
    if (!shared->done.wait_for(hold, std::chrono::milliseconds(boundMilliseconds),
                               [&shared] { return shared->finished; })) {
        answer.kind = CTokenHttpAnswer::Kind::kTimedOut;
        return answer;
    }
    answer = shared->answer;
    WipeText(shared->answer.body);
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
