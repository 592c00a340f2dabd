/*
 * Receives the browser's redirect on a loopback port. Open must succeed first, so that Port can go
 * into the redirect address; WaitForRedirect then runs a single-threaded select loop over the
 * listening socket and the accepted connections. Each connection gathers its request head until
 * the blank line, and ParseRedirectRequest judges it. A code or a denial ends the wait and closes
 * the port, while a refused request is answered and the loop goes on.
 */
#include "auth/OAuthRedirectListener_win.h"

#include "text/SecureWipe.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, so a deadline already past makes select poll instead of block. Fractions of a
// millisecond are cut off.
unsigned MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<unsigned>(left) : 0;
}

// One browser connection while its request head comes in.
struct CPendingRequest {
    CSocket socket;
    std::string head;
    Clock::time_point deadline;
    ~CPendingRequest() { WipeText(head); }
};

// Reads what has arrived; false when the connection is of no more use (closed, broken, too
// long a head).
bool ReadMore(CPendingRequest& request) {
    char buffer[1024];
    const int got = ::recv(request.socket.Get(), buffer, sizeof buffer, 0);
    // 0 means the browser closed its side, a negative value an error; the caller drops the
    // connection for both.
    if (got <= 0) return false;
    AppendToSecret(request.head, buffer, static_cast<size_t>(got));  // the code: no copy left
    WipeBytes(buffer, sizeof buffer);
    // Checked after appending, so a head may pass the limit by up to one buffer before it is
    // dropped. A head that is complete but too long is dropped as well.
    return request.head.size() <= COAuthRedirectListener::kMaxRequestBytes;
}

bool HeadComplete(const std::string& head) { return head.find("\r\n\r\n") != std::string::npos; }

// The message goes into the HTML unescaped, so pass fixed text as both calls below do.
// Content-Length counts the bytes of the page, not its characters.
void Answer(SOCKET socket, const char* status, const std::string& message) {
    const std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"Shift_JIS\">"
        "<title>Tovrel</title></head><body><p>" +
        message + "</p></body></html>";
    const std::string reply = std::string("HTTP/1.1 ") + status +
                              "\r\nContent-Type: text/html; charset=Shift_JIS\r\n"
                              "Content-Length: " +
                              std::to_string(page.size()) +
                              "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + page;
    ::send(socket, reply.data(), static_cast<int>(reply.size()), 0);
    ::shutdown(socket, SD_SEND);
}

}  // namespace

COAuthRedirectListener::~COAuthRedirectListener() { Close(); }

void COAuthRedirectListener::Close() {
    // The socket is closed while the Winsock use is still held; the members are declared in the
    // order that gives the same sequence on destruction. m_port keeps its last value.
    m_socket.Close();
    m_winsock.reset();
}

bool COAuthRedirectListener::Open() {
    Close();
    m_winsock = std::make_unique<CWinsockUse>();
    if (!m_winsock->Started()) return false;
    m_socket.Attach(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!m_socket) return false;
    // No other program may take the port from under the listener.
    BOOL exclusive = TRUE;
    ::setsockopt(m_socket.Get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads back which one it was.
    address.sin_port = 0;
    if (::bind(m_socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_socket.Get(), 16) != 0)
        return false;
    int size = sizeof address;
    if (::getsockname(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    return m_port != 0;
}

COAuthRedirectListener::Wait COAuthRedirectListener::WaitForRedirect(
    const std::string& expectedState, unsigned waitMilliseconds, CRedirectResult& result) {
    // Without a socket there is nothing to wait on: Open was not called, or the port was closed
    // after an earlier wait.
    if (!m_socket) return Wait::kFailed;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMilliseconds);
    // Browsers open connections ahead that may never carry a request: every connection is
    // served side by side, each with its own short bound, so none holds the redirect up.
    std::vector<std::unique_ptr<CPendingRequest>> pending;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline) break;
        // Expired connections go before the set is built, so that select is given only live
        // sockets.
        pending.erase(std::remove_if(pending.begin(), pending.end(),
                                     [now](const std::unique_ptr<CPendingRequest>& request) {
                                         return now >= request->deadline;
                                     }),
                      pending.end());
        // The wait ends at the earliest deadline. With 60 s left overall and a connection that has
        // 5 s left, select wakes after 5 s so that the connection can be dropped.
        Clock::time_point wakeUp = deadline;
        // select overwrites the set with the sockets that are ready, so it is filled anew on each
        // pass.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(m_socket.Get(), &readable);
        for (const auto& request : pending) {
            FD_SET(request->socket.Get(), &readable);
            wakeUp = std::min(wakeUp, request->deadline);
        }
        const unsigned left = MillisecondsLeft(wakeUp);
        // Whole seconds and the rest in microseconds: 1500 ms become 1 s and 500000 µs.
        timeval wait = {static_cast<long>(left / 1000), static_cast<long>(left % 1000) * 1000};
        if (::select(0, &readable, nullptr, nullptr, &wait) == SOCKET_ERROR) break;

        // Runs before the accept below, so each connection looked at here was in the set given to
        // select. erase returns the next element, which is why the iterator is advanced by hand
        // only where the connection stays.
        for (auto it = pending.begin(); it != pending.end();) {
            CPendingRequest& request = **it;
            if (!FD_ISSET(request.socket.Get(), &readable)) {
                ++it;
                continue;
            }
            if (!ReadMore(request)) {
                it = pending.erase(it);
                continue;
            }
            if (!HeadComplete(request.head)) {
                ++it;
                continue;
            }
            CRedirectResult parsed = ParseRedirectRequest(request.head, expectedState);
            if (parsed.kind == CRedirectResult::Kind::kRefused) {
                Answer(request.socket.Get(), "400 Bad Request",
                       "このページはサインインの結果ではありません。");
                it = pending.erase(it);
                continue;
            }
            Answer(request.socket.Get(), "200 OK",
                   parsed.kind == CRedirectResult::Kind::kCode
                       ? "サインインを受け付けました。このページを閉じて、Tovrelに戻ってください。"
                       : "サインインは完了しませんでした。このページを閉じて、Tovrelに戻ってくださ"
                         "い。");
            // The code is now in result, which the caller owns and has to wipe; the local copy is
            // wiped here.
            result = parsed;
            WipeText(parsed.code);
            // Destroys the connection that request refers to, so request must not be used after
            // this.
            pending.clear();
            Close();
            return Wait::kRedirect;
        }
        if (FD_ISSET(m_socket.Get(), &readable) && pending.size() < kMaxConnections) {
            auto request = std::make_unique<CPendingRequest>();
            request->socket.Attach(::accept(m_socket.Get(), nullptr, nullptr));
            // Counted from the accept and not extended by later data, so a browser that sends a
            // byte now and then still runs out of time.
            request->deadline = Clock::now() + std::chrono::milliseconds(kRequestMilliseconds);
            if (request->socket) pending.push_back(std::move(request));
        }
    }
    // Reached when the deadline passes and also when select fails; both are reported as kTimedOut.
    pending.clear();
    Close();
    return Wait::kTimedOut;
}
