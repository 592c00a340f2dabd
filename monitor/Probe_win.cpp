#include "monitor/Probe.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/Cp932Text_win.h"
#include "platform/Handles_win.h"
#include "monitor/TargetLine.h"
#include "text/DecimalText.h"

namespace {

// Each of connect, send and receive may take this long; WinINet's own defaults would leave a
// server that accepts and never answers holding the caller for minutes per attempt.
constexpr DWORD kTimeoutMs = 10000;
// The whole exchange, name lookup and TLS handshake included. Some WinINet versions (Wine's
// among them) put no time-out on the handshake, and closing the handle does not stop it.
constexpr auto kExchangeDeadline = std::chrono::milliseconds(3 * kTimeoutMs);

void SetTimeouts(HINTERNET handle) {
    DWORD timeout = kTimeoutMs;
    ::InternetSetOptionW(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
    ::InternetSetOptionW(handle, INTERNET_OPTION_SEND_TIMEOUT, &timeout, sizeof timeout);
    ::InternetSetOptionW(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
    DWORD retries = 1;
    ::InternetSetOptionW(handle, INTERNET_OPTION_CONNECT_RETRIES, &retries, sizeof retries);
}

// One exchange with its handles. It runs on a thread of its own so that the caller can stop
// waiting for it; a late exchange finishes there and releases its handles when it ends.
struct CExchange {
    CInternetHandle session;
    CInternetHandle connection;
    CInternetHandle request;
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    bool answered = false;
};

bool SendWithDeadline(std::shared_ptr<CExchange> exchange) {
    std::thread sender([exchange] {
        const bool answered = ::HttpSendRequestW(exchange->request.Get(), nullptr, 0, nullptr, 0) != FALSE;
        std::lock_guard<std::mutex> lock(exchange->mutex);
        exchange->answered = answered;
        exchange->finished = true;
        exchange->ended.notify_all();
    });
    std::unique_lock<std::mutex> lock(exchange->mutex);
    if (exchange->ended.wait_for(lock, kExchangeDeadline, [&] { return exchange->finished; })) {
        lock.unlock();
        sender.join();
        return exchange->answered;
    }
    sender.detach();
    return false;
}

}  // namespace

int ProbeHttpServer(std::string address, std::string port, std::string kind) {
    const bool secure = kind == kKindHttps;
    const int portNumber = LeadingDecimal(port);

    auto exchange = std::make_shared<CExchange>();
    exchange->session.Attach(::InternetOpenW(L"http Sample", INTERNET_OPEN_TYPE_PRECONFIG,
                                             nullptr, nullptr, 0));
    if (!exchange->session) throw std::runtime_error("InternetOpen failed");
    SetTimeouts(exchange->session.Get());

    const size_t slash = address.find('/');  // 0x2F is never a trail byte
    const std::string server = address.substr(0, slash);
    // The request target always starts with "/"; an empty object name is the server's root.
    const std::string object = slash == std::string::npos ? "/" : address.substr(slash);
    if (server.empty()) return 0;
    if (portNumber < 0 || portNumber > 65535) return 0;
    INTERNET_PORT internetPort = static_cast<INTERNET_PORT>(portNumber);
    if (internetPort == 0) {
        internetPort = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    }

    exchange->connection.Attach(::InternetConnectW(
        exchange->session.Get(), WideFromCp932(server).c_str(), internetPort, nullptr, nullptr,
        INTERNET_SERVICE_HTTP, secure ? INTERNET_FLAG_SECURE : 0, 0));
    if (!exchange->connection) return 0;

    // Always from the server, never from WinINet's cache: a cached page is no answer.
    const DWORD flags = (secure ? INTERNET_FLAG_SECURE : INTERNET_FLAG_EXISTING_CONNECT) |
                        INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
    exchange->request.Attach(::HttpOpenRequestW(exchange->connection.Get(), L"GET",
                                                WideFromCp932(object).c_str(), L"HTTP/1.0",
                                                nullptr, nullptr, flags, 0));
    if (!exchange->request) return 0;
    SetTimeouts(exchange->request.Get());

    return SendWithDeadline(std::move(exchange)) ? 1 : 0;
}
