/*
 * Receives the browser's redirect at the end of a sign-in on a loopback TCP port and hands the
 * parsed result to the caller. Open must succeed first, since it picks the port that the redirect
 * has to reach; WaitForRedirect then serves one connection at a time until a request parses as a
 * sign-in result or the time runs out. Both of those endings close the listener, so another wait
 * needs another Open. Request text can carry the sign-in code, so it is wiped once parsed.
 */
#include "mail/OAuthRedirectListener_win.h"

#include "text/SecureWipe.h"

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because a negative count would turn into a huge unsigned wait once the deadline has
// passed.
unsigned MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<unsigned>(left) : 0;
}

// Winsock ignores select's first argument. The wait is split into seconds and microseconds: 1500
// ms becomes 1 s and 500000 us. A connection closed by the peer also counts as readable, and recv
// then returns 0.
bool WaitReadable(SOCKET socket, unsigned milliseconds) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    timeval wait = {static_cast<long>(milliseconds / 1000),
                    static_cast<long>(milliseconds % 1000) * 1000};
    return ::select(0, &readable, nullptr, nullptr, &wait) == 1;
}

// The request up to its empty line, or empty text when it does not come whole in time.
std::string ReadHead(SOCKET socket, Clock::time_point deadline) {
    std::string head;
    char buffer[1024];
    while (head.find("\r\n\r\n") == std::string::npos) {
        // The size is tested before each read, so the head may pass the limit by up to 1023 bytes,
        // and it may hold bytes that follow the empty line.
        if (head.size() >= COAuthRedirectListener::kMaxRequestBytes ||
            !WaitReadable(socket, MillisecondsLeft(deadline))) {
            WipeText(head);
            return head;
        }
        const int got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) {
            WipeText(head);
            return head;
        }
        head.append(buffer, static_cast<size_t>(got));
    }
    WipeBytes(buffer, sizeof buffer);
    return head;
}

void Answer(SOCKET socket, const char* status, const std::string& message) {
    const std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"Shift_JIS\">"
        "<title>Tovrel</title></head><body><p>" +
        message + "</p></body></html>";
    // Content-Length counts the page's bytes, not its characters, which differ for double-byte
    // text.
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
    m_socket.Close();
    // WSACleanup must match one successful WSAStartup; m_started keeps that balance when Close
    // runs again.
    if (m_started) ::WSACleanup();
    m_started = false;
}

bool COAuthRedirectListener::Open() {
    Close();
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
    m_started = true;
    m_socket.Attach(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!m_socket) return false;
    // No other program may take the port from under the listener.
    BOOL exclusive = TRUE;
    ::setsockopt(m_socket.Get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back below.
    address.sin_port = 0;
    if (::bind(m_socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_socket.Get(), 4) != 0)
        return false;
    int size = sizeof address;
    if (::getsockname(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    return m_port != 0;
}

COAuthRedirectListener::Wait COAuthRedirectListener::WaitForRedirect(
    const std::string& expectedState, unsigned waitMilliseconds, CRedirectResult& result) {
    if (!m_socket) return Wait::kFailed;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMilliseconds);
    for (;;) {
        const unsigned left = MillisecondsLeft(deadline);
        if (left == 0 || !WaitReadable(m_socket.Get(), left)) {
            Close();
            return Wait::kTimedOut;
        }
        CSocket client(::accept(m_socket.Get(), nullptr, nullptr));
        if (!client) continue;
        // A slow client gets its own shorter limit, but never time beyond the whole wait.
        const Clock::time_point requestDeadline =
            std::min(deadline, Clock::now() + std::chrono::milliseconds(kRequestMilliseconds));
        std::string head = ReadHead(client.Get(), requestDeadline);
        CWipeOnExit wipeHead(head);
        if (head.empty()) continue;  // slow, silent or too long: dropped
        CRedirectResult parsed = ParseRedirectRequest(head, expectedState);
        if (parsed.kind == CRedirectResult::Kind::kRefused) {
            Answer(client.Get(), "400 Bad Request", "このページはサインインの結果ではありません。");
            // A refused request does not end the wait, and the overall deadline keeps running.
            continue;
        }
        Answer(
            client.Get(), "200 OK",
            parsed.kind == CRedirectResult::Kind::kCode
                ? "サインインを受け付けました。このページを閉じて、Tovrelに戻ってください。"
                : "サインインは完了しませんでした。このページを閉じて、Tovrelに戻ってください。");
        // The caller's result is written only here, so a timeout or failure leaves it as it was.
        result = parsed;
        WipeText(parsed.code);
        Close();
        return Wait::kRedirect;
    }
}
