#pragma once
// What the worker benchmarks share: a clock in seconds, the median of their rounds, and the
// servers on 127.0.0.1 they time the probes against (one that answers HTTP, one that never
// answers), each on a free port and a thread of its own.
#include "platform/Handles_win.h"
#include "platform/TcpConnect_win.h"

#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace bench {

inline double Seconds() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A listener on 127.0.0.1 whose thread runs `Serve` on every connection it accepts.
class CLoopbackListener {
public:
    virtual ~CLoopbackListener() { Stop(); }
    bool Start() {
        if (!m_winsock.Started()) return false;
        m_listener.Attach(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        if (!m_listener) return false;
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return false;
        int length = sizeof address;
        ::getsockname(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        if (::listen(m_listener.Get(), SOMAXCONN) != 0) return false;
        const SOCKET listener = m_listener.Get();
        m_thread = std::thread([this, listener] {
            while (!m_stopping.load()) {
                CSocket client(::accept(listener, nullptr, nullptr));
                if (client) Serve(std::move(client));
            }
        });
        return true;
    }
    void Stop() {
        m_stopping.store(true);
        m_listener.Close();  // ends the accept
        if (m_thread.joinable()) m_thread.join();
    }
    uint16_t Port() const { return m_port; }

protected:
    virtual void Serve(CSocket client) = 0;

private:
    CWinsockUse m_winsock;
    CSocket m_listener;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
};

// One small HTTP answer to every connection that sends a request; a connection that sends
// nothing (a TCP check's) is simply closed.
class CLoopbackHttpServer : public CLoopbackListener {
public:
    ~CLoopbackHttpServer() override { Stop(); }
    long Served() const { return m_served.load(); }

private:
    void Serve(CSocket client) override {
        std::string request;
        char buffer[2048];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int got = ::recv(client.Get(), buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, got);
        }
        if (request.empty()) return;
        static const char kResponse[] =
            "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";
        ::send(client.Get(), kResponse, sizeof kResponse - 1, 0);
        ::shutdown(client.Get(), SD_SEND);
        ++m_served;
    }

    std::atomic<long> m_served{0};
};

// Accepts every connection and never answers: the server that costs a pass 57 s.
class CSilentServer : public CLoopbackListener {
public:
    ~CSilentServer() override { Stop(); }

private:
    void Serve(CSocket client) override {
        // Held open, unread, until the prober gives up and closes its end.
        m_held.push_back(std::move(client));
        if (m_held.size() > 4096) m_held.erase(m_held.begin());
    }

    std::vector<CSocket> m_held;  // the accepting thread's alone
};

}  // namespace bench
